// The site: what a control asks of the container that holds it.
//
// A container (a form, a widget, a test) and a control meet through two small
// interfaces:
//   - ControlSite, below, implemented by the container: the control reads its
//     ambient background colour and sends it requests (redraw, pointer
//     capture, modified flag, modal dialogs);
//   - the container side of control::Control (control.hpp): the container
//     attaches its site, gives the control a new state (InitNew) or a
//     property bag to load from or save to, delivers the pointer messages and
//     asks it to draw on a surface::Surface.
// Everything happens on the thread that created the control; no call is
// re-entered from another thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "control/color.hpp"
#include "control/dialog.hpp"
#include "control/export.hpp"
#include "control/property_page.hpp"

namespace control {

class CONTROL_API ControlSite {
public:
    // The container's ambient background colour; nullopt when it has none
    // (the control then takes kDefaultAmbientBackColor).
    virtual std::optional<OleColor> AmbientBackColor() = 0;

    // Asks for the whole control to be drawn again soon (not from inside this
    // call), its area first filled with the background when erase is true.
    virtual void InvalidateControl(bool erase) = 0;

    // While captured, the container delivers every pointer message to this
    // control, wherever the pointer is, until ReleaseCapture.
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;

    // The control's state now differs (true) or no longer differs (false) from
    // what was last saved.
    virtual void SetModifiedFlag(bool modified) = 0;

    // Shows dialog modally and returns when the user has closed it.
    virtual void ShowModalDialog(const DialogTemplate& dialog) = 0;
    // Shows the property frame titled caption with one tab per page, for the
    // control, modally; returns when the user has closed it.
    virtual void ShowPropertyPages(std::string_view caption,
                                   std::span<const PropertyPageRef> pages) = 0;

protected:
    ControlSite() = default;
    ControlSite(const ControlSite&) = default;
    ControlSite& operator=(const ControlSite&) = default;
    ~ControlSite() = default;
};

} // namespace control
