/*
 * Keeps recent samples in time order beside an envelope fed with the same samples, so that the
 * envelope can be rebuilt for another width or cut for another stretch.
 */
#include "chart_history.hpp"

#include <algorithm>
#include <cmath>

namespace pendraview {

ChartHistory::ChartHistory(double span, std::size_t maxKept, std::size_t columns)
    : span_(span), maxKept_(std::max<std::size_t>(maxKept, 1)),
      columns_(std::max<std::size_t>(columns, 1)), envelope_(span, columns_) {}

void ChartHistory::Clear() {
    samples_.clear();
    envelope_.Clear();
}

void ChartHistory::Add(double t, const std::array<double, kComponents>& values) {
    if (!std::isfinite(t)) {
        return;
    }
    // Equal times are kept; only a step back clears.
    if (!samples_.empty() && t < samples_.back().t) {
        Clear();
    }
    samples_.push_back({t, values});
    // The limit is at least 1 and the newest sample lies within the span, so the deque is not
    // emptied here.
    while (samples_.size() > maxKept_ || samples_.front().t < t - span_) {
        samples_.pop_front();
    }
    envelope_.Add(t, values);
}

void ChartHistory::SetColumns(std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    if (columns == columns_) {
        return;
    }
    columns_ = columns;
    envelope_ = StripBuffer(span_, columns_);
    for (const auto& sample : samples_) {
        envelope_.Add(sample.t, sample.values);
    }
}

StripBuffer ChartHistory::EnvelopeOf(double from, double to, std::size_t columns) const {
    StripBuffer envelope(std::max(to - from, 1e-12), std::max<std::size_t>(columns, 1));
    // The binary search relies on the time order that Add keeps.
    const auto first = std::lower_bound(samples_.begin(), samples_.end(), from,
                                        [](const ChartSample& s, double t) { return s.t < t; });
    // Both ends are included; a stretch without samples gives an envelope to which nothing was
    // added.
    for (auto it = first; it != samples_.end() && it->t <= to; ++it) {
        envelope.Add(it->t, it->values);
    }
    return envelope;
}

} // namespace pendraview
