// The type library of the conversion library: every class's interface table,
// the ErrorConstants enumeration and the alias entry.
#pragma once

#include <automation/typelib.hpp>

namespace veltrox {

// The whole type library (every class's interface table included).
const automation::TypeLibraryDesc& TypeLibrary();

} // namespace veltrox
