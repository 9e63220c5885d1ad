// The temperature correction of one voltage array, shared by
// Calibration::CompensateTemperature and the conversion path (internal).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace veltrox {

struct Compensation {
    // The upper bound of a compensated array is held as a 16-bit integer.
    static constexpr std::size_t kMaxUpperBound = 32767;

    double thermistor;                     // the reference reading
    const std::vector<double>& biasSlopes; // one per channel
    const std::vector<double>& gainSlopes; // one per channel

    // v holds count values, the last the thermistor reading t; with d = t −
    // thermistor, writes (d × bs(i) + v(i)) / (1 − d × gs(i)) for i < count − 1
    // into out(i) when i < keep, then out(count − 1) := t when count − 1 < keep
    // and out(i) := 0.0 for the remaining i < keep.  Every channel before the
    // last is corrected, kept or not, so that its failures are raised.  out
    // may be v.  Raises the run time's errors: Subscript out of range when
    // count is 0 or the slopes end before the channels, Overflow when the
    // upper bound exceeds 32767 or a step overflows, Division by zero for a
    // zero denominator, Invalid procedure call for a NaN or an infinity met.
    void apply(const double* v, std::size_t count, double* out, std::size_t keep) const;

    // Redoes the correction of one channel with checked arithmetic, which
    // raises the error of the first step that failed.
    [[noreturn]] static void raiseFailure(double d, double v, double bs, double gs);
};

} // namespace veltrox
