// What the Pendra library keeps for the whole module: its count of live
// objects and server locks, and its type library.
#pragma once

#include <automation/dispatch.hpp>
#include <automation/typelib.hpp>

namespace pendra {

automation::ModuleCounter& Module();

// PENDRALib 1.0: the control class with _DPendra and the property page class.
const automation::TypeLibraryDesc& TypeLibrary();

} // namespace pendra
