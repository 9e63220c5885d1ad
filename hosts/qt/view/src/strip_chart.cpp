/*
 * Draws a live chart of forces and torques in two panels over one time axis, and exports the time
 * range shown as CSV. Add gives each sample a time, stores it in history_ and notes breaks and
 * saturated stretches; Refresh then asks for the repaint. While live, the ranges are worked out
 * anew from the history's envelope; Freeze copies them into frozen_, which the mouse handlers then
 * change, with Recompute fetching the points for it. Painting, the value cursor and the export
 * take their time range from TimeRange, so they agree on what is shown.
 */
#include "strip_chart.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QWheelEvent>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include <files/file_replacement.hpp>
#include <pendraqt/component_colours.hpp>

namespace pendraview {

namespace {

constexpr int kPad = 6;

QString AxisTitle(const char* what, const QString& unit) {
    return unit.isEmpty() ? QString::fromLatin1(what)
                          : QStringLiteral("%1 [%2]").arg(QLatin1String(what), unit);
}

QString ComponentName(std::size_t c) {
    return QString::fromLatin1(kComponentNames[c].data(),
                               static_cast<qsizetype>(kComponentNames[c].size()));
}

// A tick label: as many decimals as the step needs.
QString TickLabel(double value, double step) {
    // The power of ten of the step gives the decimals: a step of 0.05 has log10 -1.3, rounded down
    // to -2, so 2 decimals; a step of 20 gives -1, clamped to 0.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 9);
    return QString::number(value, 'f', decimals);
}

// to_chars gives the shortest text that reads back as the same double, with a dot whatever the
// locale, so that a comma can only be a separator. Such a text has at most 24 characters, so it
// fits the buffer.
void AppendNumber(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

// kColours is indexed with the same component numbers as a sample's values, so the two counts have
// to agree.
static_assert(kComponents == pendraqt::kComponentCount);
const std::array<QColor, kComponents> StripChart::kColours = pendraqt::ComponentColours();

// Without a rate, samples are placed by their number, so the span has to be a number of samples
// rather than seconds. The 600 columns hold until resizeEvent sets the plot's real width.
StripChart::StripChart(double seconds, double rate, QWidget* parent)
    : QWidget(parent), seconds_(seconds), rate_(rate),
      history_(rate > 0.0 ? seconds : seconds * kSamplesPerSecondOfSpan, 600) {
    // paintEvent covers the whole widget with the background image, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 200); // two panels of some height each
    setMouseTracking(true);   // the value cursor follows the pointer
}

void StripChart::Add(const std::vector<Sample>& samples) {
    for (const auto& sample : samples) {
        // NaN marks a sample that came without a time of its own.
        if (!std::isnan(sample.time) && !timed_) {
            // The first sample with its own time: a span in seconds from now on.
            timed_ = true;
            // The samples kept so far go with the old history: they may lie at sample numbers,
            // which do not fit on an axis in seconds.
            history_ = ChartHistory(seconds_, Columns());
        }
        // The sample's own time comes first, then its number over the rate, then the bare number:
        // sample 250 lies at 0.25 with a rate of 1000, and at 250 without one.
        const double t = !std::isnan(sample.time) ? sample.time
                         : rate_ > 0.0            ? count_ / rate_
                                                  : count_;
        count_ += 1.0;
        if (lastT_ && t < *lastT_) {
            breaks_.clear(); // a new recording
            period_ = 0.0;
        } else if (lastT_ && t > *lastT_) {
            const double step = t - *lastT_;
            // A step far longer than the usual one is a gap, not a new period.
            if (period_ == 0.0 || step < kGapPeriods * period_) {
                // The first step is taken as it is, later ones move the period by a tenth of the
                // difference: a period of 0.010 and a step of 0.011 give 0.0101. Samples with
                // equal times never get here, so they cannot pull the period towards zero.
                period_ = period_ == 0.0 ? step : 0.9 * period_ + 0.1 * step;
            }
        }
        // A stall is stored at the time of the first sample after it. This comes after the
        // clearing above, so that a break before a new recording is not lost. It also keeps
        // breaks_ in ascending order, which the binary search in Breaks needs.
        if (breakNext_) {
            breaks_.push_back(t);
            breakNext_ = false;
        }
        lastT_ = t;
        history_.Add(t, sample.values, sample.saturated);
        AddSaturation(t, sample.saturated);
    }
    // No repaint is asked for here, so several calls between two Refresh calls cost one repaint.
    dirty_ = dirty_ || !samples.empty();
}

void StripChart::BreakLine() {
    breakNext_ = true;
}

bool StripChart::Breaks(double a, double b, double join) const {
    // A gap in the samples' times longer than a few periods, and wider than
    // what a column joins anyway; or a stall between them.
    if (period_ > 0.0 && b - a > kGapPeriods * period_ && b - a > join) {
        return true;
    }
    // Finds the first break later than a. A break bears the time of the sample after the stall, so
    // the interval leaves out a and takes in b: a break at 5.0 parts 4.9 from 5.0, but not 5.0
    // from 5.1.
    const auto at = std::upper_bound(breaks_.begin(), breaks_.end(), a);
    return at != breaks_.end() && *at <= b;
}

QColor StripChart::SaturatedShade() {
    return QColor(148, 103, 189, 70);
}

// Keeps saturated_ as a list of (from, to) stretches, oldest first; saturatedOpen_ tells whether
// the last one is still running. The list serves the live chart, while a frozen one gets its
// stretches from the store.
void StripChart::AddSaturation(double t, bool saturated) {
    if (!saturated_.empty() && t < saturated_.back().second) {
        saturated_.clear(); // time ran backwards: a new recording
        saturatedOpen_ = false;
    }
    // For example, a span of 10 over 500 columns joins stretches up to 0.02 apart.
    const double span = history_.Span();
    // Stretches closer than a column apart are one on the screen.
    const double join = span / static_cast<double>(Columns());
    if (saturated) {
        // Extends the last stretch if it is still running, or if it ended so recently that the gap
        // would not show.
        if (saturatedOpen_ || (!saturated_.empty() && t - saturated_.back().second <= join)) {
            saturated_.back().second = t;
        } else {
            saturated_.emplace_back(t, t);
        }
        saturatedOpen_ = true;
    } else if (saturatedOpen_) {
        // A stretch lasts until the first sample that is not saturated.
        saturated_.back().second = t;
        saturatedOpen_ = false;
    }
    // Judged by its end, so a stretch that reaches across the left edge of the span stays.
    while (!saturated_.empty() && saturated_.front().second < t - span) {
        saturated_.pop_front();
    }
}

// plot is the area of one panel here, and the caller sets the clip: a stretch may begin before the
// time shown.
void StripChart::PaintSaturated(QPainter& painter, const QRect& plot, const AxisRange& time) const {
    const auto xOf = [&](double t) { return plot.left() + time.Fraction(t) * plot.width(); };
    const auto shade = [&](double from, double to) {
        const double x0 = xOf(from);
        const double x1 = std::max(xOf(to), x0 + 2.0); // a single sample still shows
        painter.fillRect(QRectF(x0, plot.top() + 1, x1 - x0, plot.height() - 2), SaturatedShade());
    };
    if (frozen_) {
        for (const auto& [from, to] : frozen_->saturated) {
            shade(from, to);
        }
    } else {
        for (const auto& [from, to] : saturated_) {
            shade(from, to);
        }
    }
}

void StripChart::SetUnits(const QString& force, const QString& torque) {
    forceUnit_ = force;
    torqueUnit_ = torque;
    update();
}

// LiveRanges fits the time axis to the samples once the input has ended, so a change needs a
// repaint even without new samples. The next Refresh asks for it.
void StripChart::SetEnded(bool ended) {
    if (ended != ended_) {
        ended_ = ended;
        dirty_ = true;
    }
}

void StripChart::Refresh() {
    // A paused chart does not show new samples. The mark can be cleared all the same, because
    // SetPaused(false) asks for a repaint itself.
    if (dirty_ && !IsPaused()) {
        update();
    }
    dirty_ = false;
}

QString StripChart::TimeTitle() const {
    return Timed() ? QStringLiteral("Time [s]") : QStringLiteral("Sample");
}
QString StripChart::ForceTitle() const {
    return AxisTitle("Force", forceUnit_);
}
QString StripChart::TorqueTitle() const {
    return AxisTitle("Torque", torqueUnit_);
}

// ---- Layout ---------------------------------------------------------------------

int StripChart::LegendHeight() const {
    return fontMetrics().height() + 2 * kPad;
}

// Left of the panels: the axis title, the tick labels, a gap and the tick marks.
int StripChart::AxisWidth() const {
    // Measured with a fixed sample label rather than the labels shown, so that the plot keeps its
    // place and its number of columns while the value ranges change.
    const QFontMetrics metrics = fontMetrics();
    return metrics.height() + 4 + metrics.horizontalAdvance(QStringLiteral("-0000.00")) +
           kLabelGap + kTickLength;
}

QRect StripChart::PlotRect() const {
    const QFontMetrics metrics = fontMetrics();
    const int side = AxisWidth();
    const int top = LegendHeight();
    const int bottom = 2 * metrics.height() + 10;
    // However small the widget, the plot is at least one pixel wide, so divisions by its width
    // hold, and tall enough to leave each panel one pixel beside the gap.
    return QRect(side, top, std::max(1, width() - side - 2 * kPad),
                 std::max(2 + kPanelGap, height() - top - bottom));
}

QRect StripChart::ForcePanel() const {
    const QRect plot = PlotRect();
    return QRect(plot.left(), plot.top(), plot.width(), (plot.height() - kPanelGap) / 2);
}

QRect StripChart::TorquePanel() const {
    const QRect plot = PlotRect();
    const QRect force = ForcePanel();
    // Takes what the force panel leaves, the odd pixel included. QRect's bottom() is the last row
    // inside: for a plot from 30 with height 301 and a gap of 10, forces get rows 30 to 174 and
    // torques 185 to 330, thus 145 and 146 rows.
    return QRect(plot.left(), force.bottom() + 1 + kPanelGap, plot.width(),
                 plot.bottom() - force.bottom() - kPanelGap);
}

// Drawing and the click test in mousePressEvent both use this rectangle, so an item reacts where
// it is seen. Items are equally wide, and the row of them is centred.
QRect StripChart::LegendItemRect(std::size_t component) const {
    const QFontMetrics metrics = fontMetrics();
    const int item = 24 + metrics.horizontalAdvance(QStringLiteral("Fx")) + 18;
    const int all = item * static_cast<int>(kComponents);
    const int left = (width() - all) / 2 + static_cast<int>(component) * item;
    return {left, kPad / 2, item, metrics.height() + kPad};
}

std::size_t StripChart::Columns() const {
    return static_cast<std::size_t>(std::max(1, PlotRect().width()));
}

void StripChart::resizeEvent(QResizeEvent*) {
    // One envelope column per pixel column of the plot. A frozen view has points of its own,
    // gathered for the old width, and needs them gathered again.
    history_.SetColumns(Columns());
    if (frozen_) {
        Recompute();
    }
}

// ---- What is shown ------------------------------------------------------------------

StripChart::Ranges StripChart::LiveRanges() const {
    Ranges ranges;
    const StripBuffer& envelope = history_.Envelope();
    const double span = envelope.Span();
    // Without samples both times are 0, and the axis runs from 0 to the span.
    const double latest = envelope.Latest().value_or(0.0);
    const double earliest = envelope.Earliest().value_or(0.0);
    // The chart fills from the left until a whole span has passed, then
    // scrolls; a recording that ended within its span fills the chart.
    const double left = std::max(latest - span, earliest);
    // With a span of 10 and samples from 0 to 4, left is 0 and the axis runs from 0 to 10, or from
    // 0 to 4 once ended; with a latest time of 25 it runs from 15 to 25. The second condition
    // keeps an ended recording with a single time from getting an axis of no length.
    if (ended_ && latest > left) {
        ranges.time = {left, latest};
    } else {
        ranges.time = {left, left + span};
    }
    std::optional<std::pair<double, double>> force;
    std::optional<std::pair<double, double>> torque;
    for (std::size_t c = 0; c < kComponents; ++c) {
        if (!visible_[c]) {
            continue;
        }
        // The components below Tx are the forces. Hidden series were skipped above, so each axis
        // fits what is visible.
        auto& merged = c < Tx ? force : torque;
        if (const auto range = envelope.Range(c, c + 1)) {
            merged = merged ? std::pair{std::min(merged->first, range->first),
                                        std::max(merged->second, range->second)}
                            : *range;
        }
    }
    // Both ranges are passed together because each has to give way to the other for zero to lie at
    // the same height in both panels.
    std::tie(ranges.force, ranges.torque) = ShareZero(RangeFor(force), RangeFor(torque));
    return ranges;
}

AxisRange StripChart::TimeRange() const {
    return frozen_ ? frozen_->ranges.time : LiveRanges().time;
}

std::pair<AxisRange, AxisRange> StripChart::ValueRanges() const {
    if (frozen_) {
        return {frozen_->ranges.force, frozen_->ranges.torque};
    }
    const Ranges ranges = LiveRanges();
    return {ranges.force, ranges.torque};
}

void StripChart::Freeze() {
    // Does nothing when frozen already, so the mouse handlers can call it before each use of
    // frozen_ without losing the view or sending the signal again.
    if (!frozen_) {
        // The ranges are taken while the chart is still live. The one-bucket envelope only fills
        // the place until Recompute, which needs the time range, replaces it.
        frozen_.emplace(Frozen{LiveRanges(), StripBuffer(1.0, 1), {}});
        Recompute();
        Q_EMIT pausedChanged(true);
    }
}

// Needs frozen_ to be set. To be called after a change to the frozen time range or to the plot's
// width, as the envelope and the stretches belong to both.
void StripChart::Recompute() {
    const AxisRange& time = frozen_->ranges.time;
    frozen_->envelope = history_.EnvelopeOf(time.low, time.high, Columns());
    frozen_->saturated = Store().SaturatedStretches(time.low, time.high,
                                                    time.Span() / static_cast<double>(Columns()));
    update();
}

void StripChart::SetPaused(bool paused) {
    if (paused) {
        Freeze();
        return;
    }
    if (frozen_) {
        frozen_.reset();
        // Ends a drag under way, which has no frozen ranges left to move. It also lets the value
        // cursor show again, as CursorSample holds it back during a drag.
        panFrom_.reset();
        update();
        Q_EMIT pausedChanged(false);
    }
}

// A component out of range, or a state it already has, is ignored without a repaint.
void StripChart::SetSeriesVisible(std::size_t component, bool visible) {
    if (component < kComponents && visible_[component] != visible) {
        visible_[component] = visible;
        update();
    }
}

// ---- Drawing ---------------------------------------------------------------------------

namespace {

QColor GridColour(const QPalette& colours) {
    QColor grid = colours.color(QPalette::Mid);
    grid.setAlpha(90);
    return grid;
}

} // namespace

// Everything that stays while only time moves: the legend, the plot's
// ground, the value axes with their grid and the shared zero line, the titles.
void StripChart::PaintBackground(QPainter& painter, const AxisRange& force,
                                 const AxisRange& torque) const {
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Window));
    const QRect plot = PlotRect();
    const QFontMetrics metrics = fontMetrics();
    const QColor text = colours.color(QPalette::WindowText);

    // The legend: a click on an item hides or shows its series.
    for (std::size_t c = 0; c < kComponents; ++c) {
        const QRect item = LegendItemRect(c);
        const int middle = item.center().y();
        // A hidden series keeps its place in the legend, greyed, so that it can be clicked back.
        QPen pen(visible_[c] ? kColours[c] : colours.color(QPalette::Mid), 2.0);
        pen.setStyle(c >= Tx ? Qt::DashLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLine(item.left() + 4, middle, item.left() + 24, middle);
        painter.setPen(visible_[c] ? text : colours.color(QPalette::Mid));
        painter.drawText(item.adjusted(28, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         ComponentName(c));
    }
    if (IsPaused()) {
        painter.setPen(text);
        painter.drawText(QRect(0, 0, width() - kPad, LegendHeight()),
                         Qt::AlignRight | Qt::AlignVCenter, tr("paused"));
    }

    // Each panel: its ground, its grid, its axis on the left with tick marks
    // on the grid lines and labels clear of them, its zero line, its title.
    const auto panel = [&](const QRect& area, const AxisRange& range, const QString& title) {
        painter.fillRect(area, colours.color(QPalette::Base));
        // Asks for about one step per 24 pixels, but at least three: a panel 240 pixels high
        // passes 10.
        const double step = RoundStep(range.Span(), std::max(3, area.height() / 24));
        for (const double v : Ticks(range, step)) {
            const int y = PanelY(area, range, v);
            painter.setPen(GridColour(colours));
            painter.drawLine(area.left(), y, area.right(), y);
            painter.setPen(text);
            painter.drawLine(area.left() - kTickLength, y, area.left() - 1, y);
            painter.drawText(QRect(0, y - metrics.height() / 2,
                                   area.left() - kTickLength - kLabelGap, metrics.height()),
                             Qt::AlignRight | Qt::AlignVCenter, TickLabel(v, step));
        }
        // At either end of the range, the panel's edge stands in for the zero line.
        if (range.low < 0.0 && range.high > 0.0) {
            const int zero = PanelY(area, range, 0.0);
            painter.setPen(QPen(colours.color(QPalette::Dark), 1.0));
            painter.drawLine(area.left(), zero, area.right(), zero);
        }
        painter.setPen(QPen(colours.color(QPalette::Dark), 1.0));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        painter.setPen(text);
        painter.save();
        // The origin moves to the middle of the title's strip before the turn, so text runs
        // upwards and the rectangle's width lies along the panel's height. save and restore keep
        // the turn from what is drawn next.
        painter.translate(metrics.height() / 2 + 2, area.center().y());
        painter.rotate(-90.0);
        painter.drawText(
            QRect(-area.height() / 2, -metrics.height() / 2, area.height(), metrics.height()),
            Qt::AlignCenter, title);
        painter.restore();
    };
    panel(ForcePanel(), force, ForceTitle());
    panel(TorquePanel(), torque, TorqueTitle());

    painter.setPen(text);
    painter.drawText(
        QRect(plot.left(), height() - metrics.height() - 4, plot.width(), metrics.height()),
        Qt::AlignHCenter, TimeTitle());
}

int StripChart::PanelY(const QRect& area, const AxisRange& range, double v) {
    // The low end lands on the last row and the high end on the first: for an area from 30 with
    // height 101, half the range gives 130 - 50 = 80.
    return static_cast<int>(std::lround(area.bottom() - range.Fraction(v) * (area.height() - 1)));
}

void StripChart::paintEvent(QPaintEvent*) {
    const AxisRange time = TimeRange();
    const auto [force, torque] = ValueRanges();
    // The background is drawn again only when this key changes. Time is left out of it, so a
    // scrolling chart reuses the image as long as its value ranges hold. 17 digits tell any two
    // doubles apart, and the visible series are packed as bits: the third of six hidden gives
    // 110111, or 55. Whatever else PaintBackground comes to depend on belongs in here too, or a
    // stale image stays.
    const QString key = QStringLiteral("%1x%2 %3 %4 %5 %6 %7 %8 %9 %10")
                            .arg(width())
                            .arg(height())
                            .arg(force.low, 0, 'g', 17)
                            .arg(force.high, 0, 'g', 17)
                            .arg(torque.low, 0, 'g', 17)
                            .arg(torque.high, 0, 'g', 17)
                            .arg(IsPaused())
                            .arg(TimeTitle() + ForceTitle() + TorqueTitle())
                            .arg(std::accumulate(visible_.begin(), visible_.end(), 0,
                                                 [](int bits, bool on) { return bits * 2 + on; }))
                            .arg(palette().cacheKey());
    if (key != backgroundKey_ || background_.size() != size()) {
        background_ = QImage(size(), QImage::Format_RGB32);
        QPainter layer(&background_);
        PaintBackground(layer, force, torque);
        backgroundKey_ = key;
    }

    QPainter painter(this);
    painter.drawImage(0, 0, background_);
    const QRect plot = PlotRect();
    const QRect forcePanel = ForcePanel();
    const QRect torquePanel = TorquePanel();
    const auto xOf = [&](double t) { return plot.left() + time.Fraction(t) * plot.width(); };

    // Time ticks move with the samples: drawn at every frame, their labels
    // laid out once each.
    const double timeStep = RoundStep(time.Span(), std::max(2, plot.width() / 90));
    // A scrolling axis keeps bringing new label texts, so the cache is emptied now and then
    // instead of growing without end.
    if (labels_.size() > 256) {
        labels_.clear();
    }
    for (const double t : Ticks(time, timeStep)) {
        const int x = static_cast<int>(std::lround(xOf(t)));
        painter.setPen(GridColour(palette()));
        for (const QRect& area : {forcePanel, torquePanel}) {
            // Kept one pixel short at both ends, so that the lines do not cross the panel's frame,
            // which is in the background image.
            painter.drawLine(x, area.top() + 1, x, area.bottom() - 1);
        }
        const QString text = TickLabel(t, timeStep);
        auto label = labels_.find(text);
        if (label == labels_.end()) {
            label = labels_.insert(text, QStaticText(text));
            label->prepare(QTransform(), font());
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawStaticText(QPointF(x - label->size().width() / 2.0, plot.bottom() + 3), *label);
    }

    // The series: the envelope's points, at most two per pixel column,
    // over the shading of the saturated stretches.
    for (const QRect& area : {forcePanel, torquePanel}) {
        painter.setClipRect(area.adjusted(1, 1, -1, -1));
        PaintSaturated(painter, area, time);
    }
    const StripBuffer& envelope = ShownEnvelope();
    // Points closer than two columns apart (of the plot, and of the
    // envelope's buckets) are joined whatever their times.
    const double columns = static_cast<double>(std::max(1, plot.width()));
    // Each bucket gives points at the times of its low and high, so points of neighbouring buckets
    // can be nearly two widths apart without a gap. For 10 seconds shown over 500 columns and an
    // envelope of the same span, the two terms are 0.04 and 0.05, and 0.05 is used.
    const double join = std::max(2.0 * time.Span() / columns, 2.5 * envelope.Span() / columns);
    for (std::size_t c = 0; c < kComponents; ++c) {
        if (!visible_[c]) {
            continue;
        }
        const AxisRange& range = c < Tx ? force : torque;
        const QRect& area = c < Tx ? forcePanel : torquePanel;
        painter.setClipRect(area.adjusted(1, 1, -1, -1));
        const double bottom = area.bottom();
        const double tall = area.height() - 1;
        // One pixel wide: the raster engine's thin-line path, far cheaper
        // than stroking a wider outline at every frame.
        QPen pen(kColours[c], 1.0);
        pen.setStyle(c >= Tx ? Qt::DashLine : Qt::SolidLine);
        painter.setPen(pen);
        // Draws one unbroken run of points and empties points_ for the next. A run of a single
        // sample between two gaps is drawn as a point, since a line needs two.
        const auto draw = [&] {
            if (points_.size() == 1) {
                painter.drawPoint(points_.front());
            } else if (points_.size() > 1) {
                painter.drawPolyline(points_.constData(), static_cast<int>(points_.size()));
            }
            points_.clear();
        };
        points_.clear();
        std::optional<double> previous;
        envelope.CopyPoints(c, [&](const StripBuffer::Point& p) {
            // Checked before p is added: the run so far ends at the previous point, and p begins
            // the next one.
            if (previous && Breaks(*previous, p.t, join)) {
                draw(); // a gap or a stall: no line across it
            }
            previous = p.t;
            points_.append({xOf(p.t), bottom - range.Fraction(p.value) * tall});
        });
        // The last run has no gap after it to draw it.
        draw();
    }
    // The cursor's line and box cross the space between the panels, so they are drawn without the
    // clip.
    painter.setClipping(false);
    PaintCursor(painter, plot, time);
}

// ---- The mouse ---------------------------------------------------------------------------

void StripChart::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    for (std::size_t c = 0; c < kComponents; ++c) {
        if (LegendItemRect(c).contains(at)) {
            SetSeriesVisible(c, !visible_[c]);
            return;
        }
    }
    if (PlotRect().contains(at)) {
        // Freezes first, as the ranges copied below exist only in a frozen view.
        Freeze();
        panFrom_ = at;
        // The whole drag is worked out from these ranges and the point pressed, not from one move
        // to the next, so rounding does not add up and going back to the start restores the view.
        panStart_ = frozen_->ranges;
    }
}

void StripChart::leaveEvent(QEvent*) {
    if (cursor_) {
        cursor_.reset();
        update();
    }
}

QColor StripChart::CursorColour() {
    return QColor(0x30, 0x30, 0x30);
}

std::optional<StoredSample> StripChart::CursorSample() const {
    if (!cursor_ || panFrom_) {
        return std::nullopt;
    }
    const QRect plot = PlotRect();
    const AxisRange time = TimeRange();
    // The reverse of the painting's mapping from time to x: with the plot at 80, 500 wide and
    // showing 10 to 20, x = 205 gives 10 + 125 / 500 * 10 = 12.5.
    const double t =
        time.low + (cursor_->x() - plot.left()) / static_cast<double>(plot.width()) * time.Span();
    auto sample = Store().Nearest(t);
    // The nearest sample can lie outside the time shown, for example after panning past the end of
    // the samples; its line would fall beside the plot.
    if (!sample || sample->t < time.low || sample->t > time.high) {
        return std::nullopt;
    }
    return sample;
}

QString StripChart::CursorText() const {
    const auto sample = CursorSample();
    if (!sample) {
        return {};
    }
    const auto number = [](double v) { return QString::number(v, 'g', 6); };
    const auto unit = [](const QString& name) {
        return name.isEmpty() ? QString() : QStringLiteral(" ") + name;
    };
    const QString when = Timed() ? QStringLiteral("t %1 s").arg(number(sample->t))
                                 : QStringLiteral("sample %1").arg(number(sample->t));
    const auto& v = sample->values;
    // The first call fills the markers 1 to 9 in one pass, so text put in is not searched for
    // markers within that pass. The torque unit is the tenth and takes a second call.
    return QStringLiteral("%1%2\nFx %3  Fy %4  Fz %5%6\nTx %7  Ty %8  Tz %9%10")
        .arg(when, sample->saturated ? QStringLiteral("  saturated") : QString(), number(v[Fx]),
             number(v[Fy]), number(v[Fz]), unit(forceUnit_), number(v[Tx]), number(v[Ty]),
             number(v[Tz]))
        .arg(unit(torqueUnit_));
}

void StripChart::PaintCursor(QPainter& painter, const QRect& plot, const AxisRange& time) const {
    const auto sample = CursorSample();
    if (!sample) {
        return;
    }
    // Taken from the sample's time, not the pointer, so the line stands on the sample whose values
    // are shown.
    const double x = plot.left() + time.Fraction(sample->t) * plot.width();
    painter.setPen(QPen(CursorColour(), 1.0));
    painter.drawLine(QPointF(x, plot.top() + 1), QPointF(x, plot.bottom() - 1));
    // The values in a box beside the line, on the side with room.
    const QString text = CursorText();
    const QFontMetrics metrics = fontMetrics();
    // Measured in ample room, so that the text breaks only at its own line ends.
    const QRect size = metrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft, text);
    QRect box(0, plot.top() + 4, size.width() + 10, size.height() + 6);
    // With the plot's right edge at 579 and a box 150 wide, x = 400 puts the box on the right at
    // 408, as 558 still fits; x = 500 puts it on the left at 342.
    box.moveLeft(x + 8 + box.width() < plot.right() ? static_cast<int>(x) + 8
                                                    : static_cast<int>(x) - 8 - box.width());
    painter.fillRect(box, palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box.adjusted(5, 3, -5, -3), Qt::AlignLeft | Qt::AlignTop, text);
}

void StripChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const std::optional<QPoint> cursor =
        PlotRect().contains(at) ? std::optional<QPoint>(at) : std::nullopt;
    if (cursor != cursor_) {
        cursor_ = cursor;
        update();
    }
    // Mouse tracking sends moves without a button too; what follows is for a drag.
    if (!panFrom_ || !frozen_) {
        return;
    }
    const QRect plot = PlotRect();
    const QPoint step = event->position().toPoint() - *panFrom_;
    // Dragging to the right brings earlier times into view: 50 pixels of 500, with 10 seconds
    // shown, shift the range by -1.
    const double dt = -step.x() * panStart_.time.Span() / plot.width();
    // Both value axes move by the same share of their span: zero stays on
    // one line.
    const double share = step.y() / static_cast<double>(plot.height());
    const auto shift = [](const AxisRange& r, double by) {
        return AxisRange{r.low + by, r.high + by};
    };
    frozen_->ranges.time = shift(panStart_.time, dt);
    // Dragging down by a tenth of the plot's height adds a tenth of the span: -10 to 10 becomes -8
    // to 12. Larger values come into view at the top, and the curves follow the pointer down.
    frozen_->ranges.force = shift(panStart_.force, share * panStart_.force.Span());
    frozen_->ranges.torque = shift(panStart_.torque, share * panStart_.torque.Span());
    Recompute();
}

void StripChart::mouseReleaseEvent(QMouseEvent*) {
    // The drag ends but the view stays frozen; a double click in the plot makes it live again.
    panFrom_.reset();
}

void StripChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (PlotRect().contains(event->position().toPoint())) {
        SetPaused(false);
    }
}

void StripChart::wheelEvent(QWheelEvent* event) {
    const QRect plot = PlotRect();
    const QPointF at = event->position();
    // A wheel turned sideways, or one outside the plot, is left for the parent widget.
    if (!plot.contains(at.toPoint()) || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    Freeze();
    // One notch in: four fifths of the span, about the pointer.
    const double factor = std::pow(0.8, event->angleDelta().y() / 120.0);
    auto& ranges = frozen_->ranges;
    // Keeps the place about where it is and scales the distances to both ends: 10 to 20 about 12
    // with factor 0.8 becomes 10.4 to 18.4. A notch the other way has factor 1.25 and undoes it.
    const auto scale = [factor](const AxisRange& r, double about) {
        return AxisRange{about + (r.low - about) * factor, about + (r.high - about) * factor};
    };
    if (event->modifiers() & Qt::ControlModifier) {
        // About the zero line, which both value axes share.
        ranges.force = scale(ranges.force, 0.0);
        ranges.torque = scale(ranges.torque, 0.0);
    } else {
        // The time under the pointer, which stays under it while the span changes.
        const double t =
            ranges.time.low + (at.x() - plot.left()) / plot.width() * ranges.time.Span();
        ranges.time = scale(ranges.time, t);
    }
    Recompute();
    event->accept();
}

// ---- Export ------------------------------------------------------------------------------

bool StripChart::WriteCsvTo(const std::function<bool(std::string&)>& write) const {
    std::string out = Timed() ? "time [s]" : "sample";
    const auto unit = [](const QString& name) {
        return name.isEmpty() ? std::string() : " [" + name.toStdString() + "]";
    };
    for (std::size_t c = 0; c < kComponents; ++c) {
        out += ',';
        out += kComponentNames[c];
        out += unit(c < Tx ? forceUnit_ : torqueUnit_);
    }
    out += '\n';
    // The export covers the time range on the axis, live or frozen, and takes the samples from the
    // store rather than the thinned envelope. Hidden series are written too, to match the header
    // line.
    const AxisRange time = TimeRange();
    constexpr std::size_t kPiece = 1 << 20;
    bool ok = true;
    const bool read = Store().ForEach(time.low, time.high, [&](const StoredSample& sample) {
        AppendNumber(out, sample.t);
        for (const double value : sample.values) {
            out += ',';
            AppendNumber(out, value);
        }
        out += '\n';
        // Handing on pieces of about a mebibyte keeps the memory needed small, however many
        // samples the range holds.
        if (out.size() >= kPiece) {
            ok = write(out);
            out.clear();
        }
        return ok;
    });
    // The rest, at least the header line when there were no samples, is written only if the pieces
    // before it went out and the store could be read to the end.
    return ok && read && write(out);
}

std::string StripChart::Csv() const {
    std::string all;
    WriteCsvTo([&](std::string& piece) {
        all += piece;
        return true;
    });
    return all;
}

bool StripChart::WriteCsv(const QString& path, QString& error) const {
    files::FileReplacement file(path.toStdString());
    const bool written = WriteCsvTo([&](std::string& piece) { return file.write(piece); });
    // A false result while the file itself has not failed means that reading the store failed, so
    // the message is a different one.
    if (!written && !file.failed()) {
        error = QStringLiteral("cannot read back the samples kept");
        return false;
    }
    // commit is reached only after all pieces were written; on either failure the message comes
    // from the file.
    if (!written || !file.commit()) {
        error = QString::fromStdString(file.error().message());
        return false;
    }
    return true;
}

} // namespace pendraview
