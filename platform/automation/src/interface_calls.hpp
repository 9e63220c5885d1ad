// Reference counting of interfaces that may be implemented outside C++.
//
// A host written in C fills its own function tables: its objects have the
// method slots that the binary interface prescribes but no C++ type
// information.  Calling them as C++ virtual functions is exactly the same
// call, yet the undefined-behaviour sanitizer's vptr check, which looks for
// that type information, would reject it; these calls are exempt from that
// one check.
#pragma once

#include <automation/abi.h>

#if defined(__GNUC__)
#define AUTOMATION_FOREIGN_CALL __attribute__((no_sanitize("vptr")))
#else
#define AUTOMATION_FOREIGN_CALL
#endif

namespace automation::detail {

AUTOMATION_FOREIGN_CALL inline void addRef(IUnknown* object) noexcept {
    if (object) {
        object->AddRef();
    }
}

AUTOMATION_FOREIGN_CALL inline void release(IUnknown* object) noexcept {
    if (object) {
        object->Release();
    }
}

} // namespace automation::detail
