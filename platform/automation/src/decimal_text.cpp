// Decimals as text: the 96-bit magnitude divided down to its digits.
#include "decimal_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace automation::detail {
namespace {

// A decimal (VT_DECIMAL) takes the first 16 bytes of a VARIANT: bytes 2 scale,
// 3 sign, 4..7 the high 32 bits, 8..15 the low 64 bits of the 96-bit magnitude.
constexpr std::size_t kDecimalSize = 16;

} // namespace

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

} // namespace automation::detail
