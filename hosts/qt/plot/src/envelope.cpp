/*
 * Folds a stream of samples with non-decreasing positions into a bounded row of bins, then reads
 * line points, value ranges and saturated stretches back out. Add takes the origin from the first
 * kept sample and the width from the first one past it, and calls Widen before indexing a sample
 * that would fall off the end. Widen combines bins through Merge, which relies on being given them
 * in time order.
 */
#include "envelope.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace pendraplot {
namespace {

// Folds the later bin b into a (which holds earlier samples, or none).
void Merge(EnvelopeBin& a, const EnvelopeBin& b) {
    if (b.count == 0) {
        return;
    }
    if (a.count == 0) {
        a = b;
        return;
    }
    a.count += b.count;
    for (std::size_t axis = 0; axis < kAxes; ++axis) {
        // Strict comparisons keep the earlier of two equal samples, as Add does.
        if (b.low[axis].y < a.low[axis].y) {
            a.low[axis] = b.low[axis];
        }
        if (b.high[axis].y > a.high[axis].y) {
            a.high[axis] = b.high[axis];
        }
    }
    if (b.saturated) {
        if (!a.saturated) {
            // Since b is later, its start counts only when a has none, while its end always
            // replaces a's.
            a.saturatedFrom = b.saturatedFrom;
        }
        a.saturated = true;
        a.saturatedTo = b.saturatedTo;
    }
}

} // namespace

Envelope::Envelope(std::size_t bins, double from, double to)
    : bins_(std::bit_ceil(std::max<std::size_t>(bins, 2))), from_(from), to_(to) {
    // Exactly log2 of the bin count, as that is a power of two: 3000 requested bins become 4096,
    // exponent 12.
    binsExponent_ = std::countr_zero(bins_.size());
}

// (x - origin) / width, halved throughout where the difference overflows.
double Envelope::Steps(double x, double width) const {
    const double span = x - origin_;
    if (std::isfinite(span)) {
        return span / width;
    }
    return (x / 2 - origin_ / 2) / (width / 2);
}

// The binary exponent of x - origin (> 0), which may exceed a double's.
int Envelope::SpanExponent(double x) const {
    const double span = x - origin_;
    // From -1e308 to 1e308 the halves differ by 1e308, exponent 1023, so the result is 1024.
    return std::isfinite(span) ? std::ilogb(span) : std::ilogb(x / 2 - origin_ / 2) + 1;
}

void Envelope::Widen(double x) {
    // The fewest doublings that bring x inside the last bin.
    int doublings = std::max(1, SpanExponent(x) - std::ilogb(width_) - binsExponent_);
    // The estimate can be one short: with 4 bins of width 1 and a span of 9 it gives 1, but 9 / 2
    // is still past the end, so 2 is used.
    while (Steps(x, std::ldexp(width_, doublings)) >= static_cast<double>(bins_.size())) {
        ++doublings;
    }
    // Ascending order matters: a target lies below i, so it was already emptied or is bin 0, and
    // receives its sources in time order.
    for (std::size_t i = 1; i < used_; ++i) {
        // Shifting by the full width of the type or more is undefined, hence the cut-off.
        const std::size_t target = doublings >= 63 ? 0 : i >> doublings;
        Merge(bins_[target], bins_[i]);
        bins_[i] = EnvelopeBin{};
    }
    used_ = (doublings >= 63 ? 0 : (used_ - 1) >> doublings) + 1;
    width_ = std::ldexp(width_, doublings);
}

void Envelope::Add(double x, std::span<const double, kAxes> values, bool saturated) {
    // Written as a negation so that a NaN position is dropped too.
    if (!(x >= from_ && x <= to_)) {
        return;
    }
    if (samples_ == 0) {
        origin_ = x;
    } else if (width_ == 0.0 && x > origin_) {
        // The first sample past the origin sets the scale: it lands in the
        // upper half of the bins.
        const int exponent = std::max(SpanExponent(x) + 1 - binsExponent_,
                                      std::numeric_limits<double>::min_exponent -
                                          std::numeric_limits<double>::digits);
        // With 8 bins and a span of 5 the exponent is 2 + 1 - 3 = 0, so the width is 1 and the
        // sample goes to bin 5. The lower limit is the smallest subnormal, below which the width
        // would become 0.
        width_ = std::ldexp(1.0, exponent);
        while (Steps(x, width_) >= static_cast<double>(bins_.size())) {
            width_ *= 2;
        }
    }
    std::size_t index = 0;
    if (width_ > 0.0) {
        if (Steps(x, width_) >= static_cast<double>(bins_.size())) {
            Widen(x);
        }
        index = std::min(static_cast<std::size_t>(Steps(x, width_)), bins_.size() - 1);
    }
    EnvelopeBin& bin = bins_[index];
    if (bin.count == 0) {
        for (std::size_t axis = 0; axis < kAxes; ++axis) {
            bin.low[axis] = bin.high[axis] = {x, values[axis], samples_};
        }
    } else {
        for (std::size_t axis = 0; axis < kAxes; ++axis) {
            if (values[axis] < bin.low[axis].y) {
                bin.low[axis] = {x, values[axis], samples_};
            }
            if (values[axis] > bin.high[axis].y) {
                bin.high[axis] = {x, values[axis], samples_};
            }
        }
    }
    ++bin.count;
    if (saturated) {
        if (!bin.saturated) {
            bin.saturatedFrom = x;
        }
        bin.saturated = true;
        bin.saturatedTo = x;
        anySaturated_ = true;
    }
    used_ = std::max(used_, index + 1);
    last_ = x;
    // Advanced last, because until here it is this sample's own number.
    ++samples_;
}

std::vector<QPointF> Envelope::Points(std::size_t axis) const {
    std::vector<QPointF> points;
    points.reserve(2 * used_);
    for (const EnvelopeBin& bin : Bins()) {
        if (bin.count == 0) {
            continue;
        }
        const Extreme& low = bin.low[axis];
        const Extreme& high = bin.high[axis];
        // Ordered by sample number, as positions may be equal.
        const Extreme& first = low.index <= high.index ? low : high;
        const Extreme& second = low.index <= high.index ? high : low;
        points.emplace_back(first.x, first.y);
        // Equal numbers mean one sample is both extremes, as in a flat bin, and give one point.
        if (second.index != first.index) {
            points.emplace_back(second.x, second.y);
        }
    }
    return points;
}

std::pair<double, double> Envelope::Values(std::size_t first, std::size_t count) const {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const EnvelopeBin& bin : Bins()) {
        if (bin.count == 0) {
            continue;
        }
        for (std::size_t axis = first; axis < first + count; ++axis) {
            low = std::min(low, bin.low[axis].y);
            high = std::max(high, bin.high[axis].y);
        }
    }
    // Without samples this is (infinity, -infinity), which PaddedRange recognises as low > high.
    return {low, high};
}

std::vector<std::pair<double, double>> Envelope::SaturatedStretches() const {
    std::vector<std::pair<double, double>> stretches;
    bool previous = false;
    for (const EnvelopeBin& bin : Bins()) {
        // An empty or unsaturated bin ends a stretch: with bins 3, 4 and 6 saturated, two
        // stretches result.
        if (bin.saturated && previous) {
            stretches.back().second = bin.saturatedTo;
        } else if (bin.saturated) {
            stretches.emplace_back(bin.saturatedFrom, bin.saturatedTo);
        }
        previous = bin.saturated;
    }
    return stretches;
}

} // namespace pendraplot
