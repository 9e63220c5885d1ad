// A surface that draws into an RGB image with Qt's raster painter, without
// antialiasing, so that every pixel is either untouched or exactly the colour
// its operation prescribes.
#pragma once

#include <QImage>
#include <string>
#include <system_error>

#include "surface/pen_table.hpp"
#include "surface/surface.hpp"

namespace surface {

// Draws into a width x height image that starts white.
//
// Pens: a solid pen of width w covers, for a horizontal or vertical line,
// exactly w rows or columns centred on the line, with flat ends.  A line
// covers the pixels from one end up to, but not including, the other: the
// right or lower end is the one left out, whichever way the line runs.  A
// dotted pen draws every other pixel along the line; in Opaque mode the pixels
// between the dots take the background colour.  Under XorPen each pixel of one
// line is combined exactly once, dots and gaps alike.
//
// Text: the application's default font, without antialiasing, in black.  Fonts
// need a QGuiApplication; while none exists TextOut draws nothing.
class RasterSurface final : public Surface {
public:
    // A size of zero or below gives an empty image on which nothing is drawn.
    RasterSurface(int width, int height);

    PenHandle CreatePen(PenStyle style, int width, ColorRef colour) override;
    PenHandle SelectObject(PenHandle pen) override;
    void ReleasePen(PenHandle pen) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::string_view text) override;
    BackgroundMode SetBkMode(BackgroundMode mode) override;
    RasterOp SetROP2(RasterOp op) override;
    void FillSolidRect(const Rect& rect, ColorRef colour) override;

    int Width() const noexcept { return image_.width(); }
    int Height() const noexcept { return image_.height(); }
    const QImage& Image() const noexcept { return image_; }
    // The packed colour of the pixel at (x, y); throws std::out_of_range
    // outside the image.
    ColorRef PixelAt(int x, int y) const;
    // Writes the image as PNG, replacing the file at path whole or not at all
    // (files::replaceFile); false when that fails, with the reason in error
    // (invalid_argument for an empty image).
    bool SavePng(const std::string& path, std::error_code& error) const;
    bool SavePng(const std::string& path) const;

    const PenTable& Pens() const noexcept { return pens_; }

private:
    QImage image_;
    PenTable pens_;
    Point position_;
    BackgroundMode bkMode_ = BackgroundMode::Opaque;
    RasterOp rop_ = RasterOp::CopyPen;
    ColorRef bkColour_ = 0xffffff;
    ColorRef textColour_ = 0x000000;
};

// Conversions between packed colours and Qt's colours.
QColor ToQColor(ColorRef colour);
ColorRef FromQRgb(QRgb rgb);

} // namespace surface
