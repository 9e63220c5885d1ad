// The veltrox command's subcommands other than convert, run as a user runs
// them: on the shipped example files and on broken ones, through standard
// output, standard error and the exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_runner.hpp"
#include <automation/safearray.hpp>
#include <automation/text.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/veltrox.h>

namespace {

using command_testing::example;
using command_testing::Result;
using command_testing::run;
using command_testing::TempFolder;

// The tests depend on what these files hold: literal texts such as part numbers, dates and rated
// loads are compared below, and kTwo must carry at least two calibrations. Changing an example
// file can therefore change the results expected here.
const std::string kSixAxis = example("calibrations/ft-sensor-6axis.xml");
const std::string kTempComp = example("calibrations/ft-sensor-tempcomp.xml");
const std::string kTwo = example("calibrations/ft-sensor-two-calibrations.xml");

// An empty part is found in any text, so a table row with an empty expected string would pass
// whatever the command printed.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- The command line ---------------------------------------------------------------

TEST(VeltroxCommand, EverySubcommandHasHelp) {
    // The list is written out by hand, so a new subcommand is not covered until its name is added
    // here.
    for (const char* sub :
         {"info", "check", "matrix", "convert", "register", "unregister", "typelib"}) {
        SCOPED_TRACE(sub);
        const Result r = run({sub, "--help"});
        EXPECT_EQ(r.status, 0);
        // The help text is looked for on standard output, not standard error, because the user
        // asked for it.
        EXPECT_TRUE(contains(r.out, "Usage:")) << r.out;
        EXPECT_TRUE(contains(r.out, sub)) << r.out;
    }
    const Result top = run({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_TRUE(contains(top.out, "convert")) << top.out;
}

TEST(VeltroxCommand, UnusableCommandLinesExitWithTwo) {
    // The rows that name kSixAxis use a file that loads, so the refusal comes from the options. A
    // path that does not exist also belongs here with status 2, while a file that exists but does
    // not load gives status 1 in the info tests below.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"frobnicate"},
        {"info"},
        {"info", "/no/such/file.xml"},
        {"convert", kSixAxis, "--temp-comp", "maybe"},
        {"convert", kSixAxis, "--threads", "many"},
        {"convert", kSixAxis, "--input-format", "f16"},
        {"convert", kSixAxis, "--bias", "0,0,0,0,0,0", "--bias-rows", "5"},
        {"convert", kSixAxis, "--accept-loose-numbers=maybe"},
        {"matrix", kSixAxis, "--accept-loose-numbers", "yes"},
        {"check", kSixAxis, "--accept-loose-numbers"},
    };
    for (const auto& args : lines) {
        std::string shown;
        for (const std::string& a : args) {
            // The words are joined for the failure trace alone; the command receives the separate
            // arguments. The first row, with no arguments, leaves the trace empty.
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        // Standard output must stay empty on a refusal, so that a script reading it never takes an
        // error text for a result.
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(VeltroxCommand, VersionIsTheLibrarys) {
    const Result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    // The expected number is read from the library at run time, so a version change needs no edit
    // here. The comparison is exact, including the single line end.
    EXPECT_EQ(r.out, "veltrox " + automation::make<veltrox::FTSensor>()->Version() + "\n");
}

// ---- info -----------------------------------------------------------------------------

TEST(VeltroxInfo, DescribesTheSensorAndEachCalibration) {
    const Result r = run({"info", kTempComp});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each part is searched for separately, so neither their order nor the layout between them is
    // checked. Adjacent literals without a comma join into one part: the thermistor text and its
    // reference value must appear together on one line.
    for (const char* part :
         {"Sensor FT24311", "body style  Mira-30", "channels    7", "Calibration 1: MR30-150-10",
          "date             2023-11-02", "force N, torque Nm, distance mm, angle degrees",
          "Ground Referenced Differential, range 10 V, bipolar", "Fz 400 N;", "Tz 10 Nm;",
          "available, on by default, thermistor "
          "reference 2.4837",
          "built-in transforms Dz=12.5mm"}) {
        EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
    }
}

TEST(VeltroxInfo, JsonHoldsEveryField) {
    const Result r = run({"info", "--json", kTwo});
    // Parsing throws on text that is not JSON, so a failed run stops the test here, with the
    // command's error shown.
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    // The same file is opened through the library in this process, and its answers serve as the
    // expected values; the example's numbers are not repeated here.
    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(kTwo);
    EXPECT_EQ(j["serial"], sensor->Serial());
    EXPECT_EQ(j["channels"], sensor->NumChannels());
    // This has to be an ASSERT: the loop uses the JSON array's size to index the library's
    // collection, so the counts must agree first.
    ASSERT_EQ(j["calibrations"].size(), static_cast<std::size_t>(sensor->Calibrations()->Count()));
    for (std::size_t i = 0; i < j["calibrations"].size(); ++i) {
        const nlohmann::json& c = j["calibrations"][i];
        // The library counts calibrations from 1 and the JSON array from 0, so element 0 is
        // compared with Item(1) and must report position 1.
        auto cal = sensor->Calibrations()->Item(static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(c["position"], i + 1);
        EXPECT_EQ(c["part_number"], cal->PartNumber());
        EXPECT_EQ(c["force_units"], cal->ForceUnits());
        EXPECT_EQ(c["output_range"], cal->OutputRange());
        EXPECT_EQ(c["output_bipolar"], cal->OutputBipolar());
        EXPECT_EQ(c["temperature_compensation"]["available"], cal->TempCompAvailable());
        ASSERT_EQ(c["axes"].size(), static_cast<std::size_t>(cal->NumAxes()));
        // Axis numbers also start at 1 in the library, so axes[0] pairs with axis 1. Just this
        // first axis has its rated load compared.
        EXPECT_EQ(c["axes"][0]["rated_load"], cal->AxisMaxLoad(automation::Variant::fromInt32(1)));
        // These keys are checked for presence alone; their values are not compared.
        for (const char* key : {"date", "torque_units", "distance_units", "angle_units",
                                "output_mode", "gauges", "built_in_transforms"}) {
            EXPECT_TRUE(c.contains(key)) << key;
        }
    }
}

// Every broken example file: the library's description, number and help
// context on standard error, nothing on standard output, status 1.
TEST(VeltroxInfo, BrokenFilesReportTheLibrarysError) {
    struct Case {
        const char* file;
        const char* description;
    };
    // The first two rows spell out the error number and help context in full. The others give a
    // part of the description, and the general "help context" check in the loop covers the rest.
    const Case cases[] = {
        {"not-well-formed.xml", "Cannot open the specified calibration file. (error 0x80040202"
                                ", help context 1307)"},
        {"wrong-root.xml", "Error in calibration file. (error 0x80040203, help "
                           "context 1311)"},
        {"missing-serial.xml",
         "Calibration file is missing a required attribute: FTSensor/@Serial"},
        {"unknown-force-units.xml", "Unknown force units: "},
        {"duplicate-axis-name.xml", "Internal error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Result r = run({"info", example(std::string("calibrations/broken/") + c.file)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contains(r.err, c.description)) << r.err;
        EXPECT_TRUE(contains(r.err, "help context")) << r.err;
        // Searching backwards from position 0 can match at the very start alone, so this demands
        // that the message begins with the command's name.
        EXPECT_EQ(r.err.rfind("veltrox: ", 0), 0u) << r.err;
    }
}

// ---- check ----------------------------------------------------------------------------

// A six-gauge calibration file with the pieces a case replaces.
std::string calibrationText(const std::string& calibrationAttributes, const std::string& fxAxis,
                            const std::string& extra) {
    // The attributes land inside the opening Calibration tag, the Fx axis is passed in whole, and
    // the extra elements follow the last axis. The other five axes are fixed, each reading a
    // single gauge. The raw string starts directly with the XML declaration because nothing, not
    // even a line break, may come before it.
    return R"(<?xml version="1.0"?>
<FTSensor Serial="T1" BodyStyle="B" Family="Analog" NumGages="6">
  <Calibration PartNumber="P1" CalDate="2024-01-02" )" +
           calibrationAttributes + R"(>
    )" + fxAxis +
           R"(
    <Axis Name="Fy" values="0 2 0 0 0 0" max="100"/>
    <Axis Name="Fz" values="0 0 3 0 0 0" max="200"/>
    <Axis Name="Tx" values="0 0 0 4 0 0" max="5"/>
    <Axis Name="Ty" values="0 0 0 0 5 0" max="5"/>
    <Axis Name="Tz" values="0 0 0 0 0 6" max="5"/>
    )" + extra +
           R"(
  </Calibration>
</FTSensor>
)";
}

// Sound defaults for calibrationText: a case replaces one of them and keeps the other, so its
// finding has a single cause. The missing-unit cases write their own attribute list instead.
const std::string kUnits = R"(ForceUnits="N" TorqueUnits="Nm" DistUnits="mm")";
const std::string kFx = R"(<Axis Name="Fx" values="1 0 0 0 0 0" max="100"/>)";

TEST(VeltroxCheck, ExamplesAreClean) {
    for (const std::string& file : {kSixAxis, kTempComp, kTwo}) {
        SCOPED_TRACE(file);
        const Result r = run({"check", file});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "0 errors, 0 warnings")) << r.out;
    }
}

TEST(VeltroxCheck, FindingsNameCalibrationAndAxisOrGauge) {
    // The text is a complete calibration file and the finding is a fragment of the expected
    // report. The status separates the two kinds of finding: 1 when there is an error, 0 when
    // there are warnings alone.
    struct Case {
        const char* what;
        std::string text;
        int status;
        std::string finding;
    };
    // Gauges are numbered from 0, and a list one entry short is treated more mildly than a shorter
    // one. Five values for six gauges give a warning that gauge 5 counts as 0; four values give an
    // error. Slopes follow the same pattern: five gain slopes bring a warning for gauge 5, while
    // with four bias slopes the expected error names gauge 5 and not gauge 4. With no bias slopes
    // beside the gain slopes, the error lists gauges 0 to 5.
    const Case cases[] = {
        {"scale 0",
         calibrationText(kUnits, R"(<Axis Name="Fx" values="1 0 0 0 0 0" max="100" scale="0"/>)",
                         ""),
         1, "error: calibration 1 (P1), axis Fx: scale is 0"},
        {"values too short",
         calibrationText(kUnits, R"(<Axis Name="Fx" values="1 0 0 0" max="100"/>)", ""), 1,
         "error: calibration 1 (P1), axis Fx: 4 values for 6 gauges"},
        {"one value missing",
         calibrationText(kUnits, R"(<Axis Name="Fx" values="1 0 0 0 0" max="100"/>)", ""), 0,
         "warning: calibration 1 (P1), axis Fx: 5 values for 6 gauges: gauge 5 counts as 0"},
        {"rated load 0",
         calibrationText(kUnits, R"(<Axis Name="Fx" values="1 0 0 0 0 0" max="0"/>)", ""), 0,
         "warning: calibration 1 (P1), axis Fx: rated load 0 is not positive"},
        {"rated load negative",
         calibrationText(kUnits, R"(<Axis Name="Fx" values="1 0 0 0 0 0" max="-5"/>)", ""), 0,
         "axis Fx: rated load -5 is not positive"},
        {"no force units", calibrationText(R"(TorqueUnits="Nm" DistUnits="mm")", kFx, ""), 1,
         "error: calibration 1 (P1): no force units"},
        {"no distance units", calibrationText(R"(ForceUnits="N" TorqueUnits="Nm")", kFx, ""), 1,
         "error: calibration 1 (P1): no distance units"},
        {"gain slopes only", calibrationText(kUnits, kFx, R"(<GainSlope values="0 0 0 0 0 0"/>)"),
         1, "error: calibration 1 (P1), gauges 0, 1, 2, 3, 4, 5: bias slope missing"},
        {"slopes short",
         calibrationText(kUnits, kFx,
                         R"(<BiasSlope values="0 0 0 0"/><GainSlope values="0 0 0 0 0 0"/>)"),
         1, "error: calibration 1 (P1), gauge 5: bias slope missing"},
        {"one slope short",
         calibrationText(kUnits, kFx,
                         R"(<BiasSlope values="0 0 0 0 0 0"/><GainSlope values="0 0 0 0 0"/>)"),
         0, "warning: calibration 1 (P1), gauge 5: gain slope missing: it counts as 0"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path, so each write has to replace the previous case's file before
        // the command runs.
        const std::string path = folder.path("cal.xml");
        command_testing::writeFile(path, c.text);
        const Result r = run({"check", path});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // Findings are the result of a check, so they are expected on standard output, even when
        // the status is 1.
        EXPECT_TRUE(contains(r.out, c.finding)) << r.out;
    }
}

TEST(VeltroxCheck, AFileThatDoesNotLoadFails) {
    const Result r = run({"check", example("calibrations/broken/unknown-force-units.xml")});
    EXPECT_EQ(r.status, 1);
    // A load failure counts as a finding here and goes to standard output; info reports the same
    // file on standard error and leaves standard output empty.
    EXPECT_TRUE(contains(r.out, "does not load: Unknown force units")) << r.out;
}

// ---- matrix ---------------------------------------------------------------------------

// The printed matrix, cell by cell: the axis titles and the numbers.
struct PrintedMatrix {
    // The columns come from the heading line and the rows from the line starts; values is indexed
    // by row, then by column.
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    std::vector<std::vector<double>> values;
};

PrintedMatrix parseMatrix(const std::string& text) {
    PrintedMatrix m;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    std::istringstream head(line);
    // Headings are split at white space, so a column title must be a single word such as G0.
    for (std::string c; head >> c;) {
        m.columns.push_back(c);
    }
    while (std::getline(lines, line)) {
        // A row title contains a space, as in "Fx [lb]", so the line is cut after the bracket:
        // there close is 6, the title is the first 7 characters and the numbers follow. Without a
        // bracket, close + 1 wraps to 0, which leaves the title empty and the whole line to be
        // read as numbers.
        const std::size_t close = line.find(']');
        m.rows.push_back(line.substr(0, close + 1));
        std::istringstream cells(line.substr(close + 1));
        std::vector<double> row;
        for (std::string c; cells >> c;) {
            // A cell that does not start with a number makes stod throw, which fails the test
            // instead of yielding a wrong value.
            row.push_back(std::stod(c));
        }
        m.values.push_back(row);
    }
    return m;
}

// The printed coefficients are exactly the library's working matrix for the
// same settings.
TEST(VeltroxMatrix, PrintsTheWorkingMatrixWithLabels) {
    const Result r = run({"matrix", kTempComp, "--force-units", "lb", "--torque-units", "in-lb",
                          "--transform", "Dz=25mm", "--transform", "Rz=30degrees"});
    ASSERT_EQ(r.status, 0) << r.err;
    const PrintedMatrix m = parseMatrix(r.out);
    EXPECT_EQ(m.columns, (std::vector<std::string>{"G0", "G1", "G2", "G3", "G4", "G5"}));
    // The row titles must carry the units asked for on the command line: lb for the forces and
    // in-lb for the torques.
    EXPECT_EQ(m.rows, (std::vector<std::string>{"Fx [lb]", "Fy [lb]", "Fz [lb]", "Tx [in-lb]",
                                                "Ty [in-lb]", "Tz [in-lb]"}));
    // The command's settings are repeated through the library, with the transforms added in the
    // same order as on the command line. Value and unit, written together as 25mm there, are
    // separate arguments here.
    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(kTempComp);
    auto cal = sensor->Calibrations()->Item(std::int32_t{1});
    cal->LetForceUnits("lb");
    cal->LetTorqueUnits("in-lb");
    cal->ToolTransforms()->Add("Dz", 25, "mm");
    cal->ToolTransforms()->Add("Rz", 30, "degrees");
    // The variant is kept in a named variable because cells points into the array it holds.
    const automation::Variant w = cal->GetMatrix();
    const double* cells = w.array().dataAs<double>();
    ASSERT_EQ(m.values.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(m.values[i].size(), 6u);
        for (std::size_t j = 0; j < 6; ++j) {
            // The array is stored column by column, so the row index runs fastest: row 2, column 3
            // is at 2 + 3 * 6 = 20. Comparing doubles exactly requires the command to print enough
            // digits for each one to be read back unchanged.
            EXPECT_EQ(m.values[i][j], cells[i + j * 6]) << i << "," << j;
        }
    }
}

// An option value the library refuses: its error, then the option and what
// it takes; exit status 2, a command line that cannot be used.
TEST(VeltroxMatrix, SettingErrorsAreTheLibrarys) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Some arguments appear twice because one run prints both the library's error and the
    // command's hint, and each row looks for one fragment.
    const Case cases[] = {
        {{"--force-units", "Newton"}, "Unknown force units: Newton (error 0x80040206"},
        {{"--transform", "Dq=5mm"}, "(error 0x80040207, help context 1303)"},
        {{"--transform", "Dq=5mm"}, "--transform Dq=5mm: the axis is one of Dx, Dy, Dz, Rx"},
        {{"--transform", "Dz"}, "--transform Dz: expected AXIS=VALUE UNIT"},
        {{"--calibration", "7"},
         "Bad calibration name or index out of range. (error 0x80040205"
         ", help context 1302)"},
        {{"--calibration", "7"}, "--calibration 7: the file holds calibration 1 (NX45-300-25)"},
        {{"--calibration", "NOPE"}, "Bad calibration name or index out of range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case holds the options alone; the subcommand and a file that loads are put in
        // front, so the option is what gets refused.
        std::vector<std::string> args{"matrix", kSixAxis};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
}

TEST(VeltroxMatrix, ChoosesACalibrationByPositionOrPartNumber) {
    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(kTwo);
    // The part number is read from the file through the library, so the test does not depend on
    // its spelling.
    const std::string second = sensor->Calibrations()->Item(std::int32_t{2})->PartNumber();
    const Result byPosition = run({"matrix", kTwo, "--calibration", "2"});
    const Result byPart = run({"matrix", kTwo, "--calibration", second});
    const Result first = run({"matrix", kTwo});
    EXPECT_EQ(byPosition.status, 0) << byPosition.err;
    EXPECT_EQ(byPosition.out, byPart.out);
    // Without this check, a command that ignored the option and printed its default calibration
    // both times would pass the comparison above.
    EXPECT_NE(byPosition.out, first.out);
}

// ---- typelib --------------------------------------------------------------------------

TEST(VeltroxTypelib, WritesTheLibrarysIdl) {
    // The library hands over a string that the caller must free. It is copied into idl first and
    // then released, so the comparisons below use the copy.
    BSTR text = nullptr;
    ASSERT_EQ(veltrox_type_library_idl(&text), S_OK);
    const std::string idl = automation::bstrToUtf8(text);
    SysFreeString(text);
    // This guards the comparisons that follow: two empty texts would also be equal.
    EXPECT_TRUE(idl.find("library VELTROX") != std::string::npos);
    const Result r = run({"typelib"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, idl);

    TempFolder folder;
    const Result toFile = run({"typelib", "-o", folder.path("veltrox.idl")});
    EXPECT_EQ(toFile.status, 0);
    // With -o the text goes to the file instead of standard output, not to both.
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(command_testing::readFile(folder.path("veltrox.idl")), idl);

    const Result unwritable = run({"typelib", "-o", folder.path("no-such-folder/veltrox.idl")});
    // The command is not expected to create the missing folder. The command line itself is usable,
    // so the status is 1 and not 2.
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_TRUE(contains(unwritable.err, "cannot write")) << unwritable.err;
}

// ---- register / unregister ----------------------------------------------------------

TEST(VeltroxRegister, RegistersAndUnregistersTheLibrary) {
    TempFolder folder;
    // This setting points the registry at the temporary folder, where entries appear as files that
    // the test can read. Both runs need the same setting, or unregister would look in a different
    // place from register.
    const std::string registry = "AUTOMATION_REGISTRY=" + folder.path("registry");
    const Result reg = run({"register"}, "", {registry});
    EXPECT_EQ(reg.status, 0) << reg.err;
    EXPECT_TRUE(contains(reg.out, "VELTROX.FTSensor registered in")) << reg.out;
    const std::string classEntry =
        folder.path("registry/clsid/{abd70618-f19d-479e-a455-63e13905c42f}");
    // The entry, filed under the class identifier, must name the library file, since that is how a
    // client's request for the class leads to the code.
    EXPECT_TRUE(contains(command_testing::readFile(classEntry), "libveltrox.so"));

    const Result unreg = run({"unregister"}, "", {registry});
    EXPECT_EQ(unreg.status, 0) << unreg.err;
    // Unregistering has to remove the entry's file, not merely empty it.
    EXPECT_FALSE(command_testing::exists(classEntry));
}

#if defined(VELTROX_TEST_CONTROL)
// The control's library beside the library this command runs with.
TEST(VeltroxRegister, RegistersAndUnregistersTheControl) {
    TempFolder folder;
    const std::string registry = "AUTOMATION_REGISTRY=" + folder.path("registry");
    const Result reg = run({"register", "--control"}, "", {registry});
    EXPECT_EQ(reg.status, 0) << reg.err;
    EXPECT_TRUE(contains(reg.out, "libpendra.so registered in")) << reg.out;
    const std::string progId = folder.path("registry/progid/PENDRA.PendraCtrl.1");
    EXPECT_TRUE(command_testing::exists(progId));
    // With --control the sensor library must stay unregistered, so the option replaces the default
    // library and does not add to it.
    EXPECT_FALSE(command_testing::exists(folder.path("registry/progid/VELTROX.FTSensor")));

    const Result unreg = run({"unregister", "--control"}, "", {registry});
    EXPECT_EQ(unreg.status, 0) << unreg.err;
    EXPECT_FALSE(command_testing::exists(progId));
}
#endif

TEST(VeltroxRegister, OtherLibrariesByPath) {
    TempFolder folder;
    const std::string registry = "AUTOMATION_REGISTRY=" + folder.path("registry");
    const Result missing =
        run({"register", "--library", folder.path("libnothing.so")}, "", {registry});
    // A library that cannot be loaded is a failure of the work, status 1, although the path came
    // from the command line.
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "cannot load")) << missing.err;

    // A shared library that is no server.
    const Result notServer = run({"register", "--library", "libm.so.6"}, "", {registry});
    // The system's math library loads normally, and its bare name leaves finding it to the
    // loader's search path. The run thus gets past loading and fails at the missing entry point,
    // which has its own message.
    EXPECT_EQ(notServer.status, 1);
    EXPECT_TRUE(contains(notServer.err, "is not a server library: it has no DllRegisterServer"))
        << notServer.err;
}

} // namespace
