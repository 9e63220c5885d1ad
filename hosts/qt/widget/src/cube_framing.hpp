// Where the widget gives the control its view rectangle, so that the whole
// full-scale cube stays inside the widget at every angle.
//
// The scene sizes its cube by the smaller side of the rectangle it is given
// (half an edge h = size / 2) and centres it there.  A corner lies h·√3 from
// the centre; turned so that its depth toward the viewer is x, it projects
// 1.3 · 3h / (6h − x) · √(3h² − x²) from the centre, which is largest at
// x = h / 2: 1.176 h.  A rectangle whose smaller side is the area's smaller
// side divided by that factor (less a margin for the widest pen) therefore
// keeps the cube inside at any turn; it is centred in the area by drawing the
// control through a surface that shifts its origin.
#pragma once

#include <QRect>
#include <algorithm>
#include <cmath>

namespace pendraqt {

struct CubeFrame {
    // The control's bounds as it is given them, from (0, 0).
    int size = 0;
    // Where (0, 0) of those bounds lies in the widget.
    int dx = 0;
    int dy = 0;
};

// The farthest a corner of the cube projects from the centre, in half edges.
inline double CubeReach() {
    return 1.3 * 3.0 / 5.5 * std::sqrt(2.75);
}

// The square that keeps the cube inside area, with margin pixels to spare
// on every side.
inline CubeFrame FrameCube(const QRect& area, int margin = 4) {
    const int room = std::max(0, std::min(area.width(), area.height()) - 2 * margin);
    CubeFrame frame;
    frame.size = static_cast<int>(std::floor(room / CubeReach()));
    frame.dx = area.left() + (area.width() - frame.size) / 2;
    frame.dy = area.top() + (area.height() - frame.size) / 2;
    return frame;
}

} // namespace pendraqt
