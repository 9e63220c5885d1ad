// veltrox convert's low-pass filter against SciPy: every order, cutoffs over
// the whole range from a hundred-millionth of the rate to just below half of it, on
// steps and sines of six channels that start from different values, run
// through the command as a user runs it.  What the command accepts agrees
// with SciPy's Butterworth design and sosfilt to 1e-9 of each channel's
// largest magnitude; what it refuses, it refuses before any output, exit
// status 2, naming the lowest cutoff it takes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_runner.hpp"

namespace {

using command_testing::example;
using command_testing::exists;
using command_testing::Result;
using command_testing::run;
using command_testing::runPython;
using command_testing::TempFolder;
using command_testing::writeFile;

const std::string kSixAxis = example("calibrations/ft-sensor-6axis.xml");

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Six gauges, each from a start value of its own: a step a quarter of the
// way in, a sine whose frequency (a fraction of the rate) is the gauge's
// own from very slow to near half the rate, and on gauge 0 a small step
// right after the first sample.
std::string voltages(std::size_t samples) {
    constexpr std::array<double, 6> start = {0.31, -0.22, 0.05, 0.4, -0.37, 0.12};
    constexpr std::array<double, 6> step = {-0.5, 0.3, 0.45, -0.2, 0.6, -0.35};
    constexpr std::array<double, 6> amplitude = {0.08, 0.12, 0.05, 0.1, 0.07, 0.09};
    constexpr std::array<double, 6> frequency = {3e-4, 2e-3, 1e-2, 5e-2, 0.2, 0.45};
    std::string text = "g0,g1,g2,g3,g4,g5\n";
    char field[40];
    for (std::size_t n = 0; n < samples; ++n) {
        for (std::size_t g = 0; g < 6; ++g) {
            double v = start[g] + (n >= samples / 4 ? step[g] : 0.0) +
                       amplitude[g] *
                           std::sin(2 * std::numbers::pi * frequency[g] * static_cast<double>(n));
            if (g == 0 && n >= 1) {
                v += 0.05;
            }
            std::snprintf(field, sizeof field, "%s%.9f", g ? "," : "", v);
            text += field;
        }
        text += '\n';
    }
    return text;
}

// The cutoff fractions of the rate below which a filter of each order may be
// refused: double precision runs out there (the poles of its sections crowd
// towards z = 1).  Above them every cutoff below half the rate is taken.
double mayRefuseBelow(unsigned order) {
    return order == 1 ? 1e-7 : 3e-4;
}

TEST(VeltroxLowPass, AgreesWithScipyOverEveryOrderAndCutoffOrRefusesBeforeAnyOutput) {
    TempFolder folder;
    writeFile(folder.path("in.csv"), voltages(4000));
    const double rates[] = {1000.0, 50000.0, 1.0, 2048.0};
    for (std::size_t r = 0; r < std::size(rates); ++r) {
        const Result raw =
            run({"convert", kSixAxis, folder.path("in.csv"), "--rate", number(rates[r]),
                 "--output-format", "f64", "-o", folder.path("raw" + std::to_string(r) + ".f64")});
        ASSERT_EQ(raw.status, 0) << raw.err;
    }
    const double ratios[] = {1e-8, 1e-7, 1e-6, 1e-5, 3e-5, 1e-4, 1.5e-4, 2e-4, 3e-4, 1e-3,
                             3e-3, 1e-2, 3e-2, 0.1,  0.2,  0.3,  0.4,    0.45, 0.49};
    nlohmann::json cases = nlohmann::json::array();
    std::size_t runs = 0;
    for (unsigned order = 1; order <= 12; ++order) {
        for (const double ratio : ratios) {
            const std::size_t r = runs++ % std::size(rates);
            const double rate = rates[r];
            const double cutoff = ratio * rate;
            const std::string name = "order " + std::to_string(order) + ", cutoff " +
                                     number(cutoff) + " Hz at " + number(rate) + " Hz";
            SCOPED_TRACE(name);
            // Some as CSV, the rest as raw f64 values.
            const bool csv = runs % 5 == 0;
            const std::string out =
                folder.path("case" + std::to_string(runs) + (csv ? ".csv" : ".f64"));
            const Result filtered =
                run({"convert", kSixAxis, folder.path("in.csv"), "--rate", number(rate),
                     "--lowpass", number(cutoff), "--filter-order", std::to_string(order),
                     "--output-format", csv ? "csv" : "f64", "-o", out});
            if (filtered.status == 2) {
                EXPECT_LT(ratio, mayRefuseBelow(order));
                EXPECT_TRUE(contains(filtered.err, "--lowpass " + number(cutoff) + ": the cutoff "))
                    << filtered.err;
                EXPECT_TRUE(contains(filtered.err, "the lowest cutoff at that rate and order is"))
                    << filtered.err;
                EXPECT_FALSE(exists(out));
                continue;
            }
            ASSERT_EQ(filtered.status, 0) << filtered.err;
            EXPECT_EQ(filtered.err, "");
            cases.push_back({{"name", name},
                             {"raw", folder.path("raw" + std::to_string(r) + ".f64")},
                             {"filtered", out},
                             {"values", 7},
                             {"cutoff", cutoff},
                             {"rate", rate},
                             {"order", order}});
        }
    }
    writeFile(folder.path("cases.json"), cases.dump());
    int status = 0;
    const std::string out =
        runPython(VELTROX_LOWPASS_CHECK, {"filtered", folder.path("cases.json")}, status);
    ASSERT_EQ(status, 0) << out;
    const nlohmann::json report = nlohmann::json::parse(out);
    EXPECT_EQ(report.size(), cases.size());
    for (const auto& [name, error] : report.items()) {
        EXPECT_LE(error.get<double>(), 1e-9) << name;
    }
}

// The orders --help offers are exactly those the command takes: each one
// filters, the one below and the one above are refused with exit status 2.
TEST(VeltroxLowPass, HelpOffersExactlyTheOrdersItTakes) {
    const Result help = run({"convert", "--help"});
    ASSERT_EQ(help.status, 0);
    const std::string option = "--filter-order UINT:from ";
    const std::size_t at = help.out.find(option);
    ASSERT_NE(at, std::string::npos) << help.out;
    unsigned lowest = 0, highest = 0;
    ASSERT_EQ(std::sscanf(help.out.c_str() + at + option.size(), "%u to %u", &lowest, &highest), 2);
    EXPECT_EQ(lowest, 1u);
    EXPECT_EQ(highest, 12u);
    EXPECT_TRUE(
        contains(help.out, "Orders " + std::to_string(lowest) + " to " + std::to_string(highest)))
        << help.out;
    TempFolder folder;
    writeFile(folder.path("in.csv"), voltages(50));
    for (unsigned order = lowest - 1; order <= highest + 1; ++order) {
        SCOPED_TRACE(order);
        const Result r = run({"convert", kSixAxis, folder.path("in.csv"), "--rate", "1000",
                              "--lowpass", "100", "--filter-order", std::to_string(order)});
        const bool offered = order >= lowest && order <= highest;
        EXPECT_EQ(r.status, offered ? 0 : 2) << r.err;
        EXPECT_EQ(r.err.empty(), offered) << r.err;
    }
}

} // namespace
