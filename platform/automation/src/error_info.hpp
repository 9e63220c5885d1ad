// Leaving a failed call's error record for GetErrorInfo.
#pragma once

#include <automation/abi.h>
#include <automation/guid.hpp>

namespace automation {

// Makes the thread's error from info (whose strings it takes over, leaving
// info empty), naming interface iid, and returns the error's HRESULT.
HRESULT reportFailure(const Guid& iid, EXCEPINFO& info) noexcept;

} // namespace automation
