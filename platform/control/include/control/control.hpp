// The base class of embeddable controls.
//
// A derived control describes its persistent properties in DoPropExchange,
// draws in OnDraw, handles the pointer messages it cares about (ending each
// handler with the base's default handling), states its control flags and
// identity, and talks to its container only through the protected helpers
// below, which forward to the attached ControlSite (site.hpp).  Without a site
// every request is dropped: a control works, and is driven, with no container.
//
// The container side (public, non-virtual):
//   SetClientSite      attach (or, with null, detach) the container's site
//   InitNew / Load     a new control's defaults, or a saved state; either one
//                      runs before the first Draw
//   Save               the persistent properties into a bag
//   Draw               one paint on a surface within bounds
//   SendPointer        the left-button and pointer-move messages
//   DoVerb             the Edit and Properties verbs
// Reference counting and the object's dispatch interface are the derived
// class's (see automation::DispatchObject); the framework never owns a
// control.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <automation/guid.hpp>

#include "control/color.hpp"
#include "control/dialog.hpp"
#include "control/export.hpp"
#include "control/prop_exchange.hpp"
#include "control/property_bag.hpp"
#include "control/property_page.hpp"
#include "control/site.hpp"
#include "surface/surface.hpp"

namespace control {

// Control flags: what a control tells its container about how it draws.
enum ControlFlags : std::uint32_t {
    // The container should clip the surface to the control's bounds.
    clipPaintDC = 0x02,
    // The container may ask for optimized drawing: it restores the surface's
    // selected objects itself, so the control need not.
    canOptimizeDraw = 0x20,
};
inline constexpr std::uint32_t kDefaultControlFlags = clipPaintDC;

// Miscellaneous status bits with which a control class is registered.
enum MiscStatus : std::uint32_t {
    recomposeOnResize = 0x1,
    cantLinkInside = 0x10,
    insideOut = 0x80,
    activateWhenVisible = 0x100,
    setClientSiteFirst = 0x20000,
};

// The verbs a control offers, with their customary numbers.
enum class Verb : std::int32_t {
    Edit = 0,
    Properties = -7,
};

struct VerbInfo {
    Verb verb;
    std::string_view name; // '&' marks the menu's access key
};

// The pointer messages a container delivers, in client coordinates.
enum class PointerMessage { LeftButtonDown, LeftButtonUp, Move };

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

class CONTROL_API Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // ---- Container side ------------------------------------------------------

    // site must outlive the attachment; the control keeps no reference to it.
    void SetClientSite(ControlSite* site) noexcept { site_ = site; }
    ControlSite* GetClientSite() const noexcept { return site_; }

    // A new control: resets its properties to their defaults (OnResetState);
    // afterwards it counts as unmodified.
    void InitNew();
    // Loads the properties from bag (DoPropExchange in Load mode); afterwards
    // the control counts as unmodified.  Properties absent from bag take
    // their defaults.
    void Load(const PropertyBag& bag);
    // Saves the properties into bag; clearModified: the control then counts
    // as unmodified.
    void Save(PropertyBag& bag, bool clearModified = true);

    // Paints the control within bounds on surface.  optimized is passed on
    // only when the control's flags include canOptimizeDraw.
    void Draw(surface::Surface& surface, const surface::Rect& bounds, bool optimized = false);

    void SendPointer(PointerMessage message, surface::Point at);

    // The verbs the container may offer in its menus, in order.
    static std::span<const VerbInfo> Verbs() noexcept;
    // Edit activates the control (nothing further for a windowless control);
    // Properties shows its property pages through the site.
    void DoVerb(Verb verb);

    // The framework's standard state: the size the container gives the
    // control, in pixels; saved and loaded with the properties.
    Size GetExtent() const noexcept { return extent_; }
    void SetExtent(Size extent) noexcept { extent_ = extent; }

    bool IsModified() const noexcept { return modified_; }
    bool HasCapture() const noexcept { return captured_; }

    // ---- Identity --------------------------------------------------------------

    virtual automation::Guid GetClassID() const = 0;
    virtual std::string GetUserTypeName() const = 0;
    virtual std::uint32_t GetMiscStatus() const = 0;
    virtual std::uint32_t GetControlFlags() const { return kDefaultControlFlags; }
    // The class identifiers of the property pages, in order.
    virtual std::vector<automation::Guid> GetPropertyPageIds() const { return {}; }
    // The page objects for the Properties verb, one per identifier.
    virtual std::vector<PropertyPageRef> CreatePropertyPages() { return {}; }

    // The identifiers of the control's dispatch interface and of its event
    // (source) interface, as the derived class gave them to InitializeIIDs.
    const automation::Guid& GetDispatchIID() const noexcept { return dispatchIid_; }
    const automation::Guid& GetEventsIID() const noexcept { return eventsIid_; }

    // The control's default extent for InitNew.
    static constexpr Size kDefaultExtent{240, 240};

protected:
    Control() = default;
    virtual ~Control();

    // Tells the framework the control's dispatch and event interfaces; a
    // derived constructor calls it.
    void InitializeIIDs(const automation::Guid& dispatch, const automation::Guid& events) noexcept {
        dispatchIid_ = dispatch;
        eventsIid_ = events;
    }

    // ---- What a control overrides ------------------------------------------------

    // Describes the persistent properties (see PropExchange).  The base
    // exchanges the framework's standard state; a derived control calls it
    // after its version and before its own properties.
    virtual void DoPropExchange(PropExchange& px);
    // Resets the properties: DoPropExchange in Reset mode.
    virtual void OnResetState();
    // Paints within bounds; the framework has not filled them.
    virtual void OnDraw(surface::Surface& surface, const surface::Rect& bounds, bool optimized) = 0;
    // The pointer messages.  The base versions are the framework's default
    // handling, which a derived handler runs last.
    virtual void OnLButtonDown(surface::Point at);
    virtual void OnLButtonUp(surface::Point at);
    virtual void OnMouseMove(surface::Point at);

    // ---- Requests to the container ---------------------------------------------

    // Asks for the whole control to be drawn again, erased first.
    void InvalidateControl();
    void SetModifiedFlag(bool modified = true);
    // The container's ambient background, else kDefaultAmbientBackColor.
    OleColor AmbientBackColor() const;
    void SetCapture();
    void ReleaseCapture();
    // Shows dialog through the site and returns when it is closed; returns at
    // once when there is no site.
    void ShowModalDialog(const DialogTemplate& dialog);
    // The Properties verb: the property frame captioned "<user type name>
    // Properties" with the pages of CreatePropertyPages.
    void ShowPropertyPages();

private:
    ControlSite* site_ = nullptr;
    automation::Guid dispatchIid_;
    automation::Guid eventsIid_;
    Size extent_ = kDefaultExtent;
    bool modified_ = false;
    bool captured_ = false;
};

} // namespace control
