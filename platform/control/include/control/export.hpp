// The framework is compiled into the control libraries that use it; its
// classes are part of their public API (hosts implement ControlSite and call
// Control's container-side members), so they keep default visibility.
#pragma once

#if defined(__GNUC__)
#define CONTROL_API __attribute__((visibility("default")))
#else
#define CONTROL_API
#endif
