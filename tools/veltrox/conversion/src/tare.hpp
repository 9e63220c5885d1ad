// The tare from the first samples of a recording: their voltages summed in
// the order of the samples, whatever chunks they come in, then averaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrox_cli {

class Tare {
public:
    // The mean of the first samples samples of channels values each.
    Tare(std::size_t channels, std::uint64_t samples)
        : channels_(channels), wanted_(samples), sums_(channels, 0.0) {}

    // Adds the next rows samples (rows × channels voltages), as many as the
    // tare still needs; true once it has them all.
    bool add(const double* voltages, std::size_t rows);
    bool complete() const { return taken_ == wanted_; }
    std::uint64_t taken() const { return taken_; }
    std::uint64_t wanted() const { return wanted_; }
    // The mean of each channel; needs complete().
    std::vector<double> mean() const;

private:
    std::size_t channels_;
    std::uint64_t wanted_;
    std::uint64_t taken_ = 0;
    std::vector<double> sums_;
};

} // namespace veltrox_cli
