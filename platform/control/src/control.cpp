/*
 * Runs the container's calls on a control and passes the control's own requests on to the attached
 * site, if there is one. Creating, loading and saving all go through the virtual DoPropExchange,
 * with a PropExchange whose mode decides which way the values move, and then settle the modified
 * flag. The modified and capture states are kept here as well as reported to the site, so they
 * hold without a container.
 */
#include "control/control.hpp"

#include <array>

namespace control {
namespace {

constexpr std::array<VerbInfo, 2> kVerbs{{
    {Verb::Edit, "&Edit"},
    {Verb::Properties, "&Properties"},
}};

} // namespace

Control::~Control() = default;

void Control::InitNew() {
    OnResetState();
    // Comes last, so a flag that an override raised while resetting is cleared again.
    SetModifiedFlag(false);
}

void Control::Load(const PropertyBag& bag) {
    PropExchange px = PropExchange::Loading(bag);
    DoPropExchange(px);
    SetModifiedFlag(false);
}

void Control::Save(PropertyBag& bag, bool clearModified) {
    // Saved into a copy first: a failure leaves the host's bag as it was.
    PropertyBag saved = bag;
    // The copy starts with the host's entries, so names this control does not write survive the
    // save.
    PropExchange px = PropExchange::Saving(saved);
    DoPropExchange(px);
    bag = std::move(saved);
    if (clearModified) {
        SetModifiedFlag(false);
    }
}

void Control::Draw(surface::Surface& surface, const surface::Rect& bounds, bool optimized) {
    // With the default flags, 0x02 & 0x20 is 0, so OnDraw gets false whatever the container
    // passed.
    OnDraw(surface, bounds, optimized && (GetControlFlags() & canOptimizeDraw) != 0);
}

void Control::SendPointer(PointerMessage message, surface::Point at) {
    switch (message) {
    case PointerMessage::LeftButtonDown:
        OnLButtonDown(at);
        break;
    case PointerMessage::LeftButtonUp:
        OnLButtonUp(at);
        break;
    case PointerMessage::Move:
        OnMouseMove(at);
        break;
    }
}

std::span<const VerbInfo> Control::Verbs() noexcept {
    return kVerbs;
}

void Control::DoVerb(Verb verb) {
    if (verb == Verb::Properties) {
        ShowPropertyPages();
    }
}

void Control::DoPropExchange(PropExchange& px) {
    // Each side falls back on its own: a bag with only a width of 100 loads as 100 by 240.
    px.ExchangeInt32("_ExtentX", extent_.width, kDefaultExtent.width);
    px.ExchangeInt32("_ExtentY", extent_.height, kDefaultExtent.height);
}

void Control::OnResetState() {
    PropExchange px = PropExchange::Resetting();
    DoPropExchange(px);
}

// The default handling of the pointer messages: a windowless control of this
// framework has no activation or focus of its own to update.
void Control::OnLButtonDown(surface::Point) {}
void Control::OnLButtonUp(surface::Point) {}
void Control::OnMouseMove(surface::Point) {}

void Control::InvalidateControl() {
    if (site_) {
        site_->InvalidateControl(true);
    }
}

void Control::SetModifiedFlag(bool modified) {
    // Set before the site is told, so a site that calls IsModified from its callback reads the new
    // value.
    modified_ = modified;
    if (site_) {
        site_->SetModifiedFlag(modified);
    }
}

OleColor Control::AmbientBackColor() const {
    if (site_) {
        if (const std::optional<OleColor> colour = site_->AmbientBackColor()) {
            return *colour;
        }
    }
    return kDefaultAmbientBackColor;
}

void Control::SetCapture() {
    // Recorded even without a site, so HasCapture reflects what the control asked for, not a
    // container's answer.
    captured_ = true;
    if (site_) {
        site_->SetCapture();
    }
}

void Control::ReleaseCapture() {
    captured_ = false;
    if (site_) {
        site_->ReleaseCapture();
    }
}

void Control::ShowModalDialog(const DialogTemplate& dialog) {
    if (site_) {
        site_->ShowModalDialog(dialog);
    }
}

void Control::ShowPropertyPages() {
    if (!site_) {
        return;
    }
    // This vector holds a share in each page until the site's modal call returns.
    const std::vector<PropertyPageRef> pages = CreatePropertyPages();
    site_->ShowPropertyPages(GetUserTypeName() + " Properties", pages);
}

} // namespace control
