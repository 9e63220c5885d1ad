// Conversions between UTF-8, UTF-16 and BSTRs, and letter-case folding.
#include <automation/text.hpp>

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <limits>
#include <new>
#include <optional>

namespace automation {

std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& i) noexcept {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int trailing = 0;
    char32_t cp = 0;
    // The range the first trailing byte must lie in: it excludes overlong
    // forms, surrogates (ED A0..BF) and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        cp = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        cp = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    for (int k = 0; k < trailing; ++k) {
        if (i >= text.size()) {
            return std::nullopt;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < low || byte > high) {
            return std::nullopt;
        }
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (byte & 0x3Fu);
        ++i;
    }
    return cp;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Ill-formed input becomes one U+FFFD per sequence that nextCodePoint refuses.
char32_t decodeUtf8(std::string_view text, std::size_t& i) noexcept {
    return nextCodePoint(text, i).value_or(kReplacement);
}

// Decodes the code point that starts at text[i] and moves i past it; a
// surrogate that is not part of a pair yields U+FFFD.
char32_t decodeUtf16(std::u16string_view text, std::size_t& i) noexcept {
    const char16_t unit = text[i++];
    if (unit < 0xD800 || unit > 0xDFFF) {
        return unit;
    }
    if (unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        const char16_t low = text[i++];
        return 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
    }
    return kReplacement;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// The character tables for case mapping, made once and never changed; the
// process's global locale is left alone.  Null when the system lacks the
// locale, and then only ASCII letters are folded.
locale_t foldingLocale() noexcept {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

// Simple case folding of one code point: mapping to upper case and then to
// lower case sends every letter of a case pair, including title-case forms and
// variants such as final sigma, to one representative.
char32_t foldCodePoint(char32_t cp) noexcept {
    if (cp < 0x80) {
        return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
    }
    // The dotted capital I and the dotless small i have no simple folding:
    // each stays itself rather than meeting the plain i through upper case.
    if (cp == 0x130 || cp == 0x131) {
        return cp;
    }
    const locale_t locale = foldingLocale();
    if (!locale) {
        return cp;
    }
    const wint_t upper = towupper_l(static_cast<wint_t>(cp), locale);
    return static_cast<char32_t>(towlower_l(upper, locale));
}

} // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        appendUtf16(out, decodeUtf8(text, i));
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        appendUtf8(out, decodeUtf16(text, i));
    }
    return out;
}

std::string bstrToUtf8(BSTR text) {
    if (!text) {
        return {};
    }
    return utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

BSTR allocBstr(std::string_view utf8) {
    const std::u16string units = utf8ToUtf16(utf8);
    if (units.size() > std::numeric_limits<UINT>::max()) {
        throw std::bad_alloc();
    }
    BSTR text = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
    if (!text) {
        throw std::bad_alloc();
    }
    return text;
}

// Ill-formed input folds like U+FFFD.
std::string foldCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        appendUtf8(out, foldCodePoint(decodeUtf8(utf8, i)));
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (foldCodePoint(decodeUtf8(a, i)) != foldCodePoint(decodeUtf8(b, j))) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

Bstr::Bstr(const Bstr& other) : p_(nullptr) {
    if (other.p_) {
        p_ = SysAllocStringLen(other.p_, SysStringLen(other.p_));
        if (!p_) {
            throw std::bad_alloc();
        }
    }
}

Bstr::~Bstr() {
    SysFreeString(p_);
}

} // namespace automation
