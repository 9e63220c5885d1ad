// Small helpers that the conversions share: reading blanks and digits of
// text, and raising the two errors conversions raise.
#pragma once

#include <algorithm>
#include <string_view>

#include <automation/error.hpp>

namespace automation::detail {

[[noreturn]] inline void typeMismatch() {
    raise(RuntimeError::TypeMismatch);
}
[[noreturn]] inline void overflow() {
    raise(RuntimeError::Overflow);
}

// A fixed list, so the answer does not depend on the C locale.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns a view into the caller's characters, which must outlive it; text of blanks alone gives
// an empty view.
inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

inline bool equalsAsciiIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Folds A to Z only; other bytes, such as those of accented UTF-8 letters, must
               // match exactly.
               const auto lower = [](char c) {
                   return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
               };
               return lower(x) == lower(y);
           });
}

} // namespace automation::detail
