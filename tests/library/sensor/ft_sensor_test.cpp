// FTSensor: loading calibration files, the sensor's description, its failures
// and what a failed or repeated load leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <automation/convert.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/veltrox.h>

#include "calibration_internals.hpp"
#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"
#include "identifiers.hpp"
#include "sensor_support.hpp"

namespace {

using automation::ComPtr;
using automation::Variant;
using sensor_support::calibrationElement;
using sensor_support::example;
using sensor_support::sensorDocument;
using sensor_support::sixAxes;
using testing_support::failedWith;
using testing_support::raises;
using veltrox::Calibration;
using veltrox::FTSensor;

// These ids go to the get and put helpers, which call through IDispatch::Invoke. The tests compare
// that route with the direct C++ calls, so a property that behaves differently on the two routes
// shows up.
constexpr DISPID kCalFilePath = VELTROX_DISPID_FTSENSOR_CALFILEPATH;
constexpr DISPID kNumChannels = VELTROX_DISPID_FTSENSOR_NUMCHANNELS;
constexpr DISPID kSerial = VELTROX_DISPID_FTSENSOR_SERIAL;
constexpr DISPID kBodyStyle = VELTROX_DISPID_FTSENSOR_BODYSTYLE;
constexpr DISPID kFamily = VELTROX_DISPID_FTSENSOR_FAMILY;
constexpr DISPID kCalibrations = VELTROX_DISPID_FTSENSOR_CALIBRATIONS;
constexpr DISPID kVersion = VELTROX_DISPID_FTSENSOR_VERSION;
// DISPID 0 is Automation's default member, so a script host reaches Item by indexing the
// collection itself.
constexpr DISPID kItem = 0;
constexpr DISPID kCount = VELTROX_DISPID_CALIBRATIONS_COUNT;
constexpr DISPID kPartNumber = VELTROX_DISPID_CALIBRATION_PARTNUMBER;

// The tests compare this text in full and pair it with veltrox::errNoCalFile and help context
// 1308.
const char* const kNoCalFile = "Property read with no calibration file in memory.";

// GoogleTest builds a new fixture for each test, so no test sees another's directory. Members are
// destroyed in reverse order, so the directory goes while the locale is still in force.
class SensorTest : public ::testing::Test {
protected:
    // Dates and numbers in the files below are written for this locale, whose
    // short date form is month/day/year.
    sensor_support::LocaleScope locale{"C.utf8"};
    // range.xml, gauges.xml and failure.xml are rewritten on later passes of their loops, so each
    // pass must finish loading its file before the next one writes.
    sensor_support::TempDir dir;
};

// ---- A new sensor ------------------------------------------------------------

TEST_F(SensorTest, NewSensorHasNoFileAndAnEmptyCollection) {
    ComPtr<FTSensor> sensor = automation::make<FTSensor>();
    EXPECT_EQ(sensor->CalFilePath(), "");
    EXPECT_EQ(sensor->Calibrations()->Count(), 0.0);
    // Two reads must give the same object, which rules out a getter that builds a fresh empty
    // collection on each call.
    EXPECT_EQ(sensor->Calibrations(), sensor->Calibrations());
    EXPECT_EQ(sensor->Version(), "1.2.4");

    // The path can be read before any load and comes back empty, whereas Serial, BodyStyle, Family
    // and NumChannels raise an error in that state.
    EXPECT_EQ(testing_support::get(sensor->dispatch(), kCalFilePath).value.stringValue(), "");
    testing_support::InvokeResult version = testing_support::get(sensor->dispatch(), kVersion);
    ASSERT_EQ(version.hr, S_OK);
    EXPECT_EQ(version.value.type(), VT_BSTR);
    EXPECT_EQ(version.value.stringValue(), "1.2.4");
}

// The four descriptive properties need a loaded file, through either kind of call.
TEST_F(SensorTest, DescriptionNeedsALoadedFile) {
    ComPtr<FTSensor> sensor = automation::make<FTSensor>();
    // Each id is paired with the direct call for the same property, so one loop can demand the
    // same error from both routes. The lambdas capture the sensor by reference and run while it is
    // still in scope.
    const std::vector<std::pair<DISPID, std::function<void()>>> reads{
        {kSerial, [&] { sensor->Serial(); }},
        {kBodyStyle, [&] { sensor->BodyStyle(); }},
        {kFamily, [&] { sensor->Family(); }},
        {kNumChannels, [&] { sensor->NumChannels(); }},
    };
    for (const auto& [id, read] : reads) {
        SCOPED_TRACE(id);
        // raises runs the callable and checks the C++ exception, while failedWith checks the
        // result that Invoke handed back. Number, text and help context must agree on both routes.
        EXPECT_TRUE(raises(read, veltrox::errNoCalFile, kNoCalFile, 1308));
        EXPECT_TRUE(failedWith(testing_support::get(sensor->dispatch(), id), veltrox::errNoCalFile,
                               kNoCalFile, 1308));
    }
    // The check can also be called by itself and must raise exactly what the guarded properties
    // raise.
    EXPECT_TRUE(raises([&] { sensor->CheckLoaded(); }, veltrox::errNoCalFile, kNoCalFile, 1308));
}

// ---- Loading -----------------------------------------------------------------

TEST_F(SensorTest, LoadsTheRealisticExample) {
    // The expected values below are the contents of this example file, so the two have to be
    // changed together.
    const std::string path = example("ft-sensor-6axis.xml");
    ComPtr<FTSensor> sensor = sensor_support::loadSensor(path);
    EXPECT_EQ(sensor->CalFilePath(), path);
    EXPECT_EQ(sensor->Serial(), "FT24017");
    EXPECT_EQ(sensor->BodyStyle(), "Nexa-45");
    EXPECT_EQ(sensor->Family(), "Analog");
    // NumChannels is one more than the gauge count: the six gauges checked further down give seven
    // channels.
    EXPECT_EQ(sensor->NumChannels(), 7);
    ASSERT_EQ(sensor->Calibrations()->Count(), 1.0);
    // Item counts from one, so this is the first calibration in the file.
    ComPtr<Calibration> calibration = sensor->Calibrations()->Item(1);
    EXPECT_EQ(calibration->PartNumber(), "NX45-300-25");
    EXPECT_EQ(calibration->CalDate(), automation::makeDate(2024, 3, 14));
    EXPECT_EQ(calibration->NumAxes(), 6);
    EXPECT_EQ(internalsOf(calibration).NumGages(), 6);
    EXPECT_EQ(calibration->ForceUnits(), "N");
    EXPECT_EQ(calibration->TorqueUnits(), "Nm");
    EXPECT_EQ(calibration->DistUnits(), "m");
    EXPECT_EQ(calibration->AxisMaxLoad(Variant::fromString("Tz")), 25.0);
    EXPECT_FALSE(calibration->TempCompAvailable());
}

// What a host does: everything through IDispatch::Invoke by DISPID.
TEST_F(SensorTest, LoadsAndReadsThroughDispatch) {
    const std::string path = example("ft-sensor-two-calibrations.xml");
    ComPtr<FTSensor> sensor = automation::make<FTSensor>();
    // The test borrows this pointer and never releases it. The ComPtr above keeps the object alive
    // until the test ends.
    IDispatch* host = sensor->dispatch();
    ASSERT_EQ(testing_support::put(host, kCalFilePath, Variant::fromString(path)).hr, S_OK);
    EXPECT_EQ(testing_support::get(host, kCalFilePath).value.stringValue(), path);
    EXPECT_EQ(testing_support::get(host, kSerial).value.stringValue(), "FT24018");
    EXPECT_EQ(testing_support::get(host, kBodyStyle).value.stringValue(), "Nexa-45");
    EXPECT_EQ(testing_support::get(host, kFamily).value.stringValue(), "Analog");
    testing_support::InvokeResult channels = testing_support::get(host, kNumChannels);
    // The type is asserted before the value is read, so a wrong VARIANT type stops the test here
    // instead of letting int16Value read a value of another type.
    ASSERT_EQ(channels.value.type(), VT_I2);
    EXPECT_EQ(channels.value.int16Value(), 7);

    testing_support::InvokeResult calibrations = testing_support::get(host, kCalibrations);
    ASSERT_EQ(calibrations.value.type(), VT_DISPATCH);
    // This raw pointer is taken out of the variant held in calibrations and has no ComPtr of its
    // own, so that result must stay in scope for as long as the collection is used.
    IDispatch* collection = calibrations.value.dispatchValue();
    testing_support::InvokeResult count = testing_support::get(collection, kCount);
    // Count travels as a double, unlike the 16-bit NumChannels, which is why counts of
    // calibrations are compared with 1.0 or 2.0 throughout.
    ASSERT_EQ(count.value.type(), VT_R8);
    EXPECT_EQ(count.value.doubleValue(), 2.0);
    // Item is read as a property get with one argument. The index is a 16-bit integer here, where
    // the direct calls elsewhere pass a 32-bit one, and 2 means the second calibration.
    testing_support::InvokeResult second =
        testing_support::get(collection, kItem, {testing_support::i2(2)});
    ASSERT_EQ(second.value.type(), VT_DISPATCH);
    EXPECT_EQ(testing_support::get(second.value.dispatchValue(), kPartNumber).value.stringValue(),
              "NX45-65-220");
}

// A complete six-axis calibration with a built-in transform and compensation
// data, written the way a supplier's file would be, with its variations.
struct CompleteFile {
    // The string holds the whole attribute and not just its value, so clearing it removes CalDate
    // from the document altogether. Under the fixture's locale the text reads as 14 March 2024.
    std::string calDate = "CalDate=\"3/14/2024\"";
    // This too is a whole attribute. Left empty, it adds no InputRange to the root element.
    std::string inputRange;
    // Setting this to false drops the BiasSlope element but keeps GainSlope, which separates
    // compensation data being present from compensation being switched on.
    bool biasSlope = true;

    // Each call builds the text anew from the fields, so a test changes a field first and then
    // asks for the document.
    std::string document() const {
        // BasicTransform carries no units of its own, so Dz="10" depends on the DistUnits
        // attribute set below. The element is spelled Thermistor here and Thermister in
        // loadFailures, and the tests expect the loader to react to both spellings.
        std::string children = sixAxes() + "<BasicTransform Dz=\"10\"/><Thermistor value=\"2.5\"/>";
        if (biasSlope) {
            children += "<BiasSlope values=\"0.1 0.2 0.3 0.4 0.5 0.6\"/>";
        }
        children += "<GainSlope values=\"0.01 0.02 0.03 0.04 0.05 0.06\"/>";
        // The two helpers take their arguments in opposite order: calibrationElement wants
        // attributes and then children, sensorDocument wants the body and then the root's
        // attributes. Swapping them still compiles, because both are strings.
        return sensorDocument(
            calibrationElement("PartNumber=\"CAL1\" " + calDate +
                                   " ForceUnits=\"N\" TorqueUnits=\"Nm\" DistUnits=\"mm\" "
                                   "AngleUnits=\"degrees\"",
                               children),
            "Serial=\"FT7\" BodyStyle=\"Quarla\" Family=\"Analog\" NumGages=\"6\" " + inputRange);
    }
};

TEST_F(SensorTest, CompleteCalibrationLoads) {
    ComPtr<FTSensor> sensor =
        sensor_support::loadSensor(dir.write("complete.xml", CompleteFile{}.document()));
    EXPECT_EQ(sensor->Serial(), "FT7");
    EXPECT_EQ(sensor->NumChannels(), 7);
    ASSERT_EQ(sensor->Calibrations()->Count(), 1.0);
    ComPtr<Calibration> calibration = sensor->Calibrations()->Item(1);
    // The part number is the collection's key and is matched without regard to case: "cal1" finds
    // CAL1 and returns the same object as index 1.
    EXPECT_EQ(sensor->Calibrations()->Item("cal1"), calibration);
    EXPECT_EQ(calibration->Index(), 1);
    EXPECT_EQ(calibration->CalDate(), automation::makeDate(2024, 3, 14));
    EXPECT_EQ(calibration->ForceUnits(), "N");
    EXPECT_EQ(calibration->TorqueUnits(), "Nm");
    // The document sets no OutputMode, OutputRange, OutputBipolar or InputRange, so these three
    // expectations pin down the defaults.
    EXPECT_EQ(calibration->OutputMode(), "Ground Referenced Differential");
    EXPECT_EQ(calibration->OutputRange(), 10.0);
    EXPECT_TRUE(calibration->OutputBipolar());
    EXPECT_EQ(calibration->NumAxes(), 6);
    // The built-in transforms are reached through internalsOf. This is a reference into the
    // calibration, so the ComPtr above has to outlive it.
    const veltrox::ToolTransforms& basic = internalsOf(calibration).BasicTransforms();
    ASSERT_EQ(basic.Count(), 1);
    EXPECT_EQ(basic.Item(Variant::fromInt32(1))->Axis(), "Dz");
    EXPECT_EQ(basic.Item(Variant::fromInt32(1))->Value(), 10.0);
    // The units come from the calibration's DistUnits="mm", since the element itself gives just an
    // axis and a value.
    EXPECT_EQ(basic.Item(Variant::fromInt32(1))->Units(), "mm");
    EXPECT_EQ(calibration->Thermistor(), 2.5);
    // With both slopes and the thermistor value in the file, compensation is available and also
    // switched on by the load itself.
    EXPECT_TRUE(calibration->TempCompAvailable());
    EXPECT_TRUE(calibration->TempCompEnabled());
}

TEST_F(SensorTest, CompleteCalibrationVariations) {
    CompleteFile withRange;
    withRange.inputRange = "InputRange=\"10\"";
    // The sensor returned by loadSensor is a temporary that is gone at the end of this statement.
    // The calibration remains usable because the ComPtr holds its own reference and the
    // calibration does not depend on its owner.
    ComPtr<Calibration> ranged =
        sensor_support::loadSensor(dir.write("ranged.xml", withRange.document()))
            ->Calibrations()
            ->Item(1);
    // The same document without InputRange gives "Ground Referenced Differential" and 10.0, so the
    // change seen here comes from that one attribute.
    EXPECT_EQ(ranged->OutputMode(), "True Differential");
    EXPECT_EQ(ranged->OutputRange(), 20.0);
    EXPECT_TRUE(ranged->OutputBipolar());

    CompleteFile noBiasSlope;
    noBiasSlope.biasSlope = false;
    ComPtr<Calibration> gainOnly =
        sensor_support::loadSensor(dir.write("gain.xml", noBiasSlope.document()))
            ->Calibrations()
            ->Item(1);
    // GainSlope without BiasSlope still counts as available, but the load leaves compensation off.
    EXPECT_TRUE(gainOnly->TempCompAvailable());
    EXPECT_FALSE(gainOnly->TempCompEnabled());

    CompleteFile noDate;
    noDate.calDate.clear();
    // The file is written outside the lambda, so that just the load can supply the expected error.
    const std::string path = dir.write("nodate.xml", noDate.document());
    EXPECT_TRUE(raises([&] { sensor_support::loadSensor(path); }, veltrox::errParseCalFile,
                       "Calibration file is missing a required attribute: Calibration/@CalDate"));
}

// An input range that reads exactly 10 overrides every calibration's output
// description; anything else leaves them as their attributes say.
TEST_F(SensorTest, InputRangeOfTenOverridesEveryCalibration) {
    struct Case {
        std::string attribute;
        bool overrides;
    };
    // The text is read as a leading number: "10.0" and "1e1" both equal ten, and "10 V" counts
    // because reading stops after the digits. "ten" and the empty value do not match and do not
    // make the load fail either. The empty string in the fourth row of the table leaves the
    // attribute out altogether.
    const std::vector<Case> cases{
        {"InputRange=\"10\"", true},    {"InputRange=\"10.0\"", true},
        {"InputRange=\"1e1\"", true},   {"InputRange=\"10 V\"", true},
        {"InputRange=\"5\"", false},    {"InputRange=\"\"", false},
        {"InputRange=\"ten\"", false},  {"", false},
        {"InputRange=\"10.5\"", false},
    };
    // These values differ both from the override (True Differential, 20.0, bipolar) and from the
    // defaults (Ground Referenced Differential, 10.0, bipolar), so a wrong result shows which rule
    // was applied.
    const std::string own =
        "CalDate=\"2024-01-02\" OutputMode=\"Own\" OutputRange=\"5\" OutputBipolar=\"False\"";
    // The part numbers must differ, because a repeated one makes the whole load fail.
    const std::string body = calibrationElement("PartNumber=\"A\" " + own) +
                             calibrationElement("PartNumber=\"B\" " + own);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        const std::string path = dir.write(
            "range.xml",
            sensorDocument(body, "Serial=\"S\" BodyStyle=\"B\" Family=\"F\" NumGages=\"6\" " +
                                     c.attribute));
        ComPtr<FTSensor> sensor = sensor_support::loadSensor(path);
        // Both calibrations are checked, as an override that reached just the first would
        // otherwise pass.
        for (std::int32_t i = 1; i <= 2; ++i) {
            ComPtr<Calibration> calibration = sensor->Calibrations()->Item(i);
            EXPECT_EQ(calibration->OutputMode(), c.overrides ? "True Differential" : "Own");
            EXPECT_EQ(calibration->OutputRange(), c.overrides ? 20.0 : 5.0);
            EXPECT_EQ(calibration->OutputBipolar(), c.overrides);
            // The output setters do not touch the working-matrix cache flag.
            EXPECT_TRUE(internalsOf(calibration).MatrixDirty());
        }
    }
}

// NumChannels converts the text to a double and adds one before rounding;
// each calibration rounds the text itself.  Both round ties to even.
TEST_F(SensorTest, GaugeCountRounding) {
    struct Case {
        std::string numGages;
        std::int16_t channels;
        std::int16_t gauges;
    };
    // For "6.5", 6.5 + 1 = 7.5 rounds to 8 channels while 6.5 rounds to 6 gauges. For "5.5", 6.5
    // rounds to 6 channels and 5.5 also rounds to 6 gauges. The channel count is therefore not
    // always the rounded gauge count plus one, and deriving one from the other would break these
    // rows.
    const std::vector<Case> cases{{"6", 7, 6}, {"6.5", 8, 6}, {"5.5", 6, 6}, {"7.4", 8, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numGages);
        const std::string path =
            dir.write("gauges.xml",
                      sensorDocument(calibrationElement("PartNumber=\"A\" CalDate=\"2024-01-02\""),
                                     "Serial=\"S\" BodyStyle=\"B\" Family=\"F\" NumGages=\"" +
                                         c.numGages + "\""));
        ComPtr<FTSensor> sensor = sensor_support::loadSensor(path);
        EXPECT_EQ(sensor->NumChannels(), c.channels);
        EXPECT_EQ(internalsOf(sensor->Calibrations()->Item(1)).NumGages(), c.gauges);
    }
}

TEST_F(SensorTest, FileWithoutCalibrationsLoads) {
    // An empty body is a valid file. The count of zero looks like that of a new sensor, but the
    // path is set and NumChannels answers, so the sensor does count as loaded.
    const std::string path = dir.write("empty.xml", sensorDocument(""));
    ComPtr<FTSensor> sensor = sensor_support::loadSensor(path);
    EXPECT_EQ(sensor->NumChannels(), 7);
    EXPECT_EQ(sensor->Calibrations()->Count(), 0.0);
    EXPECT_EQ(sensor->CalFilePath(), path);
}

// With no calibration the gauge count is never converted while loading; the
// unguarded NumChannels then reports the run time's own error.
TEST_F(SensorTest, NumChannelsOfANonNumericGaugeCountIsATypeMismatch) {
    const std::string path =
        dir.write("six.xml",
                  sensorDocument("", "Serial=\"S\" BodyStyle=\"B\" Family=\"F\" NumGages=\"six\""));
    ComPtr<FTSensor> sensor = sensor_support::loadSensor(path);
    // Here the property raises error 13 itself, with the run time as its source. When the
    // conversion fails during a load, the same text arrives as "Internal error: Type mismatch"
    // under veltrox::errUnknown, as the bad-numgages.xml row of loadFailures expects.
    EXPECT_TRUE(raises([&] { sensor->NumChannels(); }, 13, "Type mismatch", std::nullopt,
                       automation::kRuntimeSource));
    EXPECT_TRUE(failedWith(testing_support::get(sensor->dispatch(), kNumChannels), 13,
                           "Type mismatch", std::nullopt, automation::kRuntimeSource));
}

TEST_F(SensorTest, RootIsMatchedByItsLocalName) {
    // The document is spelled out because the root element is what varies. The prefix is on the
    // root alone: the Calibration element and the attributes have none and must still be found.
    const std::string prefixed =
        "<?xml version=\"1.0\"?><cal:FTSensor xmlns:cal=\"urn:example:calibration\" Serial=\"P\" "
        "BodyStyle=\"B\" Family=\"F\" NumGages=\"6\"><Calibration PartNumber=\"A\" "
        "CalDate=\"2024-01-02\"/></cal:FTSensor>";
    ComPtr<FTSensor> sensor = sensor_support::loadSensor(dir.write("prefixed.xml", prefixed));
    EXPECT_EQ(sensor->Serial(), "P");
    EXPECT_EQ(sensor->Calibrations()->Count(), 1.0);
}

// Calibration elements count at any depth below the root, in document order;
// other elements are ignored.
TEST_F(SensorTest, NestedCalibrationsLoadInDocumentOrder) {
    // The leading space matters, since this text is appended directly after the closing quote of
    // PartNumber.
    const std::string date = " CalDate=\"2024-01-02\"";
    // B sits two levels deeper than A and C but between them in the text, so a loader that took
    // direct children first, or skipped deeper ones, would fail the order check below.
    const std::string body = "<Notes>ignored</Notes>" +
                             calibrationElement("PartNumber=\"A\"" + date) + "<Group><Inner>" +
                             calibrationElement("PartNumber=\"B\"" + date) + "</Inner></Group>" +
                             calibrationElement("PartNumber=\"C\"" + date);
    ComPtr<FTSensor> sensor =
        sensor_support::loadSensor(dir.write("nested.xml", sensorDocument(body)));
    ASSERT_EQ(sensor->Calibrations()->Count(), 3.0);
    const std::vector<std::string> expected{"A", "B", "C"};
    for (std::int32_t i = 1; i <= 3; ++i) {
        ComPtr<Calibration> calibration = sensor->Calibrations()->Item(i);
        // Items count from one and the vector from zero, hence the i - 1. Index must report the
        // same position as the one used for the lookup.
        EXPECT_EQ(calibration->PartNumber(), expected[static_cast<std::size_t>(i - 1)]);
        EXPECT_EQ(calibration->Index(), i);
    }
}

// ---- Load failures -------------------------------------------------------------

struct LoadFailure {
    // The name labels the failure message and also steers failurePath, so renaming a row that has
    // no document changes which file is loaded.
    std::string name;
    std::string document; // empty: the file is one of the broken examples, named by name
    std::int32_t number;
    std::string description;
    // Empty in the rows for missing attributes and unknown units; the other rows give 1307, 1311
    // or 1312.
    std::optional<std::uint32_t> helpContext;
};

// The loader appends the element and attribute, as in "FTSensor/@Serial". The rows wrap this in
// std::string first, because two C strings cannot be joined with +.
const char* const kMissing = "Calibration file is missing a required attribute: ";
// A repeated axis name and a repeated part number end in this same text, so the message alone does
// not tell which of the two was at fault.
const char* const kDuplicate =
    "Internal error: This key is already associated with an element of this collection";

std::vector<LoadFailure> loadFailures() {
    using namespace veltrox;
    // These are the attributes a calibration cannot load without. Rows that start from them have
    // one defect each, so the expected error cannot come from something else.
    const std::string cal = "PartNumber=\"A\" CalDate=\"2024-01-02\"";
    // With 40000 blanks between them, the second number of the list starts beyond position 32767,
    // the largest a signed 16-bit integer can hold.
    const std::string longList(40000, ' ');
    // The errUnknown rows share a pattern: a lower-level error's text behind "Internal error: ",
    // with help context 1312. Unit names are case-sensitive: "nm", "MM" and "Deg" are refused. An
    // absent DistUnits is harmless until a translation needs it, and the message then ends in an
    // empty name.
    return {
        {"missing file", "", errLoadCalFile, "Cannot open the specified calibration file.", 1307},
        {"not-well-formed.xml", "", errLoadCalFile, "Cannot open the specified calibration file.",
         1307},
        {"wrong-root.xml", "", errParseCalFile, "Error in calibration file.", 1311},
        {"missing-serial.xml", "", errParseCalFile, std::string(kMissing) + "FTSensor/@Serial",
         std::nullopt},
        {"missing-caldate.xml", "", errParseCalFile, std::string(kMissing) + "Calibration/@CalDate",
         std::nullopt},
        {"unknown-force-units.xml", "", errBadUnits, "Unknown force units: Newton", std::nullopt},
        {"missing-axis-max.xml", "", errParseCalFile, std::string(kMissing) + "Axis/@max",
         std::nullopt},
        {"duplicate-axis-name.xml", "", errUnknown, kDuplicate, 1312},
        {"duplicate-part-number.xml", "", errUnknown, kDuplicate, 1312},
        {"bad-numgages.xml", "", errUnknown, "Internal error: Type mismatch", 1312},
        {"bad-output-bipolar.xml", "", errUnknown, "Internal error: Type mismatch", 1312},
        {"no NumGages", sensorDocument("", "Serial=\"S\" BodyStyle=\"B\" Family=\"F\""),
         errParseCalFile, std::string(kMissing) + "FTSensor/@NumGages", std::nullopt},
        {"no PartNumber", sensorDocument(calibrationElement("CalDate=\"2024-01-02\"")),
         errParseCalFile, std::string(kMissing) + "Calibration/@PartNumber", std::nullopt},
        {"CalDate not a date",
         sensorDocument(calibrationElement("PartNumber=\"A\" CalDate=\"someday\"")), errUnknown,
         "Internal error: Type mismatch", 1312},
        {"unknown torque units", sensorDocument(calibrationElement(cal + " TorqueUnits=\"nm\"")),
         errBadUnits, "Unknown torque units: nm", std::nullopt},
        {"unknown distance units", sensorDocument(calibrationElement(cal + " DistUnits=\"MM\"")),
         errBadUnits, "Unknown distance units: MM", std::nullopt},
        {"unknown angle units", sensorDocument(calibrationElement(cal + " AngleUnits=\"Deg\"")),
         errBadUnits, "Unknown angle units: Deg", std::nullopt},
        {"translation without distance units",
         sensorDocument(calibrationElement(cal, "<BasicTransform Dz=\"10\"/>")), errBadUnits,
         "Unknown distance units: ", std::nullopt},
        {"rotation without angle units",
         sensorDocument(calibrationElement(cal + " AngleUnits=\"\"", "<BasicTransform Rx=\"5\"/>")),
         errBadUnits, "Unknown angle units: ", std::nullopt},
        {"axis without a name",
         sensorDocument(calibrationElement(cal, "<Axis max=\"1\" values=\"1 2\"/>")),
         errParseCalFile, std::string(kMissing) + "Axis/@Name", std::nullopt},
        {"axis without values",
         sensorDocument(calibrationElement(cal, "<Axis Name=\"Fx\" max=\"1\"/>")), errParseCalFile,
         std::string(kMissing) + "Axis/@values", std::nullopt},
        {"bias slope without values", sensorDocument(calibrationElement(cal, "<BiasSlope/>")),
         errParseCalFile, std::string(kMissing) + "BiasSlope/@values", std::nullopt},
        {"gain slope without values", sensorDocument(calibrationElement(cal, "<GainSlope/>")),
         errParseCalFile, std::string(kMissing) + "GainSlope/@values", std::nullopt},
        {"thermister without value", sensorDocument(calibrationElement(cal, "<Thermister/>")),
         errParseCalFile, std::string(kMissing) + "Thermister/@value", std::nullopt},
        {"number list too long for 16-bit positions",
         sensorDocument(calibrationElement(cal, "<Axis Name=\"Fx\" max=\"1\" values=\"1" +
                                                    longList + "2\"/>")),
         errUnknown, "Internal error: Overflow", 1312},
    };
}

std::string failurePath(const sensor_support::TempDir& dir, const LoadFailure& f) {
    // This test has to come first. The "missing file" row also has an empty document, so the next
    // check would otherwise send it to the broken examples.
    if (f.name == "missing file") {
        // path gives a name inside the directory without creating the file, so the open is bound
        // to fail.
        return dir.path("no-such-file.xml");
    }
    if (f.document.empty()) {
        return example("broken/" + f.name);
    }
    // All generated rows share one file name, so the returned path is good until the next such row
    // is written.
    return dir.write("failure.xml", f.document);
}

TEST_F(SensorTest, LoadFailuresRaiseTheirError) {
    for (const LoadFailure& f : loadFailures()) {
        SCOPED_TRACE(f.name);
        const std::string path = failurePath(dir, f);
        // A new sensor for each row keeps every attempt a first load. The dispatch call then
        // repeats the load on a sensor that has already failed once and must give the same error.
        ComPtr<FTSensor> sensor = automation::make<FTSensor>();
        EXPECT_TRUE(
            raises([&] { sensor->LetCalFilePath(path); }, f.number, f.description, f.helpContext));
        EXPECT_TRUE(failedWith(
            testing_support::put(sensor->dispatch(), kCalFilePath, Variant::fromString(path)),
            f.number, f.description, f.helpContext));
        // A failed first load leaves the sensor not loaded, with nothing read.
        EXPECT_EQ(sensor->CalFilePath(), "");
        // Some rows fail after part of the file has been read, for example at a second calibration
        // with the same part number. What was read up to then must not show in the sensor's
        // collection.
        EXPECT_EQ(sensor->Calibrations()->Count(), 0.0);
        EXPECT_TRUE(raises([&] { sensor->Serial(); }, veltrox::errNoCalFile, kNoCalFile, 1308));
    }
}

// A failed reload leaves the sensor exactly as the last good load left it:
// the same path, description and collection object.
TEST_F(SensorTest, FailedReloadLeavesTheSensorAsItWas) {
    const std::string good = example("ft-sensor-two-calibrations.xml");
    ComPtr<FTSensor> sensor = sensor_support::loadSensor(good);
    // Holding a reference keeps the original collection alive, so no new one can take its address
    // and the comparison in the loop really proves identity.
    ComPtr<veltrox::Calibrations> before = sensor->Calibrations();
    // One sensor goes through every row, so damage done by one failed load would also show in the
    // rows after it.
    for (const LoadFailure& f : loadFailures()) {
        SCOPED_TRACE(f.name);
        // The error's number and text are covered by the previous test; here it matters just that
        // the load throws.
        EXPECT_THROW(sensor->LetCalFilePath(failurePath(dir, f)), automation::Error);
        EXPECT_EQ(sensor->CalFilePath(), good);
        EXPECT_EQ(sensor->Serial(), "FT24018");
        EXPECT_EQ(sensor->BodyStyle(), "Nexa-45");
        EXPECT_EQ(sensor->Family(), "Analog");
        EXPECT_EQ(sensor->NumChannels(), 7);
        EXPECT_EQ(sensor->Calibrations(), before);
        // Identity alone is not enough: a load that added to the live collection or emptied it
        // would keep the same object but change its count or items.
        EXPECT_EQ(before->Count(), 2.0);
        EXPECT_EQ(before->Item(2)->PartNumber(), "NX45-65-220");
    }
}

// ---- Reloading and lifetime ----------------------------------------------------

// A calibration taken before a reload keeps its data and keeps converting with
// it, although the sensor has moved on to a new collection.
TEST_F(SensorTest, CalibrationTakenBeforeAReloadKeepsWorking) {
    ComPtr<FTSensor> sensor = sensor_support::loadSensor(example("ft-sensor-6axis.xml"));
    ComPtr<veltrox::Calibrations> oldCollection = sensor->Calibrations();
    ComPtr<Calibration> old = oldCollection->Item(1);
    // Matrix and conversion result are both taken before the reload, to be compared with the same
    // calls afterwards.
    const Variant matrixBefore = old->GetMatrix();
    std::vector<double> sample{0.5, -0.25, 1.0, 0.75, -1.5, 0.1};
    // ConvertToFT writes into the vector it is given, so the vector is sized for the six axes
    // beforehand.
    std::vector<double> before(6);
    old->ConvertToFT(sample, before);

    // The second file holds a different part number, so the old and the new data cannot be
    // mistaken for each other.
    sensor->LetCalFilePath(example("ft-sensor-tempcomp.xml"));
    EXPECT_NE(sensor->Calibrations(), oldCollection);
    EXPECT_EQ(sensor->Calibrations()->Item(1)->PartNumber(), "MR30-150-10");

    EXPECT_EQ(oldCollection->Count(), 1.0);
    EXPECT_EQ(oldCollection->Item(1), old);
    EXPECT_EQ(old->PartNumber(), "NX45-300-25");
    EXPECT_EQ(old->AxisMaxLoad(Variant::fromString("Fz")), 600.0);
    std::vector<double> after(6);
    old->ConvertToFT(sample, after);
    // Exact comparison of doubles is right here: the same sample and the same matrix go through
    // the same arithmetic, so any difference means the calibration's data changed.
    EXPECT_EQ(after, before);
    const Variant matrixAfter = old->GetMatrix();
    // The loop indexes both arrays by the size of the first, so unequal sizes must stop the test
    // before it.
    ASSERT_EQ(matrixAfter.array().size(), matrixBefore.array().size());
    for (std::size_t i = 0; i < matrixBefore.array().size(); ++i) {
        EXPECT_EQ(matrixAfter.array().dataAs<double>()[i],
                  matrixBefore.array().dataAs<double>()[i]);
    }
}

TEST_F(SensorTest, LoadingTheSamePathAgainBuildsANewCollection) {
    const std::string path = example("ft-sensor-6axis.xml");
    ComPtr<FTSensor> sensor = sensor_support::loadSensor(path);
    // The reference keeps the first collection alive through the reload. Without it, the new
    // collection could be allocated at the same address and the inequality below would prove
    // nothing.
    ComPtr<veltrox::Calibrations> first = sensor->Calibrations();
    sensor->LetCalFilePath(path);
    EXPECT_NE(sensor->Calibrations(), first);
    EXPECT_EQ(sensor->Calibrations()->Count(), 1.0);
}

// Owners hold their parts and nothing holds its owner: once the host lets go of
// everything, no object of the library is left alive, in whatever order the
// references go.
TEST_F(SensorTest, ReleasingEverythingEndsEveryObject) {
    // The counter covers the whole module, so the test compares with its value at the start
    // instead of assuming zero.
    const long baseline = veltrox::Module().objects.load();
    {
        ComPtr<FTSensor> sensor =
            sensor_support::loadSensor(example("ft-sensor-two-calibrations.xml"));
        ComPtr<Calibration> kept = sensor->Calibrations()->Item(2);
        ComPtr<veltrox::ToolTransforms> transforms = kept->ToolTransforms();
        // An added transform puts one more level of ownership under the calibration, which must be
        // released along with the rest.
        transforms->Add("Dx", 1.0, "mm");
        // This shows that the counter moves at all; otherwise the final comparison would pass with
        // a counter that never changes.
        EXPECT_GT(veltrox::Module().objects.load(), baseline);
        // The top owner goes first, while its parts are still in use. At the end of the block
        // transforms is released before kept, as locals are destroyed in reverse order.
        sensor.reset();
        EXPECT_EQ(kept->PartNumber(), "NX45-65-220");
        EXPECT_EQ(transforms->Count(), 1);
    }
    EXPECT_EQ(veltrox::Module().objects.load(), baseline);
}

// Every public class answers for IUnknown, IDispatch and its own interface only.
TEST_F(SensorTest, QueryInterfaceAnswersTheClassInterfaces) {
    ComPtr<FTSensor> sensor = sensor_support::loadSensor(example("ft-sensor-6axis.xml"));
    ComPtr<veltrox::Calibrations> calibrations = sensor->Calibrations();
    ComPtr<Calibration> calibration = calibrations->Item(1);
    struct Case {
        // A borrowed pointer; the ComPtrs above keep the three objects alive while the table is
        // used.
        IDispatch* object;
        automation::Guid own;
        automation::Guid other;
    };
    const std::vector<Case> cases{
        {sensor->dispatch(), veltrox::kIidFTSensor, veltrox::kIidCalibration},
        {calibrations->dispatch(), veltrox::kIidCalibrations, veltrox::kIidFTSensor},
        {calibration->dispatch(), veltrox::kIidCalibration, veltrox::kIidCalibrations},
    };
    for (const Case& c : cases) {
        for (const automation::Guid& id :
             {automation::Guid::from(IID_IUnknown), automation::Guid::from(IID_IDispatch)}) {
            void* out = nullptr;
            ASSERT_EQ(c.object->QueryInterface(id.abi(), &out), S_OK);
            // Both identifiers must lead back to the very pointer that was asked, so the object's
            // IDispatch also serves as its IUnknown.
            EXPECT_EQ(out, static_cast<void*>(c.object));
            // A successful QueryInterface adds a reference, which the caller has to give back.
            static_cast<IUnknown*>(out)->Release();
        }
        // The class's own identifier gives its dual interface, another part
        // of the same object.
        void* dual = nullptr;
        ASSERT_EQ(c.object->QueryInterface(c.own.abi(), &dual), S_OK);
        EXPECT_NE(dual, static_cast<void*>(c.object));
        IUnknown* identity = nullptr;
        // COM requires that asking for IUnknown through any interface of an object gives the same
        // pointer. That is how two different interface pointers are known to belong to one object.
        ASSERT_EQ(static_cast<IUnknown*>(dual)->QueryInterface(IID_IUnknown,
                                                               reinterpret_cast<void**>(&identity)),
                  S_OK);
        EXPECT_EQ(identity, static_cast<IUnknown*>(c.object));
        identity->Release();
        static_cast<IUnknown*>(dual)->Release();
        // The pointer starts out non-null, so finding null afterwards proves that the refused call
        // cleared it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.object->QueryInterface(c.other.abi(), &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
}

} // namespace
