// The strip chart: its time axis from the input's times, the sample rate or
// the sample number; forces and torques sharing their zero line; pause,
// zoom, pan, hidden series and export.

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

#include "chart_scale.hpp"
#include "sample_format.hpp"
#include "strip_chart.hpp"

namespace {

using namespace pendraview;

// count samples, i from 0: Fx rises 0..10, Fz stays -10, Tx 0.5; time i *
// dt when dt > 0, else none.  All arrive at once.
std::vector<Sample> Ramp(int count, double dt) {
    std::vector<Sample> samples;
    for (int i = 0; i < count; ++i) {
        Sample s;
        // A NaN time marks a sample that came without one.
        s.time = dt > 0.0 ? i * dt : std::nan("");
        s.arrival = 0.0;
        s.values = {10.0 * i / count, 0, -10, 0.5, 0, 0};
        samples.push_back(s);
    }
    return samples;
}

class ChartFixture : public testing::Test {
protected:
    void Show(StripChart& chart) {
        // The fixed size keeps pixel positions comparable from test to test, and the mouse and
        // paint tests need the window really on screen.
        chart.resize(600, 240);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
};

TEST(StripChart, ColoursStayClearOfTheVectorColours) {
    for (std::size_t c = 0; c < kComponents; ++c) {
        const QColor colour = StripChart::kColours[c];
        EXPECT_NE(colour, QColor(Qt::red)) << c;
        EXPECT_NE(colour, QColor(Qt::cyan)) << c;
        // Black and greys have equal channels.
        EXPECT_FALSE(colour.red() == colour.green() && colour.green() == colour.blue()) << c;
        for (std::size_t d = 0; d < c; ++d) {
            EXPECT_NE(colour, StripChart::kColours[d]) << c << " " << d;
        }
    }
}

TEST(StripChart, TheTimeAxisIsTheInputsTimeElseTheRateElseTheSampleNumber) {
    const struct {
        const char* what;
        double rate;
        double dt; // the time column's step; 0 for none
        int count; // samples sent at once, then the input ends
        const char* title;
        double low, high;
    } cases[] = {
        {"a 2 s recording with times", 0.0, 0.002, 1001, "Time [s]", 0.0, 2.0},
        {"times win over a rate", 50.0, 0.002, 1001, "Time [s]", 0.0, 2.0},
        {"a rate without times", 100.0, 0.0, 201, "Time [s]", 0.0, 2.0},
        {"neither: sample numbers", 0.0, 0.0, 1500, "Sample", 0.0, 1499.0},
    };
    for (const auto& c : cases) {
        StripChart chart(10.0, c.rate);
        chart.SetUnits("N", "Nm");
        chart.Add(Ramp(c.count, c.dt));
        // Ending the input makes the axis fit the samples instead of the 10 s span. The last
        // sample is at 1000 * 0.002 = 2 s, or by the rate at 200 / 100 = 2 s; in the second case
        // the rate of 50 would have given 20 s.
        chart.SetEnded(true);
        EXPECT_EQ(chart.TimeTitle(), c.title) << c.what;
        EXPECT_NEAR(chart.TimeRange().low, c.low, 1e-9) << c.what;
        EXPECT_NEAR(chart.TimeRange().high, c.high, 1e-9) << c.what;
        EXPECT_EQ(chart.ForceTitle(), "Force [N]");
        EXPECT_EQ(chart.TorqueTitle(), "Torque [Nm]");
    }
}

TEST(StripChart, ALiveChartFillsItsSpanThenScrolls) {
    StripChart chart(2.0, 0.0);
    chart.Add(Ramp(101, 0.01)); // 0 .. 1 s: still filling
    EXPECT_DOUBLE_EQ(chart.TimeRange().low, 0.0);
    EXPECT_DOUBLE_EQ(chart.TimeRange().high, 2.0);
    auto later = Ramp(501, 0.01); // 0 .. 5 s, a new recording (time ran back)
    // The batch begins at 0, before the 1 s already reached, so the chart starts afresh. Its end
    // at 5 s is past the 2 s span, which leaves 3 to 5 s shown.
    chart.Add(later);
    EXPECT_DOUBLE_EQ(chart.TimeRange().low, 3.0);
    EXPECT_DOUBLE_EQ(chart.TimeRange().high, 5.0);
}

TEST(StripChart, ForcesAndTorquesShareTheirZeroLine) {
    StripChart chart(10.0, 0.0);
    std::vector<Sample> samples = Ramp(100, 0.01);
    // Fy pulls the force axis far below zero while Ty stretches the torque axis above it; fitted
    // one by one, the two would have their zero lines at different heights.
    samples[10].values[Fy] = -37.0;
    samples[20].values[Ty] = 2.2;
    chart.Add(samples);
    const auto [force, torque] = chart.ValueRanges();
    EXPECT_LE(force.low, -37.0);
    EXPECT_GE(force.high, 10.0);
    EXPECT_LE(torque.low, 0.0);
    EXPECT_GE(torque.high, 2.2);
    EXPECT_NEAR(force.Fraction(0.0), torque.Fraction(0.0), 1e-12);
}

TEST(ChartScale, ZeroSitsAtOneHeightOnBothAxesWithLittleWidening) {
    const struct {
        AxisRange force, torque;
    } cases[] = {
        {{-10, 30}, {-1, 1}},
        {{0, 100}, {-5, 0}}, // all above against all below: half way
        {{-3, 1}, {0, 2}},
        {{-1, 1}, {-1, 1}},
    };
    for (const auto& c : cases) {
        // With zero half way up, 0..100 has to become -100..100 and -5..0 has to become -5..5.
        // That is exactly twice the width, so the limit below leaves no room beyond it.
        const auto [f, t] = ShareZero(c.force, c.torque);
        EXPECT_NEAR(f.Fraction(0.0), t.Fraction(0.0), 1e-12);
        EXPECT_LE(f.low, c.force.low);
        EXPECT_GE(f.high, c.force.high);
        EXPECT_LE(t.low, c.torque.low);
        EXPECT_GE(t.high, c.torque.high);
        // Never more than twice as wide as needed, on either axis.
        EXPECT_LE(f.Span(), 2.0 * c.force.Span() + 1e-9);
        EXPECT_LE(t.Span(), 2.0 * c.torque.Span() + 1e-9);
    }
    // Zero is counted by exact comparison: a tick a rounding error away from it would not count.
    const auto ticks = Ticks({-0.3, 0.7}, RoundStep(1.0, 5));
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 0.0), 1);
    EXPECT_EQ(RangeFor(std::pair{2.0, 3.0}).low, 0.0); // zero is always inside
}

TEST_F(ChartFixture, PauseStandsStillWhileSamplesArriveAndResumeCatchesUp) {
    StripChart chart(2.0, 0.0);
    Show(chart);
    chart.Add(Ramp(301, 0.01)); // 0 .. 3 s
    chart.Refresh();
    QSignalSpy paused(&chart, &StripChart::pausedChanged);
    chart.SetPaused(true);
    ASSERT_EQ(paused.count(), 1);
    const AxisRange frozen = chart.TimeRange();
    std::vector<Sample> more;
    // The times go on from 3.01 s, since starting again at 0 would be a new recording. The last is
    // 599 * 0.01 = 5.99 s, where the axis must end after the pause, so samples that come meanwhile
    // have to be kept.
    for (int i = 301; i < 600; ++i) {
        Sample s;
        s.time = i * 0.01;
        more.push_back(s);
    }
    chart.Add(more);
    chart.Refresh();
    EXPECT_EQ(chart.TimeRange(), frozen);
    chart.SetPaused(false);
    EXPECT_NEAR(chart.TimeRange().high, 5.99, 1e-9);
    EXPECT_EQ(paused.count(), 2);
}

TEST_F(ChartFixture, TheWheelZoomsAndADragPansAPausedChart) {
    StripChart chart(10.0, 0.0);
    Show(chart);
    chart.Add(Ramp(1001, 0.01)); // 0 .. 10 s
    const QRect plot = chart.PlotRect();
    const QPointF middle = plot.center();
    // An angle of 120 is one notch of an ordinary wheel. Turned this way it scales the span by
    // 0.8, from 10 s to 8 s.
    QWheelEvent in(middle, chart.mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &in);
    EXPECT_TRUE(chart.IsPaused()); // zooming stops the chart
    const AxisRange zoomed = chart.TimeRange();
    EXPECT_NEAR(zoomed.Span(), 8.0, 1e-9);
    // The time under the pointer before the zoom, on the full 0 to 10 s; the zoomed axis must have
    // the same time at that place. Near the middle that is about 5 s, so the axis becomes about 1
    // to 9 s.
    const double at = 10.0 * (middle.x() - plot.left()) / plot.width();
    EXPECT_NEAR(zoomed.low + (middle.x() - plot.left()) / plot.width() * zoomed.Span(), at, 1e-9);

    const auto [force, torque] = chart.ValueRanges();
    // With Ctrl the wheel acts on the values and leaves the time axis alone. A notch the other way
    // widens by 1.25, the inverse of 0.8, and zero stays at one height on both axes.
    QWheelEvent values(middle, chart.mapToGlobal(middle), {}, {0, -120}, Qt::NoButton,
                       Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &values);
    const auto [wideForce, wideTorque] = chart.ValueRanges();
    EXPECT_NEAR(wideForce.Span(), force.Span() * 1.25, 1e-9);
    EXPECT_NEAR(wideForce.Fraction(0.0), wideTorque.Fraction(0.0), 1e-12);
    EXPECT_EQ(chart.TimeRange(), zoomed);

    // Dragging right by a tenth of the plot shows earlier times.
    const QPoint from = plot.center();
    // A tenth of 8 s moves the low end from about 1 s to 0.2 s, still within the samples. The
    // distance is cut to whole pixels, so the drag may fall short by up to 0.9 pixel, which the
    // 0.02 s allow for.
    QTest::mousePress(&chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(&chart, from + QPoint(plot.width() / 10, 0));
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, from + QPoint(plot.width() / 10, 0));
    EXPECT_NEAR(chart.TimeRange().low, zoomed.low - zoomed.Span() / 10, 0.02);

    // A double click ends the pause that the zoom began.
    QTest::mouseDClick(&chart, Qt::LeftButton, {}, from);
    EXPECT_FALSE(chart.IsPaused());
}

TEST_F(ChartFixture, ALegendClickHidesASeriesAndItsRange) {
    StripChart chart(10.0, 0.0);
    Show(chart);
    std::vector<Sample> samples = Ramp(100, 0.01);
    // One far value decides the force range, so its low end shows whether Fz is counted. Without
    // Fz, only Fx and Fy remain, and neither goes below zero.
    samples[5].values[Fz] = -500.0;
    chart.Add(samples);
    EXPECT_LE(chart.ValueRanges().first.low, -500.0);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.LegendItemRect(Fz).center());
    EXPECT_FALSE(chart.IsSeriesVisible(Fz));
    EXPECT_GT(chart.ValueRanges().first.low, -100.0);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.LegendItemRect(Fz).center());
    EXPECT_TRUE(chart.IsSeriesVisible(Fz));
}

TEST_F(ChartFixture, ABurstPaintsOnceAndNothingNewPaintsNothing) {
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            // False lets the event go on to the chart, which still paints.
            return false;
        }
    } counter;
    StripChart chart(10.0, 0.0);
    Show(chart);
    // Lets the paints that come with showing the window pass before the filter starts counting.
    QTest::qWait(20);
    chart.installEventFilter(&counter);
    // No events are handled between these calls, so a paint asked for by any of them waits for
    // qWait. Each ramp starts again at time 0 and so restarts the chart.
    for (int i = 0; i < 50; ++i) {
        chart.Add(Ramp(10, 0.01));
    }
    chart.Refresh();
    QTest::qWait(20);
    EXPECT_EQ(counter.paints, 1);
    chart.Refresh();
    QTest::qWait(20);
    EXPECT_EQ(counter.paints, 1);
}

TEST(StripChart, ACsvBySampleNumberReadsBackToo) {
    StripChart chart(1.0, 0.0);
    // With no times and a rate of 0 the chart goes by sample number; the parser must still accept
    // each line of that export.
    chart.Add(Ramp(3, 0.0));
    std::istringstream lines(chart.Csv());
    std::string line;
    SampleParser parser;
    std::vector<Sample> read;
    while (std::getline(lines, line)) {
        const auto outcome = parser.Feed(line);
        EXPECT_NE(outcome.kind, SampleParser::Kind::Unreadable) << line << ": " << outcome.note;
        EXPECT_NE(outcome.kind, SampleParser::Kind::Refused) << line << ": " << outcome.note;
        if (outcome.kind == SampleParser::Kind::Sample) {
            read.push_back(outcome.sample);
        }
    }
    ASSERT_EQ(read.size(), 3u);
    EXPECT_DOUBLE_EQ(read.back().values[Fx], 10.0 * 2 / 3);
}

TEST(StripChart, TheCsvHoldsTheShownSamplesAndReadsBack) {
    StripChart chart(1.0, 0.0);
    chart.SetUnits("N", "Nm");
    std::vector<Sample> samples = Ramp(301, 0.01); // 0 .. 3 s; the last second is shown
    // Some of these lose something when cut to a few digits, and the sizes run from very small to
    // very large. They are compared exactly below, so the text must carry enough digits to give
    // back the same doubles.
    samples.back().values = {0.1, -2.5e-7, 1e300, 3.0, -0.0, 1.0 / 3.0};
    chart.Add(samples);
    const std::string csv = chart.Csv();
    std::istringstream lines(csv);
    std::string line;
    SampleParser parser;
    std::vector<Sample> read;
    while (std::getline(lines, line)) {
        const auto outcome = parser.Feed(line);
        if (outcome.kind == SampleParser::Kind::Sample) {
            read.push_back(outcome.sample);
        } else {
            EXPECT_EQ(outcome.kind, SampleParser::Kind::Header) << line;
        }
    }
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "time [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]");
    EXPECT_EQ(parser.Layout().forceUnit, "N");
    // Both ends count: 1 s in steps of 0.01 s makes 100 steps and 101 samples, numbers 200 to 300.
    ASSERT_EQ(read.size(), 101u); // 2 .. 3 s
    EXPECT_DOUBLE_EQ(read.front().time, 2.0);
    EXPECT_EQ(read.back().values, samples.back().values);
    EXPECT_EQ(read.back().time, samples.back().time);
}

} // namespace

namespace {

// The value cursor: under the pointer, the sample nearest its time with its
// six values; nothing outside the plot.
TEST_F(ChartFixture, TheCursorShowsTheSampleNearestThePointer) {
    StripChart chart(10.0, 0.0);
    Show(chart);
    chart.Add(Ramp(1000, 0.001));
    // Once ended, the axis fits 0 to 0.999 s rather than the 10 s span, so a pixel covers more
    // than one sample.
    chart.SetEnded(true);
    chart.Refresh();
    const QRect plot = chart.PlotRect();
    const AxisRange time = chart.TimeRange();
    for (const double share : {0.0, 0.137, 0.5, 0.99}) {
        const int x = plot.left() + static_cast<int>(std::lround(share * plot.width()));
        QTest::mouseMove(&chart, QPoint(x, plot.center().y()));
        // Worked out from the whole pixel, not from share: rounding moves the pointer by up to
        // half a pixel, which can be enough to make another sample the nearest.
        const double t =
            time.low + (x - plot.left()) / static_cast<double>(plot.width()) * time.Span();
        // The nearest of all samples, the earlier one of two as near.
        int i = 0;
        for (int k = 1; k < 1000; ++k) {
            if (std::abs(k * 0.001 - t) < std::abs(i * 0.001 - t)) {
                i = k;
            }
        }
        const auto sample = chart.CursorSample();
        ASSERT_TRUE(sample) << share;
        // Exact, because i * 0.001 is the same product that Ramp stored.
        EXPECT_EQ(sample->t, i * 0.001) << share;
        EXPECT_EQ(sample->values[Fx], 10.0 * i / 1000) << share;
        const QString text = chart.CursorText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("t %1 s\n").arg(i * 0.001, 0, 'g', 6)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Fz -10"))) << text.toStdString();
    }
    // Ten pixels left of the plot there is nothing to show, and the sample found in the last round
    // must not linger.
    QTest::mouseMove(&chart, QPoint(plot.left() - 10, plot.center().y()));
    EXPECT_FALSE(chart.CursorSample());
    EXPECT_TRUE(chart.CursorText().isEmpty());
}

} // namespace
