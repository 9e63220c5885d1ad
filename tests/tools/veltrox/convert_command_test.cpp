// veltrox convert, run as a user runs it: the example recording, the round
// trip from known loads, streaming through a pipe line by line, bad input
// (message, status, no output file), formats, threads, bias, saturation.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command_runner.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using command_testing::Child;
using command_testing::example;
using command_testing::readFile;
using command_testing::Result;
using command_testing::run;
using command_testing::TempFolder;
using command_testing::writeFile;

// These paths are built while the program initializes its globals, before any test body runs, so
// example must work that early.
const std::string kSixAxis = example("calibrations/ft-sensor-6axis.xml");
const std::string kTempComp = example("calibrations/ft-sensor-tempcomp.xml");
const std::string kRecording = example("recordings/ft-sensor-6axis-recording.csv");
const std::string kLoads = example("recordings/ft-sensor-6axis-loads.csv");
// Holds its line feed, so it compares equal to what readLine returns and to the start of a whole
// output. It fits runs in the default units only.
const std::string kHeader = "Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The numbers of a CSV text, row by row, after its header line when it has one.
std::vector<std::vector<double>> numbers(const std::string& text, bool header) {
    // A last line without a line feed still makes a row, and a blank line makes an empty one. A
    // comma at the very end of a line adds no field.
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    std::string line;
    if (header) {
        std::getline(lines, line);
    }
    while (std::getline(lines, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) {
            // strtod takes the longest numeric start of a field and gives 0 when there is none: a
            // time of 12:00:00.001 would read as 12. Callers that care about such a field must
            // look at the text itself.
            row.push_back(std::strtod(f.c_str(), nullptr));
        }
        rows.push_back(row);
    }
    return rows;
}

// The library's own conversion of rows, biased with the mean of the first
// biasRows, for comparison.
std::vector<std::vector<double>> libraryConversion(const std::string& calibrationFile,
                                                   const std::vector<std::vector<double>>& rows,
                                                   std::size_t biasRows) {
    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(calibrationFile);
    auto cal = sensor->Calibrations()->Item(std::int32_t{1});
    // Needs at least one row. The width of the first row is taken for all of them, since
    // rows[r][c] below is not range checked.
    const std::size_t channels = rows.front().size();
    if (biasRows > 0) {
        automation::SafeArray mean =
            automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(channels));
        // Each channel gets a mean, the thermistor's included, so the array is as long as a sample
        // and not as the number of gauges.
        for (std::size_t c = 0; c < channels; ++c) {
            double sum = 0;
            // biasRows must not exceed the number of rows. The sum runs in row order and is
            // divided once at the end; callers compare results exactly, and another order of
            // rounding could change the last bit.
            for (std::size_t r = 0; r < biasRows; ++r) {
                sum += rows[r][c];
            }
            mean.dataAs<double>()[c] = sum / static_cast<double>(biasRows);
        }
        // The bias has to be set before the first ConvertToFT, as the rows themselves are passed
        // on unbiased. The array is moved away here and not used again.
        cal->Bias(automation::Variant::fromArray(std::move(mean)));
    }
    std::vector<std::vector<double>> out;
    for (const auto& row : rows) {
        // Sized to six beforehand, one place for each of Fx to Tz, and filled by the call.
        std::vector<double> ft(6);
        cal->ConvertToFT(row, ft);
        out.push_back(ft);
    }
    return out;
}

std::string csvLine(const std::vector<double>& values) {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        char text[32];
        // Six decimals, so small values lose digits here: the text, not the double it came from,
        // is the input. Text beyond 31 characters would be cut; values within 0.5 of zero need at
        // most 9, as in -0.500000.
        std::snprintf(text, sizeof text, "%.6f", values[i]);
        line += (i ? "," : "") + std::string(text);
    }
    return line + "\n";
}

// ---- The example recording ----------------------------------------------------------

// Every value the command writes is the library's result to the last bit.
TEST(VeltroxConvert, ConvertsTheExampleRecordingAsTheLibraryDoes) {
    // The 50 here and the 50 given to libraryConversion below must stay the same, or the two sides
    // subtract different means.
    const Result r = run({"convert", kSixAxis, kRecording, "--bias-rows", "50"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, kHeader.size()), kHeader);
    const auto got = numbers(r.out, true);
    const auto input = numbers(readFile(kRecording), true);
    const auto expected = libraryConversion(kSixAxis, input, 50);
    ASSERT_EQ(got.size(), 2000u);
    // Compares doubles with ==, without a tolerance. That works only if the command prints enough
    // digits for strtod to get the same double back.
    EXPECT_EQ(got, expected);
}

// Known loads, turned into voltages with noise (the recording), come back
// from the command within the noise the gauges carry.
TEST(VeltroxConvert, RoundTripFromKnownLoads) {
    const Result r = run({"convert", kSixAxis, kRecording, "--bias-rows", "50"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = numbers(r.out, true);
    const auto loads = numbers(readFile(kLoads), true);
    // Both tables are indexed by the same sample number below, so a difference in length has to
    // stop the test here.
    ASSERT_EQ(got.size(), loads.size());

    // The recording's gauge noise is 0.5 mV (standard deviation); on axis i it
    // becomes 0.5 mV times the length of row i of the matrix, a little more
    // with the noise of the 50-sample bias.
    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(kSixAxis);
    // The variant is kept in a variable because m points into its array; it must live as long as
    // the loop reads through m.
    const automation::Variant w = sensor->Calibrations()->Item(std::int32_t{1})->GetMatrix();
    const double* m = w.array().dataAs<double>();
    for (std::size_t axis = 0; axis < 6; ++axis) {
        double norm = 0;
        for (std::size_t g = 0; g < 6; ++g) {
            // The matrix lies column by column: the element for an axis and a gauge is at axis +
            // gauge * 6. For Fz (axis 2) and gauge 3 that is 2 + 18 = 20.
            norm += m[axis + g * 6] * m[axis + g * 6];
        }
        // The noise of a sample and that of the mean subtracted from it are independent, so their
        // variances add: 1 + 1/50. The square root is about 1.01, one percent more than without a
        // bias.
        const double sigma = 0.0005 * std::sqrt(norm) * std::sqrt(1.0 + 1.0 / 50.0);
        double worst = 0;
        double sumSquares = 0;
        for (std::size_t s = 0; s < got.size(); ++s) {
            const double e = got[s][axis] - loads[s][axis];
            worst = std::max(worst, std::fabs(e));
            sumSquares += e * e;
        }
        const double rms = std::sqrt(sumSquares / static_cast<double>(got.size()));
        // Two limits for two kinds of error. The largest error may reach 6 sigma, which normal
        // noise hardly ever does in 2000 samples. The rms limit finds a small steady offset that
        // no single sample shows: an offset of b gives about sqrt(sigma² + b²), which passes 1.5
        // sigma once b is above some 1.1 sigma.
        EXPECT_LT(worst, 6 * sigma) << "axis " << axis;
        EXPECT_LT(rms, 1.5 * sigma) << "axis " << axis;
    }
}

// ---- Streaming ----------------------------------------------------------------------

// Each line sent through the pipe comes back converted before the next is
// sent: nothing waits for a chunk to fill or for the input to end, on one
// thread or eight, whatever the line ends.  With a tare from the first
// samples, those come back as soon as the last of them has arrived.
TEST(VeltroxConvert, StreamsLineByLineThroughAPipe) {
    const auto input = numbers(readFile(kRecording), true);
    const struct {
        const char* threads;
        const char* lineEnd;
        std::size_t biasRows;
    } cases[] = {{"1", "\n", 0}, {"8", "\n", 0}, {"8", "\r", 0}, {"8", "\r\n", 0}, {"8", "\n", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("threads ") + c.threads + ", bias rows " +
                     std::to_string(c.biasRows) + (c.lineEnd[0] == '\r' ? ", CR" : ""));
        const auto expected = libraryConversion(kSixAxis, input, c.biasRows);
        std::vector<std::string> args{"convert", kSixAxis, "--threads", c.threads};
        if (c.biasRows > 0) {
            args.insert(args.end(), {"--bias-rows", std::to_string(c.biasRows)});
        }
        Child child(args);
        child.write(std::string("g0,g1,g2,g3,g4,g5,thermistor") + c.lineEnd);
        const auto header = child.readLine(std::chrono::seconds(20));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(*header, kHeader);
        std::istringstream lines(readFile(kRecording));
        std::string line;
        std::getline(lines, line);
        std::size_t answered = 0;
        for (std::size_t s = 0; s < 25 && std::getline(lines, line); ++s) {
            child.write(line + c.lineEnd);
            if (s + 1 < c.biasRows) {
                continue; // the tare waits for its last sample
            }
            for (; answered <= s; ++answered) {
                const auto back = child.readLine(std::chrono::seconds(20));
                ASSERT_TRUE(back.has_value()) << "no answer to sample " << answered;
                EXPECT_EQ(numbers(*back, false).front(), expected[answered]) << answered;
            }
        }
        const Result end = child.finish();
        EXPECT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(end.out, "");
    }
}

// ---- Bad input -----------------------------------------------------------------------

TEST(VeltroxConvert, BadRowsStopWithTheirLineAndLeaveNoFile) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> options;
        std::string message;
        int status = 1; // 2: the command line cannot be used
    };
    const std::string good = "0.1,0.2,0.3,0.4,0.5,0.6,2.5\n";
    const Case cases[] = {
        {"a field that is not a number",
         "g0,g1,g2,g3,g4,g5,t\n" + good + "0.1,0.2,x,0.4,0.5,0.6,2.5\n",
         {},
         "line 3: field 3 is not a number: \"x\""},
        {"too few channels",
         good + good + "0.1,0.2,0.3,0.4,0.5,0.6\n",
         {},
         "line 3: 6 values, expected 7"},
        {"too many channels",
         good + "0.1,0.2,0.3,0.4,0.5,0.6,2.5,9\n",
         {},
         "line 2: 8 values, expected 7"},
        {"an empty field", good + "0.1,,0.3,0.4,0.5,0.6,2.5\n", {}, "line 2: field 2 is empty"},
        {"fewer channels than the calibration needs",
         "1,2,3,4,5\n",
         {},
         "line 1: 5 values, expected 6 or 7"},
        {"a blank first line and a short sample",
         "\n1,2,3\n",
         {},
         "line 2: 3 values, expected 6 or 7"},
        {"a line without end", good + std::string(2 << 20, '1'), {}, "line 2: longer than"},
        {"fewer samples than the bias needs",
         good + good,
         {"--bias-rows", "3"},
         "2 samples, fewer than the 3 that --bias-rows asks for"},
        {"a bias of too few values",
         good,
         {"--bias", "1,2,3"},
         "6 voltage channels expected. (error 0x8004020C, help context 1306)",
         2},
        {"a bias that is no list", good, {"--bias", "1,a"}, "--bias 1,a: expected numbers", 2},
        {"a binary sample cut short",
         std::string(7 * 8 + 3, '\0'),
         {"--input-format", "f64", "--channels", "7"},
         "59 bytes: not a whole number of samples of 56 bytes (3 bytes left over)"},
    };
    TempFolder folder;
    const std::string output = folder.path("out.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"convert", kSixAxis, "-o", output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args, c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(r.err.rfind("veltrox: ", 0), 0u) << r.err;
        EXPECT_TRUE(folder.names().empty()) << "left: " << folder.names().front();
    }
}

// A failed run leaves the file it was to replace as it was.
TEST(VeltroxConvert, AFailedRunKeepsTheOldOutput) {
    TempFolder folder;
    const std::string output = folder.path("out.csv");
    writeFile(output, "old results\n");
    // The first row is good, so the failure comes after conversion could begin, not while the
    // arguments are read.
    const Result r = run({"convert", kSixAxis, "-o", output}, "1,2,3,4,5,6\n1,2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(output), "old results\n");
    // The whole folder is compared, so a temporary file left beside the output would show as well.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.csv"});

    // The same command with good input does replace the file. Without this half, a command that
    // never wrote its output would pass the checks above.
    const Result ok = run({"convert", kSixAxis, "-o", output}, "1,2,3,4,5,6\n");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(readFile(output).substr(0, kHeader.size()), kHeader);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.csv"});
}

// A sample the library cannot convert names its line and the library's error.
TEST(VeltroxConvert, ConversionErrorsNameTheLine) {
    // 1e308 V on gauge 3 overflows Fz (86.7 N per volt).
    const std::string input = "0,0,0,0,0,0,2.5\n0,0,0,0,0,0,2.5\n0,0,0,1e308,0,0,2.5\n";
    // 1e308 is still a finite double (the largest is about 1.8e308), so the field parses; only the
    // product, about 8.7e309, is out of range. The error is therefore the conversion's, with the
    // line number added by the command.
    const Result r = run({"convert", kSixAxis}, input);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "standard input: line 3: Internal error: Overflow (error "
                                "0x80040201, help context 1312)"))
        << r.err;
}

TEST(VeltroxConvert, SettingErrorsComeBeforeAnyOutput) {
    TempFolder folder;
    const Result r = run(
        {"convert", kSixAxis, kRecording, "--torque-units", "Nmm2", "-o", folder.path("out.csv")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "Unknown torque units: Nmm2 (error 0x80040206")) << r.err;
    EXPECT_TRUE(folder.names().empty());
    const Result tc = run({"convert", kSixAxis, kRecording, "--temp-comp", "on"});
    EXPECT_EQ(tc.status, 2);
    EXPECT_TRUE(contains(tc.err, "Temperature compensation is not available on this "
                                 "calibration. (error 0x8004020A, help context 1309)"))
        << tc.err;
}

// ---- What a recording may look like ------------------------------------------------

// Each form gives the very bytes of the plain recording: the same samples,
// whatever the line ends, a byte order mark, comments, a header from a
// comment, a time column named by the header.
TEST(VeltroxConvert, ReadsEveryFormOfARecordingAlike) {
    const std::string a = "0.1,0.2,0.3,0.4,0.5,0.6,2.5";
    const std::string b = "0.3,0.2,0.3,0.4,0.5,0.8,2.5";
    const Result plain = run({"convert", kSixAxis}, a + "\n" + b + "\n");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string timed = "t," + plain.out.substr(0, plain.out.find('\n') + 1) + "0.001," +
                              plain.out.substr(plain.out.find('\n') + 1);
    const std::string second =
        "0.002," + plain.out.substr(plain.out.rfind('\n', plain.out.size() - 2) + 1);
    const std::string withTimes = timed.substr(0, timed.rfind('\n', timed.size() - 2) + 1) + second;
    const struct {
        const char* what;
        std::string input;
        std::string output;
    } cases[] = {
        {"CR LF line ends", a + "\r\n" + b + "\r\n", plain.out},
        {"CR line ends", a + "\r" + b + "\r", plain.out},
        {"no line end at the end", a + "\n" + b, plain.out},
        {"a byte order mark, no header", "\xef\xbb\xbf" + a + "\n" + b + "\n", plain.out},
        {"comments and blank lines", "# from the rig\n\n" + a + "\n# halfway\n" + b + "\n",
         plain.out},
        {"blanks as separators", "0.1 0.2 0.3 0.4 0.5 0.6 2.5\n0.3\t0.2 0.3 0.4 0.5 0.8 2.5\n",
         plain.out},
        {"a time column named t", "t,g0,g1,g2,g3,g4,g5,th\n0.001," + a + "\n0.002," + b + "\n",
         withTimes},
        {"a time column named Time",
         "Time,g0,g1,g2,g3,g4,g5,th\n0.001," + a + "\n0.002," + b + "\n",
         "Time" + withTimes.substr(1)},
        {"the header numpy.savetxt writes",
         "# t,g0,g1,g2,g3,g4,g5,th\n0.001," + a + "\n0.002," + b + "\n", withTimes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run({"convert", kSixAxis}, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.output);
    }
}

// What cannot be read for certain is refused with its line and the reason,
// never converted into numbers that look right.
TEST(VeltroxConvert, RefusesWhatItCannotReadForCertain) {
    const std::string good = "0.1,0.2,0.3,0.4,0.5,0.6,2.5\n";
    std::string nanSample(6 * sizeof(double), '\0');
    const double nan = std::nan("");
    std::memcpy(nanSample.data() + 2 * sizeof(double), &nan, sizeof nan);
    const struct {
        const char* what;
        std::string calibration;
        std::string input;
        std::vector<std::string> options;
        std::string message;
        int status = 1; // 2: the command line cannot be used
    } cases[] = {
        {"8 columns for 6 gauges",
         kSixAxis,
         "0.1,0.2,0.3,0.4,0.5,0.6,2.5,9\n",
         {},
         "standard input: line 1: 8 values, expected 6 or 7"},
        {"a header of 8 columns",
         kSixAxis,
         "a,b,c,d,e,f,g,h\n" + good,
         {},
         "line 1: the header has 8 value columns, expected 6 or 7"},
        {"6 columns with compensation on",
         kTempComp,
         "0.1,0.2,0.3,0.4,0.5,0.6\n",
         {},
         "line 1: 6 values, expected 7"},
        {"a decimal comma",
         kSixAxis,
         "0,1;0,2;0,3;0,4;0,5;0,6;2,5\n",
         {},
         "line 1: \"0,1\" has a decimal comma"},
        {"a first line of numbers but a nan",
         kSixAxis,
         "0.1,0.2,nan,0.4,0.5,0.6,2.5\n",
         {},
         "line 1: field 3 is not a finite number: \"nan\""},
        {"a time column not announced",
         kSixAxis,
         "12:00:01,0.1,0.2,0.3,0.4,0.5,0.6\n",
         {},
         "line 1: field 1 is not a number: \"12:00:01\""},
        {"a nan voltage",
         kSixAxis,
         "g0,g1,g2,g3,g4,g5,th\n" + good + "0.1,nan,0.3,0.4,0.5,0.6,2.5\n",
         {},
         "line 3: field 2 is not a finite number: \"nan\""},
        {"a nan voltage after the tare",
         kSixAxis,
         good + good + "0.1,0.2,0.3,nan,0.5,0.6,2.5\n",
         {"--bias-rows", "2"},
         "line 3: field 4 is not a finite number"},
        {"a nan in binary input",
         kSixAxis,
         std::string(6 * sizeof(double), '\0') + nanSample,
         {"--input-format", "f64"},
         "sample 2: value 3 is not a finite number"},
        {"f32 samples of 6 values, compensation on",
         kTempComp,
         std::string(3 * 6 * sizeof(float), '\0'),
         {"--input-format", "f32"},
         "72 bytes: not a whole number of samples of 28 bytes"},
        {"a length not a whole number of samples",
         kSixAxis,
         std::string(6 * 8 * 3 + 5, '\0'),
         {"--input-format", "f64"},
         "149 bytes: not a whole number of samples of 48 bytes"},
        {"--channels the sensor cannot take",
         kSixAxis,
         std::string(8 * 8, '\0'),
         {"--input-format", "f64", "--channels", "8"},
         "--channels 8: 8 values, expected 6 or 7",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"convert", c.calibration};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args, c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
    // The f32 recording of six values converts as such while compensation is off.
    const float six[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    const Result f32 = run({"convert", kSixAxis, "--input-format", "f32"},
                           std::string(reinterpret_cast<const char*>(six), sizeof six));
    ASSERT_EQ(f32.status, 0) << f32.err;
    std::vector<double> volts(six, six + 6);
    EXPECT_EQ(numbers(f32.out, true), libraryConversion(kSixAxis, {volts}, 0));
}

// ---- The tare ---------------------------------------------------------------------------

// A tare from a million samples on a pipe: the samples are kept aside, not
// in memory, and come out as from the file; fewer samples than asked for
// fail once the input ends, from a pipe or a file.
TEST(VeltroxConvert, TareFromManySamplesKeepsMemoryBounded) {
    TempFolder folder;
    const std::string input = folder.path("long.csv");
    constexpr int kSamples = 1'200'000;
    {
        std::mt19937_64 engine(11);
        std::uniform_real_distribution<double> volts(-0.5, 0.5);
        std::string text = "g0,g1,g2,g3,g4,g5,thermistor\n";
        text.reserve(static_cast<std::size_t>(kSamples) * 60);
        std::vector<double> v(7, 2.5);
        for (int s = 0; s < kSamples; ++s) {
            for (int g = 0; g < 6; ++g) {
                v[static_cast<std::size_t>(g)] = volts(engine);
            }
            text += csvLine(v);
        }
        writeFile(input, text);
    }
    const std::string bias = std::to_string(kSamples - 1000);
    const std::string fromFile = folder.path("file.csv");
    const Result file =
        run({"convert", kSixAxis, input, "--bias-rows", bias, "--threads", "8", "-o", fromFile});
    ASSERT_EQ(file.status, 0) << file.err;
    const Result piped =
        run({"convert", kSixAxis, "--bias-rows", bias, "--threads", "8"}, readFile(input));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == readFile(fromFile));
    // The input is 70 MB.  The command holds no more than with a tare of
    // ten samples, but for the first 8 MiB it keeps in memory and the
    // buffers of the file that holds the rest.
    const Result small =
        run({"convert", kSixAxis, "--bias-rows", "10", "--threads", "8"}, readFile(input));
    ASSERT_EQ(small.status, 0) << small.err;
    // (AddressSanitizer holds freed memory back for a while: its figures say nothing.)
    if (!kAddressSanitizer) {
        EXPECT_LT(piped.peakResidentKiB, small.peakResidentKiB + 24 * 1024)
            << "peak resident memory, KiB; with a tare of 10 samples " << small.peakResidentKiB;
    }

    const std::string tooMany = std::to_string(kSamples + 1);
    const std::string message = std::to_string(kSamples) + " samples, fewer than the " + tooMany +
                                " that --bias-rows asks for";
    const Result shortFile =
        run({"convert", kSixAxis, input, "--bias-rows", tooMany, "-o", folder.path("no.csv")});
    EXPECT_EQ(shortFile.status, 1);
    EXPECT_TRUE(contains(shortFile.err, message)) << shortFile.err;
    EXPECT_FALSE(command_testing::exists(folder.path("no.csv")));
    const Result shortPipe = run({"convert", kSixAxis, "--bias-rows", tooMany}, readFile(input));
    EXPECT_EQ(shortPipe.status, 1);
    EXPECT_TRUE(contains(shortPipe.err, message)) << shortPipe.err;
}

// ---- Formats, columns, options -----------------------------------------------------------

std::string binary(const std::vector<std::vector<double>>& rows, bool asFloat) {
    // Values follow each other in the machine's own byte order, with no header, separator or row
    // mark. A reader has to know the width of a row.
    std::string bytes;
    for (const auto& row : rows) {
        for (double v : row) {
            if (asFloat) {
                const float f = static_cast<float>(v);
                bytes.append(reinterpret_cast<const char*>(&f), sizeof f);
            } else {
                bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
            }
        }
    }
    return bytes;
}

TEST(VeltroxConvert, BinaryInputAndOutput) {
    auto input = numbers(readFile(kRecording), true);
    input.resize(300);
    const auto expected = libraryConversion(kSixAxis, input, 0);

    const Result f64 = run({"convert", kSixAxis, "--input-format", "f64", "--channels", "7"},
                           binary(input, false));
    ASSERT_EQ(f64.status, 0) << f64.err;
    EXPECT_EQ(numbers(f64.out, true), expected);

    std::vector<std::vector<double>> rounded = input;
    for (auto& row : rounded) {
        for (double& v : row) {
            v = static_cast<float>(v);
        }
    }
    const Result f32 =
        run({"convert", kSixAxis, "--input-format", "f32", "--channels", "7"}, binary(input, true));
    ASSERT_EQ(f32.status, 0) << f32.err;
    EXPECT_EQ(numbers(f32.out, true), libraryConversion(kSixAxis, rounded, 0));

    // f64 out: the results row after row, nothing else.
    const Result out = run({"convert", kSixAxis, kRecording, "--output-format", "f64"});
    ASSERT_EQ(out.status, 0) << out.err;
    const auto all = libraryConversion(kSixAxis, numbers(readFile(kRecording), true), 0);
    EXPECT_EQ(out.out, binary(all, false));

    // A binary input whose samples hold only the six gauges: the default
    // while compensation is off, and the same when asked for.
    std::vector<std::vector<double>> six;
    for (const auto& row : input) {
        six.emplace_back(row.begin(), row.begin() + 6);
    }
    for (const std::vector<std::string>& channels :
         {std::vector<std::string>{}, std::vector<std::string>{"--channels", "6"}}) {
        std::vector<std::string> args{"convert", kSixAxis, "--input-format", "f64"};
        args.insert(args.end(), channels.begin(), channels.end());
        const Result narrow = run(args, binary(six, false));
        ASSERT_EQ(narrow.status, 0) << narrow.err;
        EXPECT_EQ(numbers(narrow.out, true), expected);
    }
}

TEST(VeltroxConvert, TimeColumnPassesThroughUnchanged) {
    const std::string input = "time,g0,g1,g2,g3,g4,g5\n"
                              "12:00:00.001,0.1,0.2,0.3,0.4,0.5,0.6\n"
                              "12:00:00.002,0.2,0.2,0.3,0.4,0.5,0.6\n";
    const Result r = run({"convert", kSixAxis, "--time-column"}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line + "\n", "time," + kHeader);
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("12:00:00.001,", 0), 0u) << line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("12:00:00.002,", 0), 0u) << line;

    // Binary input: the time value is written back as it was.
    const double record[8] = {0.25, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 2.5};
    const Result b =
        run({"convert", kSixAxis, "--time-column", "--input-format", "f64", "--channels", "7"},
            std::string(reinterpret_cast<const char*>(record), sizeof record));
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_TRUE(contains(b.out, "\n0.25,")) << b.out;
}

TEST(VeltroxConvert, BiasFromValuesOrFromTheFirstRows) {
    const std::string input = "0.1,0.2,0.3,0.4,0.5,0.6,2.5\n0.3,0.2,0.3,0.4,0.5,0.8,2.5\n";
    // The list has blanks after its commas, which must be accepted. It repeats the first input
    // row.
    const Result list =
        run({"convert", kSixAxis, "--bias", "0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 2.5"}, input);
    ASSERT_EQ(list.status, 0) << list.err;
    const auto rows = numbers(list.out, true);
    // The first row minus itself is zero on each gauge, so the loads are exactly zero and need no
    // tolerance.
    EXPECT_EQ(rows[0], std::vector<double>(6, 0.0));
    const Result first = run({"convert", kSixAxis, "--bias-rows", "1"}, input);
    // The mean of one row is that row, so both ways must give the same text. The second row
    // differs from the bias by 0.2 V on gauges 0 and 5, so more than zeros is compared.
    EXPECT_EQ(first.out, list.out);
}

TEST(VeltroxConvert, FlagsSaturatedSamples) {
    // Sample 2 has a gauge beyond +5 V (the output range 10, bipolar); sample
    // 3 a load beyond Fz's rated 600 N (gauge 1 alone gives 81.45 N per volt).
    const std::string input = "0,0,0,0,0,0,2.5\n"
                              "0,5.5,0,0,0,0,2.5\n"
                              "0,0,0,0,0,4.9,2.5\n"
                              "0,-8,0,0,0,0,2.5\n"
                              "0,0.1,0,0,0,0,2.5\n";
    // By the numbers, 5.5 V on gauge 1 is about 448 N on Fz, under the rated load, so only the
    // voltage limit flags the second sample. 4.9 V is still inside the range. The -8 V of the
    // fourth is beyond both limits: past -5 V and about 652 N in size.
    const Result r = run({"convert", kSixAxis, "--flag-saturation"}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = numbers(r.out, true);
    ASSERT_EQ(rows.size(), 5u);
    std::vector<double> flags;
    for (const auto& row : rows) {
        // Six loads and the flag, which comes last; row.back() relies on that.
        ASSERT_EQ(row.size(), 7u);
        flags.push_back(row.back());
    }
    EXPECT_EQ(flags, (std::vector<double>{0, 1, 0, 1, 0}));
    EXPECT_TRUE(contains(r.out.substr(0, r.out.find('\n')), ",saturated")) << r.out;
    EXPECT_TRUE(contains(r.err, "2 of 5 samples saturated")) << r.err;
}

// The rated loads are compared in the units of the results: 2.3 V on
// gauges 1, 3 and 5 give Fz about 573 N, 2.5 V about 623 N, over the rated 600 N.
TEST(VeltroxConvert, SaturationUsesTheRequestedUnits) {
    const std::string input = "0,2.3,0,2.3,0,2.3,2.5\n0,2.5,0,2.5,0,2.5,2.5\n";
    // The count must not depend on the unit. If results were held against a bare 600, then 623 N,
    // about 140 lb or 0.623 kN, would be flagged in newtons only. All voltages stay below 5 V, so
    // the load alone decides.
    for (const char* units : {"N", "lb", "kN"}) {
        SCOPED_TRACE(units);
        const Result r =
            run({"convert", kSixAxis, "--flag-saturation", "--force-units", units}, input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "1 of 2 samples saturated")) << r.err;
    }
}

TEST(VeltroxConvert, TemperatureCompensationAndScripts) {
    TempFolder folder;
    // The rows differ in the thermistor value only, so any difference between their results comes
    // from temperature compensation.
    const std::string input = "0.1,0.2,0.3,0.4,0.5,0.6,2.6\n0.1,0.2,0.3,0.4,0.5,0.6,2.7\n";
    const std::string script = folder.path("setup.xml");
    const Result saved = run({"convert", kTempComp, "--force-units", "lb", "--transform", "Dz=10mm",
                              "--save-script", script},
                             input);
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(
        contains(readFile(script), "<AddTransform Axis=\"Dz\" Units=\"mm\">10</AddTransform>"));
    // Neither the units nor the transform is given again; both have to come from the script for
    // the outputs to match.
    const Result replayed = run({"convert", kTempComp, "--script", script}, input);
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, saved.out);
    EXPECT_EQ(replayed.out.substr(0, 8), "Fx [lb],");

    // Compensation off: the thermistor reading no longer matters.
    const Result off = run({"convert", kTempComp, "--temp-comp", "off"}, input);
    ASSERT_EQ(off.status, 0) << off.err;
    const auto rows = numbers(off.out, true);
    EXPECT_EQ(rows[0], rows[1]);
    // Without --temp-comp this calibration compensates by itself: the same gauge values at two
    // thermistor readings must give different loads.
    const Result on = run({"convert", kTempComp}, input);
    EXPECT_NE(numbers(on.out, true)[0], numbers(on.out, true)[1]);
}

// ---- Progress ----------------------------------------------------------------------

// A bar on standard error when it is a terminal and the input's size is
// known; never on standard output, never into a file.
TEST(VeltroxConvert, ShowsProgressOnATerminalForFiles) {
    TempFolder folder;
    const Result file = command_testing::runOnTerminal(
        {"convert", kSixAxis, kRecording, "-o", folder.path("out.csv")});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_TRUE(contains(file.err, "] 100%")) << file.err;
    // The carriage return goes back to the start of the line, so the bar is drawn over itself. At
    // least one mark must have been shown filled.
    EXPECT_TRUE(contains(file.err, "\r[#")) << file.err;
    EXPECT_FALSE(contains(readFile(folder.path("out.csv")), "%"));

    // Standard error not a terminal: no bar.
    const Result plain = run({"convert", kSixAxis, kRecording, "-o", folder.path("out.csv")});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
}

// ---- Threads ------------------------------------------------------------------------------

// A file large enough to be split among threads converts to the same bytes
// on any number of them.
TEST(VeltroxConvert, ThreadsGiveTheSameBytes) {
    TempFolder folder;
    const std::string input = folder.path("big.csv");
    {
        std::mt19937_64 engine(3);
        std::uniform_real_distribution<double> volts(-0.5, 0.5);
        std::string text = "t,g0,g1,g2,g3,g4,g5,thermistor\n";
        for (int s = 0; s < 200'000; ++s) {
            text += std::to_string(s) + ",";
            std::vector<double> v(7);
            for (double& x : v) {
                x = volts(engine);
            }
            text += csvLine(v);
        }
        writeFile(input, text);
    }
    std::string reference;
    for (const char* threads : {"1", "3", "8"}) {
        SCOPED_TRACE(threads);
        const std::string out = folder.path(std::string("out-") + threads + ".csv");
        const Result r = run({"convert", kSixAxis, input, "--time-column", "--bias-rows", "100",
                              "--flag-saturation", "--threads", threads, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = readFile(out);
        if (reference.empty()) {
            reference = text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200'001);
        }
        EXPECT_TRUE(text == reference);
    }
    // The same file through a pipe, in bulk, on eight threads.
    const Result bulk = run({"convert", kSixAxis, "--time-column", "--bias-rows", "100",
                             "--flag-saturation", "--threads", "8"},
                            readFile(input));
    ASSERT_EQ(bulk.status, 0) << bulk.err;
    EXPECT_TRUE(bulk.out == reference);
    // An error deep in the file names its line whatever the threads.
    const std::string original = readFile(input);
    std::string broken = original;
    const std::size_t at = broken.find("\n150000,") + 1;
    broken.insert(broken.find(',', at) + 1, "x");
    writeFile(input, broken);
    for (const char* threads : {"1", "8"}) {
        const Result r = run({"convert", kSixAxis, input, "--time-column", "--threads", threads});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "line 150002: field 2 is not a number")) << r.err;
    }
    // Samples the library cannot convert, alone or with an unreadable line
    // before or after them, near each other or far apart: the first bad line
    // of the file is named, whatever the threads, from a file or a pipe.
    const auto replaceLine = [](std::string& text, int sample, const std::string& line) {
        const std::size_t start = text.find("\n" + std::to_string(sample) + ",") + 1;
        text.replace(start, text.find('\n', start) - start, line);
    };
    const std::string overflow = ",0,0,0,1e308,0,0,2.5";
    const struct {
        std::vector<int> overflowing;
        int unreadable; // 0: none
        const char* error;
    } cases[] = {
        {{120000}, 0, "line 120002: Internal error: Overflow"},
        {{90000, 120000}, 0, "line 90002: Internal error: Overflow"},
        {{20000}, 150000, "line 20002: Internal error: Overflow"},
        {{30000}, 60000, "line 30002: Internal error: Overflow"},
        {{30010}, 30000, "line 30002: field 2 is not a number"},
        {{30000}, 30010, "line 30002: Internal error: Overflow"},
    };
    for (const auto& c : cases) {
        std::string text = original;
        for (int sample : c.overflowing) {
            replaceLine(text, sample, std::to_string(sample) + overflow);
        }
        if (c.unreadable != 0) {
            replaceLine(text, c.unreadable, std::to_string(c.unreadable) + ",x,0,0,0,0,0,2.5");
        }
        writeFile(input, text);
        for (const char* threads : {"1", "3", "8"}) {
            SCOPED_TRACE(std::string(c.error) + ", threads " + threads);
            const Result r =
                run({"convert", kSixAxis, input, "--time-column", "--threads", threads});
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(contains(r.err, c.error)) << r.err;
        }
        SCOPED_TRACE(std::string(c.error) + ", through a pipe");
        const Result piped = run({"convert", kSixAxis, "--time-column"}, text);
        EXPECT_EQ(piped.status, 1);
        EXPECT_TRUE(contains(piped.err, c.error)) << piped.err;
    }
    // A line too long, in a later block than the first, likewise.
    std::string longLine = original;
    longLine.resize(longLine.find("\n199999,") + 1);
    longLine += std::string(3 << 20, '7') + "\n";
    writeFile(input, longLine);
    for (const char* threads : {"1", "8"}) {
        const Result r = run({"convert", kSixAxis, input, "--time-column", "--threads", threads});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "line 200001: longer than 1048576 bytes")) << r.err;
    }
}

// A binary file, long enough to be converted in many chunks: the same bytes
// on any number of threads and through a pipe, and its errors named by sample.
TEST(VeltroxConvert, BinaryFilesGiveTheSameBytesOnAnyThreads) {
    TempFolder folder;
    std::mt19937_64 engine(5);
    std::uniform_real_distribution<double> volts(-0.5, 0.5);
    std::vector<std::vector<double>> rows(60'000);
    for (std::size_t s = 0; s < rows.size(); ++s) {
        rows[s] = {static_cast<double>(s) * 0.001};
        for (int g = 0; g < 7; ++g) {
            rows[s].push_back(volts(engine));
        }
    }
    const std::string input = folder.path("big.f64");
    writeFile(input, binary(rows, false));
    const std::vector<std::string> common = {"--input-format",  "f64", "--time-column",
                                             "--output-format", "f64", "--flag-saturation",
                                             "--channels",      "7"};
    const auto convert = [&](const std::string& file, const char* threads, const std::string& out) {
        std::vector<std::string> args = {"convert", kSixAxis,    file,   "-o",
                                         out,       "--threads", threads};
        args.insert(args.end(), common.begin(), common.end());
        return run(args);
    };
    std::vector<std::string> piped = {"convert", kSixAxis};
    piped.insert(piped.end(), common.begin(), common.end());
    const Result reference = run(piped, readFile(input));
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(reference.out.size(), rows.size() * 8 * sizeof(double));
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        const std::string out = folder.path(std::string("out-") + threads + ".f64");
        const Result r = convert(input, threads, out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(readFile(out) == reference.out);
    }

    // A sample the library cannot convert, and a file that ends inside a sample.
    std::vector<std::vector<double>> overflowing = rows;
    overflowing[41'000][4] = 1e308;
    const std::string bad = folder.path("bad.f64");
    writeFile(bad, binary(overflowing, false));
    const std::string cut = folder.path("cut.f64");
    writeFile(cut, binary(rows, false) + "xyz");
    const struct {
        std::string file;
        const char* error;
    } cases[] = {
        {bad, "sample 41001: Internal error: Overflow"},
        {cut, "3840003 bytes: not a whole number of samples of 64 bytes (3 bytes left over)"},
    };
    for (const auto& c : cases) {
        for (const char* threads : {"1", "8"}) {
            SCOPED_TRACE(std::string(c.error) + ", threads " + threads);
            const std::string out = folder.path("never.f64");
            const Result r = convert(c.file, threads, out);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(contains(r.err, c.error)) << r.err;
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

} // namespace
