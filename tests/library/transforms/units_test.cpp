// The unit lookups: every accepted name, its factor, the spelling it leaves in
// the caller's string, and the errors for everything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_matchers.hpp"
#include "errors.hpp"
#include "units.hpp"

using namespace veltrox;
using testing_support::raises;

namespace {

using Lookup = double (*)(std::string&);

// One row of the table. `lookup` takes its string by reference, so a row holds both the name
// passed in and the text expected in that string afterwards. They differ for aliases: "lbf" must
// come back as "lb", while "klbf" must come back unchanged.
struct UnitCase {
    Lookup lookup;
    std::string name;
    double factor;
    std::string after;
};

TEST(UnitFactors, EveryAcceptedNameGivesItsFactorAndCanonicalSpelling) {
    using namespace mdlPublic;
    // The factors are compared without a tolerance, so this has to be the same literal and the
    // same division that the lookup's result matches. A pi with more digits gives another double
    // and fails the three radian rows.
    const double radian = 3.14159265358979 / 180;
    // A factor is how many of the unit make up one base unit, and the base units have factor 1:
    // pound, inch-pound, inch and degree. One inch is 25.4 mm, so "mm" maps to 25.4.
    const std::vector<UnitCase> cases = {
        {ForceFactor, "lb", 1, "lb"},
        {ForceFactor, "lbf", 1, "lb"},
        {ForceFactor, "klb", 0.001, "klb"},
        {ForceFactor, "klbf", 0.001, "klbf"},
        {ForceFactor, "N", 4.44822161526, "N"},
        {ForceFactor, "kN", 0.00444822161526, "kN"},
        {ForceFactor, "kg", 0.45359237, "kg"},
        {ForceFactor, "g", 453.59237, "g"},
        {TorqueFactor, "in-lb", 1, "in-lb"},
        {TorqueFactor, "in-lbf", 1, "in-lb"},
        {TorqueFactor, "lb-in", 1, "in-lb"},
        {TorqueFactor, "lbf-in", 1, "in-lb"},
        {TorqueFactor, "ft-lb", 0.08333333333, "ft-lb"},
        {TorqueFactor, "lb-ft", 0.08333333333, "ft-lb"},
        {TorqueFactor, "ft-lbf", 0.08333333333, "ft-lb"},
        {TorqueFactor, "lbf-ft", 0.08333333333, "ft-lb"},
        {TorqueFactor, "N-m", 0.112984829028, "Nm"},
        {TorqueFactor, "Nm", 0.112984829028, "Nm"},
        {TorqueFactor, "N-mm", 112.984829028, "Nmm"},
        {TorqueFactor, "Nmm", 112.984829028, "Nmm"},
        {TorqueFactor, "kg-cm", 1.1521246198, "kgcm"},
        {TorqueFactor, "kgcm", 1.1521246198, "kgcm"},
        {TorqueFactor, "kN-m", 0.000112984829028, "kNm"},
        {TorqueFactor, "kNm", 0.000112984829028, "kNm"},
        {DistFactor, "in", 1, "in"},
        {DistFactor, "m", 0.0254, "m"},
        {DistFactor, "cm", 2.54, "cm"},
        {DistFactor, "mm", 25.4, "mm"},
        {DistFactor, "ft", 0.08333333333, "ft"},
        {AngleFactor, "deg", 1, "degrees"},
        {AngleFactor, "degrees", 1, "degrees"},
        {AngleFactor, "degree", 1, "degrees"},
        {AngleFactor, "\u00B0", 1, "degrees"},
        {AngleFactor, "rad", radian, "radians"},
        {AngleFactor, "radians", radian, "radians"},
        {AngleFactor, "radian", radian, "radians"},
    };
    for (const UnitCase& c : cases) {
        // The lookup may rewrite its argument, so it gets a copy. The table is const, and the
        // failure messages still need the name as it was passed.
        std::string name = c.name;
        EXPECT_EQ(c.lookup(name), c.factor) << c.name;
        EXPECT_EQ(name, c.after) << c.name;
    }
}

TEST(UnitFactors, TheRadianFactorUsesTheFifteenDigitPi) {
    std::string name = "rad";
    // Written out as a number instead of reusing the expression from the table above. Pi at full
    // double precision would give 0.017453292519943295, which differs in the last digits and fails
    // here.
    EXPECT_EQ(mdlPublic::AngleFactor(name), 0.017453292519943278);
}

TEST(UnitFactors, ConversionsBetweenUnitsHoldToTheLastBit) {
    // x in A expressed in B is x / factor(A) * factor(B), divided first.
    struct Conversion {
        Lookup lookup;
        double value;
        std::string from;
        std::string to;
        double expected;
    };
    const std::vector<Conversion> cases = {
        {mdlPublic::ForceFactor, 10, "N", "lb", 2.2480894309973576},
        {mdlPublic::TorqueFactor, 1, "ft-lb", "Nm", 1.3558179483902326},
        {mdlPublic::ForceFactor, 1, "kg", "N", 9.806649999998896},
        {mdlPublic::DistFactor, 100, "mm", "in", 3.937007874015748},
        // The foot-pound constant is not the exact 1/12.
        {mdlPublic::TorqueFactor, 1, "ft-lb", "in-lb", 12.00000000048},
    };
    for (const Conversion& c : cases) {
        // Each lookup needs a string of its own, because both may be rewritten to a canonical
        // spelling.
        std::string from = c.from;
        std::string to = c.to;
        // Dividing first is part of what is checked, since multiplying first can round
        // differently. For 1 ft-lb in in-lb, 1 / 0.08333333333 gives 12.00000000048, and
        // multiplying by 1 keeps it.
        const double quotient = c.value / c.lookup(from);
        EXPECT_EQ(quotient * c.lookup(to), c.expected) << c.from << " to " << c.to;
    }
}

TEST(UnitFactors, UnknownNamesRaiseWithTheNameAsPassedAndLeaveTheStringAlone) {
    struct BadCase {
        Lookup lookup;
        std::string name;
        std::string description;
    };
    using namespace mdlPublic;
    // The rows show that matching is exact: case counts, spaces are not trimmed, and a unit of
    // another quantity is refused, as with "Nm" for force. The description repeats the name
    // untouched, so " mm" leaves two spaces after the colon.
    const std::vector<BadCase> cases = {
        {DistFactor, "", "Unknown distance units: "},
        {DistFactor, "MM", "Unknown distance units: MM"},
        {DistFactor, " mm", "Unknown distance units:  mm"},
        {DistFactor, "mm ", "Unknown distance units: mm "},
        {DistFactor, "degrees", "Unknown distance units: degrees"},
        {ForceFactor, "nm", "Unknown force units: nm"},
        {ForceFactor, "LBF", "Unknown force units: LBF"},
        {ForceFactor, "Nm", "Unknown force units: Nm"},
        {ForceFactor, "", "Unknown force units: "},
        {TorqueFactor, "N", "Unknown torque units: N"},
        {TorqueFactor, "nm", "Unknown torque units: nm"},
        {TorqueFactor, "in-lb ", "Unknown torque units: in-lb "},
        {AngleFactor, "Deg", "Unknown angle units: Deg"},
        {AngleFactor, "mm", "Unknown angle units: mm"},
        {AngleFactor, "RAD", "Unknown angle units: RAD"},
        {AngleFactor, "\u00BA",
         "Unknown angle units: \u00BA"}, // the ordinal indicator, not a degree sign
    };
    for (const BadCase& c : cases) {
        std::string name = c.name;
        EXPECT_TRUE(raises([&] { c.lookup(name); }, errBadUnits, c.description)) << c.name;
        // A successful lookup may change the string, so this checks that a failed one has not
        // touched it before raising.
        EXPECT_EQ(name, c.name);
    }
}

} // namespace
