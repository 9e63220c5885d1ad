// The identities of the Pendra control, its interfaces, its property page and
// its type library, for C++ code.  The C header pendra.h carries the same
// values for C hosts (tied to these in the library's entry points).
#pragma once

#include <cstdint>

#include <automation/guid.hpp>

#include "pendra/pendra.h"

namespace pendra {

inline constexpr automation::Guid kLibId =
    automation::Guid::parse("F262B582-48A4-11D6-8423-00B0D0CBE16A");
inline constexpr automation::Guid kIidDPendra =
    automation::Guid::parse("F262B583-48A4-11D6-8423-00B0D0CBE16A");
inline constexpr automation::Guid kIidDPendraEvents =
    automation::Guid::parse("F262B584-48A4-11D6-8423-00B0D0CBE16A");
inline constexpr automation::Guid kClsidPendra =
    automation::Guid::parse("F262B585-48A4-11D6-8423-00B0D0CBE16A");
inline constexpr automation::Guid kClsidPendraPropPage =
    automation::Guid::parse("F262B586-48A4-11D6-8423-00B0D0CBE16A");

inline constexpr std::uint16_t kLibMajor = PENDRA_TYPELIB_MAJOR;
inline constexpr std::uint16_t kLibMinor = PENDRA_TYPELIB_MINOR;

inline constexpr const char* kProgIdControl = PENDRA_PROGID_CONTROL;
inline constexpr const char* kProgIdPropPage = PENDRA_PROGID_PROPPAGE;

} // namespace pendra
