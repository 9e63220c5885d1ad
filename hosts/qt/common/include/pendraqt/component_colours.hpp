// The one colour of each force/torque component, Fx, Fy, Fz, Tx, Ty, Tz, in
// every picture the Qt host draws (pendra-view's strip chart, pendra-plot's
// figures), chosen to stay apart from each other and from the 3-D view's
// pure red, cyan, black and grey.
#pragma once

#include <QColor>
#include <array>
#include <cstddef>

namespace pendraqt {

inline constexpr std::size_t kComponentCount = 6;

inline constexpr std::array<QRgb, kComponentCount> kComponentRgb = {
    0xff1f77b4, // Fx blue
    0xff2ca02c, // Fy green
    0xff9467bd, // Fz violet
    0xffff7f0e, // Tx orange
    0xff8c564b, // Ty brown
    0xffd6379e, // Tz magenta
};

inline std::array<QColor, kComponentCount> ComponentColours() {
    std::array<QColor, kComponentCount> colours;
    for (std::size_t c = 0; c < kComponentCount; ++c) {
        colours[c] = QColor::fromRgb(kComponentRgb[c]);
    }
    return colours;
}

} // namespace pendraqt
