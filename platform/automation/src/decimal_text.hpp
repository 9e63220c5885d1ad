// The text of a decimal (VT_DECIMAL) value.
#pragma once

#include <optional>
#include <string>

#include <automation/abi.h>

namespace automation::detail {

// The decimal that v holds, as plain digits with a full stop and no trailing
// zeros ("-12.5"); nothing when it is not a valid decimal (a scale above 28).
std::optional<std::string> decimalText(const VARIANT& v);

} // namespace automation::detail
