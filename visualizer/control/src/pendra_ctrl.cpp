/*
 * Passes the host's property values, its two vectors and the user's drags to one CVectorScene,
 * which OnDraw has paint the picture. The table in Properties() ties each persisted field to its
 * DISPID, default and change notification; the dispatch members, the Let calls and the property
 * exchange all work from it. A notification reads the field, so the field must be stored first, as
 * Let, a load and a drag all do. The constructor gives the scene the three angles but not the full
 * scales, so InitNew or a load has to follow before a vector can appear.
 */
#include "pendra/pendra_ctrl.hpp"

#include <cmath>

#include "control/color.hpp"
#include "module.hpp"
#include "pendra/pendra_ids.hpp"
#include "pendra/pendra_prop_page.hpp"

namespace pendra {
namespace {

// The framework's 16-bit reading of a pointer step: the difference taken
// modulo 2^16 as a signed 16-bit number.
std::int16_t Step16(std::int32_t to, std::int32_t from) noexcept {
    // The unsigned subtraction wraps where a signed one could overflow. From 65535 to 0 the low 16
    // bits are 1, so the step is +1; from 0 to 40000 it is 40000 - 65536 = -25536.
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(to) -
                                     static_cast<std::uint32_t>(from));
}

// Greater than 180 becomes 180; then less than -180 becomes -180.
double ClampAngle(double angle) noexcept {
    // The angle stops at the limit instead of wrapping round: 179 + 5 gives 180, not -176. NaN
    // fails both comparisons and is returned as it came.
    if (angle > 180.0) {
        angle = 180.0;
    }
    if (angle < -180.0) {
        angle = -180.0;
    }
    return angle;
}

// Positions in Properties(): the order in which the properties are saved and
// loaded, and the order in which a load runs their change notifications.
constexpr std::array<std::size_t, CPendraCtrl::kPropertyCount> kExchangeOrder{0, 1, 3, 4, 2};
// These are row numbers, not DISPIDs. Saving goes MaxForce, MaxTorque, Elevation, Inclination,
// Azimuth; notifying goes MaxForce, MaxTorque, Azimuth, Inclination, Elevation. Moving a row in
// the table changes both.
constexpr std::array<std::size_t, CPendraCtrl::kPropertyCount> kLoadNotifyOrder{0, 1, 2, 4, 3};

} // namespace

// Row positions matter: LetMaxForce to LetInclination, GetProperty and LetProperty, and the two
// order arrays all index this table by number. The redraws entry only describes a notification for
// hosts; Let does not consult it, so it has to agree with whether the notification calls
// InvalidateControl.
const std::array<CPendraCtrl::Property, CPendraCtrl::kPropertyCount>& CPendraCtrl::Properties() {
    static const std::array<Property, kPropertyCount> properties{{
        {"MaxForce", PENDRA_DISPID_MAXFORCE, 20.0, &CPendraCtrl::maxForce_,
         &CPendraCtrl::OnMaxForceChanged, false, "force units", true, "greater than 0",
         "Full-scale force: a component of this size reaches a face of the cube"},
        {"MaxTorque", PENDRA_DISPID_MAXTORQUE, 20.0, &CPendraCtrl::maxTorque_,
         &CPendraCtrl::OnMaxTorqueChanged, false, "torque units", true, "greater than 0",
         "Full-scale torque: a component of this size reaches a face of the cube"},
        {"Azimuth", PENDRA_DISPID_AZIMUTH, 0.0, &CPendraCtrl::azimuth_,
         &CPendraCtrl::OnAzimuthChanged, true, "degrees", false,
         "any finite angle; dragging keeps it within -180 to 180",
         "Turn of the scene about its vertical Z axis"},
        {"Elevation", PENDRA_DISPID_ELEVATION, 0.0, &CPendraCtrl::elevation_,
         &CPendraCtrl::OnElevationChanged, true, "degrees", false,
         "any finite angle; dragging keeps it within -180 to 180",
         "Tilt of the scene toward the viewer"},
        {"Inclination", PENDRA_DISPID_INCLINATION, 0.0, &CPendraCtrl::inclination_,
         &CPendraCtrl::OnInclinationChanged, true, "degrees", false, "any finite angle",
         "Roll of the scene in the picture plane"},
    }};
    return properties;
}

// The pointer refers into the static table, so callers may keep it and must not free it.
const CPendraCtrl::Property* CPendraCtrl::FindProperty(std::string_view name) noexcept {
    for (const auto& property : Properties()) {
        if (property.name == name) {
            return &property;
        }
    }
    return nullptr;
}

// With MaxForce, 0 and -5 fail while 0.5 passes; with Azimuth, -30 passes. Infinity and NaN fail
// for both. Let does not call this.
bool CPendraCtrl::Property::Drawable(double value) const noexcept {
    return std::isfinite(value) && (!positive || value > 0.0);
}

// The fold runs the lambda once per index, left to right, giving ten members: get and let of
// MaxForce, then of MaxTorque, and so on. The index must be a compile-time constant because the
// accessor's address is a template argument.
template <std::size_t... I>
std::vector<automation::MemberDesc> CPendraCtrl::PropertyMembers(std::index_sequence<I...>) {
    std::vector<automation::MemberDesc> members;
    (
        [&] {
            const Property& property = Properties()[I];
            members.push_back(
                automation::get<&CPendraCtrl::GetProperty<I>>(property.name, property.dispid));
            members.push_back(
                automation::let<&CPendraCtrl::LetProperty<I>>(property.name, property.dispid));
        }(),
        ...);
    return members;
}

const automation::InterfaceDesc& CPendraCtrl::Interface() {
    using automation::param;
    static const automation::InterfaceDesc desc = [] {
        automation::InterfaceDesc interface {
            "_DPendra", kIidDPendra, "Pendra", kClsidPendra, "Pendra Control", 0, &Module(),
                PropertyMembers(std::make_index_sequence<kPropertyCount>()),
                "Dispatch interface for Pendra Control"
        };
        interface.members.push_back(automation::method<&CPendraCtrl::setForceVector>(
            "setForceVector", PENDRA_DISPID_SETFORCEVECTOR,
            {param("xComponent"), param("yComponent"), param("zComponent")}));
        interface.members.push_back(automation::method<&CPendraCtrl::setTorqueVector>(
            "setTorqueVector", PENDRA_DISPID_SETTORQUEVECTOR,
            {param("xComponent"), param("yComponent"), param("zComponent")}));
        interface.members.push_back(
            automation::method<&CPendraCtrl::AboutBox>("AboutBox", PENDRA_DISPID_ABOUTBOX));
        return interface;
    }();
    // The C header spells the number out; this ties it to the automation library's constant.
    static_assert(PENDRA_DISPID_ABOUTBOX == DISPID_ABOUTBOX);
    return desc;
}

const automation::InterfaceDesc& CPendraCtrl::EventInterface() {
    static const automation::InterfaceDesc desc{"_DPendraEvents",
                                                kIidDPendraEvents,
                                                "Pendra",
                                                kClsidPendra,
                                                "Pendra Control",
                                                0,
                                                &Module(),
                                                {},
                                                "Event interface for Pendra Control",
                                                false,
                                                false};
    return desc;
}

// InitNew is what brings the full scales to the scene. Without it they stay 0 there and neither
// vector is drawn, although MaxForce() already returns 20.
automation::ComPtr<CPendraCtrl> CPendraCtrl::CreateInstance() {
    automation::ComPtr<CPendraCtrl> control = automation::make<CPendraCtrl>();
    control->InitNew();
    return control;
}

CPendraCtrl::CPendraCtrl() {
    InitializeIIDs(kIidDPendra, kIidDPendraEvents);
    azimuth_ = 0.0;
    OnAzimuthChanged();
    elevation_ = 0.0;
    OnElevationChanged();
    inclination_ = 0.0;
    OnInclinationChanged();
    dragging_ = false;
}

CPendraCtrl::~CPendraCtrl() = default;

// ---- Properties and their change notifications ----------------------------------

// The full scales show at the next redraw that something else causes.
void CPendraCtrl::OnMaxForceChanged() {
    scene_.SetMaxForce(maxForce_);
    SetModifiedFlag();
}
void CPendraCtrl::OnMaxTorqueChanged() {
    scene_.SetMaxTorque(maxTorque_);
    SetModifiedFlag();
}
void CPendraCtrl::OnAzimuthChanged() {
    // The scene gets the angle before the redraw is requested, so the frame that results shows it.
    scene_.SetAzimuth(azimuth_);
    InvalidateControl();
    SetModifiedFlag();
}
void CPendraCtrl::OnElevationChanged() {
    scene_.SetElevation(elevation_);
    InvalidateControl();
    SetModifiedFlag();
}
void CPendraCtrl::OnInclinationChanged() {
    scene_.SetInclination(inclination_);
    InvalidateControl();
    SetModifiedFlag();
}

// ---- Methods ----------------------------------------------------------------------

void CPendraCtrl::setForceVector(double xComponent, double yComponent, double zComponent) {
    // The vector is kept only in scene_, with no field in the control, so DoPropExchange has
    // nothing to save for it.
    scene_.SetForce(CVector3(xComponent, yComponent, zComponent));
    InvalidateControl();
    SetModifiedFlag();
}

void CPendraCtrl::setTorqueVector(double xComponent, double yComponent, double zComponent) {
    scene_.SetTorque(CVector3(xComponent, yComponent, zComponent));
    InvalidateControl();
    SetModifiedFlag();
}

void CPendraCtrl::AboutBox() {
    ShowModalDialog(AboutBoxTemplate());
}

const control::DialogTemplate& CPendraCtrl::AboutBoxTemplate() {
    using Item = control::DialogItem;
    static const control::DialogTemplate about{
        1,
        "About Pendra Control",
        260,
        55,
        "MS Sans Serif",
        8,
        {
            Item{Item::Kind::Icon, -1, "", {10, 10, 20, 20}},
            Item{Item::Kind::Text, -1, "Pendra Control, Version 1.1", {40, 10, 150, 8}},
            Item{Item::Kind::Text,
                 -1,
                 "Copyright (C) 2026 the VELTROX developers",
                 {40, 25, 150, 8}},
            Item{Item::Kind::Button, control::kIdOk, "OK", {200, 10, 50, 14}},
        }};
    return about;
}

// ---- Identity and flags -------------------------------------------------------------

automation::Guid CPendraCtrl::GetClassID() const {
    return kClsidPendra;
}
std::string CPendraCtrl::GetUserTypeName() const {
    return "Pendra Control";
}
std::uint32_t CPendraCtrl::GetMiscStatus() const {
    return kMiscStatus;
}
std::uint32_t CPendraCtrl::GetControlFlags() const {
    // Adds to the base class's flags without replacing them. The optimized argument of OnDraw
    // belongs to this flag: when it is true, the scene does not select the previous pen again.
    return Control::GetControlFlags() | control::canOptimizeDraw;
}
std::vector<automation::Guid> CPendraCtrl::GetPropertyPageIds() const {
    return {kClsidPendraPropPage};
}
std::vector<control::PropertyPageRef> CPendraCtrl::CreatePropertyPages() {
    // Each call makes a new page, whose class must match the identifier given by
    // GetPropertyPageIds.
    return {CPendraPropPage::Share(automation::make<CPendraPropPage>())};
}

// ---- Persistence ----------------------------------------------------------------------

void CPendraCtrl::DoPropExchange(control::PropExchange& px) {
    px.ExchangeVersion(kPersistVersion);
    Control::DoPropExchange(px);
    const auto& properties = Properties();
    for (const std::size_t i : kExchangeOrder) {
        const Property& property = properties[i];
        // One loop serves both directions. A load writes straight into the field and bypasses Let,
        // so the scene still holds the old value here.
        control::PX_Double(px, property.name, this->*property.field, property.defaultValue);
    }
    // Notifications wait until the whole set is loaded. A save skips them, so it neither requests
    // a redraw nor sets the modified flag.
    if (px.IsLoading()) {
        for (const std::size_t i : kLoadNotifyOrder) {
            (this->*properties[i].changed)();
        }
    }
}

void CPendraCtrl::OnResetState() {
    Control::OnResetState();
}

// ---- Drawing and the mouse --------------------------------------------------------------

void CPendraCtrl::OnDraw(surface::Surface& surface, const surface::Rect& bounds, bool optimized) {
    const surface::ColorRef background = control::TranslateColor(AmbientBackColor());
    // The fill must come first, since the scene expects bounds already covered with this same
    // background and leaves the surface in XorPen mode.
    surface.FillSolidRect(bounds, background);
    scene_.Draw(surface, bounds, optimized, background);
}

void CPendraCtrl::OnLButtonDown(surface::Point at) {
    // Recording the press position makes the first move count from here, not from the end of an
    // earlier drag. Capture keeps moves coming when the pointer leaves the control.
    dragging_ = true;
    lastX_ = at.x;
    lastY_ = at.y;
    SetCapture();
    Control::OnLButtonDown(at);
}

void CPendraCtrl::OnLButtonUp(surface::Point at) {
    dragging_ = false;
    ReleaseCapture();
    Control::OnLButtonUp(at);
}

// One degree per pixel: a step down tips the top of the scene toward the
// viewer, a step right swings the near end of the X axis to the right.
void CPendraCtrl::OnMouseMove(surface::Point at) {
    if (dragging_) {
        // Motion past a limit is lost because the last position advances anyway: from 175, a step
        // of 10 gives 180, and 10 back gives 170. A host's value of 400 drops to 180 at the next
        // drag move, even with a zero step.
        elevation_ = ClampAngle(elevation_ + Step16(at.y, lastY_));
        OnElevationChanged();
        azimuth_ = ClampAngle(azimuth_ + Step16(at.x, lastX_));
        OnAzimuthChanged();
        lastX_ = at.x;
        lastY_ = at.y;
    }
    Control::OnMouseMove(at);
}

} // namespace pendra
