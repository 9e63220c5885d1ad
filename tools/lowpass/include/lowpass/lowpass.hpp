// A causal Butterworth low-pass for streams of samples of several channels
// (the six axes of converted forces and torques), filtered in order as they
// come, so it runs on a pipe as well as on a file.
//
// The filter is designed by liquid-dsp as second-order sections; the
// sections run here in double precision (transposed direct form II), each
// channel with its own state.  The state starts as if the first sample had
// always been there, so a recording that starts under load shows no step
// from zero.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lowpass {

struct Design {
    double cutoff = 0.0; // Hz
    double rate = 0.0;   // samples per second
    unsigned order = 4;
};

inline constexpr unsigned kMaxOrder = 12;

// Why design cannot be built (a cutoff that is not positive or not below
// half the rate, an order outside 1 to kMaxOrder, a rate that is not a
// positive finite number); none when it can.
std::optional<std::string> Refusal(const Design& design);

class Filter {
public:
    // Throws std::invalid_argument with Refusal's text for a design that
    // cannot be built.
    Filter(const Design& design, std::size_t channels);

    // Filters rows.size() / channels samples in place, row by row.
    void Process(std::span<double> rows) noexcept;

    const Design& design() const noexcept { return design_; }
    std::size_t channels() const noexcept { return channels_; }
    // "Butterworth low-pass, order 4, cutoff 20 Hz, rate 1000 Hz"
    std::string Description() const;

private:
    struct Section {
        double b0, b1, b2, a1, a2; // normalised so that a0 = 1
    };
    void Prime(const double* row) noexcept;

    Design design_;
    std::size_t channels_;
    std::vector<Section> sections_;
    std::vector<double> state_; // per channel, per section: s1, s2
    bool primed_ = false;
};

} // namespace lowpass
