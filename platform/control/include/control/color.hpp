// Colours as containers hand them to controls, and their translation to the
// packed RGB colour that surfaces draw with.
#pragma once

#include <cstdint>

#include "control/export.hpp"
#include "surface/surface.hpp"

namespace control {

// A colour as a container gives it: either a packed RGB colour (top byte 0,
// red in the low byte) or, with the top bit set, the index of a system colour
// in the low byte (kSystemColor | index).
using OleColor = std::uint32_t;

inline constexpr OleColor kSystemColor = 0x80000000u;

// System colour indexes that the framework knows.
enum class SystemColor : std::uint8_t {
    Window = 5,      // the background of windows and controls
    WindowText = 8,  // text on it
    ButtonFace = 15, // the face of buttons and dialogs
    ButtonText = 18, // text on them
};

constexpr OleColor SystemColorOf(SystemColor index) noexcept {
    return kSystemColor | static_cast<OleColor>(index);
}

// What AmbientBackColor answers when the container gives no ambient colour.
inline constexpr OleColor kDefaultAmbientBackColor = SystemColorOf(SystemColor::Window);

// The RGB colour of an OleColor, without a palette.  System colours translate
// to the framework's own fixed table: window white, button face light grey
// (0xf0f0f0), both texts black; an unknown system index translates to black.
// An RGB colour keeps its low 24 bits.
CONTROL_API surface::ColorRef TranslateColor(OleColor colour) noexcept;

} // namespace control
