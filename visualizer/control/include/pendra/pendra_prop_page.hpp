// CPendraPropPage: the control's one property page, "General": a field for
// each of the five properties, named and with its unit, filled from the
// control when shown and written back on Apply.
#pragma once

#include <automation/com_ptr.hpp>
#include <automation/dispatch.hpp>

#include "control/property_page.hpp"
#include "pendra/pendra.h"

namespace pendra {

class PENDRA_API CPendraPropPage final : public automation::DispatchObject<CPendraPropPage>,
                                         public control::PropertyPage {
public:
    // The page class's identity; it has no members of its own.
    static const automation::InterfaceDesc& Interface();
    // The page's dialog: caption "General", resource 200; a label and an
    // edit field (id kFirstField + the property's place) per property.
    static const control::DialogTemplate& PageTemplate();
    static constexpr int kFirstField = 1001;

    // The fields show the control's values.
    void Activate(control::Control& control) override;
    // Each field that holds a number (C locale; one the scene can draw) sets
    // its property, and only when it differs; any other text is put back to
    // the property's value.
    void Apply(control::Control& control) override;

    CPendraPropPage();

    // page, held for the container as a control::PropertyPageRef that keeps
    // one reference of its own.
    static control::PropertyPageRef Share(automation::ComPtr<CPendraPropPage> page);

private:
    friend class automation::DispatchObject<CPendraPropPage>;
    ~CPendraPropPage() override;
};

} // namespace pendra
