/*
 * Reduces a sampled series to what a plot can show: Envelope thins a curve to its extremes, and
 * FlaggedStretches turns flags per sample into intervals. Neither keeps state between calls. Both
 * rely on x not decreasing, Envelope for its binary searches and its runs of equal bucket,
 * FlaggedStretches for its gap test.
 */
#include "envelope.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pendraplot {

std::vector<QPointF> Envelope(std::span<const double> x, std::span<const double> y, double from,
                              double to, std::size_t buckets) {
    std::vector<QPointF> points;
    const auto begin = std::lower_bound(x.begin(), x.end(), from) - x.begin();
    const auto end = std::upper_bound(x.begin(), x.end(), to) - x.begin();
    if (begin >= end || buckets == 0) {
        return points;
    }
    const auto count = static_cast<std::size_t>(end - begin);
    // A series this short is passed on whole; with from equal to to, the bucket width would be
    // zero and could not be divided by.
    if (count <= 2 * buckets || !(to > from)) {
        points.reserve(count);
        for (auto i = begin; i < end; ++i) {
            points.emplace_back(x[i], y[i]);
        }
        return points;
    }
    points.reserve(2 * buckets);
    const double width = (to - from) / static_cast<double>(buckets);
    auto i = begin;
    while (i < end) {
        // A sample at the very end falls one past the last bucket: over 0 to 10 in 5 buckets, 10 /
        // 2 gives 5, which is held to 4.
        const auto bucket = std::min(static_cast<std::size_t>((x[i] - from) / width), buckets - 1);
        auto low = i;
        auto high = i;
        auto j = i + 1;
        for (; j < end &&
               std::min(static_cast<std::size_t>((x[j] - from) / width), buckets - 1) == bucket;
             ++j) {
            if (y[j] < y[low]) {
                low = j;
            }
            if (y[j] > y[high]) {
                high = j;
            }
        }
        // Going by index keeps the line running forward in x; a bucket whose values are all equal
        // gives one point.
        const auto first = std::min(low, high);
        const auto second = std::max(low, high);
        points.emplace_back(x[first], y[first]);
        if (second != first) {
            points.emplace_back(x[second], y[second]);
        }
        i = j;
    }
    return points;
}

std::vector<std::pair<double, double>> FlaggedStretches(std::span<const double> x,
                                                        std::span<const std::uint8_t> flags,
                                                        double from, double to, double gap) {
    std::vector<std::pair<double, double>> stretches;
    const std::size_t n = std::min(x.size(), flags.size());
    bool previous = false; // the sample before was flagged (and inside the range)
    for (std::size_t i = 0; i < n; ++i) {
        if (!flags[i] || x[i] < from || x[i] > to) {
            previous = false;
            continue;
        }
        // Neighbouring flagged samples join whatever their distance; gap matters only across
        // unflagged ones. With gap 0.5, flags at 1.0 and 1.4 around a clear sample at 1.2 give one
        // stretch from 1.0 to 1.4.
        if (!stretches.empty() && (previous || x[i] - stretches.back().second <= gap)) {
            stretches.back().second = x[i];
        } else {
            stretches.emplace_back(x[i], x[i]);
        }
        previous = true;
    }
    return stretches;
}

} // namespace pendraplot
