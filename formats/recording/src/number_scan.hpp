// The number reader the row reader and parseNumber share: reads a number
// where it stands and says where it ends.  Inline, so that the row reader's
// loop holds the common path of a number without a call.  Numbers go through
// fast_float, which reads exactly what strtod reads in the C locale (correctly
// rounded) without looking at the user's locale; the common short decimals of
// a recorded voltage take a shorter exact path.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <fast_float/fast_float.h>

namespace recording {
namespace detail {

constexpr bool isBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}

// A zero before further digits at p, after an optional sign ("013618",
// "-007"): not a number, but most likely the fraction of a number written
// with a decimal comma, split at that comma.
inline bool leadingZero(const char* p, const char* end) noexcept {
    if (p != end && (*p == '-' || *p == '+')) {
        ++p;
    }
    return end - p >= 2 && p[0] == '0' && p[1] >= '0' && p[1] <= '9';
}

// Eight '0' characters read as one little-endian word.
inline constexpr std::uint64_t kEightZeros = 0x3030303030303030;

// How many of the 8 characters in word (the first in its lowest byte) are
// digits before the first that is not.
inline int leadingDigits(std::uint64_t word) noexcept {
    constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
    // A digit is 0x30 to 0x39: its high nibble is 3, and still is with 6 added.
    // (A carry out of a byte of 0xFA or more reaches only the bytes after it,
    // which are past the first non-digit.)
    const std::uint64_t notDigits = ((word & kHighNibbles) ^ kEightZeros) |
                                    (((word + 0x0606060606060606) & kHighNibbles) ^ kEightZeros);
    return notDigits == 0 ? 8 : std::countr_zero(notDigits) / 8;
}

// The value of the 8 digit characters in word, the first the most significant.
inline std::uint32_t eightDigits(std::uint64_t word) noexcept {
    word -= kEightZeros;
    word = word * 10 + (word >> 8); // pairs of digits in every other byte
    word = (((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
    return static_cast<std::uint32_t>(word);
}

// The common form of a recorded voltage, an optional minus sign and at most
// 15 digits with an optional full stop ("-0.013618"), read without the
// general reader: the digits make an integer below 2^53 and the power of ten
// is at most 10^15, both exact doubles, so their IEEE quotient is the
// correctly rounded value, as the general reader gives it.  Returns the end
// of the number when the text is of that form and a separator or the end of
// the line follows it, else null (the general reader then decides).
[[gnu::always_inline]] inline const char* plainDecimal(const char* s, const char* end,
                                                       double& value) noexcept {
    static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static constexpr std::uint64_t kScales[9] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};
    const bool negative = s != end && *s == '-';
    s += negative ? 1 : 0;
    std::uint64_t mantissa = 0;
    int digits = 0;
    for (; s != end && *s >= '0' && *s <= '9' && digits <= 15; ++s) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*s - '0');
        ++digits;
    }
    int decimals = 0;
    if (s != end && *s == '.') {
        ++s;
        // Eight characters at a time while the line holds that many.
        while (end - s >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s, 8);
            const int k = leadingDigits(word);
            if (k == 0 || digits + k > 15) {
                break;
            }
            if (k < 8) { // the digits last, zeros in front of them
                const int shift = 8 * (8 - k);
                word = (word << shift) | (kEightZeros >> (64 - shift));
            }
            mantissa = mantissa * kScales[k] + eightDigits(word);
            digits += k;
            decimals += k;
            s += k;
            if (k < 8) {
                break;
            }
        }
        for (; s != end && *s >= '0' && *s <= '9' && digits <= 15; ++s) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*s - '0');
            ++digits;
            ++decimals;
        }
    }
    if (digits == 0 || digits > 15 || (s != end && *s != ',' && !isBlank(*s))) {
        return nullptr;
    }
    const double v = static_cast<double>(mantissa) / kPowers[decimals];
    value = negative ? -v : v;
    return s;
}

// Reads the number that starts at p (before end) into value and returns the
// end of its text, or null when no number starts there; the character after
// it is not checked (but for the short path, which wants a separator or the
// end).  A leading zero before further digits is no number (leadingZero).
// The value may be an infinity or a NaN ("inf", "nan", "1e999"): the
// caller refuses those.
inline const char* scanNumber(const char* p, const char* end, double& value) noexcept {
    if (leadingZero(p, end)) {
        return nullptr;
    }
    if (p != end && *p == '+') {
        ++p; // fast_float takes a minus sign only
        if (p == end || *p == '-' || *p == '+') {
            return nullptr;
        }
    }
    if (const char* after = plainDecimal(p, end, value)) {
        return after;
    }
    const fast_float::from_chars_result r =
        fast_float::from_chars(p, end, value, fast_float::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        value = HUGE_VAL; // beyond a double: refused as not finite
        return r.ptr;
    }
    return r.ec == std::errc() ? r.ptr : nullptr;
}

// As scanNumber, but null for a value that is not finite too (the hot path:
// the words of a refusal are found again off it).
inline const char* scanFinite(const char* p, const char* end, double& value) noexcept {
    if (leadingZero(p, end)) {
        return nullptr;
    }
    if (p != end && *p == '+') {
        ++p;
        if (p == end || *p == '-' || *p == '+') {
            return nullptr;
        }
    }
    if (const char* after = plainDecimal(p, end, value)) {
        return after; // always finite
    }
    const fast_float::from_chars_result r =
        fast_float::from_chars(p, end, value, fast_float::chars_format::general);
    return r.ec == std::errc() && std::isfinite(value) ? r.ptr : nullptr;
}

} // namespace detail

} // namespace recording
