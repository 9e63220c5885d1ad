// internalsOf(x): the internal operations of one of the library's public
// objects (CalibrationInternals, ToolTransformInternals, ...), for the
// library's own code and its tests.  Each internals header declares the
// overload for its class; this one follows a pointer or a ComPtr to it.
#pragma once

namespace veltrox {

template <class Pointer>
auto internalsOf(const Pointer& object) -> decltype(internalsOf(*object)) {
    return internalsOf(*object);
}

} // namespace veltrox
