// Qt dialogs built from the control's dialog templates: items placed in
// dialog units, which scale with the dialog's font as dialog resources do.
#pragma once

#include <QIcon>
#include <QWidget>

#include "control/dialog.hpp"

class QDialog;

namespace pendraqt {

// Lays the template's items out on page (sized to the template) in its font;
// a button closes dialog, when given, with the button's id as the result.
void BuildDialogItems(const control::DialogTemplate& dialog, const QIcon& icon, QWidget& page,
                      QDialog* closes);

// The control's icon, drawn once: a cube with a red and a cyan vector.
QIcon ControlIcon();

} // namespace pendraqt
