/*
 * Turns a container's colour value into the packed RGB value surfaces use, choosing between a mask
 * and a fixed table by the top bit.
 */
#include "control/color.hpp"

namespace control {

surface::ColorRef TranslateColor(OleColor colour) noexcept {
    if ((colour & kSystemColor) == 0) {
        return colour & 0x00ffffffu;
    }
    // The index is the low byte alone: 0x8000000f gives 15, the button face.
    switch (static_cast<SystemColor>(colour & 0xffu)) {
    case SystemColor::Window:
        return surface::MakeRgb(0xff, 0xff, 0xff);
    case SystemColor::ButtonFace:
        return surface::MakeRgb(0xf0, 0xf0, 0xf0);
    case SystemColor::WindowText:
    case SystemColor::ButtonText:
        return surface::MakeRgb(0, 0, 0);
    }
    return surface::MakeRgb(0, 0, 0);
}

} // namespace control
