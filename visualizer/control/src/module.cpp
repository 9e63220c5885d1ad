/*
 * Holds the module's object counter and its type library description, each built on first use as a
 * function-local static.
 */
#include "module.hpp"

#include "pendra/pendra_ctrl.hpp"
#include "pendra/pendra_ids.hpp"
#include "pendra/pendra_prop_page.hpp"

namespace pendra {
namespace {

automation::TypeLibraryDesc BuildTypeLibrary() {
    automation::TypeLibraryDesc library;
    library.name = "PENDRALib";
    library.libid = kLibId;
    library.majorVersion = kLibMajor;
    library.minorVersion = kLibMinor;
    library.lcid = PENDRA_TYPELIB_LCID;
    library.help = "Pendra ActiveX Control module";
    library.classes = {{&CPendraCtrl::Interface(), true, &CPendraCtrl::EventInterface(), true}};
    return library;
}

} // namespace

automation::ModuleCounter& Module() {
    static automation::ModuleCounter counter;
    return counter;
}

const automation::TypeLibraryDesc& TypeLibrary() {
    // Building calls CPendraCtrl::Interface(), which in turn takes the address of Module()'s
    // counter; local statics make that chain independent of initialization order between source
    // files.
    static const automation::TypeLibraryDesc library = BuildTypeLibrary();
    return library;
}

} // namespace pendra
