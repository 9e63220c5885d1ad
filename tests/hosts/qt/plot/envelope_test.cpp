// The envelope a figure is drawn from, against NumPy's minimum and maximum
// per bin of the same random recordings, and at the ends of the doubles.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "envelope.hpp"

namespace {

using pendraplot::Envelope;
using pendraplot::kAxes;

// One sample is entry i of the three vectors taken together, so they must have the same length:
// NumpyReference writes them out one after another with a single count in front.
struct Recording {
    std::vector<double> x;
    std::vector<std::array<double, kAxes>> values;
    std::vector<std::uint8_t> flags;
};

// How the position moves from one sample to the next in Random; Repeats also switches the values
// to small whole numbers.
enum class Spacing { Even, Gaps, Repeats, OnePosition };

// The seed fixes the recording, but only as long as the draws stay in this order: a new draw
// anywhere shifts the numbers after it. Positions never go back in any of the four spacings.
Recording Random(std::size_t n, Spacing spacing, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, 50.0);
    std::exponential_distribution<double> gap(100.0);
    std::uniform_int_distribution<int> small(-3, 3);
    // The saturated state flips about once in a hundred samples, so flags come in long runs that
    // start and end inside bins as well as cover them.
    std::bernoulli_distribution toggle(0.01);
    Recording r;
    double x = spacing == Spacing::Even ? -2.5 : 1e3;
    bool saturated = false;
    for (std::size_t i = 0; i < n; ++i) {
        switch (spacing) {
        case Spacing::Even:
            // Computed from i and not summed up, so rounding does not build up over 20000 samples.
            // The last of them lies near 17.499.
            x = -2.5 + static_cast<double>(i) * 1e-3;
            break;
        case Spacing::Gaps:
            // A jump a million times the usual step halfway: the bins widen
            // by many doublings at once.
            x += i == n / 2 ? 1e4 : gap(random);
            break;
        case Spacing::Repeats:
            // The position rises by 1 at samples 0, 3, 6 and so on: samples 0 to 2 share 1001,
            // samples 3 to 5 share 1002, and 3000 samples give 1000 positions.
            x += static_cast<double>(i % 3 == 0);
            break;
        case Spacing::OnePosition:
            break;
        }
        std::array<double, kAxes> v{};
        for (double& value : v) {
            // Small whole numbers tie often: the first of equals must win.
            value = spacing == Spacing::Repeats ? small(random) : normal(random);
        }
        saturated = toggle(random) ? !saturated : saturated;
        r.x.push_back(x);
        r.values.push_back(v);
        r.flags.push_back(saturated ? 1 : 0);
    }
    return r;
}

// Feeds the samples in recorded order and passes those outside from and to as well: leaving them
// out is the envelope's work, and so part of what is tested.
Envelope Build(const Recording& r, std::size_t bins, double from, double to) {
    Envelope envelope(bins, from, to);
    for (std::size_t i = 0; i < r.x.size(); ++i) {
        envelope.Add(r.x[i], r.values[i], r.flags[i] != 0);
    }
    return envelope;
}

// Hands the recording to the Python script through one file of plain doubles and reads its answer
// from another. On failure it records the script's error text and returns an empty vector, which
// the caller has to check before indexing.
std::vector<double> NumpyReference(const Recording& r, std::size_t bins, double from, double to) {
    QTemporaryDir folder;
    const QString data = folder.filePath("data.bin");
    const QString reference = folder.filePath("reference.bin");
    {
        // The header is four doubles: the number of samples, the number of bins, from and to. With
        // n positions, 6n values and n flags behind it the file holds 4 + 8n doubles, 2404 for 300
        // samples.
        std::vector<double> raw = {static_cast<double>(r.x.size()), static_cast<double>(bins), from,
                                   to};
        raw.insert(raw.end(), r.x.begin(), r.x.end());
        for (const auto& v : r.values) {
            raw.insert(raw.end(), v.begin(), v.end());
        }
        for (const auto flag : r.flags) {
            raw.push_back(flag);
        }
        // The stream closes at the end of this block, so the whole file is written before Python
        // opens it.
        std::ofstream out(data.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(raw.data()),
                  static_cast<std::streamsize>(raw.size() * sizeof(double)));
    }
    QProcess python;
    python.start("/usr/bin/python3", {PLOT_REFERENCE, "envelope", data, reference});
    // A script that does not start or takes over a minute fails the wait; the exit code is looked
    // at only after it has finished.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        // A fatal assertion needs a void function, so the failure is added here and the empty
        // result carries it on.
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    std::ifstream in(reference.toStdString(), std::ios::binary);
    std::vector<double> values;
    // The loop ends at the first read that does not fill a whole double.
    for (double value; in.read(reinterpret_cast<char*>(&value), sizeof value);) {
        values.push_back(value);
    }
    return values;
}

// Compares exactly, without a tolerance: the extremes are samples picked from the recording, not
// computed values. The reference is the origin, the bin width and the number of bins, then a fixed
// block of doubles per bin.
TEST(Envelope, HoldsNumpysLowestAndHighestOfEveryBin) {
    constexpr double kAll = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::size_t n;
        Spacing spacing;
        std::size_t bins;
        double from, to;
    } cases[] = {
        {"even, more samples than bins", 20000, Spacing::Even, 256, -kAll, kAll},
        {"gaps and a jump", 5000, Spacing::Gaps, 16, -kAll, kAll},
        {"repeated positions and tied values", 3000, Spacing::Repeats, 4096, -kAll, kAll},
        {"fewer samples than bins", 300, Spacing::Even, 4096, -kAll, kAll},
        {"a stretch of the recording", 20000, Spacing::Even, 512, 3.25, 11.0},
        {"one position", 500, Spacing::OnePosition, 64, -kAll, kAll},
    };
    // Raised before each use, so the six cases get seeds 8 to 13. A case put in the middle changes
    // the recordings of those after it.
    std::uint64_t seed = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Recording r = Random(c.n, c.spacing, ++seed);
        const Envelope envelope = Build(r, c.bins, c.from, c.to);
        const std::vector<double> reference = NumpyReference(r, c.bins, c.from, c.to);
        ASSERT_GE(reference.size(), 3u);
        EXPECT_EQ(envelope.Origin(), reference[0]);
        EXPECT_EQ(envelope.BinWidth(), reference[1]);
        ASSERT_EQ(envelope.Bins().size(), static_cast<std::size_t>(reference[2]));
        // A block is 40 doubles: count, saturated, the saturated stretch's two ends, then x, y and
        // index of six lows and of six highs. 256 bins make 3 + 256 * 40 = 10243.
        ASSERT_EQ(reference.size(), 3 + envelope.Bins().size() * (4 + 6 * 6));
        const double* expected = reference.data() + 3;
        std::size_t bin = 0;
        for (const auto& got : envelope.Bins()) {
            SCOPED_TRACE("bin " + std::to_string(bin++));
            ASSERT_EQ(static_cast<double>(got.count), expected[0]);
            EXPECT_EQ(got.saturated ? 1.0 : 0.0, expected[1]);
            // The ends of the saturated stretch are compared only where the bin has one.
            if (got.saturated) {
                EXPECT_EQ(got.saturatedFrom, expected[2]);
                EXPECT_EQ(got.saturatedTo, expected[3]);
            }
            // An empty bin has no lowest or highest sample, so its extremes are left out of the
            // comparison.
            if (got.count > 0) {
                for (std::size_t axis = 0; axis < kAxes; ++axis) {
                    // Lows fill 18 doubles after the first four, highs the next 18. For axis 2 the
                    // low starts at 4 + 6 = 10 and the high at 28.
                    const double* low = expected + 4 + 3 * axis;
                    const double* high = expected + 4 + 18 + 3 * axis;
                    EXPECT_EQ(got.low[axis].x, low[0]) << "axis " << axis;
                    EXPECT_EQ(got.low[axis].y, low[1]) << "axis " << axis;
                    // The index tells tied samples apart where position and value are the same, so
                    // it shows that the first of equals was kept.
                    EXPECT_EQ(static_cast<double>(got.low[axis].index), low[2]) << "axis " << axis;
                    EXPECT_EQ(got.high[axis].x, high[0]) << "axis " << axis;
                    EXPECT_EQ(got.high[axis].y, high[1]) << "axis " << axis;
                    EXPECT_EQ(static_cast<double>(got.high[axis].index), high[2])
                        << "axis " << axis;
                }
            }
            expected += 4 + 6 * 6;
        }
    }
}

// Positions and values at the ends of the doubles: every sample lands in a
// bin, none is lost, and the bins stay finite.
TEST(Envelope, KeepsPositionsAtTheEndsOfTheDoubles) {
    constexpr double kMax = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        std::vector<double> x;
    } cases[] = {
        {"0 then 1e-300", {0.0, 1e-300}},
        {"0 then 1e308", {0.0, 1e308}},
        {"0, 1e-300, then 1e308", {0.0, 1e-300, 1e308}},
        {"a span beyond the largest double", {-kMax, 0.0, kMax}},
        {"the smallest steps", {0.0, std::numeric_limits<double>::denorm_min(), 1e-310}},
        {"one sample at the largest double", {kMax}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Envelope envelope(64, -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity());
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            // The sign flips per sample, so axis 0 swings from the largest double to its negative;
            // the difference of those two overflows to infinity.
            const double sign = i % 2 == 0 ? 1.0 : -1.0;
            const std::array<double, kAxes> v = {sign * kMax, -sign * kMax, sign,
                                                 0.0,         1e-300,       static_cast<double>(i)};
            envelope.Add(c.x[i], v, false);
        }
        EXPECT_EQ(envelope.Samples(), c.x.size());
        EXPECT_EQ(envelope.First(), c.x.front());
        EXPECT_EQ(envelope.Last(), c.x.back());
        // From -kMax to kMax the plain difference is infinite, while a 64th of the true span still
        // fits a double.
        EXPECT_TRUE(std::isfinite(envelope.BinWidth()));
        std::uint64_t counted = 0;
        for (const auto& bin : envelope.Bins()) {
            counted += bin.count;
        }
        // The sum over the bins shows that no sample was dropped or counted twice when the bins
        // widened.
        EXPECT_EQ(counted, c.x.size());
        EXPECT_LE(envelope.Bins().size(), envelope.Capacity());
        // The first and the last sample are in the line, at their positions.
        const auto points = envelope.Points(5);
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.front().x(), c.x.front());
        EXPECT_EQ(points.back().x(), c.x.back());
        // One sample is enough for both ends, since axis 0 starts at kMax and axis 1 at -kMax.
        const auto [low, high] = envelope.Values(0, 2);
        EXPECT_EQ(low, -kMax);
        EXPECT_EQ(high, kMax);
    }
}

TEST(Envelope, GivesEachBinsExtremesInTheOrderTheyCame) {
    Envelope envelope(4, 0.0, 100.0);
    // Bins of width 1 once 3 arrives: [0, 1) holds 5 then -5, [2, 3) holds
    // -1 then 7; 120 lies outside the stretch.
    const double samples[][2] = {{0.0, 5.0}, {0.5, -5.0}, {2.0, -1.0},
                                 {2.5, 7.0}, {3.0, 0.0},  {120.0, 99.0}};
    for (const auto& [x, y] : samples) {
        // The six axes get the same value, and only the sample at 2.5 is flagged.
        envelope.Add(x, std::array<double, kAxes>{y, y, y, y, y, y}, x == 2.5);
    }
    EXPECT_EQ(envelope.Samples(), 5u);
    EXPECT_EQ(envelope.BinWidth(), 1.0);
    // The high comes first in [0, 1) and the low first in [2, 3), so the order is by arrival. The
    // empty bin [1, 2) gives no point, and the single sample at 3 gives one, not two.
    const std::vector<QPointF> expected = {
        {0.0, 5.0}, {0.5, -5.0}, {2.0, -1.0}, {2.5, 7.0}, {3.0, 0.0}};
    EXPECT_EQ(envelope.Points(0), expected);
    ASSERT_TRUE(envelope.AnySaturated());
    const auto stretches = envelope.SaturatedStretches();
    ASSERT_EQ(stretches.size(), 1u);
    // A single flagged sample makes a stretch that starts and ends at its own position.
    EXPECT_EQ(stretches[0], std::make_pair(2.5, 2.5));
}

} // namespace
