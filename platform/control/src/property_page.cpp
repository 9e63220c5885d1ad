/*
 * Activate and Apply do nothing here and leave the control untouched.
 */
#include "control/property_page.hpp"

namespace control {

PropertyPage::~PropertyPage() = default;

void PropertyPage::Activate(Control&) {}
void PropertyPage::Apply(Control&) {}

} // namespace control
