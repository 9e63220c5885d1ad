// Every sample kept in bounded memory: what the store gives back (the
// samples of a range, the envelope drawn, the saturated stretches) against a
// plain reading of all the samples, at the edges of its blocks.

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "sample_store.hpp"

namespace {

using namespace pendraview;

std::vector<StoredSample> Samples(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<StoredSample> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i].t = static_cast<double>(i) / 7000.0;
        for (auto& v : samples[i].values) {
            v = noise(random);
        }
        // Saturated in runs: every sample of [1000, 1100) and every 5000th.
        samples[i].saturated = (i >= 1000 && i < 1100) || i % 5000 == 4999;
    }
    return samples;
}

TEST(SampleStore, GivesBackEverySampleOfARangeAndItsTrueExtremes) {
    const struct {
        std::size_t count;
        double from, to; // as fractions of the samples' span
        std::size_t columns;
    } cases[] = {
        {0, 0, 1, 100},
        {1, 0, 1, 100},
        {63, 0, 1, 10},
        {64, 0, 1, 10},
        {65, 0.5, 1, 10},
        {4095, 0, 1, 3},
        {4096, 0.1, 0.9, 3},
        {4097, 0, 1, 1},
        {300'000, 0, 1, 600},
        {300'000, 0.013, 0.71, 37},
        {300'000, 0.5, 0.5001, 600},
        // Few columns: drawn from the 4096-sample blocks.
        {300'000, 0.013, 0.71, 10},
        {300'000, 0, 1, 5},
    };
    for (const auto& c : cases) {
        const auto samples = Samples(c.count, static_cast<std::uint32_t>(c.count));
        SampleStore store;
        for (const auto& s : samples) {
            store.Add(s);
        }
        ASSERT_EQ(store.Count(), c.count);
        const double span = c.count > 1 ? samples.back().t : 1.0;
        const double from = c.from * span, to = c.to * span;

        // The samples of [from, to], all of them, in order.
        std::vector<StoredSample> got;
        ASSERT_TRUE(store.ForEach(from, to, [&](const StoredSample& s) {
            got.push_back(s);
            return true;
        }));
        std::vector<StoredSample> want;
        std::copy_if(samples.begin(), samples.end(), std::back_inserter(want),
                     [&](const StoredSample& s) { return s.t >= from && s.t <= to; });
        ASSERT_EQ(got.size(), want.size()) << c.count;
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i].t, want[i].t);
            ASSERT_EQ(got[i].values, want[i].values);
            ASSERT_EQ(got[i].saturated, want[i].saturated);
        }

        // The envelope: each component's extremes over the range, exactly,
        // in at most a few points per column.
        const StripBuffer envelope = store.Envelope(from, to, c.columns);
        for (std::size_t k = 0; k < kComponents; ++k) {
            std::vector<StripBuffer::Point> points;
            envelope.CopyPoints(k, [&](const StripBuffer::Point& p) { points.push_back(p); });
            if (want.empty()) {
                EXPECT_TRUE(points.empty());
                continue;
            }
            double low = INFINITY, high = -INFINITY;
            for (const auto& s : want) {
                low = std::min(low, s.values[k]);
                high = std::max(high, s.values[k]);
            }
            double shownLow = INFINITY, shownHigh = -INFINITY;
            for (const auto& p : points) {
                EXPECT_GE(p.t, from);
                EXPECT_LE(p.t, to);
                shownLow = std::min(shownLow, p.value);
                shownHigh = std::max(shownHigh, p.value);
            }
            EXPECT_EQ(shownLow, low) << c.count << " component " << k;
            EXPECT_EQ(shownHigh, high) << c.count << " component " << k;
            EXPECT_LE(points.size(), 2 * (c.columns + 2));
        }

        // Saturated stretches cover every saturated sample of the range.
        const auto stretches = store.SaturatedStretches(from, to, 0.0);
        for (const auto& s : want) {
            if (!s.saturated) {
                continue;
            }
            const bool covered = std::any_of(stretches.begin(), stretches.end(), [&](auto r) {
                return s.t >= r.first && s.t <= r.second;
            });
            EXPECT_TRUE(covered) << c.count << ": saturated at " << s.t;
        }
    }
}

TEST(SampleStore, TimeRunningBackwardsStartsAfresh) {
    SampleStore store;
    store.Add({5.0, {1, 2, 3, 4, 5, 6}, false});
    store.Add({6.0, {1, 2, 3, 4, 5, 6}, false});
    store.Add({1.0, {7, 7, 7, 7, 7, 7}, true});
    EXPECT_EQ(store.Count(), 1u);
    EXPECT_EQ(store.Earliest(), 1.0);
    std::vector<double> times;
    store.ForEach(-1e9, 1e9, [&](const StoredSample& s) {
        times.push_back(s.t);
        return true;
    });
    EXPECT_EQ(times, std::vector<double>{1.0});
}

TEST(SpillFile, AFolderThatCannotHoldItIsToldAndKeepsNothing) {
    SpillFile file("/no/such/folder");
    EXPECT_TRUE(file.Failed());
    EXPECT_NE(file.Error().find("cannot make a temporary file in /no/such/folder"),
              std::string::npos)
        << file.Error();
    const char bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(file.Append(bytes, sizeof bytes));
    EXPECT_EQ(file.Size(), 0u);

    // A store over it counts what it could not keep for export.
    SampleStore store("/no/such/folder");
    store.Add({0.0, {}, false});
    store.Add({1.0, {}, false});
    EXPECT_EQ(store.Lost(), 2u);
    EXPECT_EQ(store.Count(), 2u);
}

} // namespace
