// What the command says about a calibration file that is broken or reads
// otherwise than it is written, run as a user runs it: check's findings and
// exit status, the cause of a failed load under the library's error, the
// known unit names, the refusal of a tool transform without a unit, and info
// showing the values conversions use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "command_runner.hpp"

namespace {

using command_testing::example;
using command_testing::Result;
using command_testing::run;
using command_testing::TempFolder;
using command_testing::writeFile;

// An example file that loads without error, so the unit and transform tests below fail on their
// option alone. Their expected messages rely on it naming m as its distance units and degrees as
// its angle units.
const std::string kSixAxis = example("calibrations/ft-sensor-6axis.xml");

// An empty part is found in any text, so a case that expects no message can leave its string empty
// and the check still holds.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A six-gauge, six-axis calibration file; Fx's gauge 1 coefficient, the
// calibration's extra attributes and extra children are the case's.
std::string calibrationFile(const std::string& fxGauge1, const std::string& attributes = "",
                            const std::string& children = "") {
    return R"(<?xml version="1.0"?>
<FTSensor Serial="T1" BodyStyle="B" Family="Analog" NumGages="6">
  <Calibration PartNumber="P1" CalDate="2024-01-02" ForceUnits="N" TorqueUnits="Nm"
               DistUnits="mm" )" +
           attributes + R"(>
    <Axis Name="Fx" values="1 )" +
           fxGauge1 + R"( 0 0 0 0" max="100"/>
    <Axis Name="Fy" values="0 2 0 0 0 0" max="100"/>
    <Axis Name="Fz" values="0 0 3 0 0 0" max="200"/>
    <Axis Name="Tx" values="0 0 0 4 0 0" max="5"/>
    <Axis Name="Ty" values="0 0 0 0 5 0" max="5"/>
    <Axis Name="Tz" values="0 0 0 0 0 6" max="5"/>
    )" + children +
           R"(
  </Calibration>
</FTSensor>
)";
}

// ---- check: numbers that do not read as written ---------------------------------------

TEST(VeltroxCheckNumbers, EveryTextThatIsNotExactlyANumberIsAnError) {
    // The first three fields are the arguments of calibrationFile. The finding is a part of
    // check's output, so some cases include the line number at its end and others stop at the
    // value read.
    struct Case {
        std::string fxGauge1;
        std::string attributes;
        std::string children;
        std::string finding;
    };
    // The library takes the longest number at the start of the text and drops the rest: "1,5"
    // gives 1, "12,5" gives 12, "1.5xyz" gives 1.5, and "0x10" stops after its 0. A text that
    // starts with no number gives 0, and "1e999" gives the largest double. In the bias slopes
    // "zero" is the fourth value, hence gauge 3.
    const Case cases[] = {
        {"abc", "", "",
         R"(axis Fx, gauge 1: coefficient "abc" is not exactly a number; the library reads 0 (line 5))"},
        {"1,5", "", "",
         R"(axis Fx, gauge 1: coefficient "1,5" is not exactly a number; the library reads 1)"},
        {"nan", "", "", R"(coefficient "nan" is not exactly a number; the library reads 0)"},
        {"0x10", "", "", R"(coefficient "0x10" is not exactly a number; the library reads 0)"},
        {"1.5xyz", "", "",
         R"(coefficient "1.5xyz" is not exactly a number; the library reads 1.5)"},
        {"1e999", "", "",
         R"(coefficient "1e999" is not exactly a number; the library reads 1.7976931348623157e+308)"},
        {"0", R"(OutputRange="nan")", "",
         R"(calibration 1 (P1): OutputRange "nan" is not exactly a number; the library reads 0 (line 3))"},
        {"0", "", R"(<BasicTransform Dz="12,5"/>)",
         R"(built-in transform Dz: value "12,5" is not exactly a number; the library reads 12)"},
        {"0", "", R"(<BiasSlope values="0 0 0 zero 0 0"/><GainSlope values="0 0 0 0 0 0"/>)",
         R"(gauge 3: bias slope "zero" is not exactly a number; the library reads 0)"},
        {"0", "", R"(<Thermistor value="2.5 V"/>)",
         R"(thermistor reference "2.5 V" is not exactly a number; the library reads 2.5)"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finding);
        // The same path is written afresh for each case, so the file holds one fault at a time and
        // the error count below can be exact.
        const std::string path = folder.path("cal.xml");
        writeFile(path, calibrationFile(c.fxGauge1, c.attributes, c.children));
        const Result r = run({"check", path});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "error: calibration 1 (P1)")) << r.out;
        EXPECT_TRUE(contains(r.out, c.finding)) << r.out;
        // The text stops after the error count, which pins down that the one fault is reported
        // once while leaving the number of warnings open.
        EXPECT_TRUE(contains(r.out, path + ": 1 calibration, 1 error, ")) << r.out;
    }
}

TEST(VeltroxCheckNumbers, NumbersWrittenInAnyFormOfTheRuleAreClean) {
    TempFolder folder;
    // Besides the usual decimal forms, the rule takes D as an exponent letter, so "1D3" is 1000,
    // and an &H prefix for hexadecimal. The ampersand is escaped because the text goes into an XML
    // attribute; the parser hands on &H10, which is 16.
    for (const char* text : {"1.5", "-2", "+7", ".5", "5.", "3e2", "2.5E-1", "1D3", "&amp;H10"}) {
        SCOPED_TRACE(text);
        const std::string path = folder.path("cal.xml");
        writeFile(path, calibrationFile(text));
        const Result r = run({"check", path});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "1 calibration, 0 errors, 0 warnings")) << r.out;
    }
}

TEST(VeltroxCheckNumbers, TheRootsNumbersToo) {
    TempFolder folder;
    const std::string path = folder.path("cal.xml");
    std::string text = calibrationFile("0");
    // The 12 characters replaced are the whole of NumGages="6" with its quotes. The value 6.4 is a
    // proper number but not a whole one, so it gets a finding worded differently from that of
    // "ten".
    text.replace(text.find("NumGages=\"6\""), 12, "NumGages=\"6.4\" InputRange=\"ten\"");
    writeFile(path, text);
    const Result r = run({"check", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, R"(error: sensor: InputRange "ten" is not exactly a number)"))
        << r.out;
    EXPECT_TRUE(
        contains(r.out, R"(error: sensor: NumGages "6.4" is not written as a whole number)"))
        << r.out;
}

TEST(VeltroxCheckNumbers, ABrokenExampleShowsEveryFinding) {
    const Result r = run({"check", example("calibrations/broken/unreadable-numbers.xml")});
    EXPECT_EQ(r.status, 1);
    // The six quoted values are the six errors in the summary: five unreadable texts and the
    // output range. Adding a fault to the example file changes that count as well.
    for (const char* text : {R"("abc")", R"("1,5")", R"("nan")", R"("0x10")", R"("1.5xyz")",
                             R"(OutputRange "nan")", "1 calibration, 6 errors, 0 warnings"}) {
        EXPECT_TRUE(contains(r.out, text)) << text << "\n" << r.out;
    }
}

// ---- convert and matrix refuse numbers that do not read as written ----------------------

const std::string kSample = "0.1,0.2,0.3,0.4,0.5,0.6,2.5\n";
// The text ends inside the GainSlope attribute, after five of the six values. compensatedFile
// appends the last one and closes the quote and the tag, so this string is not well-formed when
// used alone.
const std::string kSlopes = R"(<BiasSlope values="0.01 0.01 0.01 0.01 0.01 0.01"/>
    <GainSlope values="0.02 0.02 0.02 0.02 0.02 )";

// A calibration with temperature compensation; the last gain slope and the
// thermistor reference are the case's.
std::string compensatedFile(const std::string& lastGainSlope, const std::string& thermistor) {
    // The gain slope added here is the sixth value, which messages call gauge 5. The Fx
    // coefficient is a plain "0", so the two arguments are the sole source of loose numbers in the
    // file.
    return calibrationFile("0", "", kSlopes + lastGainSlope + R"("/>
    <Thermistor value=")" + thermistor + R"("/>)");
}

TEST(VeltroxLooseNumbers, ConvertAndMatrixRefuseANumberTheConversionUses) {
    // An empty first line marks a case that must succeed; the loop then checks the exit status and
    // skips the checks on the refusal.
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> options; // after the subcommand's file (and input)
        std::string first;                // the refusal's first line after "FILE:", or "" for none
        std::string second;               // a part of its second line
    };
    const Case cases[] = {
        {"a coefficient with a decimal comma",
         calibrationFile("1,5"),
         {},
         R"(5: Axis/@values "1,5" (calibration 1 (P1), axis Fx, gauge 1): not exactly a number; )"
         "the library reads 1",
         "the conversion would use a number that the file does not write exactly; "
         "--accept-loose-numbers goes on with what the library reads"},
        {"a coefficient that is a word",
         calibrationFile("abc"),
         {},
         R"(5: Axis/@values "abc" (calibration 1 (P1), axis Fx, gauge 1): not exactly a number; )"
         "the library reads 0",
         "--accept-loose-numbers"},
        {"several, the first named",
         calibrationFile("0x10", R"(OutputRange="ten")", R"(<BasicTransform Dz="2 mm"/>)"),
         {},
         R"(5: Axis/@values "0x10" (calibration 1 (P1), axis Fx, gauge 1): not exactly a )"
         "number; the library reads 0",
         "would use 2 numbers (`veltrox check` lists them)"},
        {"a built-in transform",
         calibrationFile("0", "", R"(<BasicTransform Dz="2 mm"/>)"),
         {},
         R"(11: BasicTransform/@Dz "2 mm" (calibration 1 (P1), built-in transform Dz): not )"
         "exactly a number; the library reads 2",
         "--accept-loose-numbers"},
        {"accepted", calibrationFile("1,5"), {"--accept-loose-numbers"}, "", ""},
        {"a rated load feeds no conversion", calibrationFile("0", "", ""), {}, "", ""},
        {"an output range feeds no conversion",
         calibrationFile("0", R"(OutputRange="1,5")"),
         {},
         "",
         ""},
    };
    TempFolder folder;
    const std::string path = folder.path("cal.xml");
    const std::string input = folder.path("in.csv");
    writeFile(input, kSample);
    for (const Case& c : cases) {
        writeFile(path, c.file);
        for (const char* command : {"convert", "matrix"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            const std::string output = folder.path("out.csv");
            std::vector<std::string> args{command, path};
            // Both commands take the calibration file first. Only convert is given samples and an
            // output file, so the check for an absent output says something about convert alone.
            if (std::string(command) == "convert") {
                args.insert(args.end(), {input, "-o", output});
            }
            args.insert(args.end(), c.options.begin(), c.options.end());
            const Result r = run(args);
            if (c.first.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // The case's text begins with the line number, and the closing newline makes sure that
            // nothing follows it on the first line of the refusal.
            EXPECT_TRUE(contains(r.err, "veltrox: " + path + ":" + c.first + "\n")) << r.err;
            EXPECT_TRUE(contains(r.err, c.second)) << r.err;
            // stat fails when the path does not exist, which shows that the refusal came before
            // the output file was created.
            struct stat info {};
            EXPECT_NE(stat(output.c_str(), &info), 0) << "the output was written";
        }
    }
}

TEST(VeltroxLooseNumbers, AcceptedTheyConvertAsTheLibraryReadsThem) {
    TempFolder folder;
    const std::string loose = folder.path("loose.xml");
    const std::string read = folder.path("read.xml");
    // The second file spells out what the library makes of the first: "1,5" is read as 1 and "2
    // mm" as 2. Equal output from both shows that the option goes on with these values and does
    // not, say, take the comma as a decimal point and use 1.5.
    writeFile(loose, calibrationFile("1,5", "", R"(<BasicTransform Dz="2 mm"/>)"));
    writeFile(read, calibrationFile("1", "", R"(<BasicTransform Dz="2"/>)"));
    // No input file or -o is given here: the samples are passed as the second argument of run, and
    // the converted values are compared through out.
    const Result accepted = run({"convert", loose, "--accept-loose-numbers"}, kSample);
    const Result plain = run({"convert", read}, kSample);
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(accepted.out, plain.out);
    const Result matrix = run({"matrix", loose, "--accept-loose-numbers"});
    EXPECT_EQ(matrix.out, run({"matrix", read}).out);
}

TEST(VeltroxLooseNumbers, TheCompensationsNumbersCountWhileItIsOn) {
    TempFolder folder;
    const std::string path = folder.path("cal.xml");
    struct Case {
        std::string lastGainSlope, thermistor;
        std::vector<std::string> options;
        int status;
        std::string refusal;
    };
    // A loose slope or thermistor reference counts just while compensation is on. The same "0,02"
    // is refused with on, passes with off, and passes with on once loose numbers are accepted. A
    // comma ends the number, so the library would use a slope of 0 instead of 0.02.
    const Case cases[] = {
        {"0.02", "2.5", {"--temp-comp", "on"}, 0, ""},
        {"0,02",
         "2.5",
         {"--temp-comp", "on"},
         1,
         R"(GainSlope/@values "0,02" (calibration 1 (P1), gauge 5): not exactly a number; the )"
         "library reads 0"},
        {"0.02",
         "2.5V",
         {"--temp-comp", "on"},
         1,
         R"(Thermistor/@value "2.5V" (calibration 1 (P1)): not exactly a number; the library )"
         "reads 2.5"},
        {"0,02", "2.5", {"--temp-comp", "off"}, 0, ""},
        {"0,02", "2.5", {"--temp-comp", "on", "--accept-loose-numbers"}, 0, ""},
    };
    for (const Case& c : cases) {
        // The second option is the on or off setting, so each case needs at least two options for
        // this index to be valid; a third one is the acceptance of loose numbers.
        SCOPED_TRACE(c.lastGainSlope + " " + c.thermistor + " " + c.options[1] +
                     (c.options.size() > 2 ? " accepted" : ""));
        writeFile(path, compensatedFile(c.lastGainSlope, c.thermistor));
        std::vector<std::string> args{"convert", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args, kSample);
        EXPECT_EQ(r.status, c.status) << r.err;
        // For the cases that succeed the refusal is empty and this holds for any output; the exit
        // status above is what tests them.
        EXPECT_TRUE(contains(r.err, c.refusal)) << r.err;
        // The matrix uses none of them.
        EXPECT_EQ(run({"matrix", path}).status, 0);
    }
    // check reports them whatever the setting.
    writeFile(path, compensatedFile("0,02", "2.5V"));
    // The two errors are the gain slope of gauge 5 and the thermistor reference. check gets no
    // compensation setting here and counts both.
    const Result checked = run({"check", path});
    EXPECT_EQ(checked.status, 1);
    EXPECT_TRUE(contains(checked.out, "1 calibration, 2 errors")) << checked.out;
}

// ---- Why a file does not load -----------------------------------------------------------

// The library's error on the first line, the cause with the file's path
// (and line) on the second, for every command that loads a file.
TEST(VeltroxLoadFailure, TheCauseFollowsTheLibrarysError) {
    // The error is matched at the very start of the output and the cause at the start of a later
    // line, so the order of the two is tested too. Both may be cut short where the rest is of no
    // interest, as with the missing attribute, whose line number is left out.
    struct Case {
        const char* file;
        std::string error;
        std::string cause;
    };
    // The trailing slash lets the file names be appended directly, both for the path passed to the
    // command and for the path expected in the message.
    const std::string broken = example("calibrations/broken/");
    const Case cases[] = {
        {"not-well-formed.xml",
         "Cannot open the specified calibration file. (error 0x80040202, help context 1307)",
         broken + "not-well-formed.xml:11:12: not well-formed XML: Opening and ending tag "
                  "mismatch: Calibration line 4 and FTSensor"},
        {"bad-numgages.xml", "Internal error: Type mismatch (error 0x80040201, help context 1312)",
         broken +
             R"(bad-numgages.xml:3: FTSensor/@NumGages "six": not a whole number from -32768 to 32767)"},
        {"bad-caldate.xml", "Internal error: Type mismatch (error 0x80040201, help context 1312)",
         broken + R"(bad-caldate.xml:4: Calibration/@CalDate "2024": not a date)"},
        {"missing-axis-max.xml", "Calibration file is missing a required attribute: Axis/@max",
         broken + "missing-axis-max.xml:"},
        {"wrong-root.xml", "Error in calibration file.",
         broken + "wrong-root.xml:3: ftsensor: the root element of a calibration file must be "
                  "named FTSensor"},
        {"duplicate-axis-name.xml", "Internal error: This key is already associated",
         broken +
             R"(duplicate-axis-name.xml:6: Axis/@Name "FX": the same name as an earlier axis)"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"info", "matrix", "convert"}) {
            SCOPED_TRACE(std::string(command) + " " + c.file);
            // The line of seven zeros is there for convert, which reads samples. It is passed to
            // the other two commands as well so that one loop can serve all three.
            const Result r = run({command, broken + c.file}, "0,0,0,0,0,0,0\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            const std::string first = "veltrox: " + c.error;
            // Searching backwards from position 0 can match only at the start of the text, so this
            // is a starts-with test.
            EXPECT_EQ(r.err.rfind(first, 0), 0u) << r.err;
            EXPECT_TRUE(contains(r.err, "\nveltrox: " + c.cause)) << r.err;
        }
        SCOPED_TRACE(std::string("check ") + c.file);
        const Result r = run({"check", broken + c.file});
        EXPECT_EQ(r.status, 1);
        // For check a file that does not load is a finding, so both texts are looked for in out,
        // and the cause carries the prefix "error: " in place of the program's name.
        EXPECT_TRUE(contains(r.out, "does not load: " + c.error)) << r.out;
        EXPECT_TRUE(contains(r.out, "\nerror: " + c.cause)) << r.out;
    }
}

TEST(VeltroxLoadFailure, AFileThatCannotBeReadIsNamedWithTheReason) {
    TempFolder folder;
    const std::string fifo = folder.path("calibration.xml");
    // A named pipe exists but is no regular file. Opening it for reading in the ordinary way would
    // wait for a writer, and none comes here, so the command has to look at the file type first or
    // this test hangs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Result r = run({"info", fifo});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Cannot open the specified calibration file.")) << r.err;
    EXPECT_TRUE(contains(r.err, "\nveltrox: " + fifo + ": not a regular file\n")) << r.err;

    const std::string missing = folder.path("missing.xml");
    const Result gone = run({"info", missing});
    EXPECT_EQ(gone.status, 2); // the command line names no file
    EXPECT_TRUE(contains(gone.err, missing)) << gone.err;
}

TEST(VeltroxLoadFailure, LongAndControlCharacterValuesAreShownSafely) {
    TempFolder folder;
    const std::string path = folder.path("cal.xml");
    // The line feed and tab are written as character references because an XML parser turns
    // literal ones in an attribute into spaces. The run of 100 letters makes the value long enough
    // to be cut.
    writeFile(path, R"(<?xml version="1.0"?>
<FTSensor Serial="T1" BodyStyle="B" Family="Analog" NumGages="a&#10;b&#9;c)" +
                        std::string(100, 'x') +
                        R"("><Calibration PartNumber="" CalDate="2024-01-02"/></FTSensor>)");
    const Result r = run({"info", path});
    EXPECT_EQ(r.status, 1);
    // The two control characters must appear as backslash escapes, and the long tail must end in
    // dots. The checks after these make sure that neither a raw tab nor a raw line break from the
    // value reaches the terminal.
    EXPECT_TRUE(contains(r.err, R"(FTSensor/@NumGages "a\nb\tcxxx)")) << r.err;
    EXPECT_TRUE(contains(r.err, "xxx...\": not a whole number")) << r.err;
    EXPECT_FALSE(contains(r.err, "\t")) << r.err;
    EXPECT_EQ(r.err.find("\nb"), std::string::npos) << r.err;
}

// ---- Unit names ---------------------------------------------------------------------------

TEST(VeltroxUnits, AnUnknownUnitComesWithTheKnownNames) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
        std::string names;
    };
    // The names are a part of the message, so the torque case lists just the first three known
    // units. The last case takes its unit from the calibration file instead of an option, and its
    // message therefore names the attribute.
    const Case cases[] = {
        {{"matrix", kSixAxis, "--force-units", "Newton"},
         "Unknown force units: Newton",
         "veltrox: --force-units Newton: the known force units are lb, lbf, klb, klbf, N, kN, kg, "
         "g"},
        {{"matrix", kSixAxis, "--torque-units", "Nm2"},
         "Unknown torque units: Nm2",
         "veltrox: --torque-units Nm2: the known torque units are in-lb, in-lbf, lb-in"},
        {{"matrix", kSixAxis, "--transform", "Dz=25furlong"},
         "Unknown distance units: furlong",
         "veltrox: --transform Dz=25furlong: the known distance units are in, m, cm, mm, ft"},
        {{"matrix", kSixAxis, "--transform", "Rx=1grad"},
         "Unknown angle units: grad",
         "the known angle units are deg, degrees, degree, \u00B0, rad, radians, radian"},
        {{"info", example("calibrations/broken/unknown-force-units.xml")},
         "Unknown force units: Newton",
         R"(Calibration/@ForceUnits "Newton": not a force unit name (known: lb, lbf, klb, klbf, N, kN, kg, g))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Result r = run(c.args);
        // A unit of an option cannot be used (2); one in the file fails to load (1).
        EXPECT_EQ(r.status, c.args[0] == "info" ? 1 : 2);
        EXPECT_EQ(r.out, "");
        // All unit kinds share one error number. The text stops before the closing bracket, so
        // what follows the number is left open.
        EXPECT_EQ(r.err.rfind("veltrox: " + c.error + " (error 0x80040206", 0), 0u) << r.err;
        EXPECT_TRUE(contains(r.err, c.names)) << r.err;
    }
}

// ---- Tool transforms need a unit ------------------------------------------------------------

TEST(VeltroxTransform, AValueWithoutAUnitIsRefusedNamingTheCalibrationsUnits) {
    struct Case {
        std::string transform;
        std::string message;
    };
    // The suggested spelling is the user's own text with the calibration's unit added: 25 becomes
    // 25m and -30 becomes -30degrees. The messages are compared whole, so any extra line in the
    // output fails the test.
    const Case cases[] = {
        {"Dz=25", "veltrox: --transform Dz=25: the value has no unit; write it as Dz=25m to use "
                  "the calibration's distance units, m\n"},
        {"Rz=-30", "veltrox: --transform Rz=-30: the value has no unit; write it as "
                   "Rz=-30degrees to use the calibration's angle units, degrees\n"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"matrix", "convert"}) {
            SCOPED_TRACE(std::string(command) + " " + c.transform);
            const Result r =
                run({command, kSixAxis, "--transform", c.transform}, "0,0,0,0,0,0,0\n");
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.message);
        }
    }
    // With a unit it is taken.
    EXPECT_EQ(run({"matrix", kSixAxis, "--transform", "Dz=25mm"}).status, 0);
    // A blank between the number and the unit is accepted as well.
    EXPECT_EQ(run({"matrix", kSixAxis, "--transform", "Rz=-30 degrees"}).status, 0);
}

TEST(VeltroxTransform, ACalibrationWithoutUnitsOfThatKindGetsTheKnownNames) {
    TempFolder folder;
    std::string text = calibrationFile("0");
    // The 14 characters removed are the whole attribute DistUnits="mm" with its quotes, which
    // leaves the calibration without a distance unit to suggest. The message then offers mm as an
    // example and lists the known names.
    text.replace(text.find("DistUnits=\"mm\""), 14, "");
    const std::string path = folder.path("cal.xml");
    writeFile(path, text);
    const Result r = run({"matrix", path, "--transform", "Dx=2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "veltrox: --transform Dx=2: the value has no unit; write it as Dx=2mm (the "
                     "calibration names no distance units; known: in, m, cm, mm, ft)\n");
}

// ---- info shows what conversions use -----------------------------------------------------

// A file whose numbers use the rule's other forms describes the same
// calibration as one written plainly: info and the working matrix agree.
TEST(VeltroxInfo, ShowsTheValuesConversionsUse) {
    TempFolder folder;
    const std::string odd = folder.path("odd.xml");
    const std::string plain = folder.path("plain.xml");
    // Each odd form equals the plain one in the second file: 1D1 and &HA are 10, 1.25E1 is 12.5,
    // &H2D is 45, 1D-3 is 0.001 and 25E-1 is 2.5.
    std::string oddText = calibrationFile("1D1", R"(OutputRange="&amp;HA")",
                                          R"(<BasicTransform Dz="1.25E1" Rx="&amp;H2D"/>
    <BiasSlope values="1D-3 0 0 0 0 0"/><GainSlope values="+0 0 0 0 0 .0"/>
    <Thermistor value="25E-1"/>)");
    // Only Fz has a maximum of 200, so the search finds that axis, the third one. The nine
    // characters replaced are the whole attribute; &HC8 is 200 and 2D0 is 2.
    oddText.replace(oddText.find(R"(max="200")"), 9, R"(max="&amp;HC8" scale="2D0")");
    std::string plainText = calibrationFile("10", R"(OutputRange="10")",
                                            R"(<BasicTransform Dz="12.5" Rx="45"/>
    <BiasSlope values="0.001 0 0 0 0 0"/><GainSlope values="0 0 0 0 0 0"/>
    <Thermistor value="2.5"/>)");
    plainText.replace(plainText.find(R"(max="200")"), 9, R"(max="200" scale="2")");
    writeFile(odd, oddText);
    writeFile(plain, plainText);

    const Result a = run({"info", "--json", odd});
    const Result b = run({"info", "--json", plain});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    nlohmann::json ja = nlohmann::json::parse(a.out);
    nlohmann::json jb = nlohmann::json::parse(b.out);
    // The path of the file is the one field that has to differ, so it is taken out before the two
    // reports are compared whole.
    ja.erase("file");
    jb.erase("file");
    EXPECT_EQ(ja, jb);
    // The comparison above would also hold if both files were read wrongly in the same way, so the
    // values are checked against literals too. For coefficients and bias slopes the report gives
    // how many there are, not their values.
    const nlohmann::json& c = ja["calibrations"][0];
    EXPECT_EQ(c["output_range"], 10.0);
    EXPECT_EQ(c["axes"][2]["rated_load"], 200.0);
    EXPECT_EQ(c["axes"][2]["scale"], 2.0);
    EXPECT_EQ(c["axes"][0]["coefficients"], 6);
    EXPECT_EQ(c["temperature_compensation"]["thermistor"], 2.5);
    EXPECT_EQ(c["temperature_compensation"]["bias_slopes"], 6);
    // This has to stop the test on failure, because the lines below index both entries. They come
    // in the order of the attributes, Dz before Rx, and Rx is reported in degrees although the
    // file names no angle units.
    ASSERT_EQ(c["built_in_transforms"].size(), 2u);
    EXPECT_EQ(c["built_in_transforms"][0]["value"], 12.5);
    EXPECT_EQ(c["built_in_transforms"][1]["value"], 45.0);
    EXPECT_EQ(c["built_in_transforms"][1]["units"], "degrees");

    const Result ma = run({"matrix", odd});
    const Result mb = run({"matrix", plain});
    ASSERT_EQ(ma.status, 0) << ma.err;
    // The report shows the values read; equal matrices show that the calculation uses those same
    // values.
    EXPECT_EQ(ma.out, mb.out);

    // And check finds nothing wrong with either.
    EXPECT_EQ(run({"check", odd}).status, 0);
}

TEST(VeltroxCheck, TheHelpSaysWhatTheExitStatusMeans) {
    const Result r = run({"check", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "1 when a conversion would fail or mislead")) << r.out;
}

} // namespace
