// veltrox convert's column rule and time base, run as a user runs them:
// which column a header makes the time, which are refused as open, numbers
// that are the pieces of a decimal comma, the times in seconds and the rate
// from a time column (proven with Python's decimal and fractions), the line
// on standard error that says which time column was taken, and first lines
// that span the reader's chunks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_runner.hpp"

namespace {

using command_testing::example;
using command_testing::readFile;
using command_testing::Result;
using command_testing::run;
using command_testing::TempFolder;
using command_testing::writeFile;

const std::string kSixAxis = example("calibrations/ft-sensor-6axis.xml");
const std::string kGauges = "g0,g1,g2,g3,g4,g5";
const std::string kA = "0.1,0.2,0.3,0.4,0.5,0.6";
const std::string kB = "0.3,0.2,0.3,0.4,0.5,0.8";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// hdf5_check.py through Debian's Python and h5py; its exit status in status.
std::string python(const std::vector<std::string>& args, int& status) {
    return command_testing::runPython(VELTROX_HDF5_CHECK, args, status);
}

// The lines of a text after its first.
std::string body(const std::string& text) {
    return text.substr(text.find('\n') + 1);
}

// A time name makes the first column the time on a sensor without
// compensation, where six gauges and a time fit the count of gauges and the
// thermistor as well: the output has the time first and the forces of the
// six gauges, as without the time.
TEST(VeltroxConvertColumns, TimeNamesMakeTheFirstColumnTheTime) {
    const Result plain = run({"convert", kSixAxis}, kA + "\n" + kB + "\n");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<std::string> rows = {
        body(plain.out).substr(0, body(plain.out).find('\n')),
        body(body(plain.out)).substr(0, body(body(plain.out)).find('\n'))};
    for (const char* name :
         {"time_s", "seconds", "elapsed", "t_ms", "timestamp_us", "Time [ms]", "elapsed_ns"}) {
        SCOPED_TRACE(name);
        const Result r = run({"convert", kSixAxis},
                             std::string(name) + "," + kGauges + "\n1," + kA + "\n2," + kB + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(body(r.out), "1," + rows[0] + "\n2," + rows[1] + "\n");
        EXPECT_TRUE(r.out.starts_with(std::string(name) + ",Fx")) << r.out;
        EXPECT_EQ(r.err, ""); // the times are copied, not read as numbers
    }
}

// What the names leave open, or say against their places, and numbers that
// are pieces of a decimal comma: refused with the line, the column and the
// way out, exit status 1, nothing read as voltages.
TEST(VeltroxConvertColumns, RefusesWhatTheNamesLeaveOpen) {
    const struct {
        const char* what;
        std::string input;
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"an unknown name before six gauges",
         "x," + kGauges + "\n1," + kA + "\n",
         {},
         "standard input: line 1: column 1 \"x\" may be a time or the first gauge: name it as a "
         "time (t, time, time_s, time_ms, time_us, ...) or as a gauge (g0, g1, ...), or give "
         "--time-column"},
        {"seven unknown names",
         "a,b,c,d,e,f,h\n1," + kA + "\n",
         {},
         "line 1: column 1 \"a\" may be a time or the first gauge"},
        {"a numpy comment header of unknown names",
         "# a b c d e f h\n1 2 3 4 5 6 7\n",
         {},
         "line 1: column 1 \"a\" may be a time or the first gauge"},
        {"a time after the gauges",
         kGauges + ",time\n" + kA + ",1\n",
         {},
         "line 1: column 7 \"time\" names a time: a time column comes first"},
        {"the thermistor among the gauges",
         "g0,g1,g2,g3,g4,thermistor\n" + kA + "\n",
         {},
         "line 1: column 6 \"thermistor\" names the thermistor but stands where gauge 6 of 6 is "
         "read"},
        {"a gauge where the thermistor is read",
         "g0,g1,g2,g3,g4,g5,g6\n" + kA + ",0.7\n",
         {},
         "line 1: column 7 \"g6\" names a gauge but stands where the thermistor is read"},
        {"forces given as voltages",
         "t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n0.001," + kA + "\n",
         {},
         "line 1: column 2 \"Fx\" names a force or torque but stands where gauge 1 of 6 is read"},
        {"--time-column over a gauge",
         kGauges + ",th\n" + kA + ",2.5\n",
         {"--time-column"},
         "line 1: column 1 \"g0\" names a gauge but stands where --time-column reads the time"},
        {"decimal commas split at their commas",
         "-0,013618,-0,068581,0,068225\n",
         {},
         "line 1: field 2 has digits after a leading zero: \"013618\" (the fraction of a number "
         "with a decimal comma? numbers are written with a full stop)"},
        {"a leading zero later",
         kA + "\n" + kA + "\n0.1,0.2,0.3,007,0.5,0.6\n",
         {},
         "line 3: field 4 has digits after a leading zero: \"007\""},
        {"a leading zero in the time",
         "t_ms," + kGauges + "\n01," + kA + "\n",
         {"--lowpass", "20"},
         "line 2: the time column holds \"01\", not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"convert", kSixAxis};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(body(r.out), "");
    }
    // The ways out: a known name, or --time-column.
    const std::string open = "x," + kGauges + "\n1," + kA + "\n";
    const Result forced = run({"convert", kSixAxis, "--time-column"}, open);
    const Result named = run({"convert", kSixAxis}, "t," + kGauges + "\n1," + kA + "\n");
    ASSERT_EQ(forced.status, 0) << forced.err;
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(body(forced.out), body(named.out));
}

// Every millisecond stamp from 1 to 99,999: /time holds each as seconds,
// the exact value rounded once, bit for bit; standard error says which
// column was read in which unit.
TEST(VeltroxConvertColumns, TimesInTheHdf5FileAreTheExactSeconds) {
    TempFolder folder;
    const struct {
        const char* header;
        const char* unit;
        std::string (*text)(int n);
        const char* told;
    } cases[] = {
        {"time_ms", "ms", [](int n) { return std::to_string(n + 1); },
         "time column 1 \"time_ms\" in ms\n"},
        {"t [us]", "us", [](int n) { return std::to_string(1'767'225'600'000'000 + 7 * n); },
         "time column 1 \"t [us]\" in us\n"},
        {"elapsed_ns", "ns",
         [](int n) { return std::to_string(1'767'225'600'000'000'000 + 999'999'937LL * n); },
         "time column 1 \"elapsed_ns\" in ns\n"},
        {"t", "s", [](int n) { return "1767225600." + std::to_string(1'000'000 + n).substr(1); },
         "time column 1 \"t\" in s (no unit named)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        std::string text = std::string(c.header) + "," + kGauges + "\n";
        const int rows = std::string(c.unit) == "ms" ? 99'999 : 20'000;
        for (int n = 0; n < rows; ++n) {
            text += c.text(n) + "," + kA + "\n";
        }
        writeFile(folder.path("in.csv"), text);
        const Result r = run({"convert", kSixAxis, folder.path("in.csv"), "--output-format", "hdf5",
                              "-o", folder.path("out.h5")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "veltrox: " + folder.path("in.csv") + ": " + c.told);
        int status = 0;
        const std::string out =
            python({"times", folder.path("out.h5"), c.unit, folder.path("in.csv")}, status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, std::to_string(rows) + "\n");
    }
}

// The filter's rate from a time column is worked out from its decimal text:
// epoch seconds with millisecond steps are exactly 1000 Hz, epoch
// microseconds at 100 kHz are steady; the rate, its column and unit are
// said on standard error, and stand on the HDF5 file's root.
TEST(VeltroxConvertColumns, RateFromTheDecimalTextOfTheTimes) {
    TempFolder folder;
    const struct {
        const char* what;
        std::string header;
        std::string (*text)(int n);
        std::vector<std::string> options;
        double rate;
        std::string told;
    } cases[] = {
        {"epoch seconds, 1 ms steps",
         "t",
         [](int n) {
             const long long ms = 1'767'225'600'123LL + n;
             return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
         },
         {"--lowpass", "20"},
         1000,
         "time column 1 \"t\" in s (no unit named), rate 1000 Hz from its first step\n"},
        {"epoch microseconds at 100 kHz",
         "timestamp_us",
         [](int n) { return std::to_string(1'767'225'600'000'000LL + 10LL * n); },
         {"--lowpass", "1000"},
         100000,
         "time column 1 \"timestamp_us\" in us, rate 100000 Hz from its first step\n"},
        {"milliseconds, decimated",
         "t [ms]",
         [](int n) { return std::to_string(n); },
         {"--lowpass", "20", "--decimate", "4"},
         1000,
         "time column 1 \"t [ms]\" in ms, rate 1000 Hz from its first step\n"},
        {"--rate beside a time column",
         "time_ms",
         [](int n) { return std::to_string(2 * n); },
         {"--rate", "1000", "--lowpass", "20"},
         1000,
         "time column 1 \"time_ms\" in ms, rate 1000 Hz from --rate\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.header + "," + kGauges + "\n";
        for (int n = 0; n < 4'000; ++n) {
            text += c.text(n) + "," + (n % 2 ? kA : kB) + "\n";
        }
        writeFile(folder.path("in.csv"), text);
        // Through a pipe to standard output, then from a file to an HDF5 file.
        std::vector<std::string> args{"convert", kSixAxis};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result piped = run(args, text);
        ASSERT_EQ(piped.status, 0) << piped.err;
        // With --rate the times of a CSV to CSV conversion are only copied.
        const bool copied = c.options.front() == "--rate";
        EXPECT_EQ(piped.err, copied ? "" : "veltrox: standard input: " + c.told);
        args.insert(args.end(), {folder.path("in.csv"), "--output-format", "hdf5", "-o",
                                 folder.path("out.h5")});
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "veltrox: " + folder.path("in.csv") + ": " + c.told);
        // The root's rate: the stored samples', the input's beside it.
        int status = 0;
        const std::string info = python({"attributes", folder.path("out.h5")}, status);
        ASSERT_EQ(status, 0) << info;
        const nlohmann::json root = nlohmann::json::parse(info)["root"];
        double decimate = 1;
        for (std::size_t i = 0; i + 1 < c.options.size(); ++i) {
            if (c.options[i] == "--decimate") {
                decimate = std::stod(c.options[i + 1]);
            }
        }
        EXPECT_EQ(root["input_rate"], nlohmann::json::array({c.rate}));
        EXPECT_EQ(root["rate"], nlohmann::json::array({c.rate / decimate}));
        EXPECT_TRUE(
            contains(root["filter"], "rate " + std::to_string(static_cast<long>(c.rate)) + " Hz"))
            << root["filter"];
    }
}

// A first sample that comes alone on a pipe is held until the second gives
// the filter its rate, then converted with it: its time is not stepped
// from itself.
TEST(VeltroxConvertColumns, AFirstSampleThatComesAloneWaitsForTheRate) {
    std::string rest;
    for (int n = 2; n < 200; ++n) {
        rest += std::to_string(n) + "," + (n % 2 ? kA : kB) + "\n";
    }
    const std::string first = "t_ms," + kGauges + "\n1," + kB + "\n";
    const Result whole = run({"convert", kSixAxis, "--lowpass", "20"}, first + rest);
    ASSERT_EQ(whole.status, 0) << whole.err;
    command_testing::Child child({"convert", kSixAxis, "--lowpass", "20"});
    child.write(first);
    const auto header = child.readLine(std::chrono::seconds(20));
    ASSERT_TRUE(header.has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the sample is read alone
    child.write(rest);
    const Result r = child.finish();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(*header + r.out, whole.out);
    EXPECT_EQ(r.err, whole.err);
}

// The times are said only when they are read as numbers: not when they are
// copied from a CSV to a CSV.
TEST(VeltroxConvertColumns, SaysNothingOfTimesThatAreCopied) {
    const Result r = run({"convert", kSixAxis}, "t," + kGauges + "\n0.5," + kA + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// The first lines are read from the reader's own chunks: comments that fill
// the first chunk and more, a header whose CR LF is cut between two chunks,
// read as if the comments were not there.
TEST(VeltroxConvertColumns, FirstLinesAcrossChunks) {
    TempFolder folder;
    const std::string samples = "1," + kA + "\r\n2," + kB + "\r\n";
    const std::string header = "t," + kGauges + "\r\n";
    const Result plain = run({"convert", kSixAxis}, header + samples);
    ASSERT_EQ(plain.status, 0) << plain.err;
    constexpr std::size_t kChunk = 256 << 10;
    for (const std::size_t before :
         {kChunk - header.size() + 1, kChunk - header.size(), kChunk - 1, 3 * kChunk + 17}) {
        SCOPED_TRACE(before);
        // Comment lines of 1000 bytes, the last one the rest (3 bytes or more).
        std::string comments;
        for (std::size_t n = (before - 3) / 1000; n > 0; --n) {
            comments += "#" + std::string(997, 'c') + "\r\n";
        }
        comments += "#" + std::string(before - comments.size() - 3, 'c') + "\r\n";
        ASSERT_EQ(comments.size(), before);
        writeFile(folder.path("in.csv"), comments + header + samples);
        const Result file = run({"convert", kSixAxis, folder.path("in.csv")});
        ASSERT_EQ(file.status, 0) << file.err;
        EXPECT_EQ(file.out, plain.out);
        const Result pipe = run({"convert", kSixAxis}, comments + header + samples);
        ASSERT_EQ(pipe.status, 0) << pipe.err;
        EXPECT_EQ(pipe.out, plain.out);
    }
    // A line over the longest, its end included, as the first of a chunk.
    const std::string longLine = std::string((1 << 20) + 10, '1') + "\n";
    writeFile(folder.path("long.csv"),
              "t," + kGauges + "\n1," + kA + "\n" + longLine + "3," + kA + "\n");
    const Result r = run({"convert", kSixAxis, folder.path("long.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "line 3: longer than 1048576 bytes")) << r.err;
}

} // namespace
