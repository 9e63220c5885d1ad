// The strip chart's points: bounded however many samples come, spikes kept,
// old points gone.

#include <gtest/gtest.h>
#include <vector>

#include "strip_buffer.hpp"

namespace {

using pendraview::StripBuffer;

std::vector<StripBuffer::Point> PointsOf(const StripBuffer& buffer, std::size_t component) {
    std::vector<StripBuffer::Point> points;
    buffer.CopyPoints(component, [&](const StripBuffer::Point& p) { points.push_back(p); });
    return points;
}

TEST(StripBuffer, ManySamplesFewPointsAndTheSpikeStays) {
    StripBuffer buffer(10.0, 100); // buckets of 0.1 s
    for (int i = 0; i < 100000; ++i) {
        const double t = i * 1e-4; // 10 s at 10 kHz
        const double spike = i == 54321 ? 100.0 : 0.0;
        buffer.Add(t, {spike, -spike, 1, 2, 3, 4});
    }
    const auto fx = PointsOf(buffer, 0);
    // The bound is two points, a low and a high, for each of the 100 buckets and for one more that
    // the span may touch: 202 for 100000 samples.
    EXPECT_LE(fx.size(), 2u * 101u);
    EXPECT_TRUE(std::any_of(fx.begin(), fx.end(), [](auto p) { return p.value == 100.0; }));
    EXPECT_TRUE(std::is_sorted(fx.begin(), fx.end(), [](auto a, auto b) { return a.t < b.t; }));
    // Range leaves out its second component: 0 to 2 hold the spike and its mirror image, 3 to 5
    // the constants 2, 3 and 4.
    EXPECT_EQ(buffer.Range(0, 3), (std::pair{-100.0, 100.0}));
    EXPECT_EQ(buffer.Range(3, 6), (std::pair{2.0, 4.0}));
}

TEST(StripBuffer, KeepsOnlyTheLastSpan) {
    StripBuffer buffer(1.0, 10);
    for (int i = 0; i <= 50; ++i) {
        buffer.Add(i * 0.1, {static_cast<double>(i), 0, 0, 0, 0, 0});
    }
    const auto fx = PointsOf(buffer, 0);
    ASSERT_FALSE(fx.empty());
    // The last sample is at 5 s and the span is 1 s, so nothing before 4 s may remain; 1e-9 allows
    // for rounding in i * 0.1.
    EXPECT_GE(fx.front().t, 5.0 - 1.0 - 1e-9);
    EXPECT_EQ(fx.back().value, 50.0);
    EXPECT_DOUBLE_EQ(*buffer.Latest(), 5.0);
}

TEST(StripBuffer, TimeGoingBackStartsAfresh) {
    StripBuffer buffer(10.0, 100);
    buffer.Add(5.0, {1, 1, 1, 1, 1, 1});
    buffer.Add(6.0, {2, 2, 2, 2, 2, 2});
    buffer.Add(0.5, {3, 3, 3, 3, 3, 3});
    const auto fx = PointsOf(buffer, 0);
    // Going from 6 back to 0.5 discards both earlier samples, and a bucket with one sample gives
    // one point, not a low and a high.
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx.front(), (StripBuffer::Point{0.5, 3.0}));
    EXPECT_EQ(*buffer.Earliest(), 0.5);
    EXPECT_FALSE(StripBuffer(1.0, 10).Range(0, 6));
}

} // namespace
