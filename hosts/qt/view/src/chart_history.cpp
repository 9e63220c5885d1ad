#include "chart_history.hpp"

#include <algorithm>
#include <cmath>

namespace pendraview {

ChartHistory::ChartHistory(double span, std::size_t columns)
    : span_(span), columns_(std::max<std::size_t>(columns, 1)),
      store_(std::make_unique<SampleStore>()), envelope_(span, columns_) {}

void ChartHistory::Clear() {
    store_->Clear();
    envelope_.Clear();
}

void ChartHistory::Add(double t, const std::array<double, kComponents>& values, bool saturated) {
    if (!std::isfinite(t)) {
        return;
    }
    if (store_->Latest() && t < *store_->Latest()) {
        Clear();
    }
    store_->Add({t, values, saturated});
    envelope_.Add(t, values);
}

void ChartHistory::SetColumns(std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    if (columns == columns_) {
        return;
    }
    columns_ = columns;
    // The last span from the store: its buckets have the live envelope's
    // width and places, so later samples go on where it ends.
    const auto latest = store_->Latest();
    envelope_ = latest ? store_->Envelope(*latest - span_, *latest, columns_)
                       : StripBuffer(span_, columns_);
}

StripBuffer ChartHistory::EnvelopeOf(double from, double to, std::size_t columns) const {
    return store_->Envelope(from, to, columns);
}

} // namespace pendraview
