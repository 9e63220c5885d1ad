// Modal dialogs as data: what a control asks its container to show (an about
// box, a property page), laid out in dialog units the way dialog resources
// are, so that a host can build its own window from it.
#pragma once

#include <string>
#include <vector>

namespace control {

// A rectangle in dialog units: x and y from the dialog's top-left corner.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const DialogRect&, const DialogRect&) = default;
};

struct DialogItem {
    enum class Kind {
        Icon,   // the control's icon
        Text,   // one line of static text
        Button, // a push button; pressing it closes the dialog with its id
        Edit,   // a one-line field the user types into; its page holds its text by id
    };
    Kind kind = Kind::Text;
    int id = -1; // -1 for items nobody refers to
    std::string text;
    DialogRect rect;
    friend bool operator==(const DialogItem&, const DialogItem&) = default;
};

// The button id that closes a dialog as accepted.
inline constexpr int kIdOk = 1;

struct DialogTemplate {
    int resourceId = 0;
    std::string title; // a property page's caption
    int width = 0;     // dialog units
    int height = 0;
    std::string fontName;
    int fontPointSize = 8;
    std::vector<DialogItem> items;
    friend bool operator==(const DialogTemplate&, const DialogTemplate&) = default;
};

} // namespace control
