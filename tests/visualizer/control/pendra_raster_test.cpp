// The control painted into an image, as its container shows it: the ambient
// background, the scene over it, and the vectors in their colours whatever
// the background.  No QGuiApplication: the labels are left out, nothing else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pendra/pendra_ctrl.hpp"
#include "pendra_support.hpp"
#include "surface/raster_surface.hpp"

namespace {

using PendraPicture = pendra_support::InSite;

TEST_F(PendraPicture, ShowsTheVectorsInTheirColoursOverTheAmbientBackground) {
    constexpr int kSide = 200;
    constexpr int kCentre = kSide / 2;
    site.ambientBackColor = 0x00402010; // dark blue
    control->setForceVector(0, 20, 0);  // to the right, up to a face of the cube
    control->setTorqueVector(0, 0, 20); // upward
    surface::RasterSurface picture(kSide, kSide);
    control->Draw(picture, {0, 0, kSide, kSide});
    if (const char* out = std::getenv("PENDRA_PICTURE")) {
        picture.SavePng(out);
    }

    EXPECT_EQ(picture.PixelAt(2, 2), 0x402010u);
    EXPECT_EQ(picture.PixelAt(kSide - 3, kSide - 3), 0x402010u);
    // Force: red, three pixels wide, ending at trunc(0.65 * h) to the right.
    // Its middle row lies on the black +Y axis, where the XOR leaves the pen's
    // own colour, background XOR red.
    EXPECT_EQ(picture.PixelAt(kCentre + 30, kCentre - 1), 0x0000ffu);
    EXPECT_EQ(picture.PixelAt(kCentre + 30, kCentre + 1), 0x0000ffu);
    EXPECT_EQ(picture.PixelAt(kCentre + 30, kCentre), 0x402010u ^ 0x0000ffu);
    EXPECT_EQ(picture.PixelAt(kCentre + 30, kCentre + 2), 0x402010u);
    EXPECT_EQ(picture.PixelAt(kCentre + 70, kCentre - 1), 0x402010u);
    // Torque: cyan, upward along the +Z axis.
    EXPECT_EQ(picture.PixelAt(kCentre - 1, kCentre - 30), 0xffff00u);
    EXPECT_EQ(picture.PixelAt(kCentre + 1, kCentre - 30), 0xffff00u);
    EXPECT_EQ(picture.PixelAt(kCentre, kCentre - 30), 0x402010u ^ 0xffff00u);
}

} // namespace
