// The number reader the row reader and parseNumber share: reads a number
// where it stands and says where it ends, the character after it unchecked.
#pragma once

namespace recording::detail {

constexpr bool isBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}

// Reads the number that starts at p (before end) into value and returns the
// end of its text, or null when no number starts there.  The value may be an
// infinity or a NaN ("inf", "nan", "1e999"): the caller refuses those.
const char* scanNumber(const char* p, const char* end, double& value) noexcept;

} // namespace recording::detail
