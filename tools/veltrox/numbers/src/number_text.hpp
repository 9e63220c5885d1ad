// Numbers as text: the shortest form that reads back to the same double,
// with a full stop whatever the user's locale.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrox_cli {

// The most characters writeShortest writes.
constexpr std::size_t kShortestLength = 24;

// Writes the shortest text that reads back to value, the very text that
// std::to_chars(first, last, value) writes, and returns its end; first must
// have room for kShortestLength characters, which it may all overwrite.
char* writeShortest(char* first, double value) noexcept;

// Appends the shortest round-trip text of value.
inline void appendNumber(std::string& out, double value) {
    char text[kShortestLength];
    out.append(text, writeShortest(text, value));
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
