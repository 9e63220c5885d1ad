// Numbers as text: the shortest form that reads back to the same double,
// with a full stop whatever the user's locale.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace veltrox_cli {

// Appends the shortest round-trip text of value.
inline void appendNumber(std::string& out, double value) {
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

inline std::string numberText(double value) {
    std::string s;
    appendNumber(s, value);
    return s;
}

// A whole number of at least 0 written in decimal, nothing else; false otherwise.
bool parseCount(std::string_view text, unsigned long long& value);

// The values of a list such as "0.1,-0.2, 3e-3" (commas, blanks allowed around them).
bool parseNumberList(std::string_view text, std::vector<double>& values);

} // namespace veltrox_cli
