// The 2-D drawing surface on which the visualizer draws: pens, lines, text,
// background mode, raster operation and solid fills, in integer pixel
// coordinates with y growing downward.  The numeric values of the styles,
// modes and raster operations are the customary device-context ones, so a
// surface over such a context can pass them straight through.
#pragma once

#include <cstdint>
#include <string_view>

namespace surface {

// A 24-bit RGB colour packed with red in the low byte, green in the middle
// byte and blue in the high byte (0x0000ff is pure red, 0xffff00 is cyan).
// The top byte carries no colour and is ignored by every surface.
using ColorRef = std::uint32_t;

constexpr ColorRef MakeRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept {
    return ColorRef{red} | (ColorRef{green} << 8) | (ColorRef{blue} << 16);
}
constexpr std::uint8_t RedOf(ColorRef colour) noexcept {
    return static_cast<std::uint8_t>(colour & 0xffu);
}
constexpr std::uint8_t GreenOf(ColorRef colour) noexcept {
    return static_cast<std::uint8_t>((colour >> 8) & 0xffu);
}
constexpr std::uint8_t BlueOf(ColorRef colour) noexcept {
    return static_cast<std::uint8_t>((colour >> 16) & 0xffu);
}

// How a pen draws its line.  A dotted pen alternates one pixel drawn and one
// pixel skipped; it is only dotted when it is one pixel wide, a wider dotted
// pen draws solid.
enum class PenStyle : int {
    Solid = 0,
    Dot = 2,
};

// Whether the gaps of dotted lines and the box behind text are filled with
// the surface's background colour (Opaque) or left as they are (Transparent).
enum class BackgroundMode : int {
    Transparent = 1,
    Opaque = 2,
};

// How the pixels of a pen combine with the pixels already on the surface:
// CopyPen replaces them by the pen colour, XorPen stores pen colour XOR pixel.
enum class RasterOp : int {
    XorPen = 7,
    CopyPen = 13,
};

// Names a pen of one surface.  Null names no pen: it is what SelectObject
// returns when asked to select a pen that the surface does not know.
enum class PenHandle : std::uint32_t {
    Null = 0,
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The pixels from (left, top) up to, but not including, (right, bottom).
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A drawing surface.  It starts with a one-pixel solid black stock pen
// current, the current position at (0, 0), background mode Opaque, raster
// operation CopyPen, white as background colour and black as text colour.
//
// Pens: CreatePen makes a pen and returns its handle; SelectObject makes a pen
// current for the lines that follow and returns the pen that was current
// before.  ReleasePen gives a pen up; a pen that is current when it is
// released stays usable until another pen is selected and is given up then.
// The stock pen cannot be released.
class Surface {
public:
    virtual ~Surface() = default;

    // Creates a pen of the given style, width in pixels (below 1 counts as 1)
    // and colour.
    virtual PenHandle CreatePen(PenStyle style, int width, ColorRef colour) = 0;
    // Makes pen current and returns the pen that was current before; an
    // unknown handle changes nothing and gives PenHandle::Null.
    virtual PenHandle SelectObject(PenHandle pen) = 0;
    virtual void ReleasePen(PenHandle pen) = 0;

    // Moves the current position without drawing.
    virtual void MoveTo(int x, int y) = 0;
    // Draws a line with the current pen and raster operation from the current
    // position to (x, y), which becomes the current position.  As on most
    // raster surfaces one end pixel may be left out, so that lines joined end
    // to end touch their shared pixel once; a line of zero length draws
    // nothing.
    virtual void LineTo(int x, int y) = 0;

    // Draws text (UTF-8) with its top-left corner at (x, y) in the surface's
    // font and text colour; in Opaque mode the box behind it is first filled
    // with the background colour.  Text is not affected by the raster
    // operation.
    virtual void TextOut(int x, int y, std::string_view text) = 0;

    // Both return the previous setting.
    virtual BackgroundMode SetBkMode(BackgroundMode mode) = 0;
    virtual RasterOp SetROP2(RasterOp op) = 0;

    // Fills rect with colour, whatever the raster operation, and makes colour
    // the surface's background colour.
    virtual void FillSolidRect(const Rect& rect, ColorRef colour) = 0;

protected:
    Surface() = default;
    Surface(const Surface&) = default;
    Surface& operator=(const Surface&) = default;
};

} // namespace surface
