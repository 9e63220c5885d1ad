// The strip chart under the 3-D view: Fx, Fy, Fz against the force axis on
// the left, Tx, Ty, Tz against the torque axis on the right, both axes with
// their zero on one line, over the last span.
//
// Time: the input's own time column when it has one; otherwise the sample
// number over the sample rate when one is given; otherwise the sample
// number.  How fast the samples arrive never moves them.
//
// Samples are gathered with Add and drawn at the next Refresh, so a burst of
// samples costs one redraw; each sample updates the drawn envelope (the
// smallest and largest value per pixel column) in place.  Paused, the chart
// stands still while samples keep being gathered, and the mouse zooms (the
// wheel; with Ctrl, the values) and pans (dragging); resuming shows the
// latest at once.  Clicking a series in the legend hides or shows it.
#pragma once

#include "sample_store.hpp"
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "chart_history.hpp"
#include "chart_scale.hpp"
#include "sample_format.hpp"

namespace pendraview {

class StripChart : public QWidget {
    Q_OBJECT

public:
    // The series colours, chosen to stay apart from the 3-D view's pure red,
    // cyan, black and grey.
    static const std::array<QColor, kComponents> kColours;
    // Without a time column or rate the chart spans this many samples per
    // second of its span.
    static constexpr double kSamplesPerSecondOfSpan = 1000.0;

    // rate: samples per second of an input without a time column; 0 when
    // unknown.
    StripChart(double seconds, double rate, QWidget* parent = nullptr);

    void Add(const std::vector<Sample>& samples);
    void SetUnits(const QString& force, const QString& torque);
    // The input has ended: the chart then fits a recording shorter than its
    // span.
    void SetEnded(bool ended);
    // Repaints when something was added since the last Refresh.
    void Refresh();

    // The samples stopped coming for a while: the line is not drawn across
    // to the next sample.
    void BreakLine();

    bool IsPaused() const noexcept { return frozen_.has_value(); }
    void SetPaused(bool paused);
    bool IsSeriesVisible(std::size_t component) const { return visible_[component]; }
    void SetSeriesVisible(std::size_t component, bool visible);

    // What the chart shows now.
    QString TimeTitle() const;
    QString ForceTitle() const;
    QString TorqueTitle() const;
    AxisRange TimeRange() const;
    std::pair<AxisRange, AxisRange> ValueRanges() const;
    // Both panels, force above torque, with the gap between them: where the
    // time axis runs and the mouse zooms and pans.
    QRect PlotRect() const;
    QRect ForcePanel() const;
    QRect TorquePanel() const;
    QRect LegendItemRect(std::size_t component) const;

    // Writes every sample within the shown time range as CSV (a header, then
    // time or sample number and the six components), piece by piece; false
    // with the reason.
    bool WriteCsv(const QString& path, QString& error) const;
    // The CSV text itself.
    std::string Csv() const;
    // The value cursor: the sample nearest the pointer's time, while the
    // pointer is over the plot and not dragging; and its text as shown.
    std::optional<StoredSample> CursorSample() const;
    QString CursorText() const;
    // The colour of the cursor's line.
    static QColor CursorColour();

    // Every sample since the start (or since time last ran backwards).
    const SampleStore& Store() const { return history_.Store(); }

Q_SIGNALS:
    void pausedChanged(bool paused);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Ranges {
        AxisRange time;
        AxisRange force;
        AxisRange torque;
    };
    struct Frozen {
        Ranges ranges;
        StripBuffer envelope{1.0, 1};
        std::vector<std::pair<double, double>> saturated;
    };
    using Stretches = std::deque<std::pair<double, double>>;

    bool Timed() const { return timed_ || rate_ > 0.0; }
    // Writes the CSV in pieces to write; false when write does or a read fails.
    bool WriteCsvTo(const std::function<bool(std::string&)>& write) const;
    const StripBuffer& ShownEnvelope() const {
        return frozen_ ? frozen_->envelope : history_.Envelope();
    }
    // The ranges of the live chart, from what it holds.
    Ranges LiveRanges() const;
    // The paused chart's envelope for its ranges.
    void Recompute();
    std::size_t Columns() const;
    int LegendHeight() const;
    int AxisWidth() const;
    // The row of value v in a panel's range.
    static int PanelY(const QRect& area, const AxisRange& range, double v);
    static constexpr int kPanelGap = 10;
    // A step between samples' times longer than this many periods is a gap.
    static constexpr double kGapPeriods = 5.0;
    static constexpr int kTickLength = 4;
    static constexpr int kLabelGap = 4; // between a tick label and its mark
    void Freeze();
    void PaintBackground(QPainter& painter, const AxisRange& force, const AxisRange& torque) const;

    double seconds_;
    double rate_;
    bool timed_ = false; // the input's samples carry their own times
    double count_ = 0.0; // samples added, for the sample number
    bool ended_ = false;
    ChartHistory history_;
    std::optional<Frozen> frozen_;
    std::array<bool, kComponents> visible_{true, true, true, true, true, true};
    QString forceUnit_;
    QString torqueUnit_;
    bool dirty_ = false;
    std::optional<QPoint> panFrom_;
    Ranges panStart_;
    // What was drawn last time, kept: the unchanging layer and its key, the
    // time labels laid out, the points of one series.
    QImage background_;
    QString backgroundKey_;
    QHash<QString, QStaticText> labels_;
    QList<QPointF> points_;
    // The saturated stretches of the live chart's span, kept as the samples
    // come; the last one still open while its samples are saturated.
    Stretches saturated_;
    // Where the line breaks: the time of the first sample after a stall;
    // and the seconds between samples as their times say, smoothed, for a
    // gap in the times themselves.
    std::deque<double> breaks_;
    bool breakNext_ = false;
    double period_ = 0.0;
    std::optional<double> lastT_;
    // Whether the line is to break between times a and b.
    bool Breaks(double a, double b, double join) const;
    // Where the pointer is over the plot, for the value cursor.
    std::optional<QPoint> cursor_;
    void PaintCursor(QPainter& painter, const QRect& plot, const AxisRange& time) const;
    bool saturatedOpen_ = false;
    void AddSaturation(double t, bool saturated);
    void PaintSaturated(QPainter& painter, const QRect& plot, const AxisRange& time) const;

public:
    // The colour saturated stretches are shaded with.
    static QColor SaturatedShade();
};

} // namespace pendraview
