// veltrox convert's time base, low-pass filter, decimation, precision and
// HDF5 files, run as a user runs them: through files and pipes, the HDF5
// files read back with h5py as a Python user reads them and with h5dump.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "command_runner.hpp"

namespace {

using command_testing::Child;
using command_testing::example;
using command_testing::readFile;
using command_testing::Result;
using command_testing::run;
using command_testing::TempFolder;
using command_testing::writeFile;

const std::string kSixAxis = example("calibrations/ft-sensor-6axis.xml");

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A recording at 1 kHz whose every gauge carries a 5 Hz and a 200 Hz sine,
// each gauge with amplitudes of its own.  With times: a first column
// "t [unit]" of sample / 1000 s in that unit, each time from step(n).
std::string sines(std::size_t samples, const char* timeUnit = nullptr,
                  double (*step)(std::size_t) = nullptr) {
    constexpr std::array<double, 6> slow = {0.1, -0.05, 0.2, 0.03, -0.1, 0.07};
    constexpr std::array<double, 6> fast = {-0.04, 0.1, 0.05, -0.08, 0.02, 0.06};
    std::string text = timeUnit ? std::string("t [") + timeUnit + "]," : std::string();
    text += "g0,g1,g2,g3,g4,g5\n";
    const double scale = timeUnit && std::string(timeUnit) == "ms" ? 1000.0 : 1.0;
    char field[40];
    for (std::size_t n = 0; n < samples; ++n) {
        const double t = step ? step(n) : static_cast<double>(n) / 1000.0;
        if (timeUnit) {
            std::snprintf(field, sizeof field, "%.6f,", t * scale);
            text += field;
        }
        const double a = std::sin(2 * std::numbers::pi * 5 * t);
        const double b = std::sin(2 * std::numbers::pi * 200 * t);
        for (std::size_t g = 0; g < 6; ++g) {
            std::snprintf(field, sizeof field, "%s%.7f", g ? "," : "", slow[g] * a + fast[g] * b);
            text += field;
        }
        text += '\n';
    }
    return text;
}

struct Table {
    std::string header;
    std::vector<std::vector<double>> rows;
};

Table table(const std::string& csv) {
    Table t;
    std::istringstream lines(csv);
    std::getline(lines, t.header);
    for (std::string line; std::getline(lines, line);) {
        std::vector<double> row;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) {
            row.push_back(std::strtod(f.c_str(), nullptr));
        }
        t.rows.push_back(row);
    }
    return t;
}

// The amplitude of the sine of frequency hz (Hz, at 1 kHz) in a column,
// over the rows from first: the projection on a sine and a cosine over
// whole periods of both frequencies.
double amplitude(const Table& t, std::size_t column, double hz, std::size_t first) {
    double s = 0, c = 0;
    const std::size_t count = t.rows.size() - first;
    for (std::size_t r = first; r < t.rows.size(); ++r) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(r) / 1000.0;
        s += t.rows[r][column] * std::sin(phase);
        c += t.rows[r][column] * std::cos(phase);
    }
    return 2 * std::hypot(s, c) / static_cast<double>(count);
}

// Writes the text to a running command line by line, reading each answer
// once the first answers come; returns everything it wrote out.
std::string trickle(const std::vector<std::string>& args, const std::string& input,
                    std::size_t lines) {
    Child child(args);
    std::istringstream in(input);
    std::string out, line;
    std::size_t sent = 0;
    for (; sent < lines && std::getline(in, line); ++sent) {
        child.write(line + "\n");
        // The header at once; each sample from the second once it is given
        // (the first waits for the second when the time column gives the rate).
        if (sent != 1) {
            const auto back = child.readLine(std::chrono::seconds(20));
            EXPECT_TRUE(back.has_value()) << "no answer to line " << sent + 1;
            out += back.value_or("");
        }
    }
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    child.write(rest);
    const Result end = child.finish();
    EXPECT_EQ(end.status, 0) << end.err;
    return out + end.out;
}

std::string python(const std::vector<std::string>& args, int& status) {
    return command_testing::runPython(VELTROX_HDF5_CHECK, args, status);
}

// ---- The filter ----------------------------------------------------------------------

// 200 Hz falls by at least 40 dB, 5 Hz stays within 1 dB after the filter
// settles, with the rate from the time column (in s or ms) or from --rate,
// and a file, a pipe in bulk and a pipe a line at a time give the same bytes.
TEST(VeltroxFilter, LowPassKeepsTheSlowSineAndRemovesTheFastOne) {
    const struct {
        const char* name;
        const char* timeUnit;
        std::vector<std::string> options;
    } cases[] = {
        {"the time column in s", "s", {}},
        {"the time column in ms", "ms", {}},
        {"--rate", nullptr, {"--rate", "1000"}},
        {"--rate beside a time column", "s", {"--rate", "1000"}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = sines(4000, c.timeUnit);
        writeFile(folder.path("in.csv"), input);
        std::vector<std::string> raw{"convert", kSixAxis, folder.path("in.csv")};
        raw.insert(raw.end(), c.options.begin(), c.options.end());
        std::vector<std::string> filtered = raw;
        filtered.insert(filtered.end(), {"--lowpass", "20"});
        const Result before = run(raw);
        const Result after = run(filtered);
        ASSERT_EQ(before.status, 0) << before.err;
        ASSERT_EQ(after.status, 0) << after.err;
        const Table b = table(before.out), a = table(after.out);
        ASSERT_EQ(a.rows.size(), 4000u);
        EXPECT_TRUE(a.header.starts_with(c.timeUnit ? "t [" : "time [s],")) << a.header;
        for (std::size_t axis = 1; axis <= 6; ++axis) {
            SCOPED_TRACE("axis " + std::to_string(axis));
            const double slow =
                20 * std::log10(amplitude(a, axis, 5, 1000) / amplitude(b, axis, 5, 1000));
            const double fast =
                20 * std::log10(amplitude(a, axis, 200, 1000) / amplitude(b, axis, 200, 1000));
            EXPECT_LE(std::fabs(slow), 1.0);
            EXPECT_LE(fast, -40.0);
        }
        std::vector<std::string> piped{"convert", kSixAxis, "--lowpass", "20"};
        piped.insert(piped.end(), c.options.begin(), c.options.end());
        const Result bulk = run(piped, input);
        EXPECT_EQ(bulk.status, 0) << bulk.err;
        EXPECT_EQ(bulk.out, after.out);
        EXPECT_EQ(trickle(piped, input, 30), after.out);
        piped.insert(piped.end(), {"--threads", "8"});
        EXPECT_EQ(run(piped, input).out, after.out);
    }
}

// Every option of the filter and the time base is refused with its reason,
// before any output.
TEST(VeltroxFilter, RefusesBadCutoffsOrdersAndRatesWithTheReason) {
    TempFolder folder;
    writeFile(folder.path("timed.csv"), sines(50, "s"));
    writeFile(folder.path("plain.csv"), sines(50));
    writeFile(folder.path("minutes.csv"), sines(50, "min"));
    writeFile(folder.path("uneven.csv"), sines(50, "s", [](std::size_t n) {
                  return static_cast<double>(n) / 1000.0 + (n >= 20 ? 0.0005 : 0.0);
              }));
    writeFile(folder.path("backwards.csv"),
              sines(50, "s", [](std::size_t n) { return -static_cast<double>(n) / 1000.0; }));
    writeFile(folder.path("one.csv"), sines(1, "s"));
    // Exit status 2 for a command line that cannot be used, 1 for input that cannot.
    const struct {
        std::string input;
        std::vector<std::string> options;
        std::string reason;
        int status;
    } cases[] = {
        {"plain.csv",
         {"--lowpass", "500", "--rate", "1000"},
         "--lowpass 500: the cutoff 500 Hz is not below half the sample rate (500 Hz)",
         2},
        {"timed.csv",
         {"--lowpass", "600"},
         "--lowpass 600: the cutoff 600 Hz is not below half the sample rate (500 Hz), the rate "
         "of the time column's first step",
         2},
        {"timed.csv",
         {"--lowpass", "0.1", "--filter-order", "3"},
         "--lowpass 0.1: the cutoff 0.1 Hz is too low a fraction of the sample rate (1000 Hz) for "
         "order 3 to stay within 1e-9 of the signal's largest value in double precision; the "
         "lowest cutoff at that rate and order is 0.15 Hz, the rate of the time column's first "
         "step",
         2},
        {"plain.csv",
         {"--lowpass", "0", "--rate", "1000"},
         "--lowpass 0: the cutoff must be a positive frequency",
         2},
        {"plain.csv",
         {"--lowpass", "-5", "--rate", "1000"},
         "--lowpass -5: the cutoff must be a positive frequency",
         2},
        {"plain.csv",
         {"--lowpass", "fast", "--rate", "1000"},
         "--lowpass fast: expected a number of hertz",
         2},
        {"plain.csv",
         {"--lowpass", "20", "--rate", "1000", "--filter-order", "13"},
         "--filter-order: 13 is not a whole number from 1 to 12",
         2},
        {"plain.csv",
         {"--lowpass", "20", "--rate", "0"},
         "--rate 0: the sample rate must be a positive number",
         2},
        {"plain.csv", {"--lowpass", "20", "--rate", "inf"}, "--rate inf: expected a number", 2},
        {"plain.csv", {"--decimate", "4"}, "--decimate needs --lowpass", 2},
        {"plain.csv", {"--filter-order", "2"}, "--filter-order needs --lowpass", 2},
        {"plain.csv",
         {"--lowpass", "20"},
         "--lowpass needs the sample rate: a time column, or --rate HZ",
         1},
        {"minutes.csv",
         {"--lowpass", "20"},
         "the time column's unit \"min\" is not one of s, ms, us, ns: --rate HZ gives the filter "
         "its rate",
         1},
        {"uneven.csv", {"--lowpass", "20"}, "line 22: the time column steps by 0.0015", 1},
        {"uneven.csv",
         {"--lowpass", "20"},
         "s, not within 1 % of its first step (0.001 s): --lowpass needs a steady sample rate "
         "(--rate HZ gives one)",
         1},
        {"backwards.csv",
         {"--lowpass", "20"},
         "line 3: the time column goes from -0 s to -0.001 s: --lowpass needs times that "
         "increase",
         1},
        {"one.csv",
         {"--lowpass", "20"},
         "one sample: its time column gives --lowpass no sample",
         1},
        {"plain.csv",
         {"--precision", "3", "--output-format", "f64"},
         "--precision applies to CSV output only",
         2},
        {"plain.csv", {"--output-format", "hdf5"}, "HDF5 output needs -o with a regular file", 2},
        {"plain.csv", {"--input-format", "hdf5"}, "--input-format hdf5 needs --dataset NAME", 2},
        {"plain.csv", {"--dataset", "/volts"}, "--dataset applies to --input-format hdf5 only", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> args{"convert", kSixAxis, folder.path(c.input)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A time column steady within 1 % is taken as it is; so is an uneven one
    // when --rate gives the rate.
    writeFile(folder.path("jitter.csv"), sines(50, "s", [](std::size_t n) {
                  return static_cast<double>(n) / 1000.0 + (n % 2 ? 0.000004 : 0.0);
              }));
    EXPECT_EQ(run({"convert", kSixAxis, folder.path("jitter.csv"), "--lowpass", "20"}).status, 0);
    EXPECT_EQ(
        run({"convert", kSixAxis, folder.path("uneven.csv"), "--lowpass", "20", "--rate", "1000"})
            .status,
        0);
    // Ranges the command line checks itself.
    for (const auto& option : {std::vector<std::string>{"--filter-order", "0"},
                               {"--precision", "0"},
                               {"--precision", "18"},
                               {"--decimate", "0"}}) {
        std::vector<std::string> args{"convert", kSixAxis, folder.path("plain.csv")};
        args.insert(args.end(), option.begin(), option.end());
        EXPECT_NE(run(args).status, 0) << option[0] << " " << option[1];
    }
}

// Decimation keeps the first sample and every Nth after it, with their
// times; a kept sample is flagged when a sample dropped before it was
// saturated, and the count of saturated samples is that of the raw ones.
TEST(VeltroxFilter, DecimationKeepsEveryNthSampleAndItsSaturation) {
    std::string input = "t,g0,g1,g2,g3,g4,g5\n";
    for (int n = 0; n < 12; ++n) {
        // Sample 5 is beyond the output range (10 V bipolar: +-5 V).
        input += std::to_string(n) + "e-3," + (n == 5 ? "9" : "0.01") + ",0,0,0,0,0\n";
    }
    const Result r = run(
        {"convert", kSixAxis, "--lowpass", "50", "--decimate", "4", "--flag-saturation"}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    const Table t = table(r.out);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.header.substr(0, 2), "t,");
    const double times[] = {0, 0.004, 0.008}, flags[] = {0, 0, 1};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(t.rows[k].front(), times[k]);
        EXPECT_EQ(t.rows[k].back(), flags[k]) << k;
    }
    EXPECT_TRUE(contains(r.err, "1 of 12 samples saturated")) << r.err;
    // The raw sample's own flag, not the filtered load's: a filtered spike
    // below the rated load still counts.
    const Result whole = run({"convert", kSixAxis, "--lowpass", "50", "--flag-saturation"}, input);
    EXPECT_EQ(table(whole.out).rows[5].back(), 1.0);
}

// The tare works with the filter: the biased forces are filtered, so an
// unloaded start reads zero from the first sample on.
TEST(VeltroxFilter, TareFiltersTheBiasedForces) {
    std::string input = "g0,g1,g2,g3,g4,g5\n";
    for (int n = 0; n < 1000; ++n) {
        input += n < 100 ? "0.3,-0.2,0.1,0.05,0.4,-0.1\n" : "0.5,-0.2,0.1,0.05,0.4,-0.1\n";
    }
    const Result r = run({"convert", kSixAxis, "--bias-rows", "100", "--lowpass", "10", "--rate",
                          "1000", "--threads", "4"},
                         input);
    ASSERT_EQ(r.status, 0) << r.err;
    const Table t = table(r.out);
    ASSERT_EQ(t.rows.size(), 1000u);
    for (std::size_t row : {0u, 50u, 99u}) {
        for (std::size_t a = 1; a <= 6; ++a) {
            EXPECT_NEAR(t.rows[row][a], 0.0, 1e-9) << row << " " << a;
        }
    }
    // After the step the filter rises smoothly: no sample jumps to the new load.
    const Result unfiltered =
        run({"convert", kSixAxis, "--bias-rows", "100", "--rate", "1000"}, input);
    const Table u = table(unfiltered.out);
    EXPECT_LT(std::fabs(t.rows[101][3]), 0.1 * std::fabs(u.rows[101][3]));
    EXPECT_NEAR(t.rows[999][3], u.rows[999][3], 0.001 * std::fabs(u.rows[999][3]));
}

// ---- Precision -----------------------------------------------------------------------

TEST(VeltroxFilter, PrecisionWritesThatManySignificantDigits) {
    const std::string input = sines(20, "s");
    const Result exact = run({"convert", kSixAxis}, input);
    for (const int digits : {1, 3, 8, 17}) {
        SCOPED_TRACE(digits);
        const Result r = run({"convert", kSixAxis, "--precision", std::to_string(digits)}, input);
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream got(r.out), full(exact.out);
        std::string line, fullLine;
        std::getline(got, line);
        std::getline(full, fullLine);
        EXPECT_EQ(line, fullLine); // the header
        while (std::getline(got, line) && std::getline(full, fullLine)) {
            std::istringstream fields(line), fullFields(fullLine);
            std::string f, ff;
            std::getline(fields, f, ',');
            std::getline(fullFields, ff, ',');
            EXPECT_EQ(f, ff); // the time text passes through unchanged
            while (std::getline(fields, f, ',') && std::getline(fullFields, ff, ',')) {
                char expected[40];
                std::snprintf(expected, sizeof expected, "%.*g", digits,
                              std::strtod(ff.c_str(), nullptr));
                EXPECT_EQ(std::strtod(f.c_str(), nullptr), std::strtod(expected, nullptr)) << f;
            }
        }
    }
}

// ---- HDF5 ----------------------------------------------------------------------------

// The HDF5 file holds exactly the numbers of the CSV output of the same
// conversion, with the set-up on its root.
TEST(VeltroxHdf5, ReadsBackWithH5pyEqualToTheCsvOutput) {
    TempFolder folder;
    writeFile(folder.path("timed.csv"), sines(3000, "ms"));
    writeFile(folder.path("plain.csv"), sines(3000));
    const struct {
        const char* name;
        const char* input;
        std::vector<std::string> options;
        const char* filter;
        double inputRate;
        double storedRate; // of the samples kept
    } cases[] = {
        {"plain", "plain.csv", {}, nullptr, 0, 0},
        {"times in ms, filtered, saturation",
         "timed.csv",
         {"--lowpass", "20", "--flag-saturation", "--transform", "Dz=25mm"},
         "Butterworth low-pass, order 4, cutoff 20 Hz, rate 1000 Hz",
         1000,
         1000},
        {"--rate, decimated, tare, 8 threads",
         "plain.csv",
         {"--rate", "1000", "--lowpass", "40", "--filter-order", "6", "--decimate", "5",
          "--bias-rows", "10", "--threads", "8", "--force-units", "lb"},
         "Butterworth low-pass, order 6, cutoff 40 Hz, rate 1000 Hz, then 1 sample in 5 kept",
         1000,
         200},
        {"times in ms, decimated",
         "timed.csv",
         {"--lowpass", "20", "--decimate", "4"},
         "Butterworth low-pass, order 4, cutoff 20 Hz, rate 1000 Hz, then 1 sample in 4 kept",
         1000,
         250},
        {"--bias", "plain.csv", {"--bias", "0.01,0.02,0.03,0.04,0.05,0.06"}, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"convert", kSixAxis, folder.path(c.input)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::vector<std::string> csv = args, hdf5 = args;
        csv.insert(csv.end(), {"-o", folder.path("out.csv")});
        hdf5.insert(hdf5.end(), {"--output-format", "hdf5", "-o", folder.path("out.h5")});
        const Result a = run(csv), b = run(hdf5);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(a.err, b.err);
        if (std::string(c.input) == "timed.csv") {
            // The CSV's time column is in ms, the file's /time in seconds.
            std::string text = readFile(folder.path("out.csv")), seconds;
            std::istringstream lines(text);
            std::string line;
            std::getline(lines, line);
            seconds = line + "\n";
            while (std::getline(lines, line)) {
                const std::size_t comma = line.find(',');
                char t[40];
                std::snprintf(t, sizeof t, "%.17g",
                              std::strtod(line.substr(0, comma).c_str(), nullptr) / 1000);
                seconds += std::string(t) + line.substr(comma) + "\n";
            }
            writeFile(folder.path("out.csv"), seconds);
        }
        int status = 0;
        const std::string out =
            python({"compare", folder.path("out.h5"), folder.path("out.csv")}, status);
        ASSERT_EQ(status, 0) << out;
        const nlohmann::json info = nlohmann::json::parse(out);
        const nlohmann::json& root = info["root"];
        EXPECT_EQ(root["serial"], "FT24017");
        EXPECT_EQ(root["part_number"], "NX45-300-25");
        EXPECT_EQ(root["torque_units"], "Nm");
        EXPECT_TRUE(root["library_version"].is_string());
        EXPECT_TRUE(contains(root["script"], "<FTScript>")) << root["script"];
        EXPECT_EQ(info["ft"]["columns"],
                  nlohmann::json::array({"Fx", "Fy", "Fz", "Tx", "Ty", "Tz"}));
        const bool lbf = std::string(c.name).find("--rate") != std::string::npos;
        EXPECT_EQ(root["force_units"], lbf ? "lb" : "N");
        EXPECT_EQ(info["ft"]["units"][0], lbf ? "lb" : "N");
        EXPECT_EQ(info["ft"]["units"][5], "Nm");
        if (c.filter) {
            EXPECT_EQ(root["filter"], c.filter);
        } else {
            EXPECT_FALSE(root.contains("filter"));
        }
        if (c.inputRate > 0) {
            // rate is that of the samples stored: /time steps by 1 / rate.
            EXPECT_EQ(root["rate"], nlohmann::json::array({c.storedRate}));
            EXPECT_EQ(root["input_rate"], nlohmann::json::array({c.inputRate}));
            EXPECT_EQ(info["time"]["units"], "s");
            EXPECT_NEAR(info["time_step"].get<double>(), 1 / c.storedRate, 1e-12);
        } else {
            EXPECT_FALSE(root.contains("rate"));
            EXPECT_FALSE(root.contains("input_rate"));
            EXPECT_TRUE(info["time"].is_null());
        }
        const std::string name = c.name;
        if (name.find("Dz") != std::string::npos || name.find("saturation") != std::string::npos) {
            EXPECT_EQ(root["transforms"], nlohmann::json::array({"Dz=25 mm"}));
            EXPECT_TRUE(contains(root["script"], "Dz"));
        } else {
            EXPECT_EQ(root["transforms"], nlohmann::json::array());
        }
        if (name == "--bias") {
            EXPECT_EQ(root["bias_voltages"],
                      nlohmann::json::array({0.01, 0.02, 0.03, 0.04, 0.05, 0.06}));
        } else if (name.find("tare") != std::string::npos) {
            EXPECT_EQ(root["bias_voltages"].size(), 6u);
        } else {
            EXPECT_EQ(root["bias_voltages"], nlohmann::json::array());
        }
    }
}

// HDF5's own dump tool, h5dump from hdf5-tools; its standard output and exit
// status.
std::string h5dump(const std::vector<std::string>& arguments, int& status) {
    std::string command = "/usr/bin/h5dump";
    for (const std::string& a : arguments) {
        command += " '" + a + "'";
    }
    std::string out;
    status = -1;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        status = ::pclose(pipe);
    }
    return out;
}

// Every number of a text, in order, read as doubles (strtod), skipping what
// is not one.
std::vector<double> numbersIn(const std::string& text) {
    std::vector<double> numbers;
    const char* p = text.c_str();
    while (*p != '\0') {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end != p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-')) {
            numbers.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return numbers;
}

// A file of the command read by HDF5's own h5dump, not only by h5py: its
// layout, the root's and the datasets' attributes with their values, and
// /ft to the last bit of the CSV output of the same run.
TEST(VeltroxHdf5, H5dumpReadsTheFileItsAttributesAndTheSameDoubles) {
    ASSERT_EQ(::access("/usr/bin/h5dump", X_OK), 0) << "h5dump (Debian's hdf5-tools) is needed";
    TempFolder folder;
    writeFile(folder.path("timed.csv"), sines(400, "ms"));
    const std::vector<std::string> args{
        "convert",    kSixAxis, folder.path("timed.csv"), "--lowpass",     "20",
        "--decimate", "4",      "--flag-saturation",      "--force-units", "lb"};
    std::vector<std::string> csv = args, hdf5 = args;
    csv.insert(csv.end(), {"-o", folder.path("out.csv")});
    hdf5.insert(hdf5.end(), {"--output-format", "hdf5", "-o", folder.path("out.h5")});
    ASSERT_EQ(run(csv).status, 0);
    ASSERT_EQ(run(hdf5).status, 0);
    const std::string file = folder.path("out.h5");
    int status = -1;

    const std::string header = h5dump({"-H", file}, status);
    ASSERT_EQ(status, 0) << header;
    for (const char* part :
         {"DATASET \"ft\" {\n      DATATYPE  H5T_IEEE_F64LE\n      DATASPACE  SIMPLE { ( 100, 6 ) "
          "/ ( H5S_UNLIMITED, 6 ) }",
          "DATASET \"time\" {\n      DATATYPE  H5T_IEEE_F64LE\n      DATASPACE  SIMPLE { ( 100 ) ",
          "DATASET \"saturated\" {\n      DATATYPE  H5T_STD_U8LE\n      DATASPACE  SIMPLE { ( 100 "
          ") ",
          "ATTRIBUTE \"serial\"", "ATTRIBUTE \"script\"", "ATTRIBUTE \"library_version\""}) {
        EXPECT_TRUE(contains(header, part)) << part << "\n" << header;
    }

    const struct {
        const char* attribute;
        std::string data; // between DATA { and }
    } attributes[] = {
        {"/rate", "(0): 250"},
        {"/input_rate", "(0): 1000"},
        {"/filter",
         "(0): \"Butterworth low-pass, order 4, cutoff 20 Hz, rate 1000 Hz, then 1 sample in 4 "
         "kept\""},
        {"/force_units", "(0): \"lb\""},
        {"/torque_units", "(0): \"Nm\""},
        {"/serial", "(0): \"FT24017\""},
        {"/part_number", "(0): \"NX45-300-25\""},
        {"/ft/columns", "\"Fx\", \"Fy\", \"Fz\", \"Tx\", \"Ty\", \"Tz\""},
        {"/ft/units", "\"lb\", \"lb\", \"lb\", \"Nm\", \"Nm\", \"Nm\""},
        {"/time/units", "(0): \"s\""},
    };
    for (const auto& a : attributes) {
        SCOPED_TRACE(a.attribute);
        const std::string out = h5dump({"-m", "%.17g", "-w", "0", "-a", a.attribute, file}, status);
        ASSERT_EQ(status, 0) << out;
        const std::size_t data = out.find("DATA {");
        ASSERT_NE(data, std::string::npos) << out;
        const std::string values = out.substr(data + 6, out.find('}', data) - data - 6);
        EXPECT_TRUE(contains(values, a.data)) << values;
    }

    // /ft's values as h5dump prints them, 17 digits, against the CSV's.
    const std::string ft = h5dump({"-m", "%.17g", "-w", "0", "-y", "-d", "/ft", file}, status);
    ASSERT_EQ(status, 0) << ft;
    const std::size_t data = ft.find("DATA {");
    ASSERT_NE(data, std::string::npos) << ft;
    const std::vector<double> dumped =
        numbersIn(ft.substr(data + 6, ft.find('}', data) - data - 6));
    std::vector<double> written;
    std::istringstream lines(readFile(folder.path("out.csv")));
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, ','); // the time
        for (int axis = 0; axis < 6 && std::getline(fields, field, ','); ++axis) {
            written.push_back(std::strtod(field.c_str(), nullptr));
        }
    }
    ASSERT_EQ(dumped.size(), 600u);
    EXPECT_EQ(dumped, written);
}

// A failed run leaves no HDF5 file and no temporary file, and an old file
// as it was; a FIFO, standard output or a folder is refused before any work.
TEST(VeltroxHdf5, AFailedRunLeavesNoFile) {
    TempFolder folder;
    writeFile(folder.path("bad.csv"), sines(3000) + "0.1,0.2,oops,0,0,0\n");
    const Result r = run({"convert", kSixAxis, folder.path("bad.csv"), "--output-format", "hdf5",
                          "-o", folder.path("out.h5")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "line 3002")) << r.err;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"bad.csv"});

    writeFile(folder.path("old.h5"), "old");
    const Result again = run({"convert", kSixAxis, folder.path("bad.csv"), "--output-format",
                              "hdf5", "-o", folder.path("old.h5")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(readFile(folder.path("old.h5")), "old");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"bad.csv", "old.h5"}));

    ASSERT_EQ(::mkfifo(folder.path("fifo").c_str(), 0600), 0);
    const std::vector<std::string> targets[] = {{"-o", folder.path("fifo")},
                                                {"-o", "-"},
                                                {"-o", folder.path("")},
                                                {"-o", folder.path("missing/out.h5")}};
    for (const auto& target : targets) {
        std::vector<std::string> args{"convert", kSixAxis, folder.path("bad.csv"),
                                      "--output-format", "hdf5"};
        args.insert(args.end(), target.begin(), target.end());
        const Result refused = run(args);
        // Standard output is refused by the command line alone.
        EXPECT_EQ(refused.status, target[1] == "-" ? 2 : 1) << target[1];
        EXPECT_FALSE(contains(refused.err, "line")) << refused.err; // before any input is read
    }
}

// Voltages read back from an HDF5 dataset of any numeric type convert as the
// same voltages do from CSV, with a time column, a tare, and on any threads.
TEST(VeltroxHdf5, ReadsVoltagesFromADataset) {
    TempFolder folder;
    const std::string csv = sines(5000, "s");
    writeFile(folder.path("in.csv"), csv);
    int status = 0;
    python({"write", folder.path("in.h5"), "/recording/volts", folder.path("in.csv")}, status);
    ASSERT_EQ(status, 0);
    for (const auto& options : {std::vector<std::string>{},
                                {"--bias-rows", "3000", "--threads", "8"},
                                {"--lowpass", "20", "--flag-saturation"}}) {
        std::vector<std::string> fromCsv{"convert", kSixAxis, folder.path("in.csv")};
        fromCsv.insert(fromCsv.end(), options.begin(), options.end());
        std::vector<std::string> fromHdf5{"convert",          kSixAxis,       folder.path("in.h5"),
                                          "--input-format",   "hdf5",         "--dataset",
                                          "/recording/volts", "--time-column"};
        fromHdf5.insert(fromHdf5.end(), options.begin(), options.end());
        const Result a = run(fromCsv), b = run(fromHdf5);
        ASSERT_EQ(b.status, 0) << b.err;
        // The times come back as numbers: the header names them "t".
        const Table ta = table(a.out), tb = table(b.out);
        EXPECT_EQ(ta.rows, tb.rows);
    }
    const struct {
        std::vector<std::string> options;
        std::string reason;
        int status;
    } refusals[] = {
        {{"--dataset", "/nothing"}, "/nothing", 1},
        {{"--dataset", "/recording/volts", "--channels", "6"}, "--channels does not apply", 2},
    };
    for (const auto& c : refusals) {
        std::vector<std::string> args{"convert", kSixAxis, folder.path("in.h5"), "--input-format",
                                      "hdf5"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    }
    const Result notHdf5 = run({"convert", kSixAxis, folder.path("in.csv"), "--input-format",
                                "hdf5", "--dataset", "/volts"});
    EXPECT_EQ(notHdf5.status, 1);
    EXPECT_TRUE(contains(notHdf5.err, folder.path("in.csv"))) << notHdf5.err;
}

} // namespace
