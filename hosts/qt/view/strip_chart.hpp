// The strip chart under the 3-D view: Fx, Fy, Fz against the force axis on
// the left, Tx, Ty, Tz against the torque axis on the right, over the last
// seconds.  Samples are gathered with Add and drawn at the next Refresh, so a
// burst of samples costs one redraw.
#pragma once

#include <QChartView>
#include <QColor>
#include <QString>
#include <array>
#include <vector>

#include "sample_format.hpp"
#include "strip_buffer.hpp"

class QLineSeries;
class QValueAxis;

namespace pendraview {

class StripChart : public QChartView {
    Q_OBJECT

public:
    // The series colours, chosen to stay apart from the 3-D view's pure red,
    // cyan, black and grey.
    static const std::array<QColor, kComponents> kColours;

    // How samples are placed along the chart when the input gives no times:
    // by when they arrived, or (for a recording read at once) by their number.
    enum class Spacing { ByArrival, BySampleNumber };
    // A chart by sample number shows the last this many samples.
    static constexpr double kSampleSpan = 1000.0;

    StripChart(double seconds, Spacing spacing, QWidget* parent = nullptr);

    // Whether the input's samples carry their own times; they then place the
    // samples, whatever the spacing.  Clears the chart when that changes.
    void SetTimed(bool timed);
    void Add(const std::vector<Sample>& samples);
    void SetUnits(const QString& force, const QString& torque);
    void Refresh();

    QLineSeries* Series(std::size_t component) const { return series_[component]; }
    QValueAxis* TimeAxis() const { return time_; }
    QValueAxis* ForceAxis() const { return force_; }
    QValueAxis* TorqueAxis() const { return torque_; }

private:
    bool BySampleNumber() const { return spacing_ == Spacing::BySampleNumber && !timed_; }
    void Restart();

    double seconds_;
    Spacing spacing_;
    bool timed_ = false;
    double count_ = 0.0; // samples added, for the spacing by number
    StripBuffer buffer_;
    std::array<QLineSeries*, kComponents> series_{};
    QValueAxis* time_ = nullptr;
    QValueAxis* force_ = nullptr;
    QValueAxis* torque_ = nullptr;
    bool dirty_ = false;
};

} // namespace pendraview
