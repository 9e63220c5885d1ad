// The base of a control's property pages: a caption and a dialog template that
// the container shows inside its property frame, and the hooks through which
// the page moves values between its fields and the controls it edits.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "control/dialog.hpp"
#include "control/export.hpp"

namespace control {

class Control;

class CONTROL_API PropertyPage {
public:
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    // The page's tab title in the property frame (the template's title).
    const std::string& Caption() const noexcept { return template_.title; }
    // The dialog the container lays the page out from.
    const DialogTemplate& Template() const noexcept { return template_; }

    // The container calls these while it shows the page: Activate with the
    // control being edited (the page reads its values), Apply when the user
    // applies or accepts (the page writes its values back).  By default a page
    // exchanges nothing.
    virtual void Activate(Control& control);
    virtual void Apply(Control& control);

    // The text of the page's edit field id: what the container shows in it
    // and, before Apply, what the user typed.  Empty for a field not set.
    std::string FieldText(int id) const;
    void SetFieldText(int id, std::string text);

protected:
    explicit PropertyPage(DialogTemplate page) : template_(std::move(page)) {}
    virtual ~PropertyPage();

private:
    DialogTemplate template_;
    std::map<int, std::string> fields_;
};

// How a control hands its pages to the container: shared, so that a page
// object with a reference count of its own can release itself through the
// deleter when the container is done with it.
using PropertyPageRef = std::shared_ptr<PropertyPage>;

} // namespace control
