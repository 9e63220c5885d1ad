// Which samples are saturated: a gauge's voltage outside the calibration's
// output range, or a load beyond an axis's rated load.  Checked on the raw
// samples and their results, before any filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrox {
class Calibration;
}

namespace veltrox_cli {

struct SaturationLimits {
    double lowVolts = 0.0, highVolts = 0.0; // the calibration's output range
    std::size_t gauges = 0;                 // channels compared with the range
    std::vector<double> maxLoads;           // per axis, in the units of the results
};

class SaturationCheck {
public:
    explicit SaturationCheck(SaturationLimits limits) : limits_(std::move(limits)) {}
    // The calibration's limits, for samples of channels values of which the
    // first gauges are gauges.
    static SaturationLimits limitsOf(veltrox::Calibration& calibration, std::size_t channels,
                                     std::size_t gauges);

    // Sets flags (resized to rows) to 1 for each sample saturated, as its
    // voltages (rows × channels) and results (rows × axes) say; returns how
    // many are.
    std::uint64_t flag(const double* voltages, std::size_t channels, const double* results,
                       std::size_t axes, std::size_t rows, std::vector<std::uint8_t>& flags) const;

private:
    bool saturated(const double* volts, const double* results) const;

    SaturationLimits limits_;
};

} // namespace veltrox_cli
