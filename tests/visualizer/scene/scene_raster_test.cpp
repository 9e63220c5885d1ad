// A frame of the scene on the raster surface: the colours and widths of the
// vectors as the viewer sees them.
//
// Each picture is compared with the same frame drawn with zero vectors, whose
// lines have no length and draw nothing: the XOR of the two is exactly what
// the vectors added, whatever lay under them.

#include <gtest/gtest.h>
#include <vector>

#include "pendra/vector_scene.hpp"
#include "surface/raster_surface.hpp"

using pendra::CVector3;
using surface::ColorRef;
using surface::RasterSurface;

namespace {

constexpr int kSide = 400;
constexpr int kCentre = kSide / 2;

// Displayed colours of the vectors over the plain background.
constexpr ColorRef kRed = 0x0000ff;
constexpr ColorRef kBlack = 0x000000;
constexpr ColorRef kCyan = 0xffff00;
constexpr ColorRef kGrey = 0x808080;

RasterSurface Render(const CVector3& force, const CVector3& torque, ColorRef background) {
    pendra::CVectorScene scene;
    scene.SetMaxForce(20.0);
    scene.SetMaxTorque(20.0);
    scene.SetForce(force);
    scene.SetTorque(torque);
    RasterSurface surface(kSide, kSide);
    surface.FillSolidRect({0, 0, kSide, kSide}, background);
    scene.Draw(surface, {0, 0, kSide, kSide}, false, background);
    return surface;
}

struct Pictures {
    RasterSurface drawn;
    RasterSurface plain; // the same frame without vectors
};

Pictures RenderBoth(const CVector3& force, const CVector3& torque, ColorRef background) {
    return {Render(force, torque, background), Render({}, {}, background)};
}

ColorRef Added(const Pictures& p, int x, int y) {
    return p.drawn.PixelAt(x, y) ^ p.plain.PixelAt(x, y);
}

struct ColourCase {
    const char* name;
    CVector3 force;
    CVector3 torque;
    ColorRef forceColour;
    ColorRef torqueColour;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class SceneRasterColours
    : public testing::TestWithParam<std::tuple<ColourCase, ColorRef /*background*/>> {};

// Over the plain background the force shows red (black when clipped) and the
// torque cyan (grey when clipped), whatever the background colour; where they
// overlap the pixel is the XOR of both.
TEST_P(SceneRasterColours, VectorsShowTheirColoursOverThePlainBackground) {
    const auto& [c, background] = GetParam();
    const Pictures p = RenderBoth(c.force, c.torque, background);
    const ColorRef both = c.forceColour ^ c.torqueColour ^ background;
    int forcePixels = 0;
    int torquePixels = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const ColorRef pixel = p.drawn.PixelAt(x, y);
            if (p.plain.PixelAt(x, y) != background || pixel == background) {
                continue;
            }
            if (pixel == c.forceColour) {
                ++forcePixels;
            } else if (pixel == c.torqueColour) {
                ++torquePixels;
            } else if (pixel != both) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << pixel;
                return;
            }
        }
    }
    EXPECT_GT(forcePixels, 200);
    EXPECT_GT(torquePixels, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneRasterColours,
    testing::Combine(
        testing::Values(ColourCase{"WithinFullScale", {0, 15, 9}, {0, -12, -6}, kRed, kCyan},
                        ColourCase{"Clipped", {0, 40, 24}, {0, -40, -20}, kBlack, kGrey},
                        ColourCase{"Turned", {5, 15, 9}, {18, -30, 10}, kRed, kGrey}),
        testing::Values(ColorRef{0xffffff}, ColorRef{0x996633})),
    [](const auto& test) {
        return std::string(std::get<0>(test.param).name) +
               (std::get<1>(test.param) == 0xffffff ? "OnWhite" : "OnColour");
    });

struct WidthCase {
    const char* name;
    CVector3 force;
    CVector3 torque;
    bool vertical; // measure across a vertical line (the torque along +Z)
    int width;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class SceneRasterWidths : public testing::TestWithParam<WidthCase> {};

// At angle 0 a force along +Y runs right from the centre and a torque along +Z
// up; 60 pixels out they are 3 pixels wide, or 5 when clipped.
TEST_P(SceneRasterWidths, VectorsAreThreeOrFivePixelsWide) {
    const WidthCase& c = GetParam();
    const Pictures p = RenderBoth(c.force, c.torque, 0xffffff);
    std::vector<int> covered;
    for (int across = kCentre - 10; across <= kCentre + 10; ++across) {
        const int x = c.vertical ? across : kCentre + 60;
        const int y = c.vertical ? kCentre - 60 : across;
        if (Added(p, x, y) != 0) {
            covered.push_back(across - kCentre);
        }
    }
    std::vector<int> expected;
    for (int offset = -(c.width / 2); offset <= c.width / 2; ++offset) {
        expected.push_back(offset);
    }
    EXPECT_EQ(covered, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneRasterWidths,
                         testing::Values(WidthCase{"Force", {0, 20, 0}, {}, false, 3},
                                         WidthCase{"ClippedForce", {0, 45, 0}, {}, false, 5},
                                         WidthCase{"Torque", {}, {0, 0, 20}, true, 3},
                                         WidthCase{"ClippedTorque", {}, {0, 0, 30.5}, true, 5}),
                         [](const testing::TestParamInfo<WidthCase>& test) {
                             return test.param.name;
                         });

// A force along +Y and a clipped torque along it overlap for 3 of the torque's
// 5 rows; there each pixel is the XOR of both pens with what lay under them.
TEST(SceneRaster, CrossingVectorsXorBothPens) {
    const ColorRef background = 0x996633;
    const Pictures p = RenderBoth({0, 20, 0}, {0, 40, 0}, background);
    const int x = kCentre + 60;
    const ColorRef forcePen = background ^ kRed;
    const ColorRef torquePen = background ^ kGrey;
    for (int y = kCentre - 2; y <= kCentre + 2; ++y) {
        const bool inForce = y >= kCentre - 1 && y <= kCentre + 1;
        const ColorRef under = p.plain.PixelAt(x, y);
        EXPECT_EQ(p.drawn.PixelAt(x, y), under ^ torquePen ^ (inForce ? forcePen : 0u)) << y;
    }
    EXPECT_EQ(p.plain.PixelAt(x, kCentre), 0u) << "the +Y axis runs under both";
    EXPECT_EQ(p.drawn.PixelAt(x, kCentre - 1), kRed ^ kGrey ^ background);
}

} // namespace
