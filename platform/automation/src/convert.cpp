// The run time's conversions between variants, numbers, Booleans, dates and
// text, with the user's locale (see user_locale.hpp for which locale that is).
//
// Reading a number from text.  After leading and trailing blanks are dropped,
// the text must be, as a whole:
//   [sign] digits [decimal-separator [digits]] [exponent]
//   [sign] decimal-separator digits [exponent]
//   &H hex-digits  or  &O octal-digits   (either letter case; no sign, no fraction)
// where the exponent is E or e, an optional sign and at least one digit.  The
// decimal separator is the locale's only.  The locale's group separator is
// accepted between two digits of the whole part, wherever it stands (groups
// of three are not enforced), and ignored: with a full stop as decimal
// separator and a comma for groups "1,000" and "1,5" read 1000 and 15; with a
// comma as decimal separator and a full stop for groups "1.5" reads 15, as the
// run time reads it.  A value beyond the range of a double is an overflow; one
// too small to represent reads as the nearest double (zero or a subnormal).
// Text is numeric exactly when it converts to a double without error.
//
// Reading a date from text: see readDate below.
//
// Writing a double: at most 15 significant digits without trailing zeros, as
// C's %.15G writes it (an exponent when the decimal exponent is below -4 or at
// least 15: 1E+20, 1E-05, 1.5E+15), with the locale's decimal separator and no
// group separators.  Negative zero is written "0"; the values no conversion of
// the run time produces are written "NaN", "Infinity" and "-Infinity".

#include <automation/convert.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <automation/error.hpp>
#include <automation/text.hpp>

#include "user_locale.hpp"

namespace automation {

namespace {

// A decimal (VT_DECIMAL) takes the first 16 bytes of a VARIANT: bytes 2 scale,
// 3 sign, 4..7 the high 32 bits, 8..15 the low 64 bits of the 96-bit magnitude.
constexpr std::size_t kDecimalSize = 16;

[[noreturn]] void typeMismatch() {
    raise(RuntimeError::TypeMismatch);
}
[[noreturn]] void overflow() {
    raise(RuntimeError::Overflow);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool equalsAsciiIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
               };
               return lower(x) == lower(y);
           });
}

// ---- The value a variant holds ------------------------------------------------

// The value behind value, by-reference variants followed: a shallow copy of
// the VARIANT that holds it, which the caller reads and never clears.  A
// reference that leads nowhere reads as an error value, which no conversion
// accepts.
VARIANT resolve(const Variant& value) {
    const VARIANT& raw = value.raw();
    if (raw.vt == (VT_BYREF | VT_DECIMAL)) {
        // A decimal fills a whole VARIANT (its first word in the place of vt),
        // so it is copied here rather than viewed in place.
        if (raw.byref == nullptr) {
            typeMismatch();
        }
        VARIANT v{};
        std::memcpy(&v, raw.byref, kDecimalSize);
        v.vt = VT_DECIMAL;
        return v;
    }
    return value.dereferenced().raw();
}

// A whole number held by one of the integer types, or nothing.
struct Whole {
    bool isUnsigned = false;
    std::int64_t s = 0;
    std::uint64_t u = 0;
};

std::optional<Whole> wholeOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_I1:
        return Whole{false, v.cVal, 0};
    case VT_UI1:
        return Whole{false, v.bVal, 0};
    case VT_I2:
        return Whole{false, v.iVal, 0};
    case VT_UI2:
        return Whole{false, v.uiVal, 0};
    case VT_I4:
        return Whole{false, v.lVal, 0};
    case VT_UI4:
        return Whole{false, v.ulVal, 0};
    case VT_INT:
        return Whole{false, v.intVal, 0};
    case VT_UINT:
        return Whole{false, v.uintVal, 0};
    case VT_I8:
        return Whole{false, v.llVal, 0};
    case VT_UI8:
        return Whole{true, 0, v.ullVal};
    default:
        return std::nullopt;
    }
}

// ---- Plain digits -------------------------------------------------------------

locale_t cLocale() {
    // Kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

enum class ReadStatus { Ok, NotNumber, Overflow };

struct ReadResult {
    ReadStatus status = ReadStatus::NotNumber;
    double value = 0.0;
};

// Digits with a full stop and a lower-case exponent, as strtod reads them.
ReadResult readPlainDecimal(const std::string& text) {
    if (cLocale() == nullptr) {
        throw std::bad_alloc();
    }
    const int savedErrno = errno;
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    const bool outOfRange = errno == ERANGE;
    errno = savedErrno;
    if (end != text.c_str() + text.size()) {
        return {ReadStatus::NotNumber, 0.0};
    }
    if (outOfRange && std::isinf(value)) {
        return {ReadStatus::Overflow, 0.0};
    }
    return {ReadStatus::Ok, value};
}

// The text of a decimal with a full stop, or nothing when it is not a valid decimal.
std::optional<std::string> decimalText(const VARIANT& v) {
    unsigned char bytes[kDecimalSize];
    std::memcpy(bytes, &v, sizeof bytes);
    const unsigned scale = bytes[2];
    const bool negative = (bytes[3] & 0x80) != 0;
    std::uint32_t hi = 0;
    std::uint64_t lo = 0;
    std::memcpy(&hi, bytes + 4, sizeof hi);
    std::memcpy(&lo, bytes + 8, sizeof lo);
    if (scale > 28) {
        return std::nullopt;
    }
    std::array<std::uint32_t, 3> words{hi, static_cast<std::uint32_t>(lo >> 32),
                                       static_cast<std::uint32_t>(lo)};
    std::string digits;
    while (words[0] != 0 || words[1] != 0 || words[2] != 0) {
        std::uint64_t remainder = 0;
        for (auto& word : words) {
            const std::uint64_t current = (remainder << 32) | word;
            word = static_cast<std::uint32_t>(current / 10);
            remainder = current % 10;
        }
        digits += static_cast<char>('0' + remainder);
    }
    while (digits.size() <= scale) {
        digits += '0';
    }
    std::reverse(digits.begin(), digits.end());
    if (scale > 0) {
        digits.insert(digits.size() - scale, 1, '.');
        while (digits.back() == '0') {
            digits.pop_back();
        }
        if (digits.back() == '.') {
            digits.pop_back();
        }
    }
    if (negative && digits != "0") {
        digits.insert(digits.begin(), '-');
    }
    return digits;
}

// ---- Reading numbers from text --------------------------------------------------

ReadResult readNumber(std::string_view text, const detail::NumberFacts& facts) {
    text = trimmed(text);
    if (text.empty()) {
        return {};
    }

    if (text.size() >= 2 && text[0] == '&') {
        const char kind = text[1];
        const int base = (kind == 'H' || kind == 'h') ? 16 : (kind == 'O' || kind == 'o') ? 8 : 0;
        if (base != 0) {
            if (text.size() == 2) {
                return {};
            }
            double value = 0.0;
            for (char c : text.substr(2)) {
                int digit = -1;
                if (isDigit(c)) {
                    digit = c - '0';
                } else if (base == 16 && c >= 'a' && c <= 'f') {
                    digit = c - 'a' + 10;
                } else if (base == 16 && c >= 'A' && c <= 'F') {
                    digit = c - 'A' + 10;
                }
                if (digit < 0 || digit >= base) {
                    return {};
                }
                value = value * base + digit;
            }
            if (std::isinf(value)) {
                return {ReadStatus::Overflow, 0.0};
            }
            return {ReadStatus::Ok, value};
        }
    }

    std::string plain;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-') {
            plain += '-';
        }
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size()) {
        if (isDigit(text[i])) {
            plain += text[i++];
            ++digits;
            continue;
        }
        bool grouped = false;
        if (digits > 0 && isDigit(text[i - 1])) {
            for (const auto& separator : facts.groupSeparators) {
                const std::size_t after = i + separator.size();
                if (text.substr(i).starts_with(separator) && after < text.size() &&
                    isDigit(text[after])) {
                    i = after;
                    grouped = true;
                    break;
                }
            }
        }
        if (!grouped) {
            break;
        }
    }
    if (text.substr(i).starts_with(facts.decimalSeparator)) {
        plain += '.';
        i += facts.decimalSeparator.size();
        while (i < text.size() && isDigit(text[i])) {
            plain += text[i++];
            ++digits;
        }
    }
    if (digits == 0) {
        return {};
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            plain += text[i++];
        }
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            plain += text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return {};
        }
    }
    if (i != text.size()) {
        return {};
    }
    return readPlainDecimal(plain);
}

ReadResult readNumber(std::string_view text) {
    return readNumber(text, *detail::userNumberFacts());
}

// ---- Writing numbers ----------------------------------------------------------------

std::string withDecimalSeparator(std::string text, std::string_view separator) {
    const auto point = text.find('.');
    if (point != std::string::npos && separator != ".") {
        text.replace(point, 1, separator);
    }
    return text;
}

// value with at most `precision` significant digits, as %.<precision>G writes
// it, with a full stop.
std::string generalText(double value, int precision) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    if (value == 0.0) {
        return "0";
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    std::string text(buffer, result.ptr);
    std::replace(text.begin(), text.end(), 'e', 'E');
    return text;
}

std::string wholeText(const Whole& whole) {
    return whole.isUnsigned ? std::to_string(whole.u) : std::to_string(whole.s);
}

// A currency amount: a 64-bit count of ten-thousandths.
std::string currencyText(std::int64_t amount) {
    const bool negative = amount < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    std::string text = std::to_string(magnitude / 10000);
    if (const std::uint64_t fraction = magnitude % 10000; fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 4 - digits.size(), '0');
        while (digits.back() == '0') {
            digits.pop_back();
        }
        text += '.';
        text += digits;
    }
    return negative ? "-" + text : text;
}

// ---- Numbers from variants ----------------------------------------------------------

// The value as a double for every kind that converts to a number; Type
// mismatch for the others.  Dates count as numbers here (their days).
double numberOf(const VARIANT& v) {
    if (const auto whole = wholeOf(v)) {
        return whole->isUnsigned ? static_cast<double>(whole->u) : static_cast<double>(whole->s);
    }
    switch (v.vt) {
    case VT_EMPTY:
        return 0.0;
    case VT_BOOL:
        return v.boolVal != 0 ? -1.0 : 0.0;
    case VT_R4:
        return static_cast<double>(v.fltVal);
    case VT_R8:
        return v.dblVal;
    case VT_CY:
        return static_cast<double>(v.cyVal.int64) / 10000.0;
    case VT_DATE:
        return v.date;
    case VT_DECIMAL: {
        const auto text = decimalText(v);
        if (!text) {
            typeMismatch();
        }
        return readPlainDecimal(*text).value;
    }
    case VT_BSTR:
        return textToDouble(bstrToUtf8(v.bstrVal));
    default:
        typeMismatch();
    }
}

template <class Int>
Int roundedWhole(double value) {
    const double rounded = roundHalfEven(value);
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        overflow();
    }
    return static_cast<Int>(rounded);
}

template <class Int>
Int toWhole(const Variant& value) {
    const VARIANT v = resolve(value);
    if (const auto whole = wholeOf(v)) {
        constexpr auto lowest = static_cast<std::int64_t>(std::numeric_limits<Int>::min());
        constexpr auto highest = static_cast<std::int64_t>(std::numeric_limits<Int>::max());
        if (whole->isUnsigned ? whole->u > static_cast<std::uint64_t>(highest)
                              : (whole->s < lowest || whole->s > highest)) {
            overflow();
        }
        return static_cast<Int>(whole->isUnsigned ? static_cast<std::int64_t>(whole->u) : whole->s);
    }
    if ((v.vt & VT_ARRAY) != 0) {
        typeMismatch();
    }
    return roundedWhole<Int>(numberOf(v));
}

// ---- Calendar -----------------------------------------------------------------------

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;                       // 0..399
    const std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;   // March is 0
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1; // 0..365
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

constexpr CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Day 0 of the automation calendar.
constexpr std::int64_t kDayZero = daysFromCivil(1899, 12, 30);
// The first and last days a date may name: 1 January 100 and 31 December 9999.
constexpr double kFirstDay = static_cast<double>(daysFromCivil(100, 1, 1) - kDayZero);
constexpr double kLastDay = static_cast<double>(daysFromCivil(9999, 12, 31) - kDayZero);

constexpr bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool isValidCalendarDate(std::int64_t year, int month, int day) {
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

// Day number and time of day (in seconds) as a date: the time counts forward
// from the day's start also for the days before day 0, whose dates are
// negative (-1.25 is 29 December 1899, 06:00).
double composeDate(std::int64_t dayNumber, double secondsOfDay) {
    const double fraction = secondsOfDay / 86400.0;
    const auto whole = static_cast<double>(dayNumber);
    return dayNumber >= 0 ? whole + fraction : whole - fraction;
}

double dateFromParts(std::int64_t year, int month, int day, double secondsOfDay) {
    return composeDate(daysFromCivil(year, month, day) - kDayZero, secondsOfDay);
}

// A date value taken apart, its time of day rounded to the second.
struct DateParts {
    std::int64_t dayNumber;
    CivilDate civil;
    int secondsOfDay;
};

DateParts splitDate(double date) {
    if (!(date > kFirstDay - 1.0 && date < kLastDay + 1.0)) {
        overflow();
    }
    const double whole = std::trunc(date);
    auto dayNumber = static_cast<std::int64_t>(whole);
    auto seconds = static_cast<int>(std::lround(std::fabs(date - whole) * 86400.0));
    if (seconds >= 86400) {
        seconds -= 86400;
        ++dayNumber;
    }
    return {dayNumber, civilFromDays(dayNumber + kDayZero), seconds};
}

std::string dateText(double date) {
    const DateParts parts = splitDate(date);
    std::tm tm{};
    tm.tm_year = static_cast<int>(parts.civil.year - 1900);
    tm.tm_mon = parts.civil.month - 1;
    tm.tm_mday = parts.civil.day;
    tm.tm_hour = parts.secondsOfDay / 3600;
    tm.tm_min = parts.secondsOfDay / 60 % 60;
    tm.tm_sec = parts.secondsOfDay % 60;
    // Day 0 (30 December 1899) was a Saturday.
    tm.tm_wday = static_cast<int>(((parts.dayNumber + 6) % 7 + 7) % 7);
    tm.tm_yday =
        static_cast<int>(daysFromCivil(parts.civil.year, parts.civil.month, parts.civil.day) -
                         daysFromCivil(parts.civil.year, 1, 1));
    const auto facts = detail::userDateFacts();
    // As the run time writes dates: day 0 as a time of day only, a whole day
    // as a date only, anything else as date and time.
    std::string text;
    if (parts.dayNumber != 0) {
        text = facts->format(facts->shortDateFormat.c_str(), tm);
    }
    if (parts.dayNumber == 0 || parts.secondsOfDay != 0) {
        if (!text.empty()) {
            text += ' ';
        }
        text += facts->format(facts->timeFormat.c_str(), tm);
    }
    return text;
}

// ---- Reading dates from text ----------------------------------------------------------
//
// A date is read from its parts, in any of these forms (letter case never matters):
//   the short form, three numbers in the locale's order of day, month and year,
//     separated by "/", "-", "." or the locale's own separators ("12/22/2026",
//     "22.12.2026");
//   year first whatever the locale, when the first number has three or four
//     digits ("2026-12-22", "2026/12/22");
//   a month name or abbreviation (the locale's, or English) with a day and a
//     year in either order ("December 22, 2026", "22 December 2026",
//     "22. Dezember 2026", "22-Dec-2026"); of the two numbers the one with three
//     or four digits is the year, otherwise the locale's order decides;
// optionally preceded by a weekday name, which is ignored.  A year of one or
// two digits means 2000..2029 for 0..29 and 1930..1999 for 30..99.
//
// A time of day may follow the date (after blanks, a comma, or the letter T
// as in 2026-12-22T13:45) or precede it, or stand alone (then the date is day
// 0): hours and minutes, optionally seconds with a fraction after a full stop,
// separated by colons ("13:45", "13:45:30", "13:45:30.25"), optionally
// followed by a morning or afternoon marker (the locale's or AM/PM), with
// which an hour alone is a time too ("1 PM").
//
// Anything else, a date that does not exist (month 13, 30 February) or a year
// outside 100..9999 is a type mismatch.  A day with a month and no year is not
// read: its year would depend on the day the text is read.

struct DateToken {
    enum Kind { Number, Word, Separator, Blank } kind;
    std::string text;
};

constexpr std::array<std::string_view, 12> kEnglishMonths{
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<std::string_view, 7> kEnglishWeekdays{
    "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::optional<std::vector<DateToken>> tokenizeDate(std::string_view text,
                                                   const detail::DateFacts& facts) {
    // The longest separator that starts at position i (0 when none does).
    const auto separatorAt = [&](std::size_t i) {
        std::size_t longest = 0;
        for (const auto& separator : facts.dateSeparators) {
            if (separator.size() > longest && text.substr(i).starts_with(separator)) {
                longest = separator.size();
            }
        }
        if (longest == 0 && (text[i] == ':' || text[i] == ',')) {
            longest = 1;
        }
        return longest;
    };

    std::vector<DateToken> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        if (isBlank(text[i])) {
            while (i < text.size() && isBlank(text[i])) {
                ++i;
            }
            tokens.push_back({DateToken::Blank, " "});
        } else if (isDigit(text[i])) {
            while (i < text.size() && isDigit(text[i])) {
                ++i;
            }
            tokens.push_back({DateToken::Number, std::string(text.substr(start, i - start))});
        } else if (const std::size_t length = separatorAt(i); length > 0) {
            i += length;
            tokens.push_back({DateToken::Separator, std::string(text.substr(start, length))});
        } else if (isWordByte(text[i])) {
            while (i < text.size() && isWordByte(text[i]) && separatorAt(i) == 0) {
                ++i;
            }
            const std::string_view word = text.substr(start, i - start);
            // The T between date and time of ISO 8601.
            if ((word == "T" || word == "t") && !tokens.empty() &&
                tokens.back().kind == DateToken::Number && i < text.size() && isDigit(text[i])) {
                tokens.push_back({DateToken::Blank, " "});
            } else {
                tokens.push_back({DateToken::Word, foldCase(word)});
            }
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

// The number of a month (1..12) that word names, or 0.
int monthNamed(const std::string& word, const detail::DateFacts& facts) {
    for (std::size_t m = 0; m < 12; ++m) {
        const auto& names = facts.monthNames[m];
        if (std::find(names.begin(), names.end(), word) != names.end()) {
            return static_cast<int>(m) + 1;
        }
    }
    for (std::size_t m = 0; m < 12; ++m) {
        const std::string_view name = kEnglishMonths[m];
        if (word == name || word == name.substr(0, 3) || (m == 8 && word == "sept")) {
            return static_cast<int>(m) + 1;
        }
    }
    return 0;
}

bool isWeekdayName(const std::string& word, const detail::DateFacts& facts) {
    if (std::find(facts.weekdayNames.begin(), facts.weekdayNames.end(), word) !=
        facts.weekdayNames.end()) {
        return true;
    }
    return std::any_of(kEnglishWeekdays.begin(), kEnglishWeekdays.end(),
                       [&](std::string_view d) { return word == d || word == d.substr(0, 3); });
}

enum class Meridiem { None, Morning, Afternoon };

Meridiem meridiemNamed(const std::string& word, const detail::DateFacts& facts) {
    if (word == "am" || (!facts.am.empty() && word == facts.am)) {
        return Meridiem::Morning;
    }
    if (word == "pm" || (!facts.pm.empty() && word == facts.pm)) {
        return Meridiem::Afternoon;
    }
    return Meridiem::None;
}

int numberValue(const DateToken& token) {
    // No part of a date or time has more than four digits: a longer number
    // gets a value that every part rejects.
    return token.text.size() > 6 ? 1000000 : std::stoi(token.text);
}

struct TimeOfDay {
    std::size_t first; // the tokens [first, last) that hold it
    std::size_t last;
    double seconds;
};

// The time of day in the tokens, if there is one; Type mismatch when one is
// begun and not well formed.
std::optional<TimeOfDay> findTimeOfDay(const std::vector<DateToken>& tokens,
                                       const detail::DateFacts& facts) {
    const auto isKind = [&](std::size_t i, DateToken::Kind kind) {
        return i < tokens.size() && tokens[i].kind == kind;
    };
    const auto isSeparator = [&](std::size_t i, std::string_view text) {
        return isKind(i, DateToken::Separator) && tokens[i].text == text;
    };
    const auto markerAt = [&](std::size_t i) {
        return isKind(i, DateToken::Word) ? meridiemNamed(tokens[i].text, facts) : Meridiem::None;
    };

    std::optional<std::size_t> start;
    for (std::size_t i = 0; i < tokens.size() && !start; ++i) {
        if (isKind(i, DateToken::Number) && isSeparator(i + 1, ":")) {
            start = i;
        }
    }
    for (std::size_t i = 0; i < tokens.size() && !start; ++i) {
        if (isKind(i, DateToken::Number) &&
            (markerAt(i + 1) != Meridiem::None ||
             (isKind(i + 1, DateToken::Blank) && markerAt(i + 2) != Meridiem::None))) {
            start = i;
        }
    }
    if (!start) {
        return std::nullopt;
    }

    std::size_t i = *start;
    const auto twoDigitPart = [&](std::size_t at) {
        if (!isKind(at, DateToken::Number) || tokens[at].text.size() > 2) {
            typeMismatch();
        }
        return numberValue(tokens[at]);
    };
    int hour = twoDigitPart(i++);
    int minute = 0;
    double second = 0.0;
    if (isSeparator(i, ":")) {
        minute = twoDigitPart(i + 1);
        i += 2;
        if (isSeparator(i, ":")) {
            second = twoDigitPart(i + 1);
            i += 2;
            if (isSeparator(i, ".") && isKind(i + 1, DateToken::Number)) {
                second += readPlainDecimal("0." + tokens[i + 1].text).value;
                i += 2;
            }
        }
    }
    Meridiem meridiem = markerAt(i);
    if (meridiem == Meridiem::None && isKind(i, DateToken::Blank)) {
        meridiem = markerAt(i + 1);
        if (meridiem != Meridiem::None) {
            ++i;
        }
    }
    if (meridiem != Meridiem::None) {
        ++i;
        if (hour > 12) {
            typeMismatch();
        }
        hour = hour % 12 + (meridiem == Meridiem::Afternoon ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second >= 60.0) {
        typeMismatch();
    }
    return TimeOfDay{*start, i, hour * 3600.0 + minute * 60.0 + second};
}

struct DatePart {
    int value;
    std::size_t digits;
    int month; // for a month name, its number; 0 for a number
};

double readDate(std::string_view text) {
    const auto facts = detail::userDateFacts();
    const auto tokens = tokenizeDate(trimmed(text), *facts);
    if (!tokens || tokens->empty()) {
        typeMismatch();
    }

    // The time of day must stand at the start or at the end.
    std::size_t dateFirst = 0;
    std::size_t dateLast = tokens->size();
    double seconds = 0.0;
    if (const auto time = findTimeOfDay(*tokens, *facts)) {
        seconds = time->seconds;
        if (time->last == tokens->size()) {
            dateLast = time->first;
        } else if (time->first == 0) {
            dateFirst = time->last;
        } else {
            typeMismatch();
        }
    }

    // The date's parts, with at most one separator (besides blanks) between
    // two of them, none before the first and at most one after the last.
    std::vector<DatePart> parts;
    bool begun = false;
    bool weekday = false;
    int separators = 0;
    for (std::size_t i = dateFirst; i < dateLast; ++i) {
        const DateToken& token = (*tokens)[i];
        switch (token.kind) {
        case DateToken::Blank:
            break;
        case DateToken::Separator:
            if (token.text == ":" || !begun || ++separators > 1) {
                typeMismatch();
            }
            break;
        case DateToken::Number:
            parts.push_back({numberValue(token), token.text.size(), 0});
            begun = true;
            separators = 0;
            break;
        case DateToken::Word:
            if (const int month = monthNamed(token.text, *facts); month != 0) {
                parts.push_back({0, 0, month});
            } else if (!weekday && !begun && isWeekdayName(token.text, *facts)) {
                weekday = true;
            } else {
                typeMismatch();
            }
            begun = true;
            separators = 0;
            break;
        }
    }
    if (parts.empty()) {
        // A time of day alone stands on day 0; a weekday alone is no date.
        const bool hasTime = dateFirst != 0 || dateLast != tokens->size();
        if (!hasTime || weekday) {
            typeMismatch();
        }
        return composeDate(0, seconds);
    }
    if (parts.size() != 3) {
        typeMismatch();
    }

    const DatePart* year = nullptr;
    const DatePart* month = nullptr;
    const DatePart* day = nullptr;
    const auto names =
        std::count_if(parts.begin(), parts.end(), [](const DatePart& p) { return p.month != 0; });
    if (names == 0) {
        if (parts[0].digits >= 3) {
            year = &parts[0], month = &parts[1], day = &parts[2];
        } else {
            switch (facts->order) {
            case detail::DateOrder::MonthDayYear:
                month = &parts[0], day = &parts[1], year = &parts[2];
                break;
            case detail::DateOrder::DayMonthYear:
                day = &parts[0], month = &parts[1], year = &parts[2];
                break;
            case detail::DateOrder::YearMonthDay:
                year = &parts[0], month = &parts[1], day = &parts[2];
                break;
            }
        }
    } else if (names == 1) {
        std::vector<const DatePart*> numbers;
        for (const auto& p : parts) {
            if (p.month != 0) {
                month = &p;
            } else {
                numbers.push_back(&p);
            }
        }
        const bool firstLong = numbers[0]->digits >= 3;
        const bool secondLong = numbers[1]->digits >= 3;
        if (firstLong && secondLong) {
            typeMismatch();
        }
        bool yearFirst = firstLong;
        if (!firstLong && !secondLong) {
            yearFirst = facts->order == detail::DateOrder::YearMonthDay;
        }
        year = yearFirst ? numbers[0] : numbers[1];
        day = yearFirst ? numbers[1] : numbers[0];
    } else {
        typeMismatch();
    }

    const int monthNumber = month->month != 0 ? month->month : month->value;
    if ((month->month == 0 && month->digits > 2) || day->digits > 2 || year->digits > 4) {
        typeMismatch();
    }
    std::int64_t yearNumber = year->value;
    if (year->digits <= 2) {
        yearNumber += yearNumber < 30 ? 2000 : 1900;
    }
    if (!isValidCalendarDate(yearNumber, monthNumber, day->value)) {
        typeMismatch();
    }
    return dateFromParts(yearNumber, monthNumber, day->value, seconds);
}

} // namespace

// ---- The conversions ------------------------------------------------------------------

bool isNumeric(const Variant& value) {
    const VARIANT v = resolve(value);
    if (wholeOf(v)) {
        return true;
    }
    switch (v.vt) {
    case VT_EMPTY:
    case VT_BOOL:
    case VT_R4:
    case VT_R8:
    case VT_CY:
        return true;
    case VT_DECIMAL:
        return decimalText(v).has_value();
    case VT_BSTR:
        return readNumber(bstrToUtf8(v.bstrVal)).status == ReadStatus::Ok;
    default:
        return false;
    }
}

double toDouble(const Variant& value) {
    const VARIANT v = resolve(value);
    if ((v.vt & VT_ARRAY) != 0) {
        typeMismatch();
    }
    return numberOf(v);
}

std::int16_t toInt16(const Variant& value) {
    return toWhole<std::int16_t>(value);
}

std::int32_t toInt32(const Variant& value) {
    return toWhole<std::int32_t>(value);
}

bool toBool(const Variant& value) {
    const VARIANT v = resolve(value);
    if (v.vt == VT_BSTR) {
        return textToBool(bstrToUtf8(v.bstrVal));
    }
    if ((v.vt & VT_ARRAY) != 0) {
        typeMismatch();
    }
    return numberOf(v) != 0.0;
}

Date toDate(const Variant& value) {
    const VARIANT v = resolve(value);
    switch (v.vt) {
    case VT_DATE:
        return Date{v.date};
    case VT_BSTR:
        return textToDate(bstrToUtf8(v.bstrVal));
    default:
        break;
    }
    if ((v.vt & VT_ARRAY) != 0) {
        typeMismatch();
    }
    const double days = numberOf(v);
    if (!(days > kFirstDay - 1.0 && days < kLastDay + 1.0)) {
        overflow();
    }
    return Date{days};
}

std::string toText(const Variant& value) {
    const VARIANT v = resolve(value);
    if (const auto whole = wholeOf(v)) {
        return wholeText(*whole);
    }
    switch (v.vt) {
    case VT_EMPTY:
        return {};
    case VT_BOOL:
        return v.boolVal != 0 ? "True" : "False";
    case VT_R4:
        // A single has about seven significant digits; more would show the
        // binary approximation (0.1 as 0.100000001490116).
        return withDecimalSeparator(generalText(static_cast<double>(v.fltVal), 7),
                                    detail::userNumberFacts()->decimalSeparator);
    case VT_R8:
        return doubleToText(v.dblVal);
    case VT_CY:
        return withDecimalSeparator(currencyText(v.cyVal.int64),
                                    detail::userNumberFacts()->decimalSeparator);
    case VT_DECIMAL: {
        const auto text = decimalText(v);
        if (!text) {
            typeMismatch();
        }
        return withDecimalSeparator(*text, detail::userNumberFacts()->decimalSeparator);
    }
    case VT_DATE:
        return dateText(v.date);
    case VT_BSTR:
        return bstrToUtf8(v.bstrVal);
    default:
        typeMismatch();
    }
}

double textToDouble(std::string_view text) {
    const ReadResult result = readNumber(text);
    switch (result.status) {
    case ReadStatus::Ok:
        break;
    case ReadStatus::Overflow:
        overflow();
    case ReadStatus::NotNumber:
        typeMismatch();
    }
    return result.value;
}

std::int16_t textToInt16(std::string_view text) {
    return roundedWhole<std::int16_t>(textToDouble(text));
}

bool textToBool(std::string_view text) {
    const std::string_view word = trimmed(text);
    if (equalsAsciiIgnoringCase(word, "true")) {
        return true;
    }
    if (equalsAsciiIgnoringCase(word, "false")) {
        return false;
    }
    return textToDouble(word) != 0.0;
}

Date textToDate(std::string_view text) {
    return Date{readDate(text)};
}

std::string doubleToText(double value) {
    return withDecimalSeparator(generalText(value, 15),
                                detail::userNumberFacts()->decimalSeparator);
}

std::string doubleToInvariantText(double value) {
    return generalText(value, 15);
}

double roundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return value;
    }
    const double below = std::floor(value);
    const double excess = value - below; // exact
    double rounded = below;
    if (excess > 0.5 || (excess == 0.5 && std::fmod(below, 2.0) != 0.0)) {
        rounded = below + 1.0;
    }
    // Keep the sign of a result of zero (-0.4 rounds to -0), as rint does.
    return rounded == 0.0 ? std::copysign(0.0, value) : rounded;
}

Date makeDate(int year, int month, int day, int hour, int minute, double second) {
    if (!isValidCalendarDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || !(second >= 0.0 && second < 60.0)) {
        raise(RuntimeError::InvalidProcedureCall);
    }
    return Date{dateFromParts(year, month, day, hour * 3600.0 + minute * 60.0 + second)};
}

} // namespace automation
