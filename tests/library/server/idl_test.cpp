// The type library as IDL text: identifiers, version, every member of the five
// dispatch interfaces with its DISPID, kind, signature and help string, the
// ErrorConstants enumeration and the alias.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <automation/typelib.hpp>
#include <veltrox/veltrox.h>

#include "errors.hpp"
#include "identifiers.hpp"
#include "server_support.hpp"
#include "type_library.hpp"

namespace {

// Renders the type library description to IDL and checks it at two levels. One test compares the
// whole text with a stored copy, so any change shows up. The others search for exact fragments or
// read the description tables directly, so they say which rule broke and still hold when the
// stored copy is rewritten. Each test that needs the text renders it anew through this helper, so
// the tests share no state and can run in any order.
std::string idl() {
    return automation::toIdl(veltrox::TypeLibrary());
}

// The type library's text is kept in veltrox.idl beside this suite: every
// class, interface and member with its DISPID, kind, signature and help
// string, as hosts bind to them.  After an intended change of a member table,
// write the new text with `veltrox typelib -o tests/library/server/veltrox.idl`
// and review the difference.
std::string goldenIdl() {
    // Binary mode keeps the bytes as stored, so a carriage return in the file counts as a
    // difference. A file that can't be opened yields an empty string, which the caller has to
    // treat as a failed read.
    std::ifstream in(VELTROX_GOLDEN_IDL, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(server_TypeLibraryIdl, IsTheReviewedText) {
    const std::string expected = goldenIdl();
    ASSERT_FALSE(expected.empty()) << "cannot read " << VELTROX_GOLDEN_IDL;
    const std::string actual = idl();
    // Equality of the whole strings decides the result; the line walk below only locates a
    // difference already known to exist.
    if (actual == expected) {
        return;
    }
    // Name the first line that differs, which is all a reader needs to start.
    std::istringstream a(actual);
    std::istringstream e(expected);
    std::string actualLine;
    std::string expectedLine;
    for (int line = 1;; ++line) {
        // Both reads happen before either result is tested, so the two streams stay on the same
        // line number.
        const bool moreActual = static_cast<bool>(std::getline(a, actualLine));
        const bool moreExpected = static_cast<bool>(std::getline(e, expectedLine));
        if (!moreActual && !moreExpected) {
            break;
        }
        // The flags are needed as well as the strings. With "a\n" against "a\n\n", the second read
        // fails on one side and yields an empty line on the other; both strings are then empty and
        // only the flags tell them apart.
        if (!moreActual || !moreExpected || actualLine != expectedLine) {
            ADD_FAILURE() << "line " << line << " differs from " << VELTROX_GOLDEN_IDL
                          << "\n  expected: " << (moreExpected ? expectedLine : "(end)")
                          << "\n  actual:   " << (moreActual ? actualLine : "(end)");
            // Stops at the first difference, because one inserted line would make the lines after
            // it mismatch too.
            return;
        }
    }
    // Reached when every line matches but the strings don't: getline drops the newline, so "a" and
    // "a\n" both read as one line "a". What differs is then the newline at the very end.
    ADD_FAILURE() << "the text differs from " << VELTROX_GOLDEN_IDL << " in its line ends";
}

TEST(server_TypeLibraryIdl, CarriesTheLibrarysIdentifierVersionLocaleAndHelp) {
    const std::string text = idl();
    // A single search for the whole header, so order, indentation and separators must match as
    // well as the values.
    EXPECT_NE(text.find("[\n    uuid(c2127a39-0abe-4b3f-9331-5e766611b855),\n    version(18.1),\n"
                        "    lcid(0x00000409),\n"
                        "    helpstring(\"Tamrix DAQ F/T Module (VELTROX.DLL)\"),\n"
                        "    helpfile(\"VELTROX Help.chm\")\n]\nlibrary VELTROX\n"),
              std::string::npos)
        << text;
}

// The values expected for one class. The iid belongs to the interface and the clsid to the
// coclass, while both carry the same helpContext. The description is placed between quotes
// unescaped, so it must be spelled as it appears in the IDL.
struct ClassCase {
    std::string name;
    std::string iid;
    std::string clsid;
    int helpContext;
    std::string description;
    bool creatable;
};

// Test names and failure messages show the case's name.
void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.name;
}

class TypeLibraryClass : public ::testing::TestWithParam<ClassCase> {};

// The name is also used as the test name suffix, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    server, TypeLibraryClass,
    ::testing::Values(
        ClassCase{"FTSensor", "10c9199d-0d48-433c-a8b0-f59c5ebcd4c1",
                  "abd70618-f19d-479e-a455-63e13905c42f", 1250,
                  "Represents a force/torque sensor system.", true},
        ClassCase{"Calibrations", "ac1335f8-6b21-41dc-bff0-66f6b392068b",
                  "707a4129-40cc-4a26-ab42-a49a418600fe", 1240,
                  "Represents a collection of Calibration objects for a FTSensor.", false},
        ClassCase{"Calibration", "6ee03dd6-1d50-4ef7-8964-0f3e25208870",
                  "8bc5aedc-3bf9-4751-9e6b-9d72f4d311a4", 1230,
                  "This class represents a transducer calibration. It contains many settings for "
                  "configuring the system, as well as routines for converting raw data into "
                  "actual forces and torques.",
                  false},
        ClassCase{"ToolTransforms", "3d0db15e-13bd-4ca7-8fa7-1a02bd2f72d9",
                  "26899aa9-b74d-4995-ba61-83a0183949c0", 1270,
                  "Represents a collection of tool transforms for a Calibration.", false},
        ClassCase{"ToolTransform", "ca7563dc-dba0-477c-ade5-fdc8150b4e4e",
                  "2ab5384a-448b-4224-835c-0fdb63ebe98b", 1260,
                  "Represents a tool transformation that modifies the F/T system's coordinate "
                  "system.",
                  false}),
    [](const auto& p) { return p.param.name; });

TEST_P(TypeLibraryClass, HasItsHiddenDualInterfaceAndCoclass) {
    const ClassCase& c = GetParam();
    const std::string text = idl();
    // The interface name is the class name with a leading underscore, as in _Calibration. The
    // fragment ends at the newline after IDispatch, so members are not checked here.
    const std::string interface =
        "    [uuid(" + c.iid + "), hidden, dual, nonextensible, oleautomation, helpcontext(" +
        std::to_string(c.helpContext) + ")]\n    interface _" + c.name + " : IDispatch\n";
    EXPECT_NE(text.find(interface), std::string::npos) << interface << "\n" << text;
    // Only a class that can't be created gets the extra attribute: FTSensor ends in
    // "helpcontext(1250)]", Calibrations in "helpcontext(1240), noncreatable]". The newline after
    // the name keeps Calibration from matching Calibrations.
    const std::string coclass = "    [uuid(" + c.clsid + "), helpstring(\"" + c.description +
                                "\"), helpcontext(" + std::to_string(c.helpContext) + ")" +
                                (c.creatable ? "" : ", noncreatable") + "]\n    coclass " + c.name +
                                "\n    {\n        [default] interface _" + c.name + ";\n";
    EXPECT_NE(text.find(coclass), std::string::npos) << coclass << "\n" << text;
}

TEST(server_TypeLibraryIdl, HoldsErrorConstantsWithTheirNamesAsHelpAndTheAlias) {
    const std::string text = idl();
    // Grows into the complete enumeration, searched for as one block, so a missing, extra or
    // reordered constant fails the test.
    std::string expected =
        "    typedef [uuid(22fe341e-2aa9-423a-850e-9ec5a3dd067f), helpstring(\"Represents a "
        "force/torque sensor system.\"), helpcontext(1250)]\n    enum {\n";
    const std::vector<std::pair<std::string, int>> constants{
        {"errUnknown", VELTROX_errUnknown},
        {"errLoadCalFile", VELTROX_errLoadCalFile},
        {"errParseCalFile", VELTROX_errParseCalFile},
        {"errNoCalFile", VELTROX_errNoCalFile},
        {"errBadCalName", VELTROX_errBadCalName},
        {"errBadUnits", VELTROX_errBadUnits},
        {"errBadTT", VELTROX_errBadTT},
        {"errBadTTIndex", VELTROX_errBadTTIndex},
        {"errNoTTAllowed", VELTROX_errNoTTAllowed},
        {"errNoTCAllowed", VELTROX_errNoTCAllowed},
        {"errBadAxisName", VELTROX_errBadAxisName},
        {"errBadVoltages", VELTROX_errBadVoltages},
        {"errLoadScriptFile", VELTROX_errLoadScriptFile},
        {"errParseScriptFile", VELTROX_errParseScriptFile},
        {"errSaveScriptFile", VELTROX_errSaveScriptFile},
        {"errBadChannel", VELTROX_errBadChannel},
    };
    for (std::size_t i = 0; i < constants.size(); ++i) {
        const auto& [name, value] = constants[i];
        // 0x80040000 plus 513 to 528, in this order.
        EXPECT_EQ(static_cast<std::uint32_t>(value), 0x80040000u + 513u + i) << name;
        // Values print as signed decimals: errUnknown is 0x80040201, written as -2147220991. A
        // comma follows each entry but the last.
        expected += "        [helpstring(\"" + name + "\")] " + name + " = " +
                    std::to_string(value) + (i + 1 < constants.size() ? "," : "") + "\n";
    }
    expected += "    } ErrorConstants;\n";
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_NE(text.find("typedef [uuid(292c954c-9b0c-4ae6-b296-6a8f0b7568d6), public] VARIANT "
                        "Calibration___v0;"),
              std::string::npos);

    // The C header and the library agree on every value.
    ASSERT_EQ(veltrox::errorConstants().size(), constants.size());
    // The size assertion above ends the test on a mismatch, which keeps this index within both
    // lists.
    for (std::size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(veltrox::errorConstants()[i].name, constants[i].first);
        EXPECT_EQ(veltrox::errorConstants()[i].value, constants[i].second);
    }
}

TEST(server_TypeLibraryIdl, OnlyFTSensorIsCreatable) {
    const automation::TypeLibraryDesc& library = veltrox::TypeLibrary();
    // A fixed count keeps the loop from passing on an empty list, and makes a newly added class
    // fail here until the number is updated.
    ASSERT_EQ(library.classes.size(), 5u);
    for (const automation::ClassDesc& c : library.classes) {
        // Comparing the two booleans checks both directions: FTSensor must be creatable and every
        // other class must not be.
        EXPECT_EQ(c.creatable, c.interface->className == "FTSensor") << c.interface->className;
    }
}

} // namespace
