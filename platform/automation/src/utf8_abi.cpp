// UTF-8 text and BSTRs for C hosts: strict in both directions, so that a host
// learns of ill-formed text instead of receiving replacement characters.
#include <automation/abi.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include <automation/text.hpp>

namespace {

bool isHighSurrogate(OLECHAR unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(OLECHAR unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-8 length of a code point.
std::size_t utf8Bytes(char32_t cp) noexcept {
    // Must agree with putUtf8, because SysStringToUtf8 sizes its buffer from these lengths.
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes no terminator and returns the position after the last byte; the caller provides the room.
// U+20AC becomes E2 82 AC.
char* putUtf8(char* out, char32_t cp) noexcept {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The code point at text[i] of a BSTR, moving i past it; false for a lone surrogate.
bool nextUtf16(BSTR text, UINT length, UINT& i, char32_t& cp) noexcept {
    // The caller ensures that i is below length.
    const OLECHAR unit = text[i++];
    if (isLowSurrogate(unit)) {
        return false;
    }
    if (!isHighSurrogate(unit)) {
        cp = unit;
        return true;
    }
    // The length test comes first, so a high surrogate at the end fails without a read past the
    // text.
    if (i >= length || !isLowSurrogate(text[i])) {
        return false;
    }
    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    cp = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i++]} - 0xDC00);
    return true;
}

} // namespace

extern "C" {

// Checks and measures before allocating, so ill-formed text costs no allocation. On failure *out
// stays null; on success the caller owns the BSTR.
HRESULT SysAllocStringFromUtf8(const char* text, size_t length, BSTR* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (!text) {
        // Null text of length zero succeeds with a null BSTR, which counts as an empty string.
        return length == 0 ? S_OK : E_POINTER;
    }
    if (length == AUTOMATION_UTF8_NUL_TERMINATED) {
        length = std::strlen(text);
    }
    const std::string_view utf8(text, length);
    // First pass: check the text and count its UTF-16 code units.
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        // nextCodePoint moves i forward, which is why the loop has no increment.
        const std::optional<char32_t> cp = automation::nextCodePoint(utf8, i);
        if (!cp) {
            return E_INVALIDARG;
        }
        units += *cp >= 0x10000 ? 2 : 1;
    }
    // A BSTR's length in bytes must fit a UINT, hence the division by the unit size.
    if (units > std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) {
        return E_OUTOFMEMORY;
    }
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    if (!result) {
        return E_OUTOFMEMORY;
    }
    OLECHAR* at = result;
    for (std::size_t i = 0; i < utf8.size();) {
        // The first pass accepted this same text, so a value is present.
        char32_t cp = *automation::nextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            *at++ = static_cast<OLECHAR>(0xD800 + (cp >> 10));
            *at++ = static_cast<OLECHAR>(0xDC00 + (cp & 0x3FF));
        } else {
            *at++ = static_cast<OLECHAR>(cp);
        }
    }
    *out = result;
    return S_OK;
}

// The result comes from malloc and is released with SysFreeUtf8. Zero units inside the BSTR are
// kept, so a host that expects them needs length.
HRESULT SysStringToUtf8(BSTR bstr, char** text, size_t* length) {
    if (!text) {
        return E_POINTER;
    }
    *text = nullptr;
    if (length) {
        *length = 0;
    }
    // A null BSTR has length zero and yields an allocated empty string, not null.
    const UINT n = SysStringLen(bstr);
    // First pass: check for lone surrogates and measure.
    std::size_t bytes = 0;
    for (UINT i = 0; i < n;) {
        char32_t cp = 0;
        if (!nextUtf16(bstr, n, i, cp)) {
            return E_INVALIDARG;
        }
        bytes += utf8Bytes(cp);
    }
    auto* result = static_cast<char*>(std::malloc(bytes + 1));
    if (!result) {
        return E_OUTOFMEMORY;
    }
    char* at = result;
    for (UINT i = 0; i < n;) {
        char32_t cp = 0;
        // The result can be ignored because the first pass already rejected lone surrogates.
        nextUtf16(bstr, n, i, cp);
        at = putUtf8(at, cp);
    }
    *at = '\0';
    *text = result;
    if (length) {
        *length = bytes;
    }
    return S_OK;
}

// Pairs with the malloc in SysStringToUtf8; null is allowed.
void SysFreeUtf8(char* text) {
    std::free(text);
}

} // extern "C"
