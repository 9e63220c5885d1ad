// Exact decimal arithmetic for the time base: decimals of at most 38 digits,
// their differences and comparisons, and the correctly rounded quotient of
// two whole numbers.
#pragma once

#include <string>
#include <string_view>

#include <recording/time.hpp>

namespace recording::detail {

using Digits = TimeSteps::Digits;

// The exact decimal a number text writes (the recording's number form:
// [sign] digits [. digits] [e [sign] digits]), trailing zeros moved into the
// exponent; false when its significant digits do not fit below 10^38 or its
// exponent is beyond ±100000.
bool parseDecimal(std::string_view text, TimeSteps::Decimal& out) noexcept;

// a - b; false when the exact result does not fit.
bool subtract(const TimeSteps::Decimal& a, const TimeSteps::Decimal& b,
              TimeSteps::Decimal& out) noexcept;

// The order of |a| and |b|: -1, 0 or 1.
int compareMagnitudes(const TimeSteps::Decimal& a, const TimeSteps::Decimal& b) noexcept;

// value × 10^power; false when that reaches 10^38.
bool scaleByPowerOfTen(Digits& value, int power) noexcept;

// numerator / denominator rounded once to the nearest double (ties to even);
// both above 0 and below 2^127.
double roundedQuotient(Digits numerator, Digits denominator) noexcept;

// The decimal digits of value.
std::string digitsText(Digits value);

} // namespace recording::detail
