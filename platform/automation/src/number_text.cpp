// Numbers as text, in the user's locale (see user_locale.hpp for which
// locale that is).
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
// Writing a double: at most 15 significant digits without trailing zeros, as
// C's %.15G writes it (an exponent when the decimal exponent is below -4 or at
// least 15: 1E+20, 1E-05, 1.5E+15), with the locale's decimal separator and no
// group separators.  Negative zero is written "0"; the values no conversion of
// the run time produces are written "NaN", "Infinity" and "-Infinity".

#include "number_text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <new>

namespace automation {
namespace detail {
namespace {

locale_t cLocale() {
    // Kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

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

std::string withDecimalSeparator(std::string text, std::string_view separator) {
    const auto point = text.find('.');
    if (point != std::string::npos && separator != ".") {
        text.replace(point, 1, separator);
    }
    return text;
}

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

} // namespace detail

using namespace detail;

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

} // namespace automation
