// CPendraCtrl: the visualizer control.  It shows a force and a torque vector
// in a turnable 3-D view (CVectorScene); the host sets the vectors with
// setForceVector and setTorqueVector, the full scales and the view through
// five properties, and the user turns the view by dragging with the left
// button.  It persists the five properties (never the vectors) through its
// container, raises no events and reports no errors of its own.
//
// C++ hosts create it with CPendraCtrl::CreateInstance() and hold it through
// automation::ComPtr; foreign hosts create "PENDRA.PendraCtrl.1" and drive it
// through IDispatch (pendra.h).  Either way a new control has its properties
// reset to the defaults.  A container attaches a control::ControlSite with
// SetClientSite and then loads, saves, draws and delivers pointer messages
// through the container side of control::Control.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/dispatch.hpp>

#include "control/control.hpp"
#include "pendra/pendra.h"
#include "pendra/vector_scene.hpp"

namespace pendra {

class PENDRA_API CPendraCtrl final : public automation::DispatchObject<CPendraCtrl>,
                                     public control::Control {
public:
    // _DPendra, with the control class's identity.
    static const automation::InterfaceDesc& Interface();
    // The empty event interface _DPendraEvents.
    static const automation::InterfaceDesc& EventInterface();

    // A new control as a container makes one: constructed, then reset to its
    // defaults (InitNew).  The class factory creates controls this way.
    static automation::ComPtr<CPendraCtrl> CreateInstance();
    // Only constructs; a container then calls InitNew or Load before the
    // first Draw.
    CPendraCtrl();

    // One of the five persisted properties, described once: the dispatch
    // table, the property exchange and every host (the Qt widget, its
    // Designer plugin) take names, defaults, notifications, units and ranges
    // from here.
    struct Property {
        std::string_view name;
        DISPID dispid;
        double defaultValue;
        double CPendraCtrl::*field;
        void (CPendraCtrl::*changed)();
        // Whether its change notification requests a redraw.
        bool redraws;
        // The unit of its value, as a person reads it.
        std::string_view unit;
        // The values a host can draw: a full scale must be finite and
        // positive, an angle finite.  The control itself stores any value.
        bool positive;
        std::string_view range;
        std::string_view description;

        double Get(const CPendraCtrl& control) const noexcept { return control.*field; }
        void Let(CPendraCtrl& control, double value) const {
            control.*field = value;
            (control.*changed)();
        }
        // Whether value is one the scene can draw (see range).
        bool Drawable(double value) const noexcept;
    };
    static constexpr std::size_t kPropertyCount = 5;
    // In the order of their DISPIDs: MaxForce, MaxTorque, Azimuth, Elevation,
    // Inclination.
    static const std::array<Property, kPropertyCount>& Properties();
    // The property named name (letter case as written), or null.
    static const Property* FindProperty(std::string_view name) noexcept;

    // The five properties: reading returns the stored value; assigning stores
    // it unchanged and runs its change notification.
    double MaxForce() const noexcept { return maxForce_; }
    void LetMaxForce(double value) { Properties()[0].Let(*this, value); }
    double MaxTorque() const noexcept { return maxTorque_; }
    void LetMaxTorque(double value) { Properties()[1].Let(*this, value); }
    double Azimuth() const noexcept { return azimuth_; }
    void LetAzimuth(double value) { Properties()[2].Let(*this, value); }
    double Elevation() const noexcept { return elevation_; }
    void LetElevation(double value) { Properties()[3].Let(*this, value); }
    double Inclination() const noexcept { return inclination_; }
    void LetInclination(double value) { Properties()[4].Let(*this, value); }

    // The scene's vector becomes (x, y, z); a redraw is requested and the
    // modified flag set.  Any values are accepted.
    void setForceVector(double xComponent, double yComponent, double zComponent);
    void setTorqueVector(double xComponent, double yComponent, double zComponent);
    // Shows the about box modally through the site; returns at once without one.
    void AboutBox();

    // The about box as the site is asked to show it.
    static const control::DialogTemplate& AboutBoxTemplate();

    // ---- Identity and flags --------------------------------------------------
    automation::Guid GetClassID() const override;
    std::string GetUserTypeName() const override;
    std::uint32_t GetMiscStatus() const override;
    std::uint32_t GetControlFlags() const override;
    std::vector<automation::Guid> GetPropertyPageIds() const override;
    std::vector<control::PropertyPageRef> CreatePropertyPages() override;

    // The persistence version of the saved properties.
    static constexpr control::PersistVersion kPersistVersion{1, 0};
    // The miscellaneous status with which the class is registered.
    static constexpr std::uint32_t kMiscStatus =
        control::activateWhenVisible | control::setClientSiteFirst | control::insideOut |
        control::cantLinkInside | control::recomposeOnResize;

protected:
    void DoPropExchange(control::PropExchange& px) override;
    void OnResetState() override;
    void OnDraw(surface::Surface& surface, const surface::Rect& bounds, bool optimized) override;
    void OnLButtonDown(surface::Point at) override;
    void OnLButtonUp(surface::Point at) override;
    void OnMouseMove(surface::Point at) override;

    // The change notifications of the five properties.
    void OnMaxForceChanged();
    void OnMaxTorqueChanged();
    void OnAzimuthChanged();
    void OnElevationChanged();
    void OnInclinationChanged();

private:
    friend class automation::DispatchObject<CPendraCtrl>;
    ~CPendraCtrl() override;

    // The dispatch table's get and let of property I.
    template <std::size_t I>
    double GetProperty() const noexcept {
        return Properties()[I].Get(*this);
    }
    template <std::size_t I>
    void LetProperty(double value) {
        Properties()[I].Let(*this, value);
    }
    template <std::size_t... I>
    static std::vector<automation::MemberDesc> PropertyMembers(std::index_sequence<I...>);

    CVectorScene scene_;
    // The persistent properties.  They hold their defaults from the start, so
    // that nothing reads an unset value; they reach the scene only through
    // the reset or load that follows construction.
    double maxForce_ = 20.0;
    double maxTorque_ = 20.0;
    double azimuth_ = 0.0;
    double elevation_ = 0.0;
    double inclination_ = 0.0;
    // Where the previous drag step ended, in client coordinates.
    std::int32_t lastX_ = 0;
    std::int32_t lastY_ = 0;
    bool dragging_ = false;
};

} // namespace pendra
