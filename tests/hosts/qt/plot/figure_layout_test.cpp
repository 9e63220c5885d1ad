// The figure's texts at every size from a thumbnail to a wall: each label
// whole inside the picture and clear of the others, the ticks readable
// numbers on round values, as many time ticks as the width has room for,
// and nothing cut at the picture's edge.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "figure.hpp"
#include "strip_chart.hpp"

namespace {

using pendraplot::Envelope;
using pendraplot::FigureLayout;
using pendraplot::kAxes;

constexpr double kMax = std::numeric_limits<double>::max();

// Values come from a function of sample and axis, so a case needs to store only its positions.
struct Recording {
    const char* name;
    std::vector<double> x;
    // Value of axis a at sample i.
    std::function<double(std::size_t, std::size_t)> value;
    bool timed = true;
    bool saturated = false;
};

// The picture together with the layout DrawFigure reported for it, so a test can hold labels and
// pixels against each other.
struct Drawn {
    QImage image;
    FigureLayout layout;
};

// Builds the envelope with two bins per pixel column, 320 for a picture 160 wide, then draws the
// whole recording onto white.
Drawn Draw(const Recording& r, QSize size) {
    Envelope envelope(2 * static_cast<std::size_t>(size.width()),
                      -std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < r.x.size(); ++i) {
        std::array<double, kAxes> v{};
        for (std::size_t a = 0; a < kAxes; ++a) {
            v[a] = r.value(i, a);
        }
        // Saturation is one sample in the middle: of 1001 samples number 500, at 5 s.
        envelope.Add(r.x[i], v, r.saturated && i == r.x.size() / 2);
    }
    pendraplot::RecordingInfo info;
    info.timed = r.timed;
    info.flagged = r.saturated;
    info.forceUnit = QStringLiteral("N");
    info.torqueUnit = QStringLiteral("Nm");
    // A recording at one position has a first equal to its last, which would make a range of no
    // width; such a recording gets a range around its position instead.
    const pendraplot::FigureRange range =
        envelope.First() < envelope.Last()
            ? pendraplot::FigureRange{envelope.First(), envelope.Last()}
            : pendraplot::AroundOnePosition(envelope.First());
    Drawn drawn{QImage(size, QImage::Format_RGB32), {}};
    // A new QImage holds undefined pixels, and the edge checks compare with pure white.
    drawn.image.fill(Qt::white);
    QPainter painter(&drawn.image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawn.layout = pendraplot::DrawFigure(painter, QRectF(QPointF(0, 0), QSizeF(size)),
                                          {envelope, info, range});
    return drawn;
}

// Both ends are included: Series(3, 0.0, 2.0) gives 0, 1 and 2. n must be at least 2, as 1 would
// divide zero by zero.
std::vector<double> Series(std::size_t n, double from, double to) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = from + (to - from) * static_cast<double>(i) / static_cast<double>(n - 1);
    }
    return x;
}

// The legend test takes the first entry by its place, and two checks below go by name, so
// reordering or renaming these changes what is tested.
std::vector<Recording> Recordings() {
    // Axis a swings by 10 * (a + 1), from 10 for axis 0 to 60 for axis 5, and faster with each
    // axis, so the lines differ.
    const auto waves = [](std::size_t i, std::size_t a) {
        const double k = static_cast<double>(a) + 1;
        return k * 10 * std::sin(static_cast<double>(i) / 50.0 * k);
    };
    return {
        {"ten seconds of waves", Series(1001, 0.0, 10.0), waves, true, true},
        {"forces of plus and minus 1e308", Series(50, 0.0, 1.0),
         [](std::size_t i, std::size_t a) { return (i + a) % 2 ? 1e308 : -1e308; }},
        {"the largest doubles", Series(3, 0.0, 2.0),
         [](std::size_t i, std::size_t) { return i == 0 ? -kMax : kMax; }},
        {"times 0 to 1e308", {0.0, 1e308}, waves},
        {"times 0 to 1e-300", {0.0, 1e-300}, waves},
        {"times across the doubles", {-1e308, 0.0, 1e308}, waves},
        {"times far from 0", Series(100, 1e9, 1e9 + 1e-3), waves},
        {"one row", {2.5}, [](std::size_t, std::size_t a) { return static_cast<double>(a); }},
        {"sample numbers", Series(20001, 0.0, 20000.0), waves, false},
    };
}

bool IsNumber(const QString& text, double* value) {
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && std::isfinite(*value);
}

// Draws nine recordings at seven sizes, 63 figures, and sorts the labels by where they lie around
// the lower plot, since the layout is read here through text and box alone.
TEST(FigureLayout, EveryLabelIsWholeAndClearAtEverySize) {
    const QSize sizes[] = {{160, 120},  {200, 150},   {320, 240}, {640, 480},
                           {1200, 800}, {3000, 1000}, {400, 1600}};
    for (const Recording& r : Recordings()) {
        for (const QSize size : sizes) {
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            const Drawn drawn = Draw(r, size);
            const auto& labels = drawn.layout.labels;
            const QRectF picture(0, 0, size.width(), size.height());
            for (std::size_t i = 0; i < labels.size(); ++i) {
                EXPECT_TRUE(picture.contains(labels[i].box)) << labels[i].text.toStdString();
                // Compares each pair once. Boxes that merely touch along an edge do not count as
                // overlapping.
                for (std::size_t j = 0; j < i; ++j) {
                    EXPECT_FALSE(labels[i].box.intersects(labels[j].box))
                        << labels[i].text.toStdString() << " over " << labels[j].text.toStdString();
                }
            }
            // Nothing is cut at the edge: the outermost pixels are background.
            for (int x = 0; x < size.width(); ++x) {
                // Must be exactly white, so even the faint rim of a smoothed line at the edge
                // fails.
                for (const int y : {0, size.height() - 1}) {
                    ASSERT_EQ(drawn.image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
                }
            }
            for (int y = 0; y < size.height(); ++y) {
                for (const int x : {0, size.width() - 1}) {
                    ASSERT_EQ(drawn.image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
                }
            }

            // The time labels: under the lower plot, numbers, rising, distinct.
            const QRectF lower = drawn.layout.plots[1];
            std::vector<double> times;
            // One set of value labels per panel, upper then lower.
            std::array<std::set<QString>, 2> values;
            bool timeTitle = false;
            for (const auto& label : labels) {
                double value = 0;
                if (IsNumber(label.text, &value)) {
                    // Readable: a few digits, the rest said once in the title.
                    EXPECT_LE(label.text.size(), 9) << label.text.toStdString();
                }
                if (label.box.top() >= lower.bottom() && IsNumber(label.text, &value)) {
                    times.push_back(value);
                } else if (label.box.right() <= lower.left() && IsNumber(label.text, &value)) {
                    // A number left of the plots belongs to the upper panel when its middle is
                    // above the lower plot's top, otherwise to the lower one.
                    values[label.box.center().y() < lower.top() ? 0 : 1].insert(label.text);
                } else if (label.text.startsWith(r.timed ? "Time [s]" : "Sample number")) {
                    timeTitle = true;
                }
            }
            // Two at least where the plot is wide enough for two long labels.
            ASSERT_GE(times.size(), lower.width() >= 300 ? 2u : 1u);
            for (std::size_t i = 1; i < times.size(); ++i) {
                // Strictly less, so two ticks that round to the same text fail as well as ticks
                // out of order.
                EXPECT_LT(times[i - 1], times[i]);
            }
            for (const auto& panel : values) {
                EXPECT_GE(panel.size(), 1u);
            }
            // Below 240 pixels in height, here 120 and 150, the title may be missing.
            if (size.height() >= 240) {
                EXPECT_TRUE(timeTitle);
            }
            // The samples differ only from the third decimal on after ten leading digits, too long
            // for a label of nine characters. The labels then give the rest and the title the
            // offset.
            if (std::string(r.name) == "times far from 0" && !times.empty()) {
                EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const auto& label) {
                    return label.text == "Time [s] + 1000000000";
                }));
            }
            // About a tick per hundred pixels where the labels leave room.
            if (std::string(r.name) == "ten seconds of waves") {
                // A plot 1000 pixels wide must have from 5 to 22 ticks.
                EXPECT_GE(static_cast<double>(times.size()), lower.width() / 200);
                EXPECT_LE(static_cast<double>(times.size()), lower.width() / 50 + 2);
            }
        }
    }
}

TEST(FigureLayout, TheLegendNamesSaturationOnlyWhenSomethingSaturated) {
    for (const bool saturated : {false, true}) {
        SCOPED_TRACE(saturated ? "saturated" : "not saturated");
        // A copy, because the first recording is saturated by default and one round needs it
        // without.
        Recording r = Recordings()[0];
        r.saturated = saturated;
        // At this size the legend has room; the assertion keeps the count below from passing for
        // want of a legend.
        const Drawn drawn = Draw(r, {1200, 800});
        ASSERT_TRUE(drawn.layout.legend);
        int named = 0;
        for (const auto& label : drawn.layout.labels) {
            named += label.text == "saturated" ? 1 : 0;
        }
        // Two entries, for the two panels.
        EXPECT_EQ(named, saturated ? 2 : 0);
    }
}

} // namespace

namespace {

// A component has one colour in both of the host's pictures.
TEST(FigureColours, AreThoseOfPendraViewsChart) {
    // The two programs keep their colours in separate places, so a change to one of them has to be
    // made in the other too.
    for (std::size_t axis = 0; axis < kAxes; ++axis) {
        EXPECT_EQ(pendraplot::AxisColour(axis), pendraview::StripChart::kColours[axis])
            << pendraplot::kAxisNames[axis];
    }
}

} // namespace
