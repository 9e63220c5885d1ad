// The samples of the strip chart: every sample of the last span (for export
// and for a closer look after a pause), and the live envelope that the chart
// draws, kept up to date one sample at a time.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>

#include "sample_format.hpp"
#include "strip_buffer.hpp"

namespace pendraview {

struct ChartSample {
    double t = 0.0;
    std::array<double, kComponents> values{};
};

class ChartHistory {
public:
    // Keeps the samples of the last span and at most maxKept of them; the
    // live envelope cuts the span into columns.
    ChartHistory(double span, std::size_t maxKept, std::size_t columns);

    // Time running backwards (a new recording) starts afresh.
    void Add(double t, const std::array<double, kComponents>& values);
    void Clear();
    // A new number of columns: the envelope is rebuilt from the samples kept.
    void SetColumns(std::size_t columns);

    const StripBuffer& Envelope() const noexcept { return envelope_; }
    const std::deque<ChartSample>& Samples() const noexcept { return samples_; }
    double Span() const noexcept { return span_; }

    // The envelope of the kept samples between from and to in columns.
    StripBuffer EnvelopeOf(double from, double to, std::size_t columns) const;

private:
    double span_;
    std::size_t maxKept_;
    std::size_t columns_;
    std::deque<ChartSample> samples_;
    StripBuffer envelope_;
};

} // namespace pendraview
