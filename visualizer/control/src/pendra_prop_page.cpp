#include "pendra/pendra_prop_page.hpp"

#include <charconv>
#include <string>
#include <system_error>

#include "module.hpp"
#include "pendra/pendra_ctrl.hpp"
#include "pendra/pendra_ids.hpp"

namespace pendra {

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
    static const control::DialogTemplate page = [] {
        control::DialogTemplate t{200, "General", 250, 92, "MS Sans Serif", 8, {}};
        int y = 8;
        int id = kFirstField;
        for (const auto& p : CPendraCtrl::Properties()) {
            std::string label(p.name);
            if (!p.unit.empty()) {
                label += " (" + std::string(p.unit) + ")";
            }
            t.items.push_back(Item{Item::Kind::Text, -1, label + ":", {10, y + 2, 100, 8}});
            t.items.push_back(Item{Item::Kind::Edit, id++, {}, {115, y, 120, 12}});
            y += 16;
        }
        return t;
    }();
    return page;
}

CPendraPropPage::CPendraPropPage() : PropertyPage(PageTemplate()) {}

namespace {

// The shortest text that reads back as the same double.
std::string NumberText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

void CPendraPropPage::Activate(control::Control& control) {
    auto& pendra = static_cast<CPendraCtrl&>(control);
    int id = kFirstField;
    for (const auto& p : CPendraCtrl::Properties()) {
        SetFieldText(id++, NumberText(p.Get(pendra)));
    }
}

void CPendraPropPage::Apply(control::Control& control) {
    auto& pendra = static_cast<CPendraCtrl&>(control);
    int id = kFirstField;
    for (const auto& p : CPendraCtrl::Properties()) {
        const std::string text = FieldText(id);
        std::size_t from = 0, to = text.size();
        while (from < to && (text[from] == ' ' || text[from] == '\t')) {
            ++from;
        }
        while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) {
            --to;
        }
        double value = 0.0;
        const char* first = text.data() + from;
        const char* last = text.data() + to;
        const auto [end, error] =
            std::from_chars(first + (first != last && *first == '+' ? 1 : 0), last, value);
        const bool number = first != last && error == std::errc() && end == last;
        if (number && p.Drawable(value)) {
            if (value != p.Get(pendra)) {
                p.Let(pendra, value);
            }
        } else {
            SetFieldText(id, NumberText(p.Get(pendra)));
        }
        ++id;
    }
}

CPendraPropPage::~CPendraPropPage() = default;

control::PropertyPageRef CPendraPropPage::Share(automation::ComPtr<CPendraPropPage> page) {
    CPendraPropPage* raw = page.detach();
    return control::PropertyPageRef(
        raw, [](control::PropertyPage* p) { static_cast<CPendraPropPage*>(p)->Release(); });
}

} // namespace pendra
