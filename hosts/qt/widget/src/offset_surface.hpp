// A surface that draws onto another one shifted by (dx, dy): the control
// draws in its own coordinates, from (0, 0), wherever the widget places it.
#pragma once

#include "surface/surface.hpp"

namespace pendraqt {

// Only calls that carry coordinates are changed. Pens, background mode and raster operation go
// straight to the target, so their handles and state belong to it and outlast this object.
class OffsetSurface final : public surface::Surface {
public:
    OffsetSurface(surface::Surface& target, int dx, int dy) : target_(target), dx_(dx), dy_(dy) {}

    surface::PenHandle CreatePen(surface::PenStyle style, int width,
                                 surface::ColorRef colour) override {
        return target_.CreatePen(style, width, colour);
    }
    surface::PenHandle SelectObject(surface::PenHandle pen) override {
        return target_.SelectObject(pen);
    }
    void ReleasePen(surface::PenHandle pen) override { target_.ReleasePen(pen); }
    // Moves and lines are shifted alike, so a line starts where the last call in the control's
    // coordinates left off.
    void MoveTo(int x, int y) override { target_.MoveTo(x + dx_, y + dy_); }
    void LineTo(int x, int y) override { target_.LineTo(x + dx_, y + dy_); }
    void TextOut(int x, int y, std::string_view text) override {
        target_.TextOut(x + dx_, y + dy_, text);
    }
    surface::BackgroundMode SetBkMode(surface::BackgroundMode mode) override {
        return target_.SetBkMode(mode);
    }
    surface::RasterOp SetROP2(surface::RasterOp op) override { return target_.SetROP2(op); }
    void FillSolidRect(const surface::Rect& rect, surface::ColorRef colour) override {
        // All four edges move, so the size stays: with an offset of (10, 20), the rectangle (0, 0,
        // 50, 50) becomes (10, 20, 60, 70).
        target_.FillSolidRect(
            {rect.left + dx_, rect.top + dy_, rect.right + dx_, rect.bottom + dy_}, colour);
    }

private:
    // Held by reference: the target must outlive this object.
    surface::Surface& target_;
    int dx_;
    int dy_;
};

} // namespace pendraqt
