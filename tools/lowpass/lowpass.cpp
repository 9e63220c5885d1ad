#include "lowpass/lowpass.hpp"

#include <cmath>
#include <complex>
#include <cstdio>
#include <stdexcept>

#include <liquid/liquid.h>

namespace lowpass {
namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

} // namespace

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
    if (design.order < 1 || design.order > kMaxOrder) {
        return "the filter order must be from 1 to " + std::to_string(kMaxOrder) + ", not " +
               std::to_string(design.order);
    }
    return std::nullopt;
}

Filter::Filter(const Design& design, std::size_t channels) : design_(design), channels_(channels) {
    if (auto refusal = Refusal(design)) {
        throw std::invalid_argument(*refusal);
    }
    // liquid designs from the cutoff as a fraction of the rate; its second-
    // order sections come as L rows of three numerator and three denominator
    // coefficients, the last a first-order one padded for an odd order.
    const unsigned count = (design.order + 1) / 2;
    std::vector<float> b(3 * count), a(3 * count);
    const auto fc = static_cast<float>(design.cutoff / design.rate);
    if (liquid_iirdes(LIQUID_IIRDES_BUTTER, LIQUID_IIRDES_LOWPASS, LIQUID_IIRDES_SOS, design.order,
                      fc, 0.0f, 1.0f, 60.0f, b.data(), a.data()) != LIQUID_OK) {
        throw std::invalid_argument("the filter cannot be designed for a cutoff of " +
                                    Number(design.cutoff) + " Hz at " + Number(design.rate) +
                                    " samples per second");
    }
    for (unsigned k = 0; k < count; ++k) {
        const double a0 = a[3 * k];
        sections_.push_back({b[3 * k] / a0, b[3 * k + 1] / a0, b[3 * k + 2] / a0, a[3 * k + 1] / a0,
                             a[3 * k + 2] / a0});
    }
    // The coefficients come in single precision, which leaves the gain at
    // zero frequency a few parts in a hundred thousand off 1: scale it back,
    // so that a steady force passes unchanged.
    double gain = 1.0;
    for (const Section& q : sections_) {
        gain *= (q.b0 + q.b1 + q.b2) / (1.0 + q.a1 + q.a2);
    }
    Section& first = sections_.front();
    first.b0 /= gain;
    first.b1 /= gain;
    first.b2 /= gain;
    state_.assign(channels_ * sections_.size() * 2, 0.0);
}

// The state of a filter that has seen nothing but row: each section then
// passes its input on times its gain at zero frequency.
void Filter::Prime(const double* row) noexcept {
    double* s = state_.data();
    for (std::size_t c = 0; c < channels_; ++c) {
        double x = row[c];
        for (const Section& q : sections_) {
            const double gain = (q.b0 + q.b1 + q.b2) / (1.0 + q.a1 + q.a2);
            const double y = gain * x;
            s[1] = q.b2 * x - q.a2 * y;
            s[0] = q.b1 * x - q.a1 * y + s[1];
            s += 2;
            x = y;
        }
    }
    primed_ = true;
}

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
