/*
 * Keeps one running sum per channel across add() calls and divides only in mean().
 */
#include "tare.hpp"

#include <algorithm>

namespace veltrox_cli {

bool Tare::add(const double* v, std::size_t rows) {
    // Rows past the wanted count are ignored: with 100 wanted and 90 taken, 64 rows add 10.
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(rows, wanted_ - taken_));
    for (std::size_t r = 0; r < take; ++r, v += channels_) {
        for (std::size_t k = 0; k < channels_; ++k) {
            sums_[k] += v[k];
        }
    }
    taken_ += take;
    return complete();
}

std::vector<double> Tare::mean() const {
    std::vector<double> mean(channels_);
    for (std::size_t k = 0; k < channels_; ++k) {
        mean[k] = sums_[k] / static_cast<double>(wanted_);
    }
    return mean;
}

} // namespace veltrox_cli
