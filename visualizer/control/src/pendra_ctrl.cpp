#include "pendra/pendra_ctrl.hpp"

#include "control/color.hpp"
#include "module.hpp"
#include "pendra/pendra_ids.hpp"
#include "pendra/pendra_prop_page.hpp"

namespace pendra {
namespace {

// The framework's 16-bit reading of a pointer step: the difference taken
// modulo 2^16 as a signed 16-bit number.
std::int16_t Step16(std::int32_t to, std::int32_t from) noexcept {
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(to) -
                                     static_cast<std::uint32_t>(from));
}

// Greater than 180 becomes 180; then less than -180 becomes -180.
double ClampAngle(double angle) noexcept {
    if (angle > 180.0) {
        angle = 180.0;
    }
    if (angle < -180.0) {
        angle = -180.0;
    }
    return angle;
}

} // namespace

const automation::InterfaceDesc& CPendraCtrl::Interface() {
    using automation::param;
    static const automation::InterfaceDesc desc{
        "_DPendra",
        kIidDPendra,
        "Pendra",
        kClsidPendra,
        "Pendra Control",
        0,
        &Module(),
        {
            automation::get<&CPendraCtrl::MaxForce>("MaxForce", PENDRA_DISPID_MAXFORCE),
            automation::let<&CPendraCtrl::LetMaxForce>("MaxForce", PENDRA_DISPID_MAXFORCE),
            automation::get<&CPendraCtrl::MaxTorque>("MaxTorque", PENDRA_DISPID_MAXTORQUE),
            automation::let<&CPendraCtrl::LetMaxTorque>("MaxTorque", PENDRA_DISPID_MAXTORQUE),
            automation::get<&CPendraCtrl::Azimuth>("Azimuth", PENDRA_DISPID_AZIMUTH),
            automation::let<&CPendraCtrl::LetAzimuth>("Azimuth", PENDRA_DISPID_AZIMUTH),
            automation::get<&CPendraCtrl::Elevation>("Elevation", PENDRA_DISPID_ELEVATION),
            automation::let<&CPendraCtrl::LetElevation>("Elevation", PENDRA_DISPID_ELEVATION),
            automation::get<&CPendraCtrl::Inclination>("Inclination", PENDRA_DISPID_INCLINATION),
            automation::let<&CPendraCtrl::LetInclination>("Inclination", PENDRA_DISPID_INCLINATION),
            automation::method<&CPendraCtrl::setForceVector>(
                "setForceVector", PENDRA_DISPID_SETFORCEVECTOR,
                {param("xComponent"), param("yComponent"), param("zComponent")}),
            automation::method<&CPendraCtrl::setTorqueVector>(
                "setTorqueVector", PENDRA_DISPID_SETTORQUEVECTOR,
                {param("xComponent"), param("yComponent"), param("zComponent")}),
            automation::method<&CPendraCtrl::AboutBox>("AboutBox", PENDRA_DISPID_ABOUTBOX),
        },
        "Dispatch interface for Pendra Control"};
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
                                                false};
    return desc;
}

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

void CPendraCtrl::LetMaxForce(double value) {
    maxForce_ = value;
    OnMaxForceChanged();
}
void CPendraCtrl::LetMaxTorque(double value) {
    maxTorque_ = value;
    OnMaxTorqueChanged();
}
void CPendraCtrl::LetAzimuth(double value) {
    azimuth_ = value;
    OnAzimuthChanged();
}
void CPendraCtrl::LetElevation(double value) {
    elevation_ = value;
    OnElevationChanged();
}
void CPendraCtrl::LetInclination(double value) {
    inclination_ = value;
    OnInclinationChanged();
}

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
    return Control::GetControlFlags() | control::canOptimizeDraw;
}
std::vector<automation::Guid> CPendraCtrl::GetPropertyPageIds() const {
    return {kClsidPendraPropPage};
}
std::vector<control::PropertyPageRef> CPendraCtrl::CreatePropertyPages() {
    return {CPendraPropPage::Share(automation::make<CPendraPropPage>())};
}

// ---- Persistence ----------------------------------------------------------------------

void CPendraCtrl::DoPropExchange(control::PropExchange& px) {
    px.ExchangeVersion(kPersistVersion);
    Control::DoPropExchange(px);
    control::PX_Double(px, "MaxForce", maxForce_, 20.0);
    control::PX_Double(px, "MaxTorque", maxTorque_, 20.0);
    control::PX_Double(px, "Elevation", elevation_, 0.0);
    control::PX_Double(px, "Inclination", inclination_, 0.0);
    control::PX_Double(px, "Azimuth", azimuth_, 0.0);
    if (px.IsLoading()) {
        OnMaxForceChanged();
        OnMaxTorqueChanged();
        OnAzimuthChanged();
        OnInclinationChanged();
        OnElevationChanged();
    }
}

void CPendraCtrl::OnResetState() {
    Control::OnResetState();
}

// ---- Drawing and the mouse --------------------------------------------------------------

void CPendraCtrl::OnDraw(surface::Surface& surface, const surface::Rect& bounds, bool optimized) {
    const surface::ColorRef background = control::TranslateColor(AmbientBackColor());
    surface.FillSolidRect(bounds, background);
    scene_.Draw(surface, bounds, optimized, background);
}

void CPendraCtrl::OnLButtonDown(surface::Point at) {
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
