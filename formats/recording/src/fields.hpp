// Splitting a line into fields, for the start of a recording and for the
// words of a problem (the row reader splits as it reads, by the same rule).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <recording/layout.hpp>

namespace recording::detail {

std::string_view trim(std::string_view text) noexcept;

// Comma when the line has one, else blanks.
Separator separatorOf(std::string_view line) noexcept;

// The fields of a line: at each comma (blanks around a field dropped, empty
// fields kept) or at runs of blanks.
void splitFields(std::string_view line, Separator separator, std::vector<std::string_view>& fields);

// The text of the field that starts at start, a position in line.
std::string_view fieldFrom(std::string_view line, std::size_t start, Separator separator) noexcept;

// The first piece of line, split at blanks and semicolons, that is a number
// written with a decimal comma ("-0,013"); empty when there is none.
std::string_view decimalCommaIn(std::string_view line) noexcept;

} // namespace recording::detail
