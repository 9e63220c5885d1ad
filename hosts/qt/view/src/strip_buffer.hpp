// The points of a strip chart: the six components over the last span seconds,
// thinned to a bounded number of points however many samples arrive.  Time is
// cut into buckets of span / buckets seconds; each bucket keeps, per
// component, its smallest and its largest value, so that a spike shorter than
// a bucket still shows.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "sample_format.hpp"

namespace pendraview {

class StripBuffer {
public:
    struct Point {
        double t = 0.0;
        double value = 0.0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    StripBuffer(double span, std::size_t buckets);

    // Adds a sample at time t (seconds).  Time running backwards (a new
    // recording, a restart) clears what was kept.
    void Add(double t, const std::array<double, kComponents>& values);
    void Clear();

    // The points of one component, oldest first, no older than Latest() -
    // Span(), the open bucket's included.
    template <class Out>
    void CopyPoints(std::size_t component, Out&& out) const;

    // The smallest and largest value of the components [first, last) over
    // the points kept; nullopt while there are none.
    std::optional<std::pair<double, double>> Range(std::size_t first, std::size_t last) const;

    double Span() const noexcept { return span_; }
    std::optional<double> Latest() const noexcept { return latest_; }
    // The time of the first sample since the buffer was last cleared.
    std::optional<double> Earliest() const noexcept { return earliest_; }

private:
    struct Extremes {
        Point low;
        Point high;
    };
    using Bucket = std::array<Extremes, kComponents>;

    void Close();
    void Trim();

    double span_;
    double width_;
    std::array<std::deque<Point>, kComponents> closed_;
    Bucket open_{};
    std::optional<double> openIndex_; // the open bucket's number, t / width_ rounded down
    std::optional<double> latest_;
    std::optional<double> earliest_;
};

template <class Out>
void StripBuffer::CopyPoints(std::size_t component, Out&& out) const {
    for (const auto& point : closed_[component]) {
        out(point);
    }
    if (openIndex_) {
        const auto& e = open_[component];
        const bool lowFirst = e.low.t <= e.high.t;
        out(lowFirst ? e.low : e.high);
        if (e.low.t != e.high.t || e.low.value != e.high.value) {
            out(lowFirst ? e.high : e.low);
        }
    }
}

} // namespace pendraview
