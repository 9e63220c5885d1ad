/*
 * Keeps each field's text in a map by id; the default hooks never touch it.
 */
#include "control/property_page.hpp"

namespace control {

PropertyPage::~PropertyPage() = default;

void PropertyPage::Activate(Control&) {}
void PropertyPage::Apply(Control&) {}

std::string PropertyPage::FieldText(int id) const {
    // Unlike operator[], find adds no entry for an unset id.
    const auto found = fields_.find(id);
    return found == fields_.end() ? std::string() : found->second;
}

void PropertyPage::SetFieldText(int id, std::string text) {
    fields_[id] = std::move(text);
}

} // namespace control
