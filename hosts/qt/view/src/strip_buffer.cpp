/*
 * Thins samples to the low and high of each time bucket, per component. Add fills the open bucket
 * in open_; a sample of another bucket makes it Close that one into closed_ and start anew, and
 * Trim then drops closed points older than the span. CopyPoints and Range see closed and open
 * points alike.
 */
#include "strip_buffer.hpp"

#include <algorithm>
#include <cmath>

namespace pendraview {

// At least one bucket, so that a count of 0 does not divide by zero.
StripBuffer::StripBuffer(double span, std::size_t buckets)
    : span_(span), width_(span / static_cast<double>(std::max<std::size_t>(buckets, 1))) {}

void StripBuffer::Clear() {
    for (auto& points : closed_) {
        points.clear();
    }
    openIndex_.reset();
    latest_.reset();
    earliest_.reset();
}

void StripBuffer::Add(double t, const std::array<double, kComponents>& values) {
    if (!std::isfinite(t)) {
        return;
    }
    if (latest_ && t < *latest_) {
        Clear();
    }
    // Rounded down, not cut off: with a width of 2, t = -0.5 falls in bucket -1 and t = 0.5 in
    // bucket 0, where truncation would merge the two.
    const double index = std::floor(t / width_);
    if (openIndex_ && index != *openIndex_) {
        Close();
    }
    if (!openIndex_) {
        openIndex_ = index;
        for (std::size_t c = 0; c < kComponents; ++c) {
            open_[c].low = open_[c].high = {t, values[c]};
        }
    } else {
        for (std::size_t c = 0; c < kComponents; ++c) {
            auto& e = open_[c];
            if (values[c] < e.low.value) {
                e.low = {t, values[c]};
            }
            if (values[c] > e.high.value) {
                e.high = {t, values[c]};
            }
        }
    }
    latest_ = t;
    if (!earliest_) {
        earliest_ = t;
    }
    Trim();
}

void StripBuffer::Close() {
    for (std::size_t c = 0; c < kComponents; ++c) {
        auto& points = closed_[c];
        // The same order and the same thinning as CopyPoints shows it.
        const auto& e = open_[c];
        const bool lowFirst = e.low.t <= e.high.t;
        points.push_back(lowFirst ? e.low : e.high);
        // A bucket with one sample, or with a constant value, has low equal to high and gives one
        // point instead of two.
        if (e.low.t != e.high.t || e.low.value != e.high.value) {
            points.push_back(lowFirst ? e.high : e.low);
        }
    }
    openIndex_.reset();
}

void StripBuffer::Trim() {
    const double oldest = *latest_ - span_;
    for (auto& points : closed_) {
        // The points were pushed in time order, so the first one young enough ends the search.
        while (!points.empty() && points.front().t < oldest) {
            points.pop_front();
        }
    }
}

std::optional<std::pair<double, double>> StripBuffer::Range(std::size_t first,
                                                            std::size_t last) const {
    std::optional<std::pair<double, double>> range;
    for (std::size_t c = first; c < last && c < kComponents; ++c) {
        CopyPoints(c, [&](const Point& p) {
            if (!range) {
                range = std::pair{p.value, p.value};
            } else {
                range->first = std::min(range->first, p.value);
                range->second = std::max(range->second, p.value);
            }
        });
    }
    return range;
}

} // namespace pendraview
