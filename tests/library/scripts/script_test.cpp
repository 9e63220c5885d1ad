// Script files: the exact text SaveScript writes, LoadScript's replay rules and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <automation/convert.hpp>
#include <veltrox/veltrox.h>

#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "script_fixture.hpp"

using namespace script_testing;
using testing_support::raises;

namespace {

// Checks the whole saved file as one string, so a change in line ends, indentation, attribute
// order or element order fails here. The same script is then loaded into a second sensor and saved
// again, which must give the same bytes.
TEST_F(ScriptTest, SavesTheDocumentedLayoutByteForByte) {
    // A calibration file whose path is written as a host on another system would.
    const std::string odd = "C:\\cal\\s.xml";
    // A backslash is an ordinary character in a POSIX file name, so the whole string, drive letter
    // included, names one file in the current folder.
    write(odd, calibrationFile(false));
    // The calibration path and both script names are relative, so the working folder has to be the
    // test's own before any of them is used. An absolute path would put a varying folder name into
    // the expected text.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    ComPtr<FTSensor> sensor = automation::make<FTSensor>();
    sensor->LetCalFilePath(odd);
    calibration(sensor, 1)->ToolTransforms()->Add("Dz", 12.5, "mm");
    sensor->SaveScript("out.xml");

    // Lines end in CR LF and nesting is by tabs. The units come in the order torque, angle, force,
    // distance, then the compensation switch, and the transforms come last. Their value is element
    // text, while axis and units are attributes.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<FTScript>\r\n"
        "\t<CalFilePath>C:\\cal\\s.xml</CalFilePath>\r\n"
        "\t<WithCalibration Index=\"1\">\r\n"
        "\t\t<TorqueUnits>Nm</TorqueUnits>\r\n"
        "\t\t<AngleUnits>degrees</AngleUnits>\r\n"
        "\t\t<ForceUnits>N</ForceUnits>\r\n"
        "\t\t<DistUnits>mm</DistUnits>\r\n"
        "\t\t<TempCompEnabled>False</TempCompEnabled>\r\n"
        "\t\t<AddTransform Axis=\"Dz\" Units=\"mm\">12.5</AddTransform>\r\n"
        "\t</WithCalibration>\r\n"
        "</FTScript>\r\n";
    EXPECT_EQ(read("out.xml"), expected);

    // Loading it into a new sensor and saving again gives the same bytes.
    ComPtr<FTSensor> again = automation::make<FTSensor>();
    // The new sensor has no calibration of its own. The script's CalFilePath has to load one
    // before the WithCalibration block can find index 1.
    again->LoadScript("out.xml");
    again->SaveScript("again.xml");
    EXPECT_EQ(read("again.xml"), expected);
    // The working folder belongs to the whole process, so it is moved out of the test folder
    // before other tests run.
    ASSERT_EQ(::chdir("/"), 0);
}

// Changes settings away from their loaded values on two calibrations, then reads them back through
// a sensor that knows only the script. The units are set by alternative names and come back in
// canonical spelling: lbf as lb, N-mm as Nmm, rad as radians.
TEST_F(ScriptTest, RoundTripKeepsSettingsOfEveryCalibration) {
    ComPtr<FTSensor> sensor = loadedSensor();
    ComPtr<Calibration> first = calibration(sensor, 1);
    first->LetForceUnits("lbf");
    first->LetTorqueUnits("N-mm");
    first->LetAngleUnits("rad");
    first->LetTempCompEnabled(true);
    first->ToolTransforms()->Add("Rx", 0.1, "radians");
    // One third has no finite decimal form, so this value shows how many digits the script keeps.
    first->ToolTransforms()->Add("Dx", 1.0 / 3.0, "mm");
    // A single change on the second calibration shows that its settings are replayed under their
    // own index and not onto the first.
    calibration(sensor, 2)->LetDistUnits("cm");
    const std::string path = (dir / "setup.xml").string();
    sensor->SaveScript(path);

    ComPtr<FTSensor> other = automation::make<FTSensor>();
    other->LoadScript(path);
    ComPtr<Calibration> c = calibration(other, 1);
    EXPECT_EQ(c->ForceUnits(), "lb");
    EXPECT_EQ(c->TorqueUnits(), "Nmm");
    EXPECT_EQ(c->AngleUnits(), "radians");
    EXPECT_TRUE(c->TempCompEnabled());
    ComPtr<ToolTransforms> tt = c->ToolTransforms();
    // Stops here when a transform is missing, since Item(2) below would then fail for a less clear
    // reason.
    ASSERT_EQ(tt->Count(), 2);
    // Fifteen significant digits are kept, so the value read back is the double nearest to
    // 0.333333333333333 and not the original 1.0 / 3.0. The order of the transforms is kept too:
    // Rx was added first, so Dx is item 2.
    EXPECT_EQ(tt->Item(Variant::fromInt16(2))->Value(), 0.333333333333333);
    EXPECT_EQ(calibration(other, 2)->DistUnits(), "cm");
}

TEST_F(ScriptTest, AmpersandInPathSurvivesTheRoundTrip) {
    const std::string odd = write("R&D <cal>.xml", calibrationFile());
    ComPtr<FTSensor> sensor = automation::make<FTSensor>();
    sensor->LetCalFilePath(odd);
    const std::string path = (dir / "s.xml").string();
    sensor->SaveScript(path);
    // Looks at the raw file text, because a reader that undoes a faulty escape in the same faulty
    // way would hide it from the round trip. The greater-than sign is escaped as well, though XML
    // seldom requires that.
    EXPECT_NE(read(path).find("R&amp;D &lt;cal&gt;.xml"), std::string::npos);
    ComPtr<FTSensor> other = automation::make<FTSensor>();
    other->LoadScript(path);
    EXPECT_EQ(other->CalFilePath(), odd);
}

// A path has to come back from the script byte for byte. One that XML 1.0 cannot carry makes
// SaveScript fail instead of writing an altered path or a file that cannot be loaded.
TEST_F(ScriptTest, PathsReplayExactlyOrAreRefused) {
    // The script target exists from the start, so a refused save can be seen to leave its contents
    // alone.
    const std::string old = write("s.xml", "previous contents");
    // An XML reader turns a raw carriage return into a line feed, so that name replays only if the
    // character is written as a reference. The refused names hold control characters that XML 1.0
    // forbids, a lone 0xE9 byte, which is not valid UTF-8, and the bytes EF BF BE, which encode
    // U+FFFE, a code point outside XML's character range.
    const struct {
        std::string name;
        bool replays;
    } cases[] = {
        {"carriage\rreturn.xml", true},
        {"line\nfeed\tand tab.xml", true},
        {"quote\" and 'apostrophe'.xml", true},
        {"caf\xc3\xa9 \xf0\x9f\x94\xa7.xml", true},
        {"control\x01.xml", false},
        {"escape\x1b.xml", false},
        {"latin1 caf\xe9.xml", false},
        {"noncharacter \xef\xbf\xbe.xml", false},
    };
    for (const auto& c : cases) {
        // The calibration file really exists under the odd name, because replaying CalFilePath
        // opens it.
        const std::string path = write(c.name, calibrationFile());
        ComPtr<FTSensor> sensor = automation::make<FTSensor>();
        // This setter accepts the refused names too; the failure is expected only from SaveScript.
        sensor->LetCalFilePath(path);
        if (c.replays) {
            sensor->SaveScript(old);
            ComPtr<FTSensor> other = automation::make<FTSensor>();
            other->LoadScript(old);
            EXPECT_EQ(other->CalFilePath(), path);
        } else {
            // The earlier cases have saved real scripts to this path, so the known contents are
            // put back before the save that must fail.
            std::ofstream(old, std::ios::binary) << "previous contents";
            EXPECT_TRUE(raises([&] { sensor->SaveScript(old); }, errSaveScriptFile,
                               "Could not save script file.", 1315))
                << c.name;
            EXPECT_EQ(read(old), "previous contents") << c.name;
        }
    }
}

// Finite values replay from the smallest denormal up to the largest double, while infinities and
// NaN make the save fail. As with paths, a refused save must leave the existing file as it was.
TEST_F(ScriptTest, TransformValuesReplayExactlyOrAreRefused) {
    const std::string path = write("s.xml", "previous contents");
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        bool replays;
    } cases[] = {
        {1e-300, true},
        {-123456789012345.0, true},
        {std::numeric_limits<double>::denorm_min(), true},
        {1e308, true},
        {std::numeric_limits<double>::max(), true},
        {inf, false},
        {-inf, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        // A new sensor for each case keeps its transform at position 1; on a shared sensor the
        // transforms of earlier cases would come first.
        ComPtr<FTSensor> sensor = loadedSensor();
        // Adding an infinity or NaN succeeds, so the value gets as far as SaveScript and is
        // refused there.
        calibration(sensor, 1)->ToolTransforms()->Add("Dx", c.value, "mm");
        if (c.replays) {
            sensor->SaveScript(path);
            ComPtr<FTSensor> other = automation::make<FTSensor>();
            other->LoadScript(path);
            const double replayed =
                calibration(other, 1)->ToolTransforms()->Item(Variant::fromInt16(1))->Value();
            // Compares the texts and not the doubles, because saving may drop the last digits of a
            // value, as it does with one third.
            EXPECT_EQ(automation::doubleToInvariantText(replayed),
                      automation::doubleToInvariantText(c.value));
        } else {
            std::ofstream(path, std::ios::binary) << "previous contents";
            EXPECT_TRUE(raises([&] { sensor->SaveScript(path); }, errSaveScriptFile,
                               "Could not save script file.", 1315))
                << c.value;
            EXPECT_EQ(read(path), "previous contents") << c.value;
        }
    }
}

// Replaying a script adds its transforms to those already present. CalFilePath resets this,
// because it loads the calibration file anew and so starts with empty collections.
TEST_F(ScriptTest, LoadingTwiceReloadsOnlyWithCalFilePath) {
    const std::string with = script("<CalFilePath>" + calPath +
                                        "</CalFilePath><WithCalibration Index=\"1\"><AddTransform "
                                        "Axis=\"Dx\">1</AddTransform></WithCalibration>",
                                    "with.xml");
    const std::string without = script(
        "<WithCalibration Index=\"1\"><AddTransform Axis=\"Dx\">1</AddTransform></WithCalibration>",
        "without.xml");
    ComPtr<FTSensor> sensor = automation::make<FTSensor>();
    sensor->LoadScript(with);
    sensor->LoadScript(with);
    // The second load has replaced the calibrations of the first, so the count is 1 and not 2.
    EXPECT_EQ(calibration(sensor, 1)->ToolTransforms()->Count(), 1);
    sensor->LoadScript(without);
    sensor->LoadScript(without);
    // Neither of these two loads reloads the calibration file, so each adds one transform to the
    // one left from above: 1 + 1 + 1 = 3.
    EXPECT_EQ(calibration(sensor, 1)->ToolTransforms()->Count(), 3);
}

// These scripts carry no CalFilePath, so they act on the calibrations already loaded and their
// effects build up on one sensor.
TEST_F(ScriptTest, ReplayRules) {
    ComPtr<FTSensor> sensor = loadedSensor();
    // AddTransform without Units takes the default distance units; text without a number reads 0.
    sensor->LoadScript(script("<WithCalibration Index=\"1\"><AddTransform "
                              "Axis=\"Dx\">abc</AddTransform></WithCalibration>"));
    ComPtr<ToolTransform> t = calibration(sensor, 1)->ToolTransforms()->Item(Variant::fromInt16(1));
    EXPECT_EQ(t->Axis(), "Dx");
    EXPECT_EQ(t->Value(), 0.0);
    EXPECT_EQ(t->Units(), "mm");

    // Index is rounded to the nearest whole number, ties to even.
    for (const char* index : {"1.5", "2.5"}) {
        sensor->LoadScript(script(std::string("<WithCalibration Index=\"") + index +
                                  "\"><DistUnits>ft</DistUnits></WithCalibration>"));
        EXPECT_EQ(calibration(sensor, 2)->DistUnits(), "ft") << index;
        // Takes the unit away from ft again, so the next pass cannot succeed on what this one left
        // behind.
        calibration(sensor, 2)->LetDistUnits("in");
    }

    // An index that selects nothing is harmless without children and fails with one.
    sensor->LoadScript(script("<WithCalibration Index=\"9\"/>"));
    // The calibration is looked up only when a child needs it, so the same index 9 that passed
    // above fails here.
    EXPECT_TRUE(raises(
        [&] {
            sensor->LoadScript(script(
                "<WithCalibration Index=\"9\"><ForceUnits>N</ForceUnits></WithCalibration>"));
        },
        errBadCalName, "Bad calibration name or index out of range.", 1302));

    // A comment before the root and blank text between elements are accepted.
    sensor->LoadScript(write("c.xml",
                             "<?xml version=\"1.0\"?><!-- saved --><p:FTScript xmlns:p=\"urn:x\">\n"
                             "  <WithCalibration Index=\"1\">\n    <ForceUnits>kN</ForceUnits>\n  "
                             "</WithCalibration>\n</p:FTScript>"));
    // The root has a namespace prefix and still counts as FTScript, so it is matched by its local
    // name. Line breaks and spaces between elements are skipped, unlike the stray text that
    // LoadFailures expects to be refused.
    EXPECT_EQ(calibration(sensor, 1)->ForceUnits(), "kN");
}

// The text is read as a Boolean: the words true and false in differing case, or a number, where
// nonzero means true. Other words are a type mismatch.
TEST_F(ScriptTest, TempCompEnabledTexts) {
    ComPtr<FTSensor> sensor = loadedSensor();
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {{"true", true}, {"1", true}, {"-1", true}, {"0", false}, {"False", false}};
    // All cases run on one sensor, so the 0 case has to switch off what the -1 case before it left
    // on.
    for (const auto& c : cases) {
        sensor->LoadScript(script(std::string("<WithCalibration Index=\"1\"><TempCompEnabled>") +
                                  c.text + "</TempCompEnabled></WithCalibration>"));
        EXPECT_EQ(calibration(sensor, 1)->TempCompEnabled(), c.enabled) << c.text;
    }
    // A text that cannot be converted is reported as an internal error carrying the conversion's
    // own message, not as a script parse error.
    EXPECT_TRUE(raises(
        [&] {
            sensor->LoadScript(
                script("<WithCalibration "
                       "Index=\"1\"><TempCompEnabled>yes</TempCompEnabled></WithCalibration>"));
        },
        errUnknown, "Internal error: Type mismatch", 1312));
    // The second calibration has no compensation data: False is accepted, True refused.
    sensor->LoadScript(script(
        "<WithCalibration Index=\"2\"><TempCompEnabled>False</TempCompEnabled></WithCalibration>"));
    // Only switching on needs compensation data. A saved script states False for a calibration
    // without it, so refusing False as well would break the replay of such a script.
    EXPECT_TRUE(raises(
        [&] {
            sensor->LoadScript(
                script("<WithCalibration "
                       "Index=\"2\"><TempCompEnabled>True</TempCompEnabled></WithCalibration>"));
        },
        errNoTCAllowed, "Temperature compensation is not available on this calibration.", 1309));
}

// Separates the layers that can fail: the structure of the script, its attributes, the conversion
// of their texts, and the setters that the elements call. Each layer reports its own error number
// and message.
TEST_F(ScriptTest, LoadFailures) {
    ComPtr<FTSensor> sensor = loadedSensor();
    const std::string parseError = "Error in script file.";
    // An empty help value means that the error is expected without a help context.
    const struct {
        std::string body;
        std::int32_t number;
        std::string message;
        std::optional<std::uint32_t> help;
    } cases[] = {
        {"<!-- note -->", errParseScriptFile, parseError, 1314},
        {"<WithCalibration Index=\"1\"><!-- note --></WithCalibration>", errParseScriptFile,
         parseError, 1314},
        {"stray text", errParseScriptFile, parseError, 1314},
        {"<Other/>", errParseScriptFile, parseError, 1314},
        {"<WithCalibration Index=\"1\"><Bogus/></WithCalibration>", errParseScriptFile, parseError,
         1314},
        {"<WithCalibration/>", errParseCalFile,
         "Calibration file is missing a required attribute: WithCalibration/@Index", std::nullopt},
        {"<WithCalibration Index=\"1\"><AddTransform>1</AddTransform></WithCalibration>",
         errParseCalFile, "Calibration file is missing a required attribute: AddTransform/@Axis",
         std::nullopt},
        {"<WithCalibration Index=\"x\"/>", errUnknown, "Internal error: Type mismatch", 1312},
        {"<WithCalibration Index=\"40000\"/>", errUnknown, "Internal error: Overflow", 1312},
        {"<WithCalibration Index=\"1\"><ForceUnits>newtons</ForceUnits></WithCalibration>",
         errBadUnits, "Unknown force units: newtons", std::nullopt},
        {"<WithCalibration Index=\"1\"><AddTransform "
         "Axis=\"dx\">1</AddTransform></WithCalibration>",
         errBadTT, "Tool transform axis must be Dx, Dy, Dz, Rx, Ry, or Rz.", 1303},
        {"<CalFilePath>" + (dir / "missing.xml").string() + "</CalFilePath>", errLoadCalFile,
         "Cannot open the specified calibration file.", 1307},
    };
    // Comments are refused inside FTScript and inside WithCalibration, though one before the root
    // is accepted. Index has to fit a signed 16-bit integer, so 40000 overflows past 32767, while
    // 9 in ReplayRules converts and fails only at the lookup. Axis names are case-sensitive: dx is
    // not Dx. Missing attributes give the calibration file's message even though the element
    // stands in a script.
    for (const auto& c : cases) {
        EXPECT_TRUE(
            raises([&] { sensor->LoadScript(script(c.body)); }, c.number, c.message, c.help))
            << c.body;
    }
    EXPECT_TRUE(raises([&] { sensor->LoadScript((dir / "none.xml").string()); }, errLoadScriptFile,
                       "Cannot open the specified script file.", 1313));
    // The root is never closed. Text that is not well-formed XML gives the same error as a file
    // that cannot be opened.
    EXPECT_TRUE(raises([&] { sensor->LoadScript(write("bad.xml", "<FTScript>")); },
                       errLoadScriptFile, "Cannot open the specified script file.", 1313));
    // This text is well-formed but has the wrong root, since element names are case-sensitive. It
    // therefore counts as a parse error and not as a file that cannot be opened.
    EXPECT_TRUE(raises([&] { sensor->LoadScript(write("lower.xml", "<ftscript/>")); },
                       errParseScriptFile, parseError, 1314));
}

// Both failures arise before any output exists: first with no calibration loaded, then with one
// whose transforms cannot be read.
TEST_F(ScriptTest, SaveFailures) {
    ComPtr<FTSensor> fresh = automation::make<FTSensor>();
    const std::string target = (dir / "never.xml").string();
    EXPECT_TRUE(raises([&] { fresh->SaveScript(target); }, errNoCalFile,
                       "Property read with no calibration file in memory.", 1308));
    EXPECT_FALSE(fs::exists(target));

    // A calibration that allows no tool transforms fails while the text is built; no file is
    // touched.
    calPath = write("cal3.xml", calibrationFile(true, true));
    // The sensor is created after calPath has been changed, so that it comes up with the
    // calibration file just written.
    ComPtr<FTSensor> three = loadedSensor();
    EXPECT_TRUE(raises([&] { three->SaveScript(target); }, errNoTTAllowed,
                       "Tool Transform feature is not allowed on this transducer.", 1310));
    EXPECT_FALSE(fs::exists(target));
}

// Saving has to be all or nothing: when the new script cannot be put in place, the old one stays
// complete and no extra file is left beside it.
TEST_F(ScriptTest, FailedSaveLeavesTheOldFileUntouched) {
    ComPtr<FTSensor> sensor = loadedSensor();
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    std::string target = (locked / "setup.xml").string();
    std::ofstream(target) << "previous contents";
    // Only the folder loses its write permission; the file in it stays writable. A save that wrote
    // straight into the old file would therefore succeed, and the expected error holds only for a
    // save that needs to create an entry in the folder. Read and execute remain so that the test
    // can still list the folder and read the file.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(locked.c_str(), W_OK) == 0) {
        // Folder permissions do not bind this user (root): a folder of the
        // process file system can be written by nobody.
        target = "/proc/self/cmdline";
    }
    // Read from the target instead of assumed, because the process file system entry does not hold
    // the text written above.
    const std::string before = read(target);
    EXPECT_TRUE(raises([&] { sensor->SaveScript(target); }, errSaveScriptFile,
                       "Could not save script file.", 1315));
    EXPECT_EQ(read(target), before);
    // One entry means that only setup.xml is there and no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

// Renaming a new file onto the link's path would replace the link itself and leave the real file
// old. The save has to follow the link first, so the link survives and the file behind it gets the
// script.
TEST_F(ScriptTest, SavingThroughALinkReplacesTheFileItNames) {
    ComPtr<FTSensor> sensor = loadedSensor();
    const std::string real = write("real.xml", "old");
    fs::create_symlink(real, dir / "link.xml");
    sensor->SaveScript((dir / "link.xml").string());
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_NE(read(real).find("<FTScript>"), std::string::npos);
}

// Replacing a file by renaming needs write permission on the folder only, so a read-only file
// would be lost without a check of its own permission. The save must honour that permission.
TEST_F(ScriptTest, AReadOnlyScriptIsNotReplaced) {
    ComPtr<FTSensor> sensor = loadedSensor();
    const std::string target = write("protected.xml", "keep me");
    fs::permissions(target, fs::perms::owner_read);
    // A user such as root may write despite the file mode, so the refusal cannot be provoked and
    // the test is skipped.
    if (::access(target.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that ignore file permissions";
    }
    EXPECT_TRUE(raises([&] { sensor->SaveScript(target); }, errSaveScriptFile,
                       "Could not save script file.", 1315));
    EXPECT_EQ(read(target), "keep me");
}

TEST_F(ScriptTest, SavingOverADirectoryFailsCleanly) {
    ComPtr<FTSensor> sensor = loadedSensor();
    fs::create_directories(dir / "adir");
    EXPECT_TRUE(raises([&] { sensor->SaveScript((dir / "adir").string()); }, errSaveScriptFile,
                       "Could not save script file.", 1315));
    EXPECT_TRUE(fs::is_directory(dir / "adir"));
    // Counts the entries to show that the failed save left no temporary file next to the
    // directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              2); // cal.xml, adir
}

// Makes the same calls through IDispatch, where failures arrive as a result with error details
// instead of a C++ exception. Number, message and help context must match those of the direct
// calls.
TEST_F(ScriptTest, ThroughDispatch) {
    using namespace testing_support;
    ComPtr<FTSensor> sensor = loadedSensor();
    IDispatch* d = sensor->dispatch();
    const std::string path = (dir / "d.xml").string();
    EXPECT_EQ(call(d, VELTROX_DISPID_FTSENSOR_SAVESCRIPT, {str(path)}).hr, S_OK);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(call(d, VELTROX_DISPID_FTSENSOR_LOADSCRIPT, {str(path)}).hr, S_OK);
    EXPECT_TRUE(
        failedWith(call(d, VELTROX_DISPID_FTSENSOR_LOADSCRIPT, {str((dir / "none.xml").string())}),
                   errLoadScriptFile, "Cannot open the specified script file.", 1313));
    ComPtr<FTSensor> fresh = automation::make<FTSensor>();
    // The path already holds a valid script, but without a calibration file the save fails
    // whatever the target is.
    EXPECT_TRUE(failedWith(call(fresh->dispatch(), VELTROX_DISPID_FTSENSOR_SAVESCRIPT, {str(path)}),
                           errNoCalFile, "Property read with no calibration file in memory.",
                           1308));
}

} // namespace
