/*
 * Draws the components of force and torque samples as scrolling lines over one horizontal axis.
 * Add only stores samples in the buffer and marks the chart dirty; Refresh copies the buffered
 * points into the series and fits the axes to them. Restart swaps in an empty buffer and relabels
 * the horizontal axis. It runs at the end of construction and whenever SetTimed changes the
 * setting, because positions in seconds and positions in sample numbers cannot share a buffer.
 */
#include "strip_chart.hpp"

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <cmath>

namespace pendraview {

namespace {

// Enough points for a smooth line at any usual width, few enough to redraw
// sixty times a second.
constexpr std::size_t kBuckets = 600;

// Both ends of an axis for values in [low, high]: a little room around them,
// never an empty range.
std::pair<double, double> AxisRange(std::optional<std::pair<double, double>> range) {
    if (!range) {
        return {-1.0, 1.0};
    }
    auto [low, high] = *range;
    // A tenth of the spread, but at least a thousandth of the larger magnitude, so a constant
    // signal still gets a range. Values from 0 to 10 give a margin of 1 and the axis -1 to 11; a
    // constant 5 gives 0.005 and the axis 4.995 to 5.005.
    const double margin =
        std::max((high - low) * 0.1, std::max(std::abs(low), std::abs(high)) * 1e-3);
    // Reached when both ends are 0, which leaves no magnitude to scale by.
    if (margin <= 0.0) {
        return {low - 1.0, high + 1.0};
    }
    return {low - margin, high + margin};
}

QString AxisTitle(const char* what, const QString& unit) {
    return unit.isEmpty() ? QString::fromLatin1(what)
                          : QStringLiteral("%1 [%2]").arg(QLatin1String(what), unit);
}

} // namespace

const std::array<QColor, kComponents> StripChart::kColours = {
    QColor(0x1f, 0x77, 0xb4), // Fx blue
    QColor(0x2c, 0xa0, 0x2c), // Fy green
    QColor(0x94, 0x67, 0xbd), // Fz violet
    QColor(0xff, 0x7f, 0x0e), // Tx orange
    QColor(0x8c, 0x56, 0x4b), // Ty brown
    QColor(0xd6, 0x37, 0x9e), // Tz magenta
};

StripChart::StripChart(double seconds, Spacing spacing, QWidget* parent)
    : QChartView(parent), seconds_(seconds), spacing_(spacing),
      buffer_(spacing == Spacing::BySampleNumber ? kSampleSpan : seconds, kBuckets) {
    auto* chart = new QChart;
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setBackgroundRoundness(0);

    time_ = new QValueAxis;
    force_ = new QValueAxis;
    torque_ = new QValueAxis;
    chart->addAxis(time_, Qt::AlignBottom);
    chart->addAxis(force_, Qt::AlignLeft);
    chart->addAxis(torque_, Qt::AlignRight);

    for (std::size_t c = 0; c < kComponents; ++c) {
        auto* series = new QLineSeries;
        series->setName(QString::fromLatin1(kComponentNames[c].data(),
                                            static_cast<qsizetype>(kComponentNames[c].size())));
        QPen pen(kColours[c]);
        pen.setWidthF(1.5);
        if (c >= Tx) {
            pen.setStyle(Qt::DashLine);
        }
        series->setPen(pen);
        // The series has to be in the chart before it can be attached to an axis, and so do the
        // axes. The chart owns them from then on.
        chart->addSeries(series);
        series->attachAxis(time_);
        series->attachAxis(c < Tx ? force_ : torque_);
        series_[c] = series;
    }
    // The view gives up the empty chart it started with without deleting it.
    QChart* const empty = this->chart();
    setChart(chart);
    delete empty;
    setRenderHint(QPainter::Antialiasing, false);
    SetUnits({}, {});
    Restart();
}

void StripChart::SetTimed(bool timed) {
    if (timed != timed_) {
        timed_ = timed;
        Restart();
    }
}

void StripChart::Restart() {
    buffer_ = StripBuffer(BySampleNumber() ? kSampleSpan : seconds_, kBuckets);
    count_ = 0.0;
    time_->setTitleText(BySampleNumber() ? QStringLiteral("Sample") : QStringLiteral("Time [s]"));
    time_->setLabelFormat(BySampleNumber() ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    dirty_ = true;
    Refresh();
}

void StripChart::SetUnits(const QString& force, const QString& torque) {
    force_->setTitleText(AxisTitle("Force", force));
    torque_->setTitleText(AxisTitle("Torque", torque));
}

void StripChart::Add(const std::vector<Sample>& samples) {
    const bool byNumber = BySampleNumber();
    for (const auto& sample : samples) {
        // By number, positions run 0, 1, 2 and so on since the last Restart. Otherwise a sample
        // without a time of its own (NaN) is placed by its arrival.
        const double t = byNumber ? count_ : std::isnan(sample.time) ? sample.arrival : sample.time;
        count_ += 1.0;
        buffer_.Add(t, sample.values);
    }
    dirty_ = dirty_ || !samples.empty();
}

void StripChart::Refresh() {
    // A clean chart is skipped only while it holds points; an empty one goes on and gets the
    // default ranges.
    if (!dirty_ && buffer_.Latest()) {
        return;
    }
    dirty_ = false;
    QList<QPointF> points;
    for (std::size_t c = 0; c < kComponents; ++c) {
        points.clear();
        buffer_.CopyPoints(c, [&](const StripBuffer::Point& p) { points.append({p.t, p.value}); });
        series_[c]->replace(points);
    }
    // The chart fills from the left until a whole span has passed, then scrolls.
    const double span = buffer_.Span();
    const double latest = buffer_.Latest().value_or(0.0);
    // With a span of 10 and points from 0 to 4, left is max(-6, 0) = 0 and the axis shows 0 to 10.
    // With the latest at 25 and the earliest kept at 15, left is 15 and the axis ends at 25.
    const double left = std::max(latest - span, buffer_.Earliest().value_or(0.0));
    time_->setRange(left, left + span);
    const auto [fLow, fHigh] = AxisRange(buffer_.Range(Fx, Tx));
    force_->setRange(fLow, fHigh);
    // This may widen the range to round tick values, so it has to follow setRange.
    force_->applyNiceNumbers();
    const auto [tLow, tHigh] = AxisRange(buffer_.Range(Tx, kComponents));
    torque_->setRange(tLow, tHigh);
    torque_->applyNiceNumbers();
}

} // namespace pendraview
