// A causal Butterworth low-pass for streams of samples of several channels
// (the six axes of converted forces and torques), filtered in order as they
// come, so it runs on a pipe as well as on a file.
//
// The filter is designed here in double precision (the analog prototype's
// poles, the prewarped bilinear transform, second-order sections) and run
// as a cascade of those sections in transposed direct form II, each channel
// with its own state.  The state starts as if the first sample had always
// been there, so a recording that starts under load shows no step from zero.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lowpass {

// The orders the filter is built for, and the order used when none is asked.
struct OrderRange {
    unsigned lowest;
    unsigned highest;
    unsigned standard;
};
inline constexpr OrderRange kOrders{1, 12, 4};

// How close to the exact Butterworth response the filter's output stays, as
// a fraction of the largest magnitude of the signal filtered.  Designs whose
// sections cannot hold it in double precision are refused.
inline constexpr double kPrecision = 1e-9;

struct Design {
    double cutoff = 0.0; // Hz
    double rate = 0.0;   // samples per second
    unsigned order = kOrders.standard;
};

// One second-order section, normalised so that a0 = 1:
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
struct Section {
    double b0, b1, b2, a1, a2;
};

// Why design cannot be built (a cutoff that is not positive or not below
// half the rate, an order outside kOrders, a rate that is not a positive
// finite number, a cutoff too low a fraction of the rate for the order to
// hold kPrecision); none when it can.
std::optional<std::string> Refusal(const Design& design);

// The lowest cutoff, as a fraction of the sample rate, at which a filter of
// order holds kPrecision.
double LowestCutoffRatio(unsigned order);

// The sections of design, ceil(order / 2) of them, each with a gain of
// exactly 1 at zero frequency.  Throws std::invalid_argument with
// Refusal's text for a design that cannot be built.
std::vector<Section> Sections(const Design& design);

class Filter {
public:
    // Throws std::invalid_argument with Refusal's text for a design that
    // cannot be built.
    Filter(const Design& design, std::size_t channels);

    // Filters rows.size() / channels samples in place, row by row.
    void Process(std::span<double> rows) noexcept;

    const Design& design() const noexcept { return design_; }
    std::size_t channels() const noexcept { return channels_; }
    std::span<const Section> sections() const noexcept { return sections_; }
    // "Butterworth low-pass, order 4, cutoff 20 Hz, rate 1000 Hz"
    std::string Description() const;

private:
    void Prime(const double* row) noexcept;

    Design design_;
    std::size_t channels_;
    std::vector<Section> sections_;
    std::vector<double> state_; // per channel, per section: s0, s1
    bool primed_ = false;
};

} // namespace lowpass
