// The raster surface's pixels: pen widths, line ends, dots, XOR, fills, text.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "surface/raster_surface.hpp"

using surface::BackgroundMode;
using surface::ColorRef;
using surface::PenStyle;
using surface::RasterOp;
using surface::RasterSurface;
using surface::Rect;

namespace {

constexpr ColorRef kWhite = 0xffffff;
constexpr ColorRef kRed = 0x0000ff;

using PixelSet = std::set<std::pair<int, int>>;

// The pixels that differ from colour.
PixelSet Changed(const RasterSurface& surface, ColorRef colour = kWhite) {
    // Works by comparison with one flat colour, so a drawn pixel that happens to have that colour
    // is not seen. Callers pass the colour they filled with when it is not white.
    PixelSet changed;
    for (int y = 0; y < surface.Height(); ++y) {
        for (int x = 0; x < surface.Width(); ++x) {
            if (surface.PixelAt(x, y) != colour) {
                changed.insert({x, y});
            }
        }
    }
    return changed;
}

// Right and bottom are left out, as in the surface's rectangles: Block(5, 10, 20, 11) is the 15
// pixels of row 10 from x 5 to 19. An inverted or empty range gives an empty set.
PixelSet Block(int left, int top, int right, int bottom) {
    PixelSet block;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            block.insert({x, y});
        }
    }
    return block;
}

void Line(RasterSurface& surface, PenStyle style, int width, ColorRef colour, int x0, int y0,
          int x1, int y1) {
    const auto pen = surface.CreatePen(style, width, colour);
    const auto previous = surface.SelectObject(pen);
    surface.MoveTo(x0, y0);
    surface.LineTo(x1, y1);
    // Puts the former pen back before releasing the new one, so the release does not hit a pen in
    // use and the next drawing on the surface starts from the pen it had.
    surface.SelectObject(previous);
    surface.ReleasePen(pen);
}

TEST(RasterSurface, StartsWhiteAndConvertsPackedColours) {
    RasterSurface surface(8, 4);
    EXPECT_TRUE(Changed(surface).empty());
    surface.FillSolidRect({0, 0, 8, 4}, kRed);
    const QRgb pixel = surface.Image().pixel(3, 2);
    EXPECT_EQ(qRed(pixel), 255) << "red is the packed colour's low byte";
    EXPECT_EQ(qGreen(pixel), 0);
    EXPECT_EQ(qBlue(pixel), 0);
    surface.FillSolidRect({0, 0, 8, 4}, surface::MakeRgb(0x12, 0x34, 0x56));
    // Red sits in the low byte and blue in the high one, so 0x12, 0x34, 0x56 pack to 0x563412. The
    // point (7, 3) is the last pixel of the 8 by 4 surface; x 8 is the first one outside.
    EXPECT_EQ(surface.PixelAt(7, 3), 0x563412u);
    EXPECT_THROW((void)surface.PixelAt(8, 0), std::out_of_range);
}

struct PenCase {
    const char* name;
    int width;
    int x0, y0, x1, y1;
    Rect covered; // exactly these pixels
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const PenCase& c, std::ostream* os) {
    *os << c.name;
}

class RasterSurfacePens : public testing::TestWithParam<PenCase> {};

// A line covers the pixels from one end up to, but not including, the other
// (the right or lower end is left out, whichever way the line runs), and a pen
// of width w covers w rows or columns centred on the line.
TEST_P(RasterSurfacePens, CoverExactlyTheirWidth) {
    const PenCase& c = GetParam();
    RasterSurface surface(30, 30);
    Line(surface, PenStyle::Solid, c.width, 0, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(Changed(surface),
              Block(c.covered.left, c.covered.top, c.covered.right, c.covered.bottom));
}

// A width of 5 at y 10 reaches two rows to each side, rows 8 to 12, hence top 8 and bottom 13.
// FiveVertical runs upwards from y 25 to 4 and still leaves out row 25, the lower end.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterSurfacePens,
    testing::Values(PenCase{"OnePixelRight", 1, 5, 10, 20, 10, {5, 10, 20, 11}},
                    PenCase{"OnePixelLeft", 1, 20, 10, 5, 10, {5, 10, 20, 11}},
                    PenCase{"ZeroWidthIsOnePixel", 0, 5, 10, 20, 10, {5, 10, 20, 11}},
                    PenCase{"ThreeHorizontal", 3, 5, 10, 20, 10, {5, 9, 20, 12}},
                    PenCase{"ThreeVertical", 3, 12, 4, 12, 25, {11, 4, 14, 25}},
                    PenCase{"FiveHorizontal", 5, 5, 10, 20, 10, {5, 8, 20, 13}},
                    PenCase{"FiveVertical", 5, 12, 25, 12, 4, {10, 4, 15, 25}}),
    [](const testing::TestParamInfo<PenCase>& test) { return test.param.name; });

// Follows from leaving out the end point: when start and end coincide nothing remains, and a wide
// pen must not leave a blob or a cap there either.
TEST(RasterSurface, ZeroLengthLinesDrawNothing) {
    for (const int width : {1, 3, 5}) {
        RasterSurface surface(20, 20);
        Line(surface, PenStyle::Solid, width, 0, 10, 10, 10, 10);
        EXPECT_TRUE(Changed(surface).empty()) << "width " << width;
    }
}

TEST(RasterSurface, LineToContinuesFromTheLastPoint) {
    RasterSurface surface(20, 20);
    surface.MoveTo(2, 2);
    surface.LineTo(10, 2);
    surface.LineTo(10, 9);
    PixelSet expected = Block(2, 2, 10, 3);
    // The first line stops at x 9, so the corner (10, 2) comes from the second line, which starts
    // there and covers y 2 to 8. The final point (10, 9) stays white.
    expected.merge(Block(10, 2, 11, 9));
    EXPECT_EQ(Changed(surface), expected) << "the stock pen is one pixel black";
}

// Each pixel of one line is combined once: the XOR line covers exactly the
// pixels of the same line drawn by copying, each as colour XOR pixel.
TEST(RasterSurface, XorCombinesEveryPixelOnce) {
    for (const int width : {1, 3, 5}) {
        RasterSurface copied(60, 60);
        Line(copied, PenStyle::Solid, width, 0x123456, 5, 7, 52, 41);
        RasterSurface xored(60, 60);
        // A pixel drawn once becomes 0x0f0f0f ^ 0x123456 = 0x1d3b59. One drawn twice would fall
        // back to 0x0f0f0f and be missing from the changed set, which is how overlapping strokes
        // of a slanted wide line show up.
        xored.FillSolidRect({0, 0, 60, 60}, 0x0f0f0f);
        xored.SetROP2(RasterOp::XorPen);
        Line(xored, PenStyle::Solid, width, 0x123456, 5, 7, 52, 41);

        const PixelSet pixels = Changed(copied);
        EXPECT_EQ(Changed(xored, 0x0f0f0f), pixels) << "width " << width;
        for (const auto& [x, y] : pixels) {
            EXPECT_EQ(xored.PixelAt(x, y), 0x0f0f0fu ^ 0x123456u);
        }
        // A second pass restores the picture.
        Line(xored, PenStyle::Solid, width, 0x123456, 5, 7, 52, 41);
        EXPECT_TRUE(Changed(xored, 0x0f0f0f).empty()) << "width " << width;
    }
}

TEST(RasterSurface, DotsAlternateAndOpaqueGapsTakeTheBackground) {
    RasterSurface surface(20, 6);
    surface.FillSolidRect({0, 0, 20, 6}, 0x00ff00);
    // From here on the background differs from what is on the surface, so a gap painted with the
    // background can be told from a gap left alone.
    surface.FillSolidRect({0, 0, 0, 0}, 0xff0000); // paints nothing, sets the background
    // No mode has been set yet, so this line also checks that a new surface starts out opaque.
    Line(surface, PenStyle::Dot, 1, 0, 2, 1, 12, 1);
    surface.SetBkMode(BackgroundMode::Transparent);
    Line(surface, PenStyle::Dot, 1, 0, 2, 4, 12, 4);
    for (int x = 2; x < 12; ++x) {
        // The pattern counts from the start of the line: x 2 is a dot, x 3 a gap, x 4 a dot again.
        const bool dot = (x - 2) % 2 == 0;
        EXPECT_EQ(surface.PixelAt(x, 1), dot ? 0u : 0xff0000u) << "opaque, x " << x;
        EXPECT_EQ(surface.PixelAt(x, 4), dot ? 0u : 0x00ff00u) << "transparent, x " << x;
    }
    EXPECT_EQ(surface.PixelAt(12, 1), 0x00ff00u) << "the end is not drawn";
}

TEST(RasterSurface, OpaqueDotsUnderXorTouchEachPixelOnce) {
    RasterSurface surface(20, 3);
    surface.FillSolidRect({0, 0, 20, 3}, 0x0000f0);
    surface.SetROP2(RasterOp::XorPen);
    Line(surface, PenStyle::Dot, 1, 0x00ff00, 0, 1, 20, 1);
    for (int x = 0; x < 20; ++x) {
        // The fill also set the background to 0x0000f0, so an opaque gap is the pixel XOR itself,
        // which is 0. A dot gives 0x00fff0; had the background been laid under the dot first, it
        // would come out as 0x00ff00.
        const ColorRef expected = x % 2 == 0 ? 0x0000f0u ^ 0x00ff00u : 0x0000f0u ^ 0x0000f0u;
        EXPECT_EQ(surface.PixelAt(x, 1), expected) << "x " << x;
    }
}

TEST(RasterSurface, WideDottedPensDrawSolid) {
    RasterSurface surface(20, 10);
    Line(surface, PenStyle::Dot, 3, 0, 2, 5, 15, 5);
    EXPECT_EQ(Changed(surface), Block(2, 4, 15, 7));
}

TEST(RasterSurface, FillIsClippedAndIgnoresXor) {
    RasterSurface surface(10, 10);
    surface.SetROP2(RasterOp::XorPen);
    surface.FillSolidRect({-5, 6, 4, 100}, 0x808080);
    EXPECT_EQ(Changed(surface), Block(0, 6, 4, 10));
    EXPECT_EQ(surface.PixelAt(0, 9), 0x808080u);
    surface.FillSolidRect({5, 5, 2, 2}, 0); // inverted: nothing
    // These corners lie 4,000,000,000 apart, more than a 32-bit int holds, so a width or height
    // taken before clipping would overflow.
    surface.FillSolidRect({-2'000'000'000, -2'000'000'000, 2'000'000'000, 2'000'000'000}, 0x0000ff);
    EXPECT_EQ(Changed(surface, 0x0000ff).size(), 0U);
}

// The tests run with a QGuiApplication, so the default font is there.
TEST(RasterSurface, TextSitsBelowAndRightOfItsPoint) {
    QFont font;
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("X"));
    const int height = metrics.height();

    RasterSurface transparent(60, 60);
    transparent.SetBkMode(BackgroundMode::Transparent);
    transparent.SetROP2(RasterOp::XorPen);
    transparent.TextOut(20, 15, "X");
    // Black XOR white is white again, so text that obeyed the raster operation would leave this
    // set empty and fail the next check.
    const PixelSet glyph = Changed(transparent);
    ASSERT_FALSE(glyph.empty());
    for (const auto& [x, y] : glyph) {
        EXPECT_GE(x, 20);
        EXPECT_LT(x, 20 + width);
        EXPECT_GE(y, 15);
        EXPECT_LT(y, 15 + height);
        EXPECT_EQ(transparent.PixelAt(x, y), 0u) << "black, whatever the raster operation";
    }

    RasterSurface opaque(60, 60);
    opaque.FillSolidRect({0, 0, 60, 60}, 0x00ff00);
    opaque.FillSolidRect({0, 0, 0, 0}, 0x0000ff); // the background colour: red
    opaque.TextOut(20, 15, "X");
    EXPECT_EQ(Changed(opaque, 0x00ff00), Block(20, 15, 20 + width, 15 + height))
        << "the box is filled";
    for (const auto& [x, y] : Block(20, 15, 20 + width, 15 + height)) {
        // The glyph found on the transparent surface serves as the mask for the opaque one: same
        // letter, same point. A pixel in the box is either pure black or pure background, with no
        // blended shades at the edges.
        EXPECT_EQ(opaque.PixelAt(x, y), glyph.contains({x, y}) ? 0u : 0x0000ffu);
    }
}

TEST(RasterSurface, EmptySurfaceIgnoresEverything) {
    RasterSurface surface(0, 5);
    // With a width of 0 there is no pixel storage at all, so the calls below must do nothing
    // rather than touch an image that is not there, and saving must report failure.
    EXPECT_TRUE(surface.Image().isNull());
    surface.FillSolidRect({0, 0, 5, 5}, 0);
    surface.MoveTo(0, 0);
    surface.LineTo(3, 3);
    surface.TextOut(0, 0, "X");
    EXPECT_FALSE(surface.SavePng((std::filesystem::temp_directory_path() / "empty.png").string()));
}

TEST(RasterSurface, SavesPng) {
    RasterSurface surface(7, 5);
    surface.FillSolidRect({1, 1, 3, 4}, surface::MakeRgb(10, 20, 30));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "raster_surface_saves_png.png";
    ASSERT_TRUE(surface.SavePng(path.string()));
    const QImage loaded(QString::fromStdString(path.string()));
    // The image is already decoded into memory, so the file can go before the checks, and a
    // failing check leaves nothing behind.
    std::filesystem::remove(path);
    ASSERT_EQ(loaded.size(), QSize(7, 5));
    // The filled rectangle spans x 1 to 2 and y 1 to 3, so (2, 3) is its last pixel. Reading the
    // channels apart shows that red and blue are not swapped on the way to disk.
    EXPECT_EQ(qRed(loaded.pixel(2, 3)), 10);
    EXPECT_EQ(qGreen(loaded.pixel(2, 3)), 20);
    EXPECT_EQ(qBlue(loaded.pixel(2, 3)), 30);
    EXPECT_EQ(loaded.pixel(0, 0), qRgb(255, 255, 255));
}

} // namespace
