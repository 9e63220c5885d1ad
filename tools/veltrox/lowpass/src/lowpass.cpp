#include "lowpass/lowpass.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace lowpass {
namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The design, in the notation of the code below.
//
// Prototype: the analog Butterworth low-pass of order N has its poles on a
// circle in the left half plane, at angles m pi / (2N) from the negative
// real axis, m = N-1, N-3, ..., down to 1 (even N) or 0 (odd N, the one
// real pole); each m > 0 stands for a pair of conjugate poles.  With
// c = cos(m pi / (2N)) and s = sin(m pi / (2N)) they are -c +- j s.
//
// Prewarping and the bilinear transform: with T = 1 / rate, the transform
// s_analog = (2 / T) (1 - z^-1) / (1 + z^-1) maps the analog frequency
// (2 / T) tan(omega T / 2) to the digital frequency omega.  Writing the
// analog variable in units of 2 / T, the cutoff 2 pi fc becomes
//   w = tan(pi fc / rate)
// and an analog pole p = w (-c +- j s) maps to z = (1 + p) / (1 - p).  The
// N zeros at infinity map to z = -1.
//
// A pair of poles gives the denominator 1 + a1 z^-1 + a2 z^-2 with
//   D  = |1 - p|^2      = 1 + 2 w c + w^2
//   a1 = -2 Re z        = -2 (1 - w^2) / D = -2 + 4 w (c + w) / D
//   a2 = |z|^2          = (1 - 2 w c + w^2) / D = 1 - 4 w c / D
// written as -2 and 1 plus small parts: at low cutoffs the poles crowd
// towards z = 1, and the small parts, each computed to full relative
// precision, are rounded into a1 and a2 only once.  The real pole
// (m = 0, c = 1) gives z = (1 - w) / (1 + w), so a1 = -1 + 2 w / (1 + w)
// and a2 = 0 (a pole at z = 0 keeps the section second-order).
//
// Pairing: the sections come in the order of their poles' distance from
// the unit circle, the farthest first: the real pole's section, then the
// pairs from m = 1 or 2 up to N - 1.  Each takes two zeros at z = -1,
// numerator 1 + 2 z^-1 + z^-2, except that for odd N the zero at z = 0
// that pads the real pole goes to the pair nearest the unit circle whose
// pole z is nearer 0 than -1 (Re z > -1/2), numerator 1 + z^-1, taking
// pairs from m = N - 1 down; failing every pair it stays with the real
// pole.
//
// Gain: each section is scaled to a gain of exactly 1 at z = 1, its
// numerator times (1 + a1 + a2) / (b0 + b1 + b2) of its own rounded
// coefficients.  Near z = 1, 1 + a1 + a2 is computed without rounding (the
// sum of numbers within a factor of 2 of each other), so a steady input
// passes unchanged however low the cutoff.
Section Scaled(double n0, double n1, double n2, double a1, double a2) {
    const double g = (1.0 + a1 + a2) / (n0 + n1 + n2);
    return {g * n0, g * n1, g * n2, a1, a2};
}

// The lowest cutoffs, as fractions of the rate, at which the sections run
// in double precision still hold kPrecision.  Below them the rounding of
// the state of a section whose poles crowd towards z = 1 is amplified by
// about 1 / (1 + a1 + a2), about 1 / (4 w^2) for a pair of poles and
// 1 / (2 w) for the single real pole of order 1, and the output drifts
// from the exact response.  Found by running the cascade against the same
// design computed in quadruple precision on steps, sines and noise from a
// start value over several periods of the cutoff: the pairs of poles reach
// 7e-10 of the signal's largest magnitude at 1e-4 of the rate (order 12),
// 3e-10 at 1.33e-4; order 1 reaches 2e-11 at 1e-7 and 9e-10 at 1e-8.
constexpr double kLowestRatioFirstOrder = 1e-7;
constexpr double kLowestRatio = 1.5e-4;

} // namespace

double LowestCutoffRatio(unsigned order) {
    return order == 1 ? kLowestRatioFirstOrder : kLowestRatio;
}

std::optional<std::string> Refusal(const Design& design) {
    if (!(design.rate > 0.0) || !std::isfinite(design.rate)) {
        return "the sample rate must be a positive number of samples per second, not " +
               Number(design.rate);
    }
    if (!(design.cutoff > 0.0) || !std::isfinite(design.cutoff)) {
        return "the cutoff must be a positive frequency, not " + Number(design.cutoff) + " Hz";
    }
    if (design.cutoff >= design.rate / 2.0) {
        return "the cutoff " + Number(design.cutoff) + " Hz is not below half the sample rate (" +
               Number(design.rate / 2.0) + " Hz)";
    }
    if (design.order < kOrders.lowest || design.order > kOrders.highest) {
        return "the filter order must be from " + std::to_string(kOrders.lowest) + " to " +
               std::to_string(kOrders.highest) + ", not " + std::to_string(design.order);
    }
    const double lowest = LowestCutoffRatio(design.order) * design.rate;
    if (design.cutoff < lowest) {
        const std::string precision =
            "1e" + std::to_string(static_cast<int>(std::lround(std::log10(kPrecision))));
        return "the cutoff " + Number(design.cutoff) +
               " Hz is too low a fraction of the sample rate (" + Number(design.rate) +
               " Hz) for order " + std::to_string(design.order) + " to stay within " + precision +
               " of the signal's largest value in double precision; the lowest cutoff at that "
               "rate and order is " +
               Number(lowest) + " Hz";
    }
    return std::nullopt;
}

std::vector<Section> Sections(const Design& design) {
    if (auto refusal = Refusal(design)) {
        throw std::invalid_argument(*refusal);
    }
    const unsigned n = design.order;
    const double w = std::tan(std::numbers::pi * (design.cutoff / design.rate));
    // The pairs, from m = N - 1 (nearest the unit circle) down.
    struct Pair {
        double a1, a2;
        bool originZero;
    };
    std::vector<Pair> pairs;
    bool originZero = n % 2 == 1; // still to be placed
    for (int m = static_cast<int>(n) - 1; m > 0; m -= 2) {
        const double angle = std::numbers::pi * m / (2.0 * n);
        const double c = std::cos(angle);
        const double d = 1.0 + 2.0 * w * c + w * w;
        const double a1 = -2.0 + 4.0 * w * (c + w) / d;
        const double a2 = 1.0 - 4.0 * w * c / d;
        const double realZ = (1.0 - w * w) / d;
        const bool takesOrigin = originZero && realZ > -0.5;
        originZero = originZero && !takesOrigin;
        pairs.push_back({a1, a2, takesOrigin});
    }
    std::vector<Section> sections;
    if (n % 2 == 1) {
        const double a1 = -1.0 + 2.0 * w / (1.0 + w);
        sections.push_back(originZero ? Scaled(1.0, 1.0, 0.0, a1, 0.0)
                                      : Scaled(1.0, 2.0, 1.0, a1, 0.0));
    }
    for (auto p = pairs.rbegin(); p != pairs.rend(); ++p) {
        sections.push_back(p->originZero ? Scaled(1.0, 1.0, 0.0, p->a1, p->a2)
                                         : Scaled(1.0, 2.0, 1.0, p->a1, p->a2));
    }
    return sections;
}

Filter::Filter(const Design& design, std::size_t channels)
    : design_(design), channels_(channels), sections_(Sections(design)) {
    state_.assign(channels_ * sections_.size() * 2, 0.0);
}

// The state of a filter that has seen nothing but row: each section then
// passes its input on unchanged (its gain at zero frequency is 1), so with
// y = x its recursion below gives s1 = (b2 - a2) x and s0 = (b1 - a1) x + s1.
void Filter::Prime(const double* row) noexcept {
    double* s = state_.data();
    for (std::size_t c = 0; c < channels_; ++c) {
        const double x = row[c];
        for (const Section& q : sections_) {
            s[1] = q.b2 * x - q.a2 * x;
            s[0] = q.b1 * x - q.a1 * x + s[1];
            s += 2;
        }
    }
    primed_ = true;
}

// Transposed direct form II, section after section:
//   y = b0 x + s0,  s0 <- b1 x - a1 y + s1,  s1 <- b2 x - a2 y
void Filter::Process(std::span<double> rows) noexcept {
    const std::size_t samples = channels_ == 0 ? 0 : rows.size() / channels_;
    if (samples == 0) {
        return;
    }
    if (!primed_) {
        Prime(rows.data());
    }
    for (std::size_t i = 0; i < samples; ++i) {
        double* row = rows.data() + i * channels_;
        double* s = state_.data();
        for (std::size_t c = 0; c < channels_; ++c) {
            double x = row[c];
            for (const Section& q : sections_) {
                const double y = q.b0 * x + s[0];
                s[0] = q.b1 * x - q.a1 * y + s[1];
                s[1] = q.b2 * x - q.a2 * y;
                s += 2;
                x = y;
            }
            row[c] = x;
        }
    }
}

std::string Filter::Description() const {
    return "Butterworth low-pass, order " + std::to_string(design_.order) + ", cutoff " +
           Number(design_.cutoff) + " Hz, rate " + Number(design_.rate) + " Hz";
}

} // namespace lowpass
