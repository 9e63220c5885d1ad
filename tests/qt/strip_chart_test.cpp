// The strip chart: forces and torques on their own axes, in colours that the
// 3-D view's vectors do not use, scrolling over the last seconds.

#include <QLineSeries>
#include <QValueAxis>
#include <gtest/gtest.h>

#include "strip_chart.hpp"

namespace {

using namespace pendraview;

TEST(StripChart, ColoursStayClearOfTheVectorColours) {
    StripChart chart(10.0, StripChart::Spacing::ByArrival);
    for (std::size_t c = 0; c < kComponents; ++c) {
        const QColor colour = chart.Series(c)->pen().color();
        EXPECT_NE(colour, QColor(Qt::red)) << c;
        EXPECT_NE(colour, QColor(Qt::cyan)) << c;
        // Black and greys have equal channels.
        EXPECT_FALSE(colour.red() == colour.green() && colour.green() == colour.blue()) << c;
        // Comparing with the earlier components alone still covers each pair once.
        for (std::size_t d = 0; d < c; ++d) {
            EXPECT_NE(colour, chart.Series(d)->pen().color()) << c << " " << d;
        }
    }
}

TEST(StripChart, ForcesLeftTorquesRightOverTheLastSeconds) {
    StripChart chart(2.0, StripChart::Spacing::ByArrival);
    chart.SetUnits("N", "Nm");
    std::vector<Sample> samples;
    // The 501 samples arrive from 0 to 5 s, so a chart of 2 s must show 3 to 5.
    for (int i = 0; i <= 500; ++i) {
        Sample s;
        s.arrival = i * 0.01; // 5 s
        // Component 0 climbs from 0 to 10 while component 2 stays at -10, so the force axis has to
        // reach both. The torques lie between 0 and 0.5.
        s.values = {10.0 * i / 500, 0, -10, 0.5, 0, 0};
        samples.push_back(s);
    }
    chart.Add(samples);
    // The axis limits are read after Refresh, once the added samples have been taken into account.
    chart.Refresh();

    for (std::size_t c = 0; c < kComponents; ++c) {
        const auto axes = chart.Series(c)->attachedAxes();
        const auto* side = c < Tx ? chart.ForceAxis() : chart.TorqueAxis();
        // attachedAxes lists non-const pointers, so the const is cast away for the lookup alone.
        EXPECT_TRUE(axes.contains(const_cast<QValueAxis*>(side))) << c;
        EXPECT_FALSE(chart.Series(c)->points().isEmpty());
    }
    EXPECT_DOUBLE_EQ(chart.TimeAxis()->min(), 3.0);
    EXPECT_DOUBLE_EQ(chart.TimeAxis()->max(), 5.0);
    EXPECT_LE(chart.ForceAxis()->min(), -10.0);
    EXPECT_GE(chart.ForceAxis()->max(), 10.0);
    EXPECT_LE(chart.TorqueAxis()->min(), 0.0);
    EXPECT_GE(chart.TorqueAxis()->max(), 0.5);
    // A limit below 1 shows that the torques are scaled by their own values, not by forces twenty
    // times as large.
    EXPECT_LT(chart.TorqueAxis()->max(), 1.0);
    EXPECT_EQ(chart.ForceAxis()->titleText(), "Force [N]");
    EXPECT_EQ(chart.TorqueAxis()->titleText(), "Torque [Nm]");
}

TEST(StripChart, ATimeColumnGivesTheTimeAxis) {
    StripChart chart(10.0, StripChart::Spacing::ByArrival);
    Sample s;
    // The sample's own time wins over its arrival at 0, even with spacing by arrival. With one
    // sample the axis starts there and runs the full 10 s ahead, from 100 to 110.
    s.time = 100.0;
    s.arrival = 0.0;
    chart.Add({s});
    chart.Refresh();
    EXPECT_DOUBLE_EQ(chart.TimeAxis()->min(), 100.0);
    EXPECT_DOUBLE_EQ(chart.TimeAxis()->max(), 110.0);
}

} // namespace

namespace {

TEST(StripChart, ARecordingReadAtOnceIsChartedBySampleNumber) {
    StripChart chart(10.0, StripChart::Spacing::BySampleNumber);
    chart.Add(std::vector<Sample>(1500)); // all arrived at time 0
    chart.Refresh();
    EXPECT_EQ(chart.TimeAxis()->titleText(), "Sample");
    // Samples are numbered from 0, so the last of 1500 is 1499. The axis ends there and starts
    // kSampleSpan before it; the 10 seconds given to the constructor play no part.
    EXPECT_DOUBLE_EQ(chart.TimeAxis()->min(), 1499.0 - StripChart::kSampleSpan);
    EXPECT_DOUBLE_EQ(chart.TimeAxis()->max(), 1499.0);

    chart.SetTimed(true); // a header with a time column: its times place the samples
    EXPECT_EQ(chart.TimeAxis()->titleText(), "Time [s]");
    Sample timed;
    timed.time = 2.0;
    chart.Add({timed});
    chart.Refresh();
    // The axis starts at the timed sample's 2.0, so the 1500 samples charted by number before no
    // longer affect it.
    EXPECT_DOUBLE_EQ(chart.TimeAxis()->min(), 2.0);
}

} // namespace
