// Text at the binary interface: UTF-8 inside, UTF-16 BSTRs outside, converted here only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <automation/abi.h>

namespace automation {

// The code point of the UTF-8 sequence that starts at text[i], moving i past
// it; nullopt for an ill-formed sequence (overlong forms, surrogates, values
// above U+10FFFF, a cut-off sequence), with i then past its longest prefix
// that could begin a well-formed sequence (or past its first byte when there
// is none), so decoding resumes at the first byte that does not fit.
AUTOMATION_API std::optional<char32_t> nextCodePoint(std::string_view text,
                                                     std::size_t& i) noexcept;

// Ill-formed input (bad UTF-8 sequences, lone surrogates) becomes U+FFFD.
AUTOMATION_API std::u16string utf8ToUtf16(std::string_view text);
AUTOMATION_API std::string utf16ToUtf8(std::u16string_view text);

// The text of a BSTR as UTF-8; a null BSTR is the empty string.
AUTOMATION_API std::string bstrToUtf8(BSTR text);
// A new BSTR holding text; never null (throws std::bad_alloc when allocation fails).
AUTOMATION_API BSTR allocBstr(std::string_view utf8);

// Unicode simple case folding of every code point, for keys compared without
// regard to letter case.
AUTOMATION_API std::string foldCase(std::string_view utf8);
AUTOMATION_API bool equalsIgnoringCase(std::string_view a, std::string_view b);

// An owned BSTR.
class AUTOMATION_API Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(std::string_view utf8) : p_(allocBstr(utf8)) {}
    Bstr(const Bstr& other);
    Bstr(Bstr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Bstr& operator=(Bstr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Bstr();

    static Bstr attach(BSTR p) noexcept {
        Bstr b;
        b.p_ = p;
        return b;
    }
    BSTR get() const noexcept { return p_; }
    BSTR detach() noexcept { return std::exchange(p_, nullptr); }
    UINT length() const noexcept { return SysStringLen(p_); }
    std::string utf8() const { return bstrToUtf8(p_); }

private:
    BSTR p_ = nullptr;
};

} // namespace automation
