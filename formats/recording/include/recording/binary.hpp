// Binary recordings: samples of a fixed number of f32 or f64 values, in the
// machine's byte order, the time first when there is one.
#pragma once

#include <cstddef>
#include <cstdint>

#include <recording/problem.hpp>

namespace recording {

struct BinaryShape {
    std::size_t values = 0;     // values per sample, the time not counted
    bool timeColumn = false;    // a time value before them
    std::size_t valueBytes = 8; // 4 for f32, 8 for f64

    std::size_t sampleBytes() const noexcept {
        return (values + (timeColumn ? 1 : 0)) * valueBytes;
    }
};

// The values per sample when the caller names none: the fewest the widths
// allow (a sensor's gauges, plus the thermistor with compensation on).
constexpr std::size_t defaultBinaryValues(Widths widths) noexcept {
    return widths.least;
}

// Refuses a length that is not a whole number of samples (BinaryLength, with
// found the length and allowed.least the bytes per sample); none otherwise.
Problem checkBinaryLength(std::uint64_t bytes, const BinaryShape& shape) noexcept;

} // namespace recording
