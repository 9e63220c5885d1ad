/*
 * Supplies the static "General" page, which shows one line of text, and hands its reference count
 * over to a container's handle.
 */
#include "pendra/pendra_prop_page.hpp"

#include "module.hpp"
#include "pendra/pendra_ids.hpp"

namespace pendra {

// With no interface of its own, the page is described under plain IDispatch with an empty member
// list; only the class identifier sets it apart.
const automation::InterfaceDesc& CPendraPropPage::Interface() {
    static const automation::InterfaceDesc desc{"IDispatch",
                                                automation::Guid::from(IID_IDispatch),
                                                "PendraPropPage",
                                                kClsidPendraPropPage,
                                                "Pendra Property Page",
                                                0,
                                                &Module(),
                                                {},
                                                {},
                                                false,
                                                false};
    return desc;
}

const control::DialogTemplate& CPendraPropPage::PageTemplate() {
    using Item = control::DialogItem;
    static const control::DialogTemplate page{
        200,
        "General",
        250,
        62,
        "MS Sans Serif",
        8,
        {Item{Item::Kind::Text,
              -1,
              "Pendra Control has no properties to edit on this page.",
              {20, 24, 210, 8}}}};
    return page;
}

CPendraPropPage::CPendraPropPage() : PropertyPage(PageTemplate()) {}

CPendraPropPage::~CPendraPropPage() = default;

control::PropertyPageRef CPendraPropPage::Share(automation::ComPtr<CPendraPropPage> page) {
    // detach gives up the pointer without releasing it, so the one reference moves to the returned
    // handle and the count stays unchanged.
    CPendraPropPage* raw = page.detach();
    // The deleter casts back to the full class to reach Release, which drops that reference; a
    // plain delete would bypass the count.
    return control::PropertyPageRef(
        raw, [](control::PropertyPage* p) { static_cast<CPendraPropPage*>(p)->Release(); });
}

} // namespace pendra
