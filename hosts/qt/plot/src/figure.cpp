#include "figure.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <pendraqt/component_colours.hpp>

namespace pendraplot {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
// A line with more points than the plot has columns that runs up and down
// more than this many times the plot's height is noise at the figure's
// scale: drawn as bars per column (DrawDense), not stroked.
constexpr double kDenseTravel = 20.0;
// About one time tick per this many pixels of the plot's width.
constexpr double kPixelsPerTimeTick = 100.0;

QColor TextColour() {
    return QColor(0x20, 0x20, 0x20);
}

// (x - from) / (to - from), halved throughout where the span overflows.
double Fraction(double x, double from, double to) {
    const double span = to - from;
    if (std::isfinite(span)) {
        return (x - from) / span;
    }
    return (x / 2 - from / 2) / (to / 2 - from / 2);
}

// [from, to] of an axis laid over the pixels [start, end].
struct Mapping {
    double from = 0.0;
    double to = 1.0;
    double start = 0.0;
    double end = 1.0;

    double Pixel(double value) const { return start + Fraction(value, from, to) * (end - start); }
    // The pixels a distance of step covers.
    double Pixels(double step) const {
        return std::abs(end - start) * (step / 2) / (to / 2 - from / 2);
    }
};

// The first step of 1, 2 or 5 times a power of ten no smaller than
// (to - from) / parts, reckoned in logarithms so that no span overflows.
double RoundStep(double from, double to, double parts) {
    const double exponent = std::log10(to / 2 - from / 2) + std::log10(2.0 / parts);
    const double power = std::floor(exponent);
    const double mantissa = std::pow(10.0, exponent - power);
    double factor = 10.0;
    for (const double candidate : {1.0, 2.0, 5.0}) {
        if (candidate >= mantissa * (1 - 1e-12)) {
            factor = candidate;
            break;
        }
    }
    const double step = factor * std::pow(10.0, power);
    if (!std::isfinite(step)) {
        return 1e308;
    }
    return std::max(step, std::numeric_limits<double>::denorm_min());
}

// The round step after step: 1, 2, 5, 10, 20 ...
double NextStep(double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double factor = std::round(step / power);
    const double next = (factor < 1.5 ? 2.0 : factor < 3.5 ? 5.0 : 10.0) * power;
    return std::isfinite(next) ? next : step;
}

// The multiples of step within [from, to].
std::vector<double> TickValues(double from, double to, double step) {
    std::vector<double> ticks;
    for (double k = std::ceil(from / step); k <= std::floor(to / step) && ticks.size() < 1000;
         ++k) {
        ticks.push_back(k == 0 ? 0.0 : k * step);
        if (k + 1 == k) {
            break; // beyond the integers a double holds: all further ticks are one
        }
    }
    return ticks;
}

// Tick labels with as many digits as the step needs, the same for every
// tick of an axis: fixed for everyday numbers, else in exponent form.
struct TickFormat {
    char style = 'f';
    int precision = 0;
};

TickFormat FormatOf(double step, const std::vector<double>& ticks) {
    double largest = 0.0;
    for (const double tick : ticks) {
        largest = std::max(largest, std::abs(tick));
    }
    const int stepExponent = static_cast<int>(std::floor(std::log10(step)));
    const int largestExponent =
        largest > 0.0 ? static_cast<int>(std::floor(std::log10(largest))) : stepExponent;
    if (largestExponent >= 9 || stepExponent <= -5) {
        return {'e', std::clamp(largestExponent - stepExponent, 0, 16)};
    }
    return {'f', std::max(0, -stepExponent)};
}

QString TickText(double value, TickFormat format) {
    if (value == 0.0) {
        return QStringLiteral("0");
    }
    return QString::number(value, format.style, format.precision);
}

// The lowest and highest value widened by a twentieth of the span each way,
// within the doubles, so that no line runs along the frame; never empty.
std::pair<double, double> PaddedRange(double low, double high) {
    if (!(low <= high)) {
        return {-1.0, 1.0};
    }
    double pad = (high / 2 - low / 2) / 10;
    if (low == high) {
        pad = std::abs(low) / 20;
        if (pad < std::numeric_limits<double>::min()) {
            pad = 1.0;
        }
    }
    return {std::max(-kLargest, low - pad), std::min(kLargest, high + pad)};
}

struct Ticks {
    double step = 1.0;
    std::vector<double> values;
    std::vector<QString> labels;
    double widest = 0.0;
    // What the labels leave out, when the ticks need more digits than a
    // label holds (times of day in seconds since 1970 to the millisecond):
    // each label is the tick less offset, and the axis title adds it.
    double offset = 0.0;
    QString offsetText;
};

// Labels of more significant digits than this show their ticks less an offset.
constexpr int kMostLabelDigits = 6;

Ticks MakeTicks(double from, double to, double step, const QFontMetricsF& metrics) {
    Ticks ticks;
    ticks.step = step;
    ticks.values = TickValues(from, to, step);
    double largest = 0.0;
    for (const double value : ticks.values) {
        largest = std::max(largest, std::abs(value));
    }
    const int stepExponent = static_cast<int>(std::floor(std::log10(step)));
    if (largest > 0.0 && std::floor(std::log10(largest)) - stepExponent >= kMostLabelDigits) {
        // A round offset a thousand steps coarse at or below the first tick:
        // the labels then keep about four digits before the step's.
        const int unitExponent = stepExponent + 3;
        const double unit = std::pow(10.0, unitExponent);
        const double offset = std::floor(from / unit) * unit;
        if (std::isfinite(offset) && offset != 0.0) {
            ticks.offset = offset;
            const int digits =
                static_cast<int>(std::floor(std::log10(std::abs(offset)))) - unitExponent + 1;
            const QString magnitude =
                std::abs(offset) < 1e15 && unitExponent >= 0
                    ? QString::number(std::abs(offset), 'f', 0)
                    : QString::number(std::abs(offset), 'g', std::clamp(digits, 1, 17));
            ticks.offsetText =
                (offset < 0 ? QStringLiteral(" \u2212 ") : QStringLiteral(" + ")) + magnitude;
        }
    }
    std::vector<double> shown = ticks.values;
    for (double& value : shown) {
        value -= ticks.offset;
    }
    const TickFormat format = FormatOf(step, shown);
    for (const double value : shown) {
        ticks.labels.push_back(TickText(value, format));
        ticks.widest = std::max(ticks.widest, metrics.horizontalAdvance(ticks.labels.back()));
    }
    return ticks;
}

// Ticks on a round step cutting [from, to] into about parts, or into more
// where that leaves fewer than two ticks to read the scale by; no step is
// less than least.
Ticks SpreadTicks(double from, double to, double parts, double least,
                  const QFontMetricsF& metrics) {
    Ticks ticks;
    for (int halvings = 0; halvings < 4; ++halvings, parts *= 2) {
        ticks = MakeTicks(from, to, std::max(least, RoundStep(from, to, parts)), metrics);
        if (ticks.values.size() >= 2) {
            break;
        }
    }
    return ticks;
}

// The texts of the figure: each placed only when it lies wholly inside the
// picture and clear of every text placed before it.
class Texts {
public:
    Texts(QPainter& painter, const QRectF& bounds, FigureLayout& layout)
        : painter_(painter), bounds_(bounds), layout_(layout) {}

    bool Fits(const QRectF& box) const {
        if (!bounds_.contains(box)) {
            return false;
        }
        return std::none_of(layout_.labels.begin(), layout_.labels.end(),
                            [&](const FigureLayout::Label& l) { return l.box.intersects(box); });
    }

    void Place(const QString& text, const QRectF& box, int flags) {
        if (!Fits(box)) {
            return;
        }
        painter_.setPen(TextColour());
        painter_.drawText(box, flags, text);
        layout_.labels.push_back({text, box});
    }

    // text turned a quarter to the left, read from below, centred on centre.
    void PlaceUpright(const QString& text, QPointF centre, double width, double height) {
        const QRectF box(centre.x() - height / 2, centre.y() - width / 2, height, width);
        if (!Fits(box)) {
            return;
        }
        painter_.save();
        painter_.setPen(TextColour());
        painter_.translate(centre);
        painter_.rotate(-90);
        painter_.drawText(QRectF(-width / 2, -height / 2, width, height), Qt::AlignCenter, text);
        painter_.restore();
        layout_.labels.push_back({text, box});
    }

private:
    QPainter& painter_;
    QRectF bounds_;
    FigureLayout& layout_;
};

struct Panel {
    std::size_t first = 0; // the first of its three axes
    QString name;
    QString unit;
    double low = -1.0;
    double high = 1.0;
    Ticks ticks;
    QString title; // empty when none fits
    QRectF plot;
};

// Pixel-aligned shading, at least kLeastShadeWidth pixels wide, of the
// saturated stretches within the plot; stretches less than a pixel apart
// are one.
void Shade(QPainter& painter, const Envelope& envelope, const Mapping& x, const QRectF& plot) {
    std::vector<std::pair<double, double>> columns;
    for (const auto& [from, to] : envelope.SaturatedStretches()) {
        double left = std::floor(x.Pixel(from));
        double right = std::ceil(x.Pixel(to));
        if (right - left < kLeastShadeWidth) {
            const double centre = std::floor((left + right) / 2);
            left = centre - std::floor(kLeastShadeWidth / 2);
            right = left + kLeastShadeWidth;
        }
        // Inside the frame, moved rather than narrowed at the ends.
        const double inner = plot.left() + 1;
        const double outer = plot.right() - 1;
        if (left < inner) {
            right = std::min(outer, std::max(right, inner + kLeastShadeWidth));
            left = inner;
        }
        if (right > outer) {
            left = std::max(inner, std::min(left, outer - kLeastShadeWidth));
            right = outer;
        }
        if (!columns.empty() && left - columns.back().second < 1.0) {
            columns.back().second = std::max(columns.back().second, right);
        } else {
            columns.emplace_back(left, right);
        }
    }
    for (const auto& [left, right] : columns) {
        painter.fillRect(QRectF(left, plot.top(), right - left, plot.height()), SaturatedShade());
    }
}

// A line with more points than the plot has columns, drawn as what it is at
// that scale: in each pixel column a bar from its lowest to its highest
// point, reaching back to where the line left the column before, so that it
// stays joined; far faster than stroking the zigzag, and as sharp.
void DrawDense(QPainter& painter, const QPolygonF& line, double lineWidth, const QColor& colour) {
    const double thick = std::max(1.0, std::round(lineWidth));
    const QPen pen(colour, lineWidth);
    double column = std::floor(line.front().x());
    double low = line.front().y();
    double high = low;
    QPointF last = line.front();
    const auto bar = [&] {
        const double top = std::floor(low - thick / 2);
        painter.fillRect(QRectF(column, top, thick, std::ceil(high + thick / 2) - top), colour);
    };
    for (const QPointF& point : line) {
        const double next = std::floor(point.x());
        if (next != column) {
            bar();
            const bool gap = next > column + 1;
            if (gap) {
                // A stretch without samples: a straight line across it.
                painter.setPen(pen);
                painter.drawLine(last, point);
            }
            column = next;
            low = high = gap ? point.y() : last.y();
        }
        low = std::min(low, point.y());
        high = std::max(high, point.y());
        last = point;
    }
    bar();
}

void DrawLines(QPainter& painter, const FigureData& data, const Panel& panel, const Mapping& x,
               const Mapping& y, double lineWidth, double markerRadius) {
    painter.save();
    // A recording that lies at one position is a column of points, drawn as
    // markers so that one sample shows, whole even on the frame.
    const bool points = data.envelope.First() == data.envelope.Last();
    const double reach = points ? markerRadius + 1 : 0.0;
    painter.setClipRect(panel.plot.adjusted(-reach, -reach, reach, reach));
    for (std::size_t axis = panel.first; axis < panel.first + 3; ++axis) {
        QPolygonF line;
        double travel = 0.0; // up and down, in pixels
        for (const QPointF& point : data.envelope.Points(axis)) {
            line.append(QPointF(x.Pixel(point.x()), y.Pixel(point.y())));
            if (line.size() > 1) {
                travel += std::abs(line.back().y() - line[line.size() - 2].y());
            }
        }
        const QColor colour = AxisColour(axis);
        if (points) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            for (const QPointF& point : line) {
                painter.drawEllipse(point, markerRadius, markerRadius);
            }
        } else if (static_cast<double>(line.size()) > panel.plot.width() &&
                   travel > kDenseTravel * panel.plot.height()) {
            DrawDense(painter, line, lineWidth, colour);
        } else {
            painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(line);
        }
    }
    painter.restore();
}

} // namespace

FigureRange AroundOnePosition(double position) {
    const double half = std::max(0.5, std::abs(position) * 0x1p-20);
    return {std::max(-kLargest, position - half), std::min(kLargest, position + half)};
}

QColor SaturatedShade() {
    return QColor(0xff, 0xc8, 0x50);
}

QColor FrameColour() {
    return QColor(0x60, 0x60, 0x60);
}

QColor GridColour() {
    return QColor(0xe0, 0xe0, 0xe0);
}

QColor AxisColour(std::size_t axis) {
    return QColor::fromRgb(pendraqt::kComponentRgb[axis]);
}

FigureLayout DrawFigure(QPainter& painter, const QRectF& bounds, const FigureData& data) {
    FigureLayout layout;
    const double width = bounds.width();
    const double height = bounds.height();
    QFont font = painter.font();
    font.setPixelSize(
        static_cast<int>(std::clamp(std::lround(std::min(width / 90, height / 50)), 7L, 14L)));
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    const double line = std::ceil(metrics.height());
    const double margin = std::max(2.0, std::round(font.pixelSize() * 0.5));
    const double tick = std::max(2.0, std::round(font.pixelSize() / 3.0));
    const double pad = tick;
    const double lineWidth = std::max(1.25, font.pixelSize() / 9.0);

    painter.fillRect(bounds, Qt::white);
    Texts texts(painter, bounds, layout);

    // Heights: half a value label above the upper plot, a label's height
    // between the plots, the time labels and the axis title below; the
    // title goes first when the plots would be too low.
    const double above = std::ceil(margin + line / 2);
    const double between = line + pad;
    double below = tick + pad + line + line + margin;
    if ((height - above - between - below) / 2 < 3 * line) {
        below -= line;
    }
    const bool xTitle = below > tick + pad + line + margin;
    const double plotHeight = std::max(1.0, std::floor((height - above - between - below) / 2));

    std::array<Panel, 2> panels;
    panels[0].first = 0;
    panels[0].name = QStringLiteral("Force");
    panels[0].unit = data.info.forceUnit;
    panels[1].first = 3;
    panels[1].name = QStringLiteral("Torque");
    panels[1].unit = data.info.torqueUnit;
    double labelsWidth = 0.0;
    bool titled = false;
    for (Panel& panel : panels) {
        const auto [low, high] = data.envelope.Values(panel.first, 3);
        std::tie(panel.low, panel.high) = PaddedRange(low, high);
        const double parts = std::max(1.0, std::floor(plotHeight / std::max(2 * line, 50.0)));
        panel.ticks = SpreadTicks(panel.low, panel.high, parts, 0.0, metrics);
        labelsWidth = std::max(labelsWidth, panel.ticks.widest);
        QStringList titles =
            panel.unit.isEmpty()
                ? QStringList{panel.name}
                : QStringList{QStringLiteral("%1 [%2]").arg(panel.name, panel.unit),
                              QStringLiteral("[%1]").arg(panel.unit)};
        for (QString& title : titles) {
            title += panel.ticks.offsetText;
        }
        for (const QString& title : titles) {
            if (metrics.horizontalAdvance(title) <= plotHeight) {
                panel.title = title;
                titled = true;
                break;
            }
        }
    }

    // Widths: the value axis's title and labels on the left, the legend on
    // the right while the plots keep most of the width.
    const double left = std::ceil(margin + (titled ? line + pad : 0.0) + labelsWidth + pad + tick);
    QStringList entries;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        entries.append(QString::fromLatin1(kAxisNames[axis]));
    }
    if (data.envelope.AnySaturated()) {
        entries.append(QStringLiteral("saturated"));
    }
    const double swatch = std::round(font.pixelSize() * 1.6);
    double entryWidth = 0.0;
    for (const QString& entry : entries) {
        entryWidth = std::max(entryWidth, metrics.horizontalAdvance(entry));
    }
    for (std::size_t axis = 3; axis < kAxes; ++axis) {
        entryWidth =
            std::max(entryWidth, metrics.horizontalAdvance(QString::fromLatin1(kAxisNames[axis])));
    }
    const double legendWidth = std::ceil(2 * pad + swatch + pad + entryWidth);
    layout.legend = static_cast<double>(entries.size()) * line <= plotHeight &&
                    width - left - margin - legendWidth >= 0.5 * width;
    const double right = width - margin - (layout.legend ? legendWidth : 0.0);

    double top = bounds.top() + above;
    for (Panel& panel : panels) {
        panel.plot = QRectF(bounds.left() + left, top, std::max(1.0, right - left), plotHeight);
        top += plotHeight + between;
    }
    layout.plots = {panels[0].plot, panels[1].plot};
    const QRectF& lowest = panels[1].plot;

    // Time ticks about every hundred pixels, further apart while their
    // labels would touch.
    Mapping x{data.range.from, data.range.to, lowest.left(), lowest.right()};
    Ticks xTicks =
        SpreadTicks(x.from, x.to, std::max(1.0, std::floor(lowest.width() / kPixelsPerTimeTick)),
                    data.info.timed ? 0.0 : 1.0, metrics);
    for (int tries = 0;
         tries < 64 && xTicks.values.size() > 1 && xTicks.widest + 2 * pad > x.Pixels(xTicks.step);
         ++tries) {
        xTicks = MakeTicks(x.from, x.to, NextStep(xTicks.step), metrics);
    }

    for (const Panel& panel : panels) {
        const QRectF& plot = panel.plot;
        const Mapping y{panel.low, panel.high, plot.bottom(), plot.top()};
        painter.fillRect(plot, Qt::white);
        painter.setPen(QPen(GridColour(), 1.0));
        for (const double value : xTicks.values) {
            const double px = std::floor(x.Pixel(value)) + 0.5;
            painter.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
        }
        for (const double value : panel.ticks.values) {
            const double py = std::floor(y.Pixel(value)) + 0.5;
            painter.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
        }
        // Over the grid, so that a short stretch stays whole.
        Shade(painter, data.envelope, x, plot);
        DrawLines(painter, data, panel, x, y, lineWidth, std::max(3.0, font.pixelSize() / 3.0));
        painter.setPen(QPen(FrameColour(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(plot.adjusted(0.5, 0.5, -0.5, -0.5));
        for (std::size_t i = 0; i < panel.ticks.values.size(); ++i) {
            const double py = std::floor(y.Pixel(panel.ticks.values[i])) + 0.5;
            painter.setPen(QPen(FrameColour(), 1.0));
            painter.drawLine(QPointF(plot.left() - tick, py), QPointF(plot.left(), py));
            if (!panel.ticks.offsetText.isEmpty() && panel.title.isEmpty()) {
                continue; // labels less an offset no title states would mislead
            }
            const double w = metrics.horizontalAdvance(panel.ticks.labels[i]);
            texts.Place(panel.ticks.labels[i],
                        QRectF(plot.left() - tick - pad - w, py - line / 2, w, line),
                        Qt::AlignRight | Qt::AlignVCenter);
        }
        for (const double value : xTicks.values) {
            const double px = std::floor(x.Pixel(value)) + 0.5;
            painter.setPen(QPen(FrameColour(), 1.0));
            painter.drawLine(QPointF(px, plot.bottom()), QPointF(px, plot.bottom() + tick));
        }
        if (!panel.title.isEmpty()) {
            texts.PlaceUpright(panel.title,
                               QPointF(bounds.left() + margin + line / 2, plot.center().y()),
                               metrics.horizontalAdvance(panel.title), line);
        }
        if (layout.legend) {
            double row = plot.top();
            const double at = plot.right() + 2 * pad;
            for (qsizetype k = 0; k < entries.size(); ++k) {
                const bool shade = k == 3;
                const QString text =
                    shade ? entries[k]
                          : QString::fromLatin1(
                                kAxisNames[panel.first + static_cast<std::size_t>(k)]);
                const double middle = std::floor(row + line / 2) + 0.5;
                if (shade) {
                    painter.fillRect(QRectF(at, row + 2, swatch, line - 4), SaturatedShade());
                } else {
                    painter.setPen(
                        QPen(AxisColour(panel.first + static_cast<std::size_t>(k)), 2 * lineWidth));
                    painter.drawLine(QPointF(at, middle), QPointF(at + swatch, middle));
                }
                texts.Place(text,
                            QRectF(at + swatch + pad, row, metrics.horizontalAdvance(text), line),
                            Qt::AlignLeft | Qt::AlignVCenter);
                row += line;
            }
        }
    }

    const double labelsTop = lowest.bottom() + tick + pad;
    for (std::size_t i = 0; i < xTicks.values.size(); ++i) {
        if (!xTicks.offsetText.isEmpty() && !xTitle) {
            break; // as for the value labels
        }
        const double px = std::floor(x.Pixel(xTicks.values[i])) + 0.5;
        const double w = metrics.horizontalAdvance(xTicks.labels[i]);
        // The labels at the ends move inwards rather than leave the picture.
        const double at = std::max(bounds.left() + 1, std::min(px - w / 2, bounds.right() - 1 - w));
        texts.Place(xTicks.labels[i], QRectF(at, labelsTop, w, line), Qt::AlignCenter);
    }
    if (xTitle) {
        const QString title =
            (data.info.timed ? QStringLiteral("Time [s]") : QStringLiteral("Sample number")) +
            xTicks.offsetText;
        const double w = metrics.horizontalAdvance(title);
        texts.Place(title, QRectF(lowest.center().x() - w / 2, labelsTop + line, w, line),
                    Qt::AlignCenter);
    }
    return layout;
}

} // namespace pendraplot
