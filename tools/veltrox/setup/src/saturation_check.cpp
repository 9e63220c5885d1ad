/*
 * Flags the samples that lie outside a calibration's limits. limitsOf copies the limits out of the
 * calibration once, so later changes to the calibration do not reach a check already built; flag
 * then walks the rows and asks saturated about each.
 */
#include "saturation_check.hpp"

#include <algorithm>
#include <cmath>

#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>

namespace veltrox_cli {

SaturationLimits SaturationCheck::limitsOf(veltrox::Calibration& cal, std::size_t channels,
                                           std::size_t gauges) {
    SaturationLimits limits;
    const double range = cal.OutputRange();
    // A range of 10 gives -5 to 5 V when bipolar and 0 to 10 V otherwise.
    limits.lowVolts = cal.OutputBipolar() ? -range / 2 : 0.0;
    limits.highVolts = cal.OutputBipolar() ? range / 2 : range;
    limits.gauges = std::min(channels, gauges);
    // A negative axis count is treated as none. Axes are numbered from 1 in the library but stored
    // from index 0.
    const std::int16_t axes = std::max<std::int16_t>(cal.NumAxes(), 0);
    for (std::int16_t a = 1; a <= axes; ++a) {
        limits.maxLoads.push_back(cal.AxisMaxLoad(automation::Variant::fromInt32(a)));
    }
    return limits;
}

bool SaturationCheck::saturated(const double* volts, const double* results) const {
    // A value equal to a limit is not saturated. Each row needs at least as many voltages and
    // results as there are limits.
    for (std::size_t g = 0; g < limits_.gauges; ++g) {
        if (volts[g] < limits_.lowVolts || volts[g] > limits_.highVolts) {
            return true;
        }
    }
    for (std::size_t a = 0; a < limits_.maxLoads.size(); ++a) {
        if (std::fabs(results[a]) > limits_.maxLoads[a]) {
            return true;
        }
    }
    return false;
}

std::uint64_t SaturationCheck::flag(const double* voltages, std::size_t channels,
                                    const double* results, std::size_t axes, std::size_t rows,
                                    std::vector<std::uint8_t>& flags) const {
    flags.resize(rows);
    std::uint64_t flagged = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const bool f = saturated(voltages + r * channels, results + r * axes);
        flags[r] = f ? 1 : 0;
        flagged += f ? 1 : 0;
    }
    return flagged;
}

} // namespace veltrox_cli
