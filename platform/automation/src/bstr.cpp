// BSTR allocation.
//
// A BSTR points at its first UTF-16 code unit.  The 32-bit word immediately
// before it holds the length in bytes (not counting the terminator), and a
// 16-bit NUL follows the last character, so a BSTR can also be read as a
// NUL-terminated string.  A null BSTR is a valid, empty string.
//
//     block: [ byte length : 4 ][ characters : byte length ][ NUL : 2 ]
//                               ^ the BSTR
//
// malloc's alignment (at least 8 on this platform) keeps the characters
// 4-byte aligned.
#include <automation/abi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kPrefixBytes = sizeof(std::uint32_t);
constexpr std::size_t kTerminatorBytes = sizeof(OLECHAR);

unsigned char* blockOf(BSTR text) noexcept {
    return reinterpret_cast<unsigned char*>(text) - kPrefixBytes;
}

std::uint32_t byteLengthOf(BSTR text) noexcept {
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, blockOf(text), sizeof bytes);
    return bytes;
}

} // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    // The byte length must fit the 32-bit prefix.
    if (ui > UINT32_MAX / sizeof(OLECHAR)) {
        return nullptr;
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(ui * sizeof(OLECHAR));
    auto* block = static_cast<unsigned char*>(
        std::malloc(kPrefixBytes + std::size_t{bytes} + kTerminatorBytes));
    if (!block) {
        return nullptr;
    }
    std::memcpy(block, &bytes, sizeof bytes);
    unsigned char* chars = block + kPrefixBytes;
    if (strIn) {
        std::memcpy(chars, strIn, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    std::memset(chars + bytes, 0, kTerminatorBytes);
    return reinterpret_cast<BSTR>(chars);
}

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) {
        return nullptr;
    }
    std::size_t length = 0;
    while (psz[length] != 0) {
        ++length;
    }
    if (length > UINT32_MAX) {
        return nullptr;
    }
    return SysAllocStringLen(psz, static_cast<UINT>(length));
}

UINT SysStringLen(BSTR pbstr) {
    return pbstr ? byteLengthOf(pbstr) / static_cast<UINT>(sizeof(OLECHAR)) : 0;
}

UINT SysStringByteLen(BSTR bstr) {
    return bstr ? byteLengthOf(bstr) : 0;
}

void SysFreeString(BSTR bstrString) {
    if (bstrString) {
        std::free(blockOf(bstrString));
    }
}

} // extern "C"
