// The run time's conversions between variants, text and numbers.
//
// Conversions from text read numbers and dates as the user's locale writes
// them: the locale named by LC_ALL, else LC_NUMERIC (numbers) or LC_TIME
// (dates), else LANG, else "C".  The process's global locale is never changed.
// Failures raise the run time's errors: 13 "Type mismatch" for text or values
// that are not of the wanted kind, 6 "Overflow" for numbers out of range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <automation/variant.hpp>

namespace automation {

// The numeric test: a number, a Boolean, an empty value, or text that reads
// as a number in the user's locale.  Dates, Null, objects and arrays are not numeric.
AUTOMATION_API bool isNumeric(const Variant& value);

AUTOMATION_API double toDouble(const Variant& value);
// Rounded to the nearest whole number, ties to even; Overflow outside -32768..32767.
AUTOMATION_API std::int16_t toInt16(const Variant& value);
// Rounded like toInt16; Overflow outside the 32-bit range.
AUTOMATION_API std::int32_t toInt32(const Variant& value);
// The words True and False in any letter case, or a number (0 is False).
AUTOMATION_API bool toBool(const Variant& value);
// A date as the user's locale writes it (short or long form, optionally with a
// time), or ISO 8601 (2026-12-22, 2026-12-22T13:45:00); numbers are taken as dates.
AUTOMATION_API Date toDate(const Variant& value);
// Numbers as doubleToText writes them, Booleans as "True"/"False", dates in
// the locale's short form, Empty as "".
AUTOMATION_API std::string toText(const Variant& value);

AUTOMATION_API double textToDouble(std::string_view text);
AUTOMATION_API std::int16_t textToInt16(std::string_view text);
AUTOMATION_API bool textToBool(std::string_view text);
AUTOMATION_API Date textToDate(std::string_view text);

// At most 15 significant digits, no trailing zeros, an exponent for very large
// or small magnitudes (1E+20, 1E-05); the decimal separator is the user's
// locale's.  10 gives "10".
AUTOMATION_API std::string doubleToText(double value);
// The same with a full stop as decimal separator whatever the locale.
AUTOMATION_API std::string doubleToInvariantText(double value);

// Round half to even, as the run time rounds doubles to whole numbers.
AUTOMATION_API double roundHalfEven(double value);

// Days since 30 December 1899 for a calendar date and time of day.
AUTOMATION_API Date makeDate(int year, int month, int day, int hour = 0, int minute = 0,
                             double second = 0.0);

} // namespace automation
