// The shortest text of a double that reads back to it, written as
// std::to_chars(first, last, value) writes it, but faster: the digits come
// from the Dragonbox library (shortest digits, the nearest of them to the
// value, ties to even, trailing zeros removed), and only their layout is done
// here.  Layouts this file does not handle (zero, infinities,
// NaN, and fixed forms of numbers whose shortest digits end before their
// units) are left to std::to_chars.
#include "number_text.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include <dragonbox/dragonbox.h>

namespace veltrox_cli {
namespace {

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
    std::array<std::uint64_t, 20> p{};
    std::uint64_t v = 1;
    for (std::uint64_t& x : p) {
        x = v;
        v *= 10;
    }
    return p;
}();

// "00" "01" ... "99"
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

int digitCount(std::uint64_t v) noexcept {
    // 1233 / 4096 is just above log10(2): a first guess from the bit length
    // that is exact or one too few.
    const int guess = ((64 - std::countl_zero(v | 1)) * 1233) >> 12;
    return guess + (v >= kPowersOfTen[static_cast<std::size_t>(guess)] ? 1 : 0);
}

// Writes the 8 digits of v (below 10^8, zeros in front) at out.  v / 10^6 is
// taken as a 32.32 fixed-point number, slightly too large but by less than
// what would change a digit; its whole part is the first pair of digits, and
// each time its fraction is multiplied by 100 the whole part is the next pair.
void writeEightDigits(char* out, std::uint32_t v) noexcept {
    // 281474977 is 2^48 / 10^6 rounded up: y is above v × 2^32 / 10^6 by
    // less than 444, which moves no digit until the last pair, and that one
    // by less than 0.11.
    std::uint64_t y = ((static_cast<std::uint64_t>(v) * 281474977) >> 16) + 1;
    for (int i = 0; i < 4; ++i) {
        std::memcpy(out + 2 * i, &kDigitPairs[2 * (y >> 32)], 2);
        y = (y & 0xffffffff) * 100;
    }
}

// The 17 digits of v (below 10^17, zeros in front); a double's shortest
// form has at most 17 significant digits.
void writeSeventeenDigits(char* out, std::uint64_t v) noexcept {
    const std::uint64_t rest = v % 10000000000000000;
    out[0] = static_cast<char>('0' + v / 10000000000000000);
    writeEightDigits(out + 1, static_cast<std::uint32_t>(rest / 100000000));
    writeEightDigits(out + 9, static_cast<std::uint32_t>(rest % 100000000));
}

} // namespace

char* writeShortest(char* first, double value) noexcept {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t biased = (bits >> 52) & 0x7ff;
    const bool special = biased == 0x7ff || (bits << 1) == 0;
    if (special) {
        return std::to_chars(first, first + kShortestLength, value).ptr;
    }
    // The sign is taken from the bits above; the digits are those of |value|.
    const auto decimal = jkj::dragonbox::to_decimal(value, jkj::dragonbox::policy::sign::ignore);
    const std::uint64_t digits = decimal.significand;
    const int exponent = decimal.exponent; // value = ±digits × 10^exponent
    const int n = digitCount(digits);
    const int scientificExponent = exponent + n - 1;
    const int absExponent = scientificExponent < 0 ? -scientificExponent : scientificExponent;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + (absExponent >= 100 ? 3 : 2);
    const int fixedLength = exponent >= 0 ? n + exponent : (n > -exponent ? n + 1 : 2 - exponent);
    // std::to_chars takes the fixed form when it is not longer.
    if (fixedLength <= scientificLength && exponent > 0) {
        return std::to_chars(first, first + kShortestLength, value).ptr;
    }
    // The text is put together in a scratch buffer with copies of fixed
    // sizes, which the compiler turns into a few moves, and copied out whole.
    char digitText[48] = {};
    writeSeventeenDigits(digitText, digits);
    const char* d = digitText + (17 - n);
    char text[48] = {};
    const int sign = static_cast<int>(bits >> 63);
    text[0] = '-';
    char* p = text + sign;
    int length;
    if (fixedLength <= scientificLength) {
        const int decimals = -exponent;
        if (n > decimals) { // 12.345, or 12345 when there are no decimals
            const int whole = n - decimals;
            std::memcpy(p, d, 17);
            std::memcpy(p + whole + 1, d + whole, 16);
            p[whole] = '.';
            length = n + (decimals > 0 ? 1 : 0);
        } else { // 0.0012345
            std::memcpy(p, "0.0000000000000000000000", 24);
            std::memcpy(p + 2 + decimals - n, d, 17);
            length = 2 + decimals;
        }
    } else { // 1.2345e-07
        p[0] = d[0];
        p[1] = '.';
        std::memcpy(p + 2, d + 1, 16);
        char* e = p + (n > 1 ? n + 1 : 1);
        e[0] = 'e';
        e[1] = scientificExponent < 0 ? '-' : '+';
        if (absExponent >= 100) {
            e[2] = static_cast<char>('0' + absExponent / 100);
            ++e;
        }
        std::memcpy(e + 2, &kDigitPairs[2 * static_cast<std::size_t>(absExponent % 100)], 2);
        length = static_cast<int>(e + 4 - p);
    }
    std::memcpy(first, text, kShortestLength);
    return first + sign + length;
}

} // namespace veltrox_cli
