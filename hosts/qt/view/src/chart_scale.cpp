#include "chart_scale.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pendraview {

double RoundStep(double span, int parts) {
    if (!(span > 0.0) || !std::isfinite(span) || parts < 1) {
        return 1.0;
    }
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    return 10.0 * power;
}

AxisRange RangeFor(std::optional<std::pair<double, double>> data) {
    if (!data) {
        return {};
    }
    double low = std::min(data->first, 0.0);
    double high = std::max(data->second, 0.0);
    if (!(high > low)) {
        return {-1.0, 1.0};
    }
    const double step = RoundStep(high - low, 5);
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    // Data that reaches a bound gets a step of room beyond it.
    if (data->first < 0.0 && low >= data->first - step * 0.05) {
        low -= step;
    }
    if (data->second > 0.0 && high <= data->second + step * 0.05) {
        high += step;
    }
    return {low, high};
}

namespace {

// range widened to put zero at fraction q from the bottom; infinite growth
// when that cannot be done.
std::pair<AxisRange, double> WidenTo(const AxisRange& range, double q) {
    const double below = -range.low;
    const double above = range.high;
    double span = 0.0;
    if (q <= 0.0) {
        span = below > 0.0 ? std::numeric_limits<double>::infinity() : above;
    } else if (q >= 1.0) {
        span = above > 0.0 ? std::numeric_limits<double>::infinity() : below;
    } else {
        span = std::max(below / q, above / (1.0 - q));
    }
    if (!std::isfinite(span)) {
        return {range, span};
    }
    return {{-q * span, (1.0 - q) * span}, span / range.Span()};
}

} // namespace

std::pair<AxisRange, AxisRange> ShareZero(AxisRange force, AxisRange torque) {
    // Zero's place on either axis as it stands, or half way: whichever
    // widens the two least.
    const std::array<double, 3> places = {force.Fraction(0.0), torque.Fraction(0.0), 0.5};
    std::pair<AxisRange, AxisRange> best{force, torque};
    double bestGrowth = std::numeric_limits<double>::infinity();
    for (const double q : places) {
        const auto [f, fGrowth] = WidenTo(force, q);
        const auto [t, tGrowth] = WidenTo(torque, q);
        if (fGrowth + tGrowth < bestGrowth) {
            bestGrowth = fGrowth + tGrowth;
            best = {f, t};
        }
    }
    return best;
}

std::vector<double> Ticks(const AxisRange& range, double step) {
    std::vector<double> ticks;
    if (!(step > 0.0) || !(range.Span() > 0.0) || range.Span() / step > 1000.0) {
        return ticks;
    }
    for (double k = std::ceil(range.low / step); k * step <= range.high + step * 1e-9; k += 1.0) {
        // k * step, not a running sum, so that zero is exactly zero.
        ticks.push_back(k * step == 0.0 ? 0.0 : k * step);
    }
    return ticks;
}

} // namespace pendraview
