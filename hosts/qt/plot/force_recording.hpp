// A converted recording held for drawing: the six axes over time, whether
// each sample was saturated, and the units of forces and torques.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pendraplot {

// The six axes, always in the order Fx, Fy, Fz, Tx, Ty, Tz.
constexpr std::size_t kAxes = 6;
constexpr std::array<const char*, kAxes> kAxisNames = {"Fx", "Fy", "Fz", "Tx", "Ty", "Tz"};

struct ForceRecording {
    // Where each sample lies along the horizontal axis: its time in seconds
    // when the recording has times, else its number counted from 0.
    std::vector<double> position;
    bool timed = false;
    std::array<std::vector<double>, kAxes> values;
    // One flag per sample when the recording says which samples were
    // saturated; empty when it does not.
    std::vector<std::uint8_t> saturated;
    QString forceUnit;
    QString torqueUnit;

    std::size_t Samples() const { return position.size(); }
};

} // namespace pendraplot
