// Qt dialogs built from the control's dialog templates: items placed in
// dialog units, which scale with the dialog's font as dialog resources do.
#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "control/dialog.hpp"

class QDialog;
class QLineEdit;

namespace pendraqt {

// An edit field made for a template's item, by the item's id.
using DialogFields = std::vector<std::pair<int, QLineEdit*>>;

// Lays the template's items out on page (sized to the template) in its font;
// a button closes dialog, when given, with the button's id as the result.
// Edit fields start with fieldText(id) and are listed in fields, when given.
void BuildDialogItems(const control::DialogTemplate& dialog, const QIcon& icon, QWidget& page,
                      QDialog* closes, DialogFields* fields = nullptr,
                      const std::function<QString(int)>& fieldText = {});

// The control's icon, drawn once: a cube with a red and a cyan vector.
QIcon ControlIcon();

} // namespace pendraqt
