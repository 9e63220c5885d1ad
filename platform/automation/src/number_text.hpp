// Numbers as text: reading them in the user's locale or in plain C form, and
// writing them (see number_text.cpp for the forms).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <automation/convert.hpp>

#include "conversion_support.hpp"
#include "user_locale.hpp"

namespace automation::detail {

enum class ReadStatus { Ok, NotNumber, Overflow };

struct ReadResult {
    ReadStatus status = ReadStatus::NotNumber;
    double value = 0.0;
};

// Digits with a full stop and a lower-case exponent, as strtod reads them.
ReadResult readPlainDecimal(const std::string& text);
// A number as the given locale, or the user's, writes it.
ReadResult readNumber(std::string_view text, const NumberFacts& facts);
ReadResult readNumber(std::string_view text);

// text with its full stop, if any, replaced by separator.
std::string withDecimalSeparator(std::string text, std::string_view separator);
// value with at most `precision` significant digits, as %.<precision>G writes
// it, with a full stop.
std::string generalText(double value, int precision);
// A currency amount (a 64-bit count of ten-thousandths) with a full stop.
std::string currencyText(std::int64_t amount);

// value rounded half to even into an Int; Overflow outside its range.
template <class Int>
Int roundedWhole(double value) {
    const double rounded = roundHalfEven(value);
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        overflow();
    }
    return static_cast<Int>(rounded);
}

} // namespace automation::detail
