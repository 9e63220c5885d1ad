// The samples of the strip chart: every sample since the start (see
// SampleStore: for export, zooming out and scrolling back), and the live
// envelope that the chart draws over the last span, kept up to date one
// sample at a time.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "sample_format.hpp"
#include "sample_store.hpp"
#include "strip_buffer.hpp"

namespace pendraview {

class ChartHistory {
public:
    // The live envelope cuts the span into columns.
    ChartHistory(double span, std::size_t columns);

    // Time running backwards (a new recording) starts afresh.
    void Add(double t, const std::array<double, kComponents>& values, bool saturated = false);
    void Clear();
    // A new number of columns: the envelope is rebuilt from the samples kept.
    void SetColumns(std::size_t columns);

    const StripBuffer& Envelope() const noexcept { return envelope_; }
    const SampleStore& Store() const noexcept { return *store_; }
    double Span() const noexcept { return span_; }

    // The envelope of the samples between from and to in columns.
    StripBuffer EnvelopeOf(double from, double to, std::size_t columns) const;

private:
    double span_;
    std::size_t columns_;
    std::unique_ptr<SampleStore> store_;
    StripBuffer envelope_;
};

} // namespace pendraview
