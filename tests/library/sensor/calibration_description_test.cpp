// What the library tells of a calibration file beyond its dispatch members:
// the description of what it read (each number with its text, the same
// values conversions use) and the cause of a load that failed, beside an
// error record that stays as it always was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <automation/safearray.hpp>
#include <automation/text.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibration_description.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/unit_names.hpp>
#include <veltrox/veltrox.h>
#include <veltrox/veltrox_load.h>

#include "error_matchers.hpp"
#include "sensor_support.hpp"

namespace {

using sensor_support::calibrationElement;
using sensor_support::loadSensor;
using sensor_support::sensorDocument;
using sensor_support::TempDir;
using testing_support::raises;

// AngleUnits is left out, so that a test can append its own without giving the attribute twice.
const std::string kUnits =
    R"(PartNumber="P1" CalDate="2024-01-02" ForceUnits="N" TorqueUnits="Nm" DistUnits="mm")";

// Six axes; Fx's coefficients and attributes are the case's.
std::string axesWithFx(const std::string& fx) {
    // Fx comes first, so it is axes[0] and row 0 of the matrix in the tests below. Each other axis
    // starts on a new line, which the line numbers checked further down depend on.
    std::string axes = fx;
    const char* names[] = {"Fy", "Fz", "Tx", "Ty", "Tz"};
    for (int r = 0; r < 5; ++r) {
        std::string values;
        for (int g = 0; g < 6; ++g) {
            // Puts the single 1 at gauge r + 1: Fy (r = 0) gets "0 1 0 0 0 0" and Tz (r = 4) gets
            // "0 0 0 0 0 1". With "1 0 0 0 0 0" for Fx the six rows form the identity matrix.
            values += (g == 0 ? "" : " ") + std::string(g == r + 1 ? "1" : "0");
        }
        axes +=
            "\n<Axis Name=\"" + std::string(names[r]) + "\" max=\"10\" values=\"" + values + "\"/>";
    }
    return axes;
}

// text as an attribute value ("&" escaped).
std::string escaped(const std::string& text) {
    // The ampersand is the one character replaced, which is enough for number texts such as
    // "&H10"; a quote or a "<" in the text would break the document.
    std::string out;
    for (const char c : text) {
        out += c == '&' ? std::string("&amp;") : std::string(1, c);
    }
    return out;
}

// Positions in the collection start at 1, so this is the first Calibration element of the file.
automation::ComPtr<veltrox::Calibration> first(veltrox::FTSensor& sensor) {
    return sensor.Calibrations()->Item(std::int32_t{1});
}

// Element (row, column) of the working matrix that conversions use.
double matrixAt(veltrox::Calibration& calibration, std::size_t row, std::size_t column) {
    const automation::Variant m = calibration.GetMatrix();
    const automation::SafeArrayView a = m.array();
    // The data lies column by column, with the row index running fastest, and count(1) is the
    // length of a column. With six axes, element (0, 1) is at 0 + 1 * 6 = 6.
    return a.dataAs<double>()[row + column * a.count(1)];
}

// ---- Numbers and their texts -------------------------------------------------------

struct NumberCase {
    // The text as the parser hands it over, with "&" unescaped; the test escapes it when it builds
    // the file.
    const char* text;
    double value;
    bool exact;
};

// The texts a number may have in a file, what the library reads from each,
// and whether the text is exactly that number.
const NumberCase kNumberCases[] = {
    {"abc", 0.0, false},
    {"1,5", 1.0, false},
    {"nan", 0.0, false},
    {"0x10", 0.0, false},
    {"1.5xyz", 1.5, false},
    {"2_5", 2.0, false},
    {"1e", 1.0, false},
    {"1e+", 1.0, false},
    {"1e999", std::numeric_limits<double>::max(), false},
    {"-1e999", -std::numeric_limits<double>::max(), false},
    {"1e-999", 0.0, false},
    {"&H", 0.0, false},
    {"&Q1", 0.0, false},
    {"-", 0.0, false},
    {".", 0.0, false},
    {"1.5", 1.5, true},
    {"-2", -2.0, true},
    {"+7", 7.0, true},
    {".5", 0.5, true},
    {"5.", 5.0, true},
    {"3e2", 300.0, true},
    {"2.5E-1", 0.25, true},
    {"1D3", 1000.0, true},
    {"&H10", 16.0, true},
    {"-&O17", -15.0, true},
    {"0e999", 0.0, true},
    {"000", 0.0, true},
};

// Places each text as the second of six values, so it becomes the coefficient of Fx for gauge 1.
// The neighbours are plain numbers, which shows that a bad text such as "1,5" is kept as one item
// and does not shift or spoil the others.
TEST(CalibrationDescription, EachCoefficientKeepsItsTextAndTheValueConversionsUse) {
    TempDir dir;
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(c.text);
        const std::string fx = std::string("<Axis Name=\"Fx\" max=\"10\" values=\"1 ") +
                               escaped(c.text) + " 0 0 0 0\"/>";
        auto sensor = loadSensor(
            dir.write("cal.xml", sensorDocument(calibrationElement(kUnits, axesWithFx(fx)))));
        auto calibration = first(*sensor);
        const veltrox::CalibrationDescription& d = calibration->Description();
        // The size checks are assertions because the lines after them index into the lists, which
        // would be undefined on a shorter one.
        ASSERT_EQ(d.axes.size(), 6u);
        const veltrox::NumberListText& values = d.axes[0].values;
        ASSERT_EQ(values.items.size(), 6u);
        const veltrox::NumberText& item = values.items[1];
        EXPECT_EQ(item.text, c.text);
        EXPECT_EQ(item.value, c.value);
        EXPECT_EQ(item.exact, c.exact);
        EXPECT_TRUE(item.written);
        EXPECT_TRUE(values.items[0].exact);
        // The text of the whole list is kept beside the items, also in its unescaped form.
        EXPECT_EQ(values.text, std::string("1 ") + c.text + " 0 0 0 0");
        // The very value the working matrix holds for Fx and gauge 1.
        if (std::isfinite(c.value) && std::fabs(c.value) < 1e300) {
            // The bound leaves out "1e999" and "-1e999", which read as the largest double of
            // either sign. The other cases can be compared exactly, because Fx has no scale here
            // and so its coefficients are divided by 1.
            EXPECT_EQ(matrixAt(*calibration, 0, 1), c.value);
        }
    }
}

// Reading skips blanks inside a number, so "3 00" gives 300 and "- 5" gives -5, yet such a text is
// not exact. An empty text gives 0 and is not exact either.
TEST(CalibrationDescription, BlanksAroundANumberAreFineBlanksInsideAreNot) {
    TempDir dir;
    const struct {
        const char* max;
        double value;
        bool exact;
    } cases[] = {
        {" 300 ", 300.0, true}, {"3 00", 300.0, false}, {"", 0.0, false}, {"- 5", -5.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        const std::string fx =
            std::string("<Axis Name=\"Fx\" max=\"") + c.max + "\" values=\"1 0 0 0 0 0\"/>";
        auto sensor = loadSensor(
            dir.write("cal.xml", sensorDocument(calibrationElement(kUnits, axesWithFx(fx)))));
        // The pointer from first() is a temporary, so this reference relies on the sensor holding
        // on to the calibration.
        const veltrox::NumberText& max = first(*sensor)->Description().axes[0].max;
        EXPECT_EQ(max.text, c.max);
        EXPECT_EQ(max.value, c.value);
        EXPECT_EQ(max.exact, c.exact);
        // The dispatch member has to give the same number as the description; a text that is not
        // exact still counts with the value read from it.
        EXPECT_EQ(first(*sensor)->AxisMaxLoad(automation::Variant::fromInt32(1)), c.value);
    }
}

// A default comes with a text and a value as if it stood in the file, and written is what tells
// the two apart. Elements that may be absent altogether, such as the slopes and the thermistor,
// are empty instead.
TEST(CalibrationDescription, AbsentAttributesShowTheirDefaults) {
    TempDir dir;
    const std::string fx = R"(<Axis Name="Fx" max="10" values="1 0 0 0 0 0"/>)";
    auto sensor = loadSensor(
        dir.write("cal.xml", sensorDocument(calibrationElement(kUnits, axesWithFx(fx)))));
    const veltrox::CalibrationDescription& d = first(*sensor)->Description();
    EXPECT_EQ(d.axes[0].scale.text, "1");
    EXPECT_EQ(d.axes[0].scale.value, 1.0);
    EXPECT_FALSE(d.axes[0].scale.written);
    // Exact speaks of the text "1" and its value, not of where the text came from, so a default
    // can be exact without being written.
    EXPECT_TRUE(d.axes[0].scale.exact);
    EXPECT_EQ(d.outputRange.text, "10");
    EXPECT_FALSE(d.outputRange.written);
    EXPECT_EQ(d.outputBipolar, "True");
    EXPECT_TRUE(d.basicTransforms.empty());
    EXPECT_FALSE(d.biasSlopes);
    EXPECT_FALSE(d.gainSlopes);
    EXPECT_FALSE(d.thermistor);
    const veltrox::SensorDescription& s = sensor->Description();
    EXPECT_EQ(s.numGages, "6");
    EXPECT_FALSE(s.inputRange.written);
    // An absent InputRange has no default range: its value is 0, and written has to be asked to
    // tell this from a 0 in the file.
    EXPECT_EQ(s.inputRange.value, 0.0);
}

// The parts of a calibration its dispatch members do not show, each as the
// library uses it: scales, built-in transforms, slope lists, lines.
TEST(CalibrationDescription, ShowsWhatTheMembersDoNot) {
    TempDir dir;
    const std::string children =
        "\n" + axesWithFx(R"(<Axis Name="Fx" max="10" scale="2" values="4 0 0 0 0 0"/>)") +
        "\n<BasicTransform Dz=\"1D1\" Rx=\"0\" Ry=\"abc\"/>"
        "\n<BasicTransform Dx=\"-2.5\"/>"
        "\n<BiasSlope values=\"1 2 3\"/>"
        "\n<BiasSlope values=\"0.1 0.2 0.3 0.4 0.5 0.6\"/>"
        "\n<GainSlope values=\"1,5 0 0 0 0 0\"/>"
        "\n<Thermister value=\"2.5V\"/>\n";
    auto sensor = loadSensor(dir.write(
        "cal.xml", sensorDocument(calibrationElement(kUnits + R"( AngleUnits="deg")", children),
                                  R"(Serial="S" BodyStyle="B" Family="F" NumGages="6"
  InputRange="1e1")")));
    auto calibration = first(*sensor);
    const veltrox::CalibrationDescription& d = calibration->Description();

    // The root's attributes run over a line break, and the line given is the one its tag starts
    // on.
    EXPECT_EQ(sensor->Description().line, 2);
    EXPECT_EQ(d.line, 3);
    EXPECT_EQ(d.axes[0].line, 4);
    EXPECT_EQ(d.axes[0].scale.value, 2.0);
    EXPECT_EQ(d.axes[0].values.line, 4);
    EXPECT_EQ(matrixAt(*calibration, 0, 0), 2.0); // 4 divided by the scale

    // There is one entry for each attribute, not for each element, in file order: Dz, Rx and Ry
    // come from the first element and Dx from the second.
    ASSERT_EQ(d.basicTransforms.size(), 4u);
    const struct {
        const char* axis;
        const char* text;
        double value;
        const char* units;
        bool builtIn;
    } transforms[] = {{"Dz", "1D1", 10.0, "mm", true},
                      {"Rx", "0", 0.0, "degrees", false},
                      {"Ry", "abc", 0.0, "degrees", false},
                      {"Dx", "-2.5", -2.5, "mm", true}};
    // An entry counts as built in when its value is not zero, so "0" and the unreadable "abc" are
    // listed and yet not built in. Distances carry the file's DistUnits, and rotations show
    // "degrees" where the file says "deg".
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(transforms[i].axis);
        EXPECT_EQ(d.basicTransforms[i].axis, transforms[i].axis);
        EXPECT_EQ(d.basicTransforms[i].value.text, transforms[i].text);
        EXPECT_EQ(d.basicTransforms[i].value.value, transforms[i].value);
        EXPECT_EQ(d.basicTransforms[i].units, transforms[i].units);
        EXPECT_EQ(d.basicTransforms[i].builtIn(), transforms[i].builtIn);
    }
    EXPECT_EQ(d.basicTransforms[0].value.line, 10);

    // The last slope element stands, as for the values conversions use.
    ASSERT_TRUE(d.biasSlopes);
    // The first BiasSlope has three values and the second six, so a size of 6 shows which one was
    // kept.
    ASSERT_EQ(d.biasSlopes->items.size(), 6u);
    for (std::int16_t g = 0; g < 6; ++g) {
        EXPECT_EQ(d.biasSlopes->items[static_cast<std::size_t>(g)].value,
                  calibration->BiasSlopes(g));
    }
    ASSERT_TRUE(d.gainSlopes);
    EXPECT_EQ(d.gainSlopes->items[0].value, calibration->GainSlopes(0));
    // The text is "1,5": reading stops at the comma and gives 1, so the item is usable but not
    // exact.
    EXPECT_FALSE(d.gainSlopes->items[0].exact);
    ASSERT_TRUE(d.thermistor);
    EXPECT_EQ(d.thermistor->text, "2.5V");
    EXPECT_EQ(d.thermistor->value, calibration->Thermistor());
    // The trailing "V" ends the number and makes the text inexact, while the whole text stays
    // available for showing.
    EXPECT_FALSE(d.thermistor->exact);

    // InputRange 1e1 reads 10 and overrides the output description; the
    // description keeps what the file says.
    EXPECT_EQ(sensor->Description().inputRange.text, "1e1");
    EXPECT_TRUE(sensor->Description().inputRange.exact);
    EXPECT_EQ(calibration->OutputRange(), 20.0);
    // This 10 is the default of the OutputRange the file leaves out, not the InputRange of 10. The
    // calibration's own OutputRange is 20, twice the input range, so the two may differ for the
    // same file.
    EXPECT_EQ(d.outputRange.value, 10.0);
}

// A load that fails must not disturb what was loaded before. The coefficient 7 marks the good
// file, and the second file ends in the middle of its first tag, so it cannot be parsed.
TEST(CalibrationDescription, AFailedReloadKeepsTheDescriptionsOfTheFileLoaded) {
    TempDir dir;
    const std::string good = dir.write(
        "good.xml", sensorDocument(calibrationElement(
                        kUnits, axesWithFx(R"(<Axis Name="Fx" max="10" values="7 0 0 0 0 0"/>)"))));
    auto sensor = loadSensor(good);
    auto calibration = first(*sensor);
    EXPECT_THROW(sensor->LetCalFilePath(dir.write("bad.xml", "<FTSensor")), automation::Error);
    EXPECT_EQ(sensor->Description().numGages, "6");
    EXPECT_EQ(first(*sensor)->Description().axes[0].values.items[0].text, "7");
    // The pointer taken before the failed load still leads to a complete description.
    EXPECT_EQ(calibration->Description().axes.size(), 6u);
}

// ---- Unit names ------------------------------------------------------------------

TEST(KnownUnitNames, AreTheNamesTheSettingsAccept) {
    // Vectors compare element by element, so the order of the names is fixed here too, not just
    // the set.
    EXPECT_EQ(veltrox::KnownUnitNames(veltrox::UnitKind::Distance),
              (std::vector<std::string>{"in", "m", "cm", "mm", "ft"}));
    TempDir dir;
    auto sensor = loadSensor(dir.write(
        "cal.xml", sensorDocument(calibrationElement(
                       kUnits, axesWithFx(R"(<Axis Name="Fx" max="1" values="1 0 0 0 0 0"/>)")))));
    auto calibration = first(*sensor);
    // Each listed name goes to the matching setter on the same calibration, so a name that is
    // listed but not accepted fails with that name printed.
    for (const std::string& name : veltrox::KnownUnitNames(veltrox::UnitKind::Force)) {
        EXPECT_NO_THROW(calibration->LetForceUnits(name)) << name;
    }
    for (const std::string& name : veltrox::KnownUnitNames(veltrox::UnitKind::Torque)) {
        EXPECT_NO_THROW(calibration->LetTorqueUnits(name)) << name;
    }
    for (const std::string& name : veltrox::KnownUnitNames(veltrox::UnitKind::Angle)) {
        EXPECT_NO_THROW(calibration->LetAngleUnits(name)) << name;
    }
    // The loop over the force names would pass on an empty list as well; the count rules that out.
    EXPECT_EQ(veltrox::KnownUnitNames(veltrox::UnitKind::Force).size(), 8u);
}

// ---- The cause of a failed load ---------------------------------------------------

struct FailureCase {
    // A label for the trace; it plays no part in the load.
    const char* what;
    std::string text;
    // The number and description are those of the error record that callers see, which stays more
    // general than the cause. A bad NumGages, for example, is just a type mismatch there.
    std::int32_t number;
    std::string description;
    veltrox::LoadFailure::Kind kind;
    long line;
    // Element and attribute stay empty where the file could not be taken in as a document, since
    // there is no element to blame.
    std::string element;
    std::string attribute;
    // Empty when there is no value to quote, as for a missing attribute; this is not the same as
    // an attribute with an empty text.
    std::optional<std::string> value;
    std::string problem; // a part of it
};

const std::string kHead = "<?xml version=\"1.0\"?>\n";
// Holds the attributes a sensor needs, so a case that uses it fails through its own defect and not
// through a missing one.
const std::string kRoot = R"(Serial="S" BodyStyle="B" Family="F" NumGages="6")";
// Gives no units at all. The case with a BasicTransform depends on this: its Dz needs a distance
// unit and finds none.
const std::string kCal = R"(PartNumber="P1" CalDate="2024-01-02")";

std::vector<FailureCase> failureCases() {
    using Kind = veltrox::LoadFailure::Kind;
    // Conversion errors of the run time reach the caller with "Internal error: " in front; three
    // cases with different attributes share this one.
    const std::string mismatch = "Internal error: Type mismatch";
    return {
        {"not well-formed",
         kHead + "<FTSensor " + kRoot + ">\n<Calibration " + kCal + ">\n</FTSensor>\n",
         VELTROX_errLoadCalFile, "Cannot open the specified calibration file.", Kind::Malformed, 4,
         "", "", std::nullopt, "not well-formed XML: Opening and ending tag mismatch"},
        {"external entity",
         kHead + "<!DOCTYPE FTSensor [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<FTSensor " +
             kRoot + ">&x;</FTSensor>\n",
         VELTROX_errLoadCalFile, "Cannot open the specified calibration file.", Kind::External, 3,
         "", "", std::nullopt, "external entity x"},
        {"wrong root", kHead + "\n<ftsensor " + kRoot + "/>\n", VELTROX_errParseCalFile,
         "Error in calibration file.", Kind::Content, 3, "ftsensor", "", std::nullopt,
         "must be named FTSensor"},
        {"missing serial", kHead + R"(<FTSensor BodyStyle="B" Family="F" NumGages="6"/>)",
         VELTROX_errParseCalFile,
         "Calibration file is missing a required attribute: FTSensor/@Serial", Kind::Content, 2,
         "FTSensor", "Serial", std::nullopt, "missing"},
        {"NumGages six",
         kHead + "<FTSensor Serial=\"S\" BodyStyle=\"B\"\n Family=\"F\" NumGages=\"six\">\n" +
             "<Calibration " + kCal + "/></FTSensor>",
         VELTROX_errUnknown, mismatch, Kind::Content, 2, "FTSensor", "NumGages", "six",
         "not a whole number"},
        {"NumGages too large",
         kHead + "<FTSensor Serial=\"S\" BodyStyle=\"B\" Family=\"F\" NumGages=\"40000\">" +
             "<Calibration " + kCal + "/></FTSensor>",
         VELTROX_errUnknown, "Internal error: Overflow", Kind::Content, 2, "FTSensor", "NumGages",
         "40000", "from -32768 to 32767"},
        {"CalDate 2024",
         kHead + "<FTSensor " + kRoot + ">\n<Calibration\n PartNumber=\"P\" CalDate=\"2024\"/>" +
             "</FTSensor>",
         VELTROX_errUnknown, mismatch, Kind::Content, 3, "Calibration", "CalDate", "2024",
         "not a date"},
        {"OutputBipolar yes",
         kHead + "<FTSensor " + kRoot + "><Calibration " + kCal +
             " OutputBipolar=\"yes\"/></FTSensor>",
         VELTROX_errUnknown, mismatch, Kind::Content, 2, "Calibration", "OutputBipolar", "yes",
         "not True, False or a number"},
        {"unknown torque units",
         kHead + "<FTSensor " + kRoot + "><Calibration " + kCal +
             " ForceUnits=\"N\" TorqueUnits=\"Nmm2\"/></FTSensor>",
         VELTROX_errBadUnits, "Unknown torque units: Nmm2", Kind::Content, 2, "Calibration",
         "TorqueUnits", "Nmm2", "not a torque unit name (known: in-lb, in-lbf,"},
        {"duplicate part number",
         kHead + "<FTSensor " + kRoot + "><Calibration " + kCal + "/>\n<Calibration " +
             R"(PartNumber="p1" CalDate="2024-01-02"/></FTSensor>)",
         VELTROX_errUnknown,
         "Internal error: This key is already associated with an element of this collection",
         Kind::Content, 3, "Calibration", "PartNumber", "p1", "same part number"},
        {"duplicate axis",
         kHead + "<FTSensor " + kRoot + "><Calibration " + kCal +
             ">\n<Axis Name=\"Fx\" max=\"1\" values=\"1\"/>\n<Axis Name=\"FX\" max=\"1\" "
             "values=\"1\"/></Calibration></FTSensor>",
         VELTROX_errUnknown,
         "Internal error: This key is already associated with an element of this collection",
         Kind::Content, 4, "Axis", "Name", "FX", "same name as an earlier axis"},
        {"missing max",
         kHead + "<FTSensor " + kRoot + "><Calibration " + kCal +
             ">\n\n<Axis Name=\"Fx\" values=\"1\"/></Calibration></FTSensor>",
         VELTROX_errParseCalFile, "Calibration file is missing a required attribute: Axis/@max",
         Kind::Content, 4, "Axis", "max", std::nullopt, "missing"},
        {"list too long",
         kHead + "<FTSensor " + kRoot + "><Calibration " + kCal +
             ">\n<Axis Name=\"Fx\" max=\"1\" values=\"" + std::string(40000, '1') +
             "\"/></Calibration></FTSensor>",
         VELTROX_errUnknown, "Internal error: Overflow", Kind::Content, 3, "Axis", "values",
         std::string(40000, '1'), "16-bit"},
        {"transform without distance units",
         kHead + "<FTSensor " + kRoot + "><Calibration " + kCal +
             ">\n<BasicTransform Dz=\"5\"/></Calibration></FTSensor>",
         VELTROX_errBadUnits, "Unknown distance units: ", Kind::Content, 3, "BasicTransform", "Dz",
         "5", "no DistUnits"},
    };
}

// Every case writes over the same broken.xml but loads it into a new sensor, so no cause or
// calibration is carried from one case to the next.
TEST(LoadFailureCause, NamesThePlaceTheAttributeAndTheValueBesideAnUnchangedError) {
    TempDir dir;
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("broken.xml", c.text);
        auto sensor = automation::make<veltrox::FTSensor>();
        try {
            sensor->LetCalFilePath(path);
            ADD_FAILURE() << "loaded";
            // A file that loads has no cause to look at, so the remaining checks are left out and
            // the next case is tried.
            continue;
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), c.description);
        }
        const std::optional<veltrox::LoadFailure>& cause = sensor->LoadFailureCause();
        ASSERT_TRUE(cause);
        EXPECT_EQ(cause->kind, c.kind);
        EXPECT_EQ(cause->path, path);
        EXPECT_EQ(cause->line, c.line);
        EXPECT_EQ(cause->element, c.element);
        EXPECT_EQ(cause->attribute, c.attribute);
        EXPECT_EQ(cause->value, c.value);
        // A part of the message is enough, and the full message is printed when it is not found.
        EXPECT_NE(cause->problem.find(c.problem), std::string::npos) << cause->problem;
        EXPECT_EQ(sensor->CalFilePath(), ""); // the sensor stays unloaded
    }
}

// The C function hands over the same cause, field by field, through the
// sensor's IDispatch.
TEST(LoadFailureCause, TheCFunctionGivesTheSameCause) {
    // The C++ cause is the reference here, as the test above has compared it with the expected
    // values. What is checked is that each field arrives unchanged.
    TempDir dir;
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("broken.xml", c.text);
        auto sensor = automation::make<veltrox::FTSensor>();
        // The load has to fail, since the next line dereferences the cause without asking whether
        // there is one.
        EXPECT_TRUE(testing_support::errorNumber([&] { sensor->LetCalFilePath(path); }));
        const veltrox::LoadFailure& cause = *sensor->LoadFailureCause();
        veltrox_load_failure fromC{};
        ASSERT_EQ(veltrox_load_failure_cause(sensor->dispatch(), &fromC), S_OK);
        EXPECT_EQ(fromC.kind, static_cast<int>(cause.kind));
        EXPECT_EQ(automation::bstrToUtf8(fromC.path), path);
        EXPECT_EQ(fromC.line, cause.line);
        // The table of cases has no column, so it is compared just between the two interfaces.
        EXPECT_EQ(fromC.column, cause.column);
        EXPECT_EQ(automation::bstrToUtf8(fromC.element), cause.element);
        EXPECT_EQ(automation::bstrToUtf8(fromC.attribute), cause.attribute);
        // A missing value and an empty one both arrive as an empty text in the next check;
        // hasValue is what separates them.
        EXPECT_EQ(fromC.hasValue != 0, cause.value.has_value());
        EXPECT_EQ(automation::bstrToUtf8(fromC.value), cause.value.value_or(""));
        EXPECT_EQ(automation::bstrToUtf8(fromC.problem), cause.problem);
        // Has to follow the last use of the strings, and leaves the path null so that the struct
        // holds nothing stale.
        veltrox_load_failure_clear(&fromC);
        EXPECT_EQ(fromC.path, nullptr);
    }
    // No cause before a load and after a successful one; objects that are
    // not a sensor of this library have none to give.
    auto sensor = automation::make<veltrox::FTSensor>();
    // Starts zeroed, so that the null path checked below shows that a call without a cause has
    // filled in nothing.
    veltrox_load_failure none{};
    // S_FALSE is a success code in COM, so a caller that tests with SUCCEEDED would take it for a
    // cause; the exact value has to be compared.
    EXPECT_EQ(veltrox_load_failure_cause(sensor->dispatch(), &none), S_FALSE);
    sensor->LetCalFilePath(VELTROX_SOURCE_EXAMPLES "/calibrations/ft-sensor-6axis.xml");
    EXPECT_EQ(veltrox_load_failure_cause(sensor->dispatch(), &none), S_FALSE);
    EXPECT_EQ(none.path, nullptr);
    auto calibration = sensor->Calibrations()->Item(std::int32_t{1});
    // A calibration has a dispatch interface too, so it gets as far as being asked and is then
    // turned down as not being a sensor.
    EXPECT_EQ(veltrox_load_failure_cause(calibration->dispatch(), &none), E_NOINTERFACE);
    EXPECT_EQ(veltrox_load_failure_cause(nullptr, &none), E_POINTER);
    EXPECT_EQ(veltrox_load_failure_cause(sensor->dispatch(), nullptr), E_POINTER);
    // Clearing nothing is allowed; the check is simply that the call returns.
    veltrox_load_failure_clear(nullptr);
}

// The error record is the same as for a file that is not well-formed; the kind and the system's
// own message in the cause tell the two apart.
TEST(LoadFailureCause, AFileThatCannotBeReadSaysWhy) {
    TempDir dir;
    auto sensor = automation::make<veltrox::FTSensor>();
    const std::string missing = dir.path("missing.xml");
    EXPECT_TRUE(raises([&] { sensor->LetCalFilePath(missing); }, VELTROX_errLoadCalFile,
                       "Cannot open the specified calibration file.", 1307));
    ASSERT_TRUE(sensor->LoadFailureCause());
    EXPECT_EQ(sensor->LoadFailureCause()->kind, veltrox::LoadFailure::Kind::Unreadable);
    EXPECT_EQ(sensor->LoadFailureCause()->path, missing);
    EXPECT_EQ(sensor->LoadFailureCause()->problem, "No such file or directory");
    // Nothing was read, so there is no place in the file to name and the line is 0.
    EXPECT_EQ(sensor->LoadFailureCause()->line, 0);
}

TEST(LoadFailureCause, IsClearedByASuccessfulLoadAndAbsentBeforeAny) {
    TempDir dir;
    auto sensor = automation::make<veltrox::FTSensor>();
    EXPECT_FALSE(sensor->LoadFailureCause());
    EXPECT_THROW(sensor->LetCalFilePath(dir.path("missing.xml")), automation::Error);
    EXPECT_TRUE(sensor->LoadFailureCause());
    // A sensor without any calibration still counts as a successful load, and that is enough to
    // drop the earlier cause.
    sensor->LetCalFilePath(dir.write("good.xml", sensorDocument("")));
    EXPECT_FALSE(sensor->LoadFailureCause());
}

} // namespace
