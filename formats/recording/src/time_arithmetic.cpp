/*
 * Works on decimals held as a sign, whole digits and a power of ten, so that no step but the final
 * quotient rounds. Text is parsed into a normalized form without trailing zeros; differences and
 * comparisons bring two such values to a common exponent by scaling their digits. That scaling is
 * where lack of room shows, and it is reported as false instead of losing digits. The quotient
 * works on plain whole numbers, which the caller scales first.
 */
#include "time_arithmetic.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace recording::detail {
namespace {

using Decimal = TimeSteps::Decimal;

// 10^38 is below 2^127, so two such values can be added, or one doubled, within 128 bits.
constexpr int kMaxDigits = 38;
constexpr int kMaxExponent = 100000;

constexpr Digits powerOfTen(int n) noexcept {
    Digits p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

constexpr Digits kLimit = powerOfTen(kMaxDigits); // every value's digits stay below it

int digitCount(Digits value) noexcept {
    int n = 0;
    while (value != 0) {
        value /= 10;
        ++n;
    }
    return n;
}

// std::bit_width takes the standard unsigned types, so the 128 bits are measured in halves; zero
// has length 0.
int bitLength(Digits value) noexcept {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return static_cast<int>(high != 0 ? 64 + std::bit_width(high)
                                      : std::bit_width(static_cast<std::uint64_t>(value)));
}

// Trailing zeros into the exponent; zero has exponent 0 and no sign.
void normalize(Decimal& d) noexcept {
    // Zero must leave here, since 0 % 10 is 0 and the loop below would never end.
    if (d.digits == 0) {
        d = Decimal{};
        return;
    }
    while (d.digits % 10 == 0) {
        d.digits /= 10;
        ++d.exponent;
    }
}

} // namespace

bool scaleByPowerOfTen(Digits& value, int power) noexcept {
    for (int i = 0; i < power; ++i) {
        // Tested before multiplying, so the product stays below 10^38. On false the value may
        // already be partly scaled, and callers must drop it.
        if (value >= kLimit / 10) {
            return false;
        }
        value *= 10;
    }
    return value < kLimit;
}

bool parseDecimal(std::string_view text, Decimal& out) noexcept {
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        d.negative = text[i] == '-';
        ++i;
    }
    long exponent = 0;
    int significant = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        // Counted before leading zeros are skipped, as they still set the place: "0.0012" gives
        // digits 12 and exponent -4.
        if (point) {
            --exponent;
        }
        if (d.digits == 0 && c == '0') {
            continue; // a leading zero
        }
        if (++significant > kMaxDigits) {
            // Digits past 38 are kept only when they are zeros.
            if (c != '0') {
                return false;
            }
            // A dropped zero before the point raises the exponent; after the point this cancels
            // the decrement above.
            ++exponent;
            continue;
        }
        d.digits = d.digits * 10 + static_cast<Digits>(c - '0');
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            negative = text[i] == '-';
            ++i;
        }
        long e = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // The clamp keeps e from overflowing, however many exponent digits follow.
            e = std::min(e * 10 + (text[i] - '0'), 10L * kMaxExponent);
        }
        exponent += negative ? -e : e;
    }
    if (i != text.size()) {
        return false;
    }
    // Zero passes with any exponent, because normalize resets it to 0.
    if (d.digits != 0 && (exponent > kMaxExponent || exponent < -kMaxExponent)) {
        return false;
    }
    d.exponent = static_cast<int>(exponent);
    normalize(d);
    out = d;
    return true;
}

int compareMagnitudes(const Decimal& a, const Decimal& b) noexcept {
    if (a.digits == 0 || b.digits == 0) {
        return (a.digits != 0) - (b.digits != 0);
    }
    // The place of the leading digit decides, unless it is the same.
    const long leadA = digitCount(a.digits) + static_cast<long>(a.exponent);
    const long leadB = digitCount(b.digits) + static_cast<long>(b.exponent);
    if (leadA != leadB) {
        return leadA < leadB ? -1 : 1;
    }
    // Same leading place: the one with the higher exponent has fewer digits
    // and reaches the other's width, below 10^38, when scaled.
    Digits x = a.digits;
    Digits y = b.digits;
    // For 1.5 against 2, 15e-1 and 2e0 share a leading place, so 2 becomes 20 and 15 < 20 gives
    // -1.
    if (a.exponent > b.exponent) {
        scaleByPowerOfTen(x, a.exponent - b.exponent);
    } else {
        scaleByPowerOfTen(y, b.exponent - a.exponent);
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool subtract(const Decimal& a, const Decimal& b, Decimal& out) noexcept {
    if (b.digits == 0) {
        out = a;
        return true;
    }
    if (a.digits == 0) {
        out = b;
        out.negative = !b.negative;
        return true;
    }
    // Both at the smaller exponent.
    const int exponent = std::min(a.exponent, b.exponent);
    Digits x = a.digits;
    Digits y = b.digits;
    // 0.3 - 0.25 becomes 30 - 25 at exponent -2, so 5e-2. 1e30 - 1e-10 would need 1 scaled by
    // 10^40 and is refused.
    if (!scaleByPowerOfTen(x, a.exponent - exponent) ||
        !scaleByPowerOfTen(y, b.exponent - exponent)) {
        return false;
    }
    Decimal d;
    d.exponent = exponent;
    if (a.negative != b.negative) {
        d.digits = x + y; // below 2 × 10^38 < 2^128
        d.negative = a.negative;
    } else if (x >= y) {
        d.digits = x - y;
        d.negative = a.negative;
    } else {
        d.digits = y - x;
        d.negative = !a.negative;
    }
    // Before the limit check, so that a sum of exactly 10^38 becomes 1e38 and still fits.
    normalize(d);
    if (d.digits >= kLimit) {
        return false;
    }
    out = d;
    return true;
}

double roundedQuotient(Digits numerator, Digits denominator) noexcept {
    // Long division to 56 significant bits of the quotient, the rest of it
    // kept as a sticky bit, then one rounding to 53 bits.
    Digits q = numerator / denominator;
    Digits r = numerator % denominator;
    int exponent = 0;
    // Each turn adds one bit to the quotient: 1000 / 1 starts with 10 bits and takes 46 turns. A
    // zero numerator would never end the loop.
    while (bitLength(q) < 56) {
        r <<= 1; // r < denominator < 2^127
        q <<= 1;
        if (r >= denominator) {
            r -= denominator;
            q |= 1;
        }
        --exponent;
    }
    bool sticky = r != 0;
    while (bitLength(q) > 56) {
        sticky = sticky || (q & 1) != 0;
        q >>= 1;
        ++exponent;
    }
    const auto low = static_cast<unsigned>(q & 7);
    // The three low bits are in eighths of the last kept bit, so 4 is a half. After the shift q &
    // 1 is the parity that settles an exact tie.
    q >>= 3;
    exponent += 3;
    if (low > 4 || (low == 4 && (sticky || (q & 1) != 0))) {
        ++q;
    }
    // q is at most 2^53, even after a carry, so the cast is exact and ldexp only moves the
    // exponent.
    return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(q)), exponent);
}

std::string digitsText(Digits value) {
    std::string out;
    // Digits come out last first, hence the reversal; the do loop gives zero its "0".
    do {
        out += static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace recording::detail
