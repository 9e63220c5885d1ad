#include "figure.hpp"

#include <QAreaSeries>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "envelope.hpp"

namespace pendraplot {
namespace {

// Points per series and panel: two per bucket, a bucket about a pixel wide.
std::size_t Buckets(const QRectF& bounds) {
    return static_cast<std::size_t>(std::max(1.0, bounds.width()));
}

// The lowest and highest value of the chosen axes over range, widened a
// little so that no line runs along the frame, and never empty.
std::pair<double, double> ValueRange(const ForceRecording& recording, std::size_t first,
                                     const FigureRange& range) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto& x = recording.position;
    const auto begin = std::lower_bound(x.begin(), x.end(), range.from) - x.begin();
    const auto end = std::upper_bound(x.begin(), x.end(), range.to) - x.begin();
    for (std::size_t axis = first; axis < first + 3; ++axis) {
        for (auto i = begin; i < end; ++i) {
            low = std::min(low, recording.values[axis][i]);
            high = std::max(high, recording.values[axis][i]);
        }
    }
    if (!(low <= high)) {
        return {-1.0, 1.0};
    }
    const double margin = high > low ? 0.05 * (high - low) : std::max(1.0, std::abs(high) * 0.05);
    return {low - margin, high + margin};
}

void AddSaturated(QChart& chart, const ForceRecording& recording, const FigureRange& range,
                  double low, double high, double pixel, QValueAxis& xAxis, QValueAxis& yAxis) {
    if (recording.saturated.empty()) {
        return;
    }
    const auto stretches =
        FlaggedStretches(recording.position, recording.saturated, range.from, range.to, pixel);
    // One area under a stepped line that stands at the top of the panel over
    // each stretch and at the bottom elsewhere: one legend entry for all.
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    upper->append(range.from, low);
    for (auto [start, stop] : stretches) {
        const double half = std::max(0.0, pixel - (stop - start)) / 2.0;
        upper->append(start - half, low);
        upper->append(start - half, high);
        upper->append(stop + half, high);
        upper->append(stop + half, low);
    }
    upper->append(range.to, low);
    lower->append(range.from, low);
    lower->append(range.to, low);
    auto* area = new QAreaSeries(upper, lower);
    // The area draws the two lines but does not own them: its children go with it.
    upper->setParent(area);
    lower->setParent(area);
    area->setName(QStringLiteral("saturated"));
    area->setColor(SaturatedShade());
    area->setBorderColor(Qt::transparent);
    chart.addSeries(area);
    area->attachAxis(&xAxis);
    area->attachAxis(&yAxis);
}

// A tick step of 1, 2 or 5 times a power of ten that cuts span into about
// five parts, so that ticks fall on round times or sample numbers.
double RoundStep(double span) {
    const double rough = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    return 10.0 * power;
}

QChart* Panel(const ForceRecording& recording, std::size_t first, const QString& title,
              const QString& unit, const FigureRange& range, const QRectF& bounds) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setBackgroundRoundness(0);

    auto* xAxis = new QValueAxis;
    xAxis->setTitleText(recording.timed ? QStringLiteral("Time [s]") : QStringLiteral("Sample"));
    xAxis->setRange(range.from, range.to);
    xAxis->setTickType(QValueAxis::TicksDynamic);
    xAxis->setTickAnchor(0.0);
    xAxis->setTickInterval(RoundStep(range.to - range.from));
    if (!recording.timed) {
        xAxis->setLabelFormat(QStringLiteral("%.0f"));
    }
    auto* yAxis = new QValueAxis;
    yAxis->setTitleText(unit.isEmpty() ? title : QStringLiteral("%1 [%2]").arg(title, unit));
    const auto [low, high] = ValueRange(recording, first, range);
    yAxis->setRange(low, high);
    yAxis->applyNiceNumbers();
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    const double pixel = (range.to - range.from) / std::max(1.0, bounds.width());
    AddSaturated(*chart, recording, range, yAxis->min(), yAxis->max(), pixel, *xAxis, *yAxis);
    for (std::size_t axis = first; axis < first + 3; ++axis) {
        auto* series = new QLineSeries;
        series->setName(QString::fromLatin1(kAxisNames[axis]));
        series->setPen(QPen(SeriesColours()[axis - first], 1.5));
        const auto points = Envelope(recording.position, recording.values[axis], range.from,
                                     range.to, Buckets(bounds));
        series->replace(QList<QPointF>(points.begin(), points.end()));
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    return chart;
}

} // namespace

QColor SaturatedShade() {
    return QColor(148, 103, 189, 70);
}

const std::array<QColor, 3>& SeriesColours() {
    static const std::array<QColor, 3> colours = {
        QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28)};
    return colours;
}

void DrawFigure(QPainter& painter, const QRectF& bounds, const ForceRecording& recording,
                const FigureRange& range) {
    QGraphicsScene scene;
    const QRectF top(0, 0, bounds.width(), bounds.height() / 2);
    const QRectF bottom(0, bounds.height() / 2, bounds.width(), bounds.height() - top.height());
    QChart* forces = Panel(recording, 0, QStringLiteral("Force"), recording.forceUnit, range, top);
    QChart* torques =
        Panel(recording, 3, QStringLiteral("Torque"), recording.torqueUnit, range, bottom);
    scene.addItem(forces);
    scene.addItem(torques);
    forces->setGeometry(top);
    torques->setGeometry(bottom);
    // One time axis for both panels: their plots start and end at the same
    // columns, whatever the widths of their value labels.
    forces->layout()->activate();
    torques->layout()->activate();
    const QRectF upper = forces->plotArea();
    const QRectF lower = torques->plotArea();
    const qreal left = std::max(upper.left(), lower.left());
    const qreal right = std::min(upper.right(), lower.right());
    for (auto [chart, area] : {std::pair{forces, upper}, std::pair{torques, lower}}) {
        QMargins margins = chart->margins();
        margins.setLeft(margins.left() + static_cast<int>(std::lround(left - area.left())));
        margins.setRight(margins.right() + static_cast<int>(std::lround(area.right() - right)));
        chart->setMargins(margins);
        chart->layout()->activate();
    }
    scene.setSceneRect(QRectF(0, 0, bounds.width(), bounds.height()));
    painter.fillRect(bounds, Qt::white);
    scene.render(&painter, bounds, scene.sceneRect());
}

} // namespace pendraplot
