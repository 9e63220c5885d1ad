// CPendraPropPage: the control's one property page, "General".  It has no
// editing fields (a single line of text) and exchanges no properties.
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
    // The page's dialog: caption "General", resource 200, 250 by 62 units.
    static const control::DialogTemplate& PageTemplate();

    CPendraPropPage();

    // page, held for the container as a control::PropertyPageRef that keeps
    // one reference of its own.
    static control::PropertyPageRef Share(automation::ComPtr<CPendraPropPage> page);

private:
    friend class automation::DispatchObject<CPendraPropPage>;
    ~CPendraPropPage() override;
};

} // namespace pendra
