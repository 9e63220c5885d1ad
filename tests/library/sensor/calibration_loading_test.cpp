// Filling a Calibration from its element: attributes, defaults, units and the
// child elements of the format.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <veltrox/calibration.hpp>
#include <veltrox/ft_sensor.hpp>

#include "calibration_internals.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"
#include "sensor_support.hpp"

namespace {

using automation::ComPtr;
using automation::Variant;
using sensor_support::calibrationElement;
using sensor_support::sensorDocument;
using testing_support::raises;
using veltrox::Calibration;

// Fills calibrations the way a host does, by writing a whole sensor document to a file and loading
// it through FTSensor. The tests therefore cover the path from file text to property and not the
// reader alone.
class LoadingTest : public ::testing::Test {
protected:
    // Supplies a part number and date so that a test states only the attributes it is about. The
    // result is the first calibration of the document; Item counts from 1.
    ComPtr<Calibration> load(const std::string& attributes, const std::string& children = "") {
        return loadAll(calibrationElement("PartNumber=\"P\" CalDate=\"2024-05-06\" " + attributes,
                                          children))
            ->Item(1);
    }
    // Each call overwrites cal.xml and replaces sensor_, so the fixture keeps only the latest
    // sensor.
    ComPtr<veltrox::Calibrations> loadAll(const std::string& body) {
        sensor_ = sensor_support::loadSensor(dir_.write("cal.xml", sensorDocument(body)));
        return sensor_->Calibrations();
    }

    // The date in load is written as C.utf8 writes dates and CalDate is read by locale, so the
    // locale is fixed here. Being declared first, it is set before the other members exist and
    // restored after they are gone.
    sensor_support::LocaleScope locale_{"C.utf8"};
    sensor_support::TempDir dir_;
    ComPtr<veltrox::FTSensor> sensor_;
};

// Known names are stored in their canonical spelling, as the current and the
// calibration's own units alike (ResetDefaults brings the latter back).
TEST_F(LoadingTest, UnitsAreCheckedAndRespelled) {
    struct Case {
        std::string attributes;
        std::string force, torque, dist, angle;
    };
    // An absent attribute differs from an empty one. Without AngleUnits the angle unit becomes
    // degrees, but an empty AngleUnits stays empty; the other three units are empty either way.
    const std::vector<Case> cases{
        {"ForceUnits=\"lbf\" TorqueUnits=\"N-m\" DistUnits=\"mm\" AngleUnits=\"deg\"", "lb", "Nm",
         "mm", "degrees"},
        {"ForceUnits=\"kN\" TorqueUnits=\"lbf-in\" DistUnits=\"in\" AngleUnits=\"radian\"", "kN",
         "in-lb", "in", "radians"},
        {"", "", "", "", "degrees"},
        {"ForceUnits=\"\" TorqueUnits=\"\" DistUnits=\"\" AngleUnits=\"\"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ComPtr<Calibration> calibration = load(c.attributes);
        // The first pass checks the units as loaded. They are then changed and reset, so the
        // second pass checks the calibration's own units. No case expects g, so the force check
        // succeeds again only if ResetDefaults has restored the unit.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(calibration->ForceUnits(), c.force);
            EXPECT_EQ(calibration->TorqueUnits(), c.torque);
            EXPECT_EQ(calibration->DistUnits(), c.dist);
            EXPECT_EQ(calibration->AngleUnits(), c.angle);
            calibration->LetForceUnits("g");
            calibration->LetAngleUnits("rad");
            calibration->ResetDefaults();
        }
        // Nothing here has asked for a conversion, so the matrix still has to be built.
        EXPECT_TRUE(internalsOf(calibration).MatrixDirty());
    }
}

// Defaults apply only when an attribute is absent. One that is present is read leniently, so an
// empty or odd text gives a value and not an error.
TEST_F(LoadingTest, OutputDescriptionDefaultsAndReading) {
    struct Case {
        std::string attributes;
        std::string mode;
        double range;
        bool bipolar;
    };
    // The range takes the leading number of its text: 5V gives 5, 2.5e1 gives 25, and ten or an
    // empty text gives 0, not the default 10. The bipolar flag is off for 0 and for false in any
    // letter case, and on for the other texts tried, including 2 and -1.
    const std::vector<Case> cases{
        {"", "Ground Referenced Differential", 10.0, true},
        {"OutputMode=\"\" OutputRange=\"\"", "", 0.0, true},
        {"OutputMode=\"True Differential\" OutputRange=\"5V\" OutputBipolar=\"0\"",
         "True Differential", 5.0, false},
        {"OutputRange=\"ten\" OutputBipolar=\"false\"", "Ground Referenced Differential", 0.0,
         false},
        {"OutputRange=\"2.5e1\" OutputBipolar=\"-1\"", "Ground Referenced Differential", 25.0,
         true},
        {"OutputBipolar=\"TRUE\"", "Ground Referenced Differential", 10.0, true},
        {"OutputBipolar=\"FaLsE\"", "Ground Referenced Differential", 10.0, false},
        {"OutputBipolar=\"2\"", "Ground Referenced Differential", 10.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ComPtr<Calibration> calibration = load(c.attributes);
        EXPECT_EQ(calibration->OutputMode(), c.mode);
        EXPECT_EQ(calibration->OutputRange(), c.range);
        EXPECT_EQ(calibration->OutputBipolar(), c.bipolar);
    }
}

// A calibration with no child elements is accepted by the reader. What is missing shows up as
// counts of zero and as compensation that is not available.
TEST_F(LoadingTest, CalibrationWithoutChildrenLoads) {
    ComPtr<Calibration> calibration = load("ForceUnits=\"N\"");
    EXPECT_EQ(calibration->NumAxes(), 0);
    // The gage count is 6 even with no Axis element to take it from.
    EXPECT_EQ(internalsOf(calibration).NumGages(), 6);
    EXPECT_FALSE(calibration->TempCompAvailable());
    EXPECT_FALSE(calibration->TempCompEnabled());
    EXPECT_EQ(internalsOf(calibration).BasicTransforms().Count(), 0);
    EXPECT_TRUE(internalsOf(calibration).MatrixDirty());
}

// Each BasicTransform attribute that reads as other than 0 adds one built-in
// transform, in the order Dx, Dy, Dz, Rx, Ry, Rz, element after element.
TEST_F(LoadingTest, BasicTransformsAddTheirNonzeroValues) {
    using Transform = std::tuple<std::string, double, std::string>;
    struct Case {
        std::string attributes;
        std::string children;
        std::vector<Transform> expected;
    };
    const std::string units = "DistUnits=\"mm\" AngleUnits=\"deg\"";
    // The second case shows that a text without a number reads as 0 and adds nothing. In the
    // fourth, the attributes stand in reverse order but the transforms come out as Dx, Dy, Ry, Rz,
    // and 2.5 mm is read as 2.5. The unit comes from the calibration, distance for D axes and
    // angle for R axes.
    const std::vector<Case> cases{
        {units, "<BasicTransform Dz=\"10\" Rx=\"0\"/>", {{"Dz", 10.0, "mm"}}},
        {units, "<BasicTransform Dz=\"abc\"/>", {}},
        {units, "<BasicTransform/>", {}},
        {units,
         "<BasicTransform Rz=\"90\" Ry=\"-45\" Dy=\"2.5 mm\" Dx=\"1\"/>",
         {{"Dx", 1.0, "mm"}, {"Dy", 2.5, "mm"}, {"Ry", -45.0, "degrees"}, {"Rz", 90.0, "degrees"}}},
        {units,
         "<BasicTransform Dx=\"1\"/><Axis Name=\"Fx\" max=\"1\" values=\"1\"/><BasicTransform "
         "Rx=\"2\"/>",
         {{"Dx", 1.0, "mm"}, {"Rx", 2.0, "degrees"}}},
        {"DistUnits=\"in\" AngleUnits=\"rad\"",
         "<BasicTransform Dz=\"1\" Rz=\"0.5\"/>",
         {{"Dz", 1.0, "in"}, {"Rz", 0.5, "radians"}}},
        // Zero values need no units.
        {"AngleUnits=\"\"", "<BasicTransform Dx=\"0\" Rx=\"0.0\"/>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        ComPtr<Calibration> calibration = load(c.attributes, c.children);
        const veltrox::ToolTransforms& basic = internalsOf(calibration).BasicTransforms();
        // Has to hold before the loop, which takes items by the expected count.
        ASSERT_EQ(basic.Count(), static_cast<std::int32_t>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // Item counts from 1 while the expected list counts from 0, hence i + 1.
            ComPtr<veltrox::ToolTransform> t =
                basic.Item(Variant::fromInt32(static_cast<std::int32_t>(i + 1)));
            EXPECT_EQ(t->Axis(), std::get<0>(c.expected[i]));
            EXPECT_EQ(t->Value(), std::get<1>(c.expected[i]));
            EXPECT_EQ(t->Units(), std::get<2>(c.expected[i]));
        }
        // The host's own collection starts empty.
        if (calibration->NumAxes() == 6) {
            EXPECT_EQ(calibration->ToolTransforms()->Count(), 0);
        }
    }
}

// A BiasSlope makes compensation available and switches it on; a GainSlope
// only makes it available.
TEST_F(LoadingTest, SlopesDecideTemperatureCompensation) {
    struct Case {
        std::string children;
        bool available;
        bool enabled;
    };
    const std::string bias = "<BiasSlope values=\"1 2 3 4 5 6\"/>";
    const std::string gain = "<GainSlope values=\"1 2 3 4 5 6\"/>";
    // The fourth case puts the gain first and still ends enabled, so a BiasSlope switches
    // compensation on wherever it stands among the slopes. A thermistor value alone gives nothing
    // to compensate with and changes neither flag.
    const std::vector<Case> cases{
        {"", false, false},
        {bias, true, true},
        {gain, true, false},
        {gain + bias, true, true},
        {"<Thermistor value=\"2\"/>", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        ComPtr<Calibration> calibration = load("", c.children);
        EXPECT_EQ(calibration->TempCompAvailable(), c.available);
        EXPECT_EQ(calibration->TempCompEnabled(), c.enabled);
    }
}

// When an element occurs more than once, the last one stands; Thermister is
// read exactly as Thermistor.
TEST_F(LoadingTest, LastSlopesAndThermistorStand) {
    // The Thermister element comes after the Thermistor one, so 2.75 has to replace 1.5. That
    // shows both spellings writing to the same value.
    ComPtr<Calibration> calibration = load(
        "",
        "<BiasSlope values=\"9 9 9 9 9 9\"/><GainSlope values=\"8 8 8 8 8 8\"/><Thermistor "
        "value=\"1.5\"/>"
        "<BiasSlope values=\"0.1 0.2 0.3 0.4 0.5 0.6\"/><GainSlope values=\"-1 -2 -3 -4 -5 -6\"/>"
        "<Thermister value=\"2.75 V\"/>");
    EXPECT_EQ(calibration->Thermistor(), 2.75);
    // Slopes are indexed from 0, unlike the collections: 0 and 5 are the first and last of the six
    // numbers, and index 2 below is the third, -3.
    EXPECT_EQ(calibration->BiasSlopes(0), 0.1);
    EXPECT_EQ(calibration->BiasSlopes(5), 0.6);
    EXPECT_EQ(calibration->GainSlopes(2), -3.0);

    // Here the second spelling stands alone, so the value cannot have come from a Thermistor
    // element.
    ComPtr<Calibration> spelled =
        load("", "<GainSlope values=\"0 0 0 0 0 0\"/><Thermister value=\"3.25\"/>");
    EXPECT_EQ(spelled->Thermistor(), 3.25);
}

// Child elements are matched by their local name; comments, text and unknown
// elements are skipped.  Calibration elements themselves need their full name.
TEST_F(LoadingTest, ChildrenAreMatchedByLocalNameAndOthersSkipped) {
    // The lower-case axis element must be skipped because names are case-sensitive. The prefixed
    // k:Axis counts as an Axis, since the prefix is not part of its local name.
    const std::string children =
        "<!-- a comment -->text<Extra Name=\"x\"/><axis Name=\"lower\" max=\"1\" values=\"1\"/>"
        "<k:Axis xmlns:k=\"urn:example:k\" Name=\"Fx\" max=\"7\" values=\"1 2\"/>"
        "<Axis Name=\"Tz\" max=\"3\" values=\"4\"/>";
    ComPtr<Calibration> calibration = load("ForceUnits=\"N\" TorqueUnits=\"Nm\"", children);
    // Two of the three axis-like elements count. Were the lower-case one read as well, it would
    // take position 1 and shift the others.
    ASSERT_EQ(calibration->NumAxes(), 2);
    EXPECT_EQ(calibration->AxisName(Variant::fromInt16(1)), "Fx");
    EXPECT_EQ(calibration->AxisMaxLoad(Variant::fromString("Fx")), 7.0);
    EXPECT_EQ(calibration->AxisName(Variant::fromInt16(2)), "Tz");

    // The prefixed Calibration comes first in the document, so if it were read, the count would be
    // 2 and Item(1) would be K.
    ComPtr<veltrox::Calibrations> all = loadAll(
        "<k:Calibration xmlns:k=\"urn:example:k\" PartNumber=\"K\" CalDate=\"2024-05-06\"/>" +
        calibrationElement("PartNumber=\"Q\" CalDate=\"2024-05-06\""));
    ASSERT_EQ(all->Count(), 1.0);
    EXPECT_EQ(all->Item(1)->PartNumber(), "Q");
}

// An empty part number is allowed, on several calibrations; they are reachable
// by position only.
TEST_F(LoadingTest, EmptyPartNumbersAreReachableByPositionOnly) {
    // Both calibrations share the same empty part number, which would clash if it were used as a
    // key in the collection.
    const std::string empty = "PartNumber=\"\" CalDate=\"2024-05-06\"";
    ComPtr<veltrox::Calibrations> all =
        loadAll(calibrationElement(empty) + calibrationElement(empty));
    ASSERT_EQ(all->Count(), 2.0);
    EXPECT_EQ(all->Item(2)->Index(), 2);
    EXPECT_EQ(all->Item(2)->PartNumber(), "");
    // An empty name finds nothing even though two calibrations carry it, and it gives the same
    // error as any unknown name.
    EXPECT_TRUE(raises([&] { all->Item(""); }, veltrox::errBadCalName,
                       "Bad calibration name or index out of range.", 1302));
}

// The calibration date reads as the user's locale writes dates.
TEST_F(LoadingTest, CalDateFollowsTheUserLocale) {
    struct Case {
        const char* locale;
        std::string text;
    };
    // The US text puts the month first and the German one the day first, yet both mean 6 May 2024.
    // Reading either in the other's order would give 5 June.
    for (const Case& c : {Case{"en_US.utf8", "5/6/2024"}, Case{"de_DE.utf8", "06.05.2024"},
                          Case{"C.utf8", "2024-05-06"}}) {
        SCOPED_TRACE(c.locale);
        if (!sensor_support::localeInstalled(c.locale)) {
            continue; // nothing to check without the locale's own forms
        }
        // Has to be in force before the document is loaded, because the date text is converted
        // during loading. It covers one pass of the loop, after which the fixture's locale applies
        // again.
        sensor_support::LocaleScope scope(c.locale);
        // Goes through loadAll because load adds a CalDate in a fixed form.
        ComPtr<Calibration> calibration =
            loadAll(calibrationElement("PartNumber=\"P\" CalDate=\"" + c.text + "\""))->Item(1);
        EXPECT_EQ(calibration->CalDate(), automation::makeDate(2024, 5, 6));
    }
}

// A zero scale is accepted when reading (only building the matrix fails).
TEST_F(LoadingTest, ZeroScaleIsAcceptedWhenReading) {
    ComPtr<Calibration> calibration =
        load("", "<Axis Name=\"Fx\" scale=\"0\" max=\"1\" values=\"1\"/>");
    // The stored 0 also shows that an explicit zero is not taken for a missing scale, which would
    // default to 1.
    EXPECT_EQ(internalsOf(calibration).GetAxes()->ItemAt(1)->GetScale(), 0.0);
}

// Index, output mode, range and polarity play no part in the conversion matrix, so changing them
// must not cause it to be rebuilt.
TEST_F(LoadingTest, SettersStoreTheirValueAndLeaveTheCacheAlone) {
    ComPtr<Calibration> calibration =
        load("ForceUnits=\"N\" TorqueUnits=\"Nm\" DistUnits=\"mm\"", sensor_support::sixAxes());
    std::vector<double> out(6);
    // The first conversion builds the matrix and clears the dirty flag, for which the calibration
    // needs its axes and units.
    calibration->ConvertToFT(std::vector<double>{1, 2, 3, 4, 5, 6}, out);
    // The final check means something only if the matrix is clean at this point, so the test stops
    // here otherwise.
    ASSERT_FALSE(internalsOf(calibration).MatrixDirty());
    internalsOf(calibration).SetIndex(12);
    internalsOf(calibration).SetOutputMode("Mode");
    internalsOf(calibration).SetOutputRange(7.5);
    internalsOf(calibration).SetOutputBipolar(false);
    EXPECT_EQ(calibration->Index(), 12);
    EXPECT_EQ(calibration->OutputMode(), "Mode");
    EXPECT_EQ(calibration->OutputRange(), 7.5);
    EXPECT_FALSE(calibration->OutputBipolar());
    EXPECT_FALSE(internalsOf(calibration).MatrixDirty());
}

} // namespace
