// The value axes of the strip chart: ranges that hold the data with a little
// room, forces and torques with their zero on the same line, and tick marks
// at round steps.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace pendraview {

struct AxisRange {
    double low = -1.0;
    double high = 1.0;
    double Span() const noexcept { return high - low; }
    // Where value lies between low (0) and high (1).
    double Fraction(double value) const noexcept { return (value - low) / Span(); }
    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// A range for data between the smallest and largest value seen (nullopt
// without data): zero always inside, rounded outward to a round step, never
// empty.
AxisRange RangeFor(std::optional<std::pair<double, double>> data);

// Widens the two ranges as little as it can so that zero lies at the same
// height on both.
std::pair<AxisRange, AxisRange> ShareZero(AxisRange force, AxisRange torque);

// A round step (1, 2 or 5 times a power of ten) that cuts span into about
// parts pieces.
double RoundStep(double span, int parts);

// The multiples of step within range, zero among them when it lies inside.
std::vector<double> Ticks(const AxisRange& range, double step);

} // namespace pendraview
