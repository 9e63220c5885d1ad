// A converted recording as its readers hand it over: first what it holds,
// then its samples one by one, so that no reader keeps the recording.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <span>

namespace pendraplot {

// The six axes, always in the order Fx, Fy, Fz, Tx, Ty, Tz.
constexpr std::size_t kAxes = 6;
constexpr std::array<const char*, kAxes> kAxisNames = {"Fx", "Fy", "Fz", "Tx", "Ty", "Tz"};

struct RecordingInfo {
    // The samples lie along the horizontal axis by their time in seconds when
    // the recording has times, else by their number counted from 0.
    bool timed = false;
    // The recording says which samples were saturated.
    bool flagged = false;
    QString forceUnit;
    QString torqueUnit;
};

// Where a reader delivers a recording: Start once, then every sample in
// order, each with finite values and a position no less than the last.
class SampleSink {
public:
    virtual void Start(const RecordingInfo& info) = 0;
    virtual void Sample(double position, std::span<const double, kAxes> values, bool saturated) = 0;

protected:
    ~SampleSink() = default;
};

} // namespace pendraplot
