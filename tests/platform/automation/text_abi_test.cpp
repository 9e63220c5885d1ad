// BSTR layout, UTF-8/UTF-16 conversion (inside and at the C interface), case
// folding, the Bstr type and GUID text.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <automation/abi.h>
#include <automation/guid.hpp>
#include <automation/text.hpp>

namespace {

using automation::Bstr;

// Reads the 32-bit byte count straight from the four bytes before the first character, so the
// tests check the memory layout itself and not just what SysStringByteLen reports. The argument
// must not be null; memcpy avoids reading a char16_t buffer through an integer pointer.
std::uint32_t prefixOf(BSTR b) {
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(b) - 4, sizeof bytes);
    return bytes;
}

// ---- BSTR --------------------------------------------------------------------

TEST(Bstr, LengthPrefixCharactersAndTerminator) {
    const char16_t text[] = u"Fx\u00C4";
    BSTR b = SysAllocString(text);
    ASSERT_NE(b, nullptr);
    // The characters start on a four-byte boundary, which puts the prefix in front of them on one
    // too.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 4, 0u);
    // Three UTF-16 units of two bytes each make 6; the terminator is not counted.
    EXPECT_EQ(prefixOf(b), 6u);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(std::u16string_view(b, 3), u"Fx\u00C4");
    EXPECT_EQ(b[3], u'\0');
    SysFreeString(b);
}

TEST(Bstr, LengthCountsEmbeddedNulsAndEmptyIsNotNull) {
    const char16_t text[] = {u'a', u'\0', u'b'};
    // The source array has no terminator, so the zero found at b[3] must have been added by the
    // allocation. The explicit count is what carries the text past the NUL at index 1.
    BSTR b = SysAllocStringLen(text, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[2], u'b');
    EXPECT_EQ(b[3], u'\0');
    SysFreeString(b);

    // A count of zero wins over a non-empty source: the result is an allocated string with a zero
    // prefix and a terminator, distinct from a null BSTR.
    BSTR empty = SysAllocStringLen(u"ignored", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(prefixOf(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);
}

TEST(Bstr, NullSourceGivesZeroFilledCharacters) {
    BSTR b = SysAllocStringLen(nullptr, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    // Runs to 5 inclusive, so the terminator after the five characters is checked as well.
    for (UINT i = 0; i <= 5; ++i) {
        EXPECT_EQ(b[i], u'\0') << i;
    }
    SysFreeString(b);
}

TEST(Bstr, LengthWhoseByteCountOverflowsThePrefixFails) {
    // 0x80000000 units need 0x100000000 bytes, one more than 32 bits can hold. A truncated product
    // would be 0 and yield a tiny block that claims a huge length, so the call has to fail before
    // it allocates.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, NullBstrIsTheEmptyString) {
    // A null source stays null and is not turned into an allocated empty string. The length
    // functions, the conversion and the free function must all accept that null.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    EXPECT_EQ(automation::bstrToUtf8(nullptr), "");
}

TEST(Bstr, OwnedCopyIsDeepAndMoveTransfers) {
    Bstr a("Kraft \u00C4");
    Bstr copy(a);
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_NE(copy.get(), a.get());
    EXPECT_EQ(copy.utf8(), "Kraft \u00C4");
    // The length is in UTF-16 units: six for "Kraft " and one for the umlaut, although the UTF-8
    // text has eight bytes.
    EXPECT_EQ(copy.length(), 7u);

    // Remembering the pointer shows that the move hands over the same allocation instead of
    // copying it. The source must end up null, or two owners would free one string.
    BSTR raw = a.get();
    Bstr moved(std::move(a));
    EXPECT_EQ(moved.get(), raw);
    EXPECT_EQ(a.get(), nullptr);

    // Copying a null Bstr keeps it null, so the difference between null and empty survives a copy.
    Bstr null;
    Bstr nullCopy(null);
    EXPECT_EQ(nullCopy.get(), nullptr);

    // detach gives up ownership without freeing, and attach takes over that same pointer, so the
    // string has one owner again and is released once, by adopted.
    BSTR detached = moved.detach();
    EXPECT_EQ(detached, raw);
    Bstr adopted = Bstr::attach(detached);
    EXPECT_EQ(adopted.utf8(), "Kraft \u00C4");
}

TEST(Bstr, AllocBstrIsNeverNull) {
    // Unlike SysAllocString with a null source, empty input here gives a real allocation that the
    // caller has to free.
    BSTR empty = automation::allocBstr("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);

    BSTR b = automation::allocBstr("N\u00B7m \U0001F600");
    EXPECT_EQ(SysStringLen(b), 6u); // the emoji takes two code units
    EXPECT_EQ(automation::bstrToUtf8(b), "N\u00B7m \U0001F600");
    SysFreeString(b);
}

// ---- UTF-8 and UTF-16 ---------------------------------------------------------

struct RoundTrip {
    // Becomes the last part of the test name, so it has to be unique within the list and made of
    // letters, digits or underscores.
    const char* name;
    // A std::string and not a char pointer, because one case holds a NUL in the middle and needs
    // its length kept.
    std::string utf8;
    std::u16string utf16;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class Utf : public ::testing::TestWithParam<RoundTrip> {};

// Checks both directions with one pair, so just well-formed text belongs in this list: ill-formed
// input is replaced and cannot be turned back.
TEST_P(Utf, ConvertsBothWays) {
    EXPECT_EQ(automation::utf8ToUtf16(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(automation::utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

// The cases sit on the edges between encoded lengths. U+FFFF is the last code point in one UTF-16
// unit. U+1F600 needs two: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D and
// lower ten bits 0x200 give 0xDE00.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, Utf,
    ::testing::Values(RoundTrip{"Empty", "", u""}, RoundTrip{"Ascii", "Fx Tz", u"Fx Tz"},
                      RoundTrip{"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                      RoundTrip{"TwoBytes", "\xC3\x84", u"\u00C4"},
                      RoundTrip{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
                      RoundTrip{"LastBmp", "\xEF\xBF\xBF", u"\uFFFF"},
                      RoundTrip{"FourBytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      RoundTrip{"LastCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      RoundTrip{"Mixed", "a\xC3\xA4\xF0\x90\x80\x80z", u"a\u00E4\U00010000z"}),
    [](const auto& param) { return std::string(param.param.name); });

struct IllFormed8 {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const IllFormed8& c, std::ostream* os) {
    *os << c.name;
}

class IllFormedUtf8 : public ::testing::TestWithParam<IllFormed8> {};

// One direction only, since U+FFFD converts back to EF BF BD and not to the original bytes. E2 82
// followed by z gives one replacement, because E2 82 is a valid beginning. E0 80 AF gives three,
// because 80 may not follow E0 and each byte then fails alone.
TEST_P(IllFormedUtf8, BecomesReplacementCharacters) {
    EXPECT_EQ(automation::utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// Each maximal subpart of an ill-formed sequence becomes one U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, IllFormedUtf8,
    ::testing::Values(IllFormed8{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
                      IllFormed8{"InvalidLeadByte", "\xFF\xFE", u"\uFFFD\uFFFD"},
                      IllFormed8{"TruncatedAtEnd", "a\xC3", u"a\uFFFD"},
                      IllFormed8{"TruncatedThreeBytes", "\xE2\x82z", u"\uFFFDz"},
                      IllFormed8{"TruncatedFourBytes", "\xF0\x9F\x98z", u"\uFFFDz"},
                      IllFormed8{"OverlongTwoBytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      IllFormed8{"OverlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                      IllFormed8{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      IllFormed8{"AboveLastCodePoint", "\xF4\x90\x80\x80",
                                 u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      IllFormed8{"LeadInterruptedByLead", "\xC3\xC3\xA4", u"\uFFFD\u00E4"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(IllFormedUtf16, LoneSurrogatesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(automation::utf16ToUtf8(std::u16string{0xD800, u'a'}), r + "a");
    EXPECT_EQ(automation::utf16ToUtf8(std::u16string{u'a', 0xDC00}), "a" + r);
    EXPECT_EQ(automation::utf16ToUtf8(std::u16string{0xD83D}), r);
    // A low surrogate followed by a high one is no pair in that order, so each is replaced
    // separately.
    EXPECT_EQ(automation::utf16ToUtf8(std::u16string{0xDE00, 0xD83D}), r + r);
    // The first high surrogate is unpaired, but the second still joins the low one after it. A
    // converter that skipped both units on finding the error would lose the emoji.
    EXPECT_EQ(automation::utf16ToUtf8(std::u16string{0xD83D, 0xD83D, 0xDE00}),
              r + "\xF0\x9F\x98\x80");
}

// ---- Case folding -------------------------------------------------------------

struct FoldCase {
    const char* name;
    const char* a;
    const char* b;
    bool equal;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const FoldCase& c, std::ostream* os) {
    *os << c.name;
}

class CaseFolding : public ::testing::TestWithParam<FoldCase> {};

// Swapping the arguments shows the comparison is symmetric. The last check ties the two functions
// together: strings compare equal exactly when their folded forms are identical.
TEST_P(CaseFolding, ComparesWithoutRegardToLetterCase) {
    const FoldCase& c = GetParam();
    EXPECT_EQ(automation::equalsIgnoringCase(c.a, c.b), c.equal);
    EXPECT_EQ(automation::equalsIgnoringCase(c.b, c.a), c.equal);
    EXPECT_EQ(automation::foldCase(c.a) == automation::foldCase(c.b), c.equal);
}

// Equal strings may differ in byte length: the Kelvin sign takes three bytes and k takes one, so
// lengths cannot be compared as a shortcut. Both forms of small sigma match the capital. Folding
// maps one character to one, which is why sharp s does not match SS.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaseFolding,
    ::testing::Values(FoldCase{"Ascii", "FT-Calib", "ft-cALIB", true},
                      FoldCase{"Umlaut", "\u00C4", "\u00E4", true},
                      FoldCase{"Sigma", "\u03A3", "\u03C3", true},
                      FoldCase{"FinalSigma", "\u03C2", "\u03A3", true},
                      FoldCase{"Cyrillic", "\u0416\u0418\u0422", "\u0436\u0438\u0442", true},
                      FoldCase{"TitleCaseDigraph", "\u01C5", "\u01C6", true},
                      FoldCase{"KelvinSign", "\u212A", "k", true},
                      FoldCase{"BeyondBmp", "\U00010400", "\U00010428", true},
                      FoldCase{"DifferentLetters", "\u00C4", "\u00E5", false},
                      FoldCase{"SharpSIsNotExpanded", "stra\u00DFe", "STRASSE", false},
                      FoldCase{"Prefix", "Fx", "Fxy", false}, FoldCase{"Empty", "", "", true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CaseFolding, FoldsToLowerCaseAndKeepsOtherCharacters) {
    EXPECT_EQ(automation::foldCase("\u00C4BC-12 \u03A3"), "\u00E4bc-12 \u03C3");
    // Folding decodes and encodes again, so an ill-formed byte comes out as U+FFFD instead of
    // passing through.
    EXPECT_EQ(automation::foldCase("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(CaseFolding, LeavesTheGlobalLocaleAlone) {
    // Passing null only queries the locale. The result is copied because a later setlocale call
    // may overwrite the returned text.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_TRUE(automation::equalsIgnoringCase("\u00C4", "\u00E4"));
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

// ---- GUIDs --------------------------------------------------------------------

TEST(Guid, StandardIdentifiersAndText) {
    using automation::Guid;
    EXPECT_EQ(Guid::from(IID_IUnknown).toString(), "00000000-0000-0000-c000-000000000046");
    EXPECT_EQ(Guid::from(IID_IClassFactory).toString(), "00000001-0000-0000-c000-000000000046");
    EXPECT_EQ(Guid::from(IID_IDispatch).toString(), "00020400-0000-0000-c000-000000000046");
    EXPECT_EQ(Guid::from(IID_IEnumVARIANT).toString(), "00020404-0000-0000-c000-000000000046");
    EXPECT_EQ(Guid::from(IID_NULL), Guid{});
    // constexpr requires the parser to work at compile time. Braces and upper-case digits are
    // accepted on input, while toString writes lower case without braces; the next check parses
    // that form too.
    constexpr Guid parsed = Guid::parse("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    EXPECT_EQ(parsed.toString(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(Guid::parse(parsed.toString()), parsed);
}

} // namespace

// ---- UTF-8 at the C interface ----------------------------------------------------

namespace utf8_abi {

// The C interface refuses ill-formed text with an error, where automation::utf8ToUtf16 replaces
// it. The expected text is compared only for cases that succeed.
struct FromUtf8Case {
    const char* what;
    std::string utf8;
    HRESULT hr;
    std::u16string expected;
};

class FromUtf8 : public ::testing::TestWithParam<FromUtf8Case> {};

// The three-byte case contains a properly encoded U+FFFD and must succeed, so finding that
// character in converted text cannot serve as the sign of bad input.
INSTANTIATE_TEST_SUITE_P(
    Utf8Abi, FromUtf8,
    ::testing::Values(
        FromUtf8Case{"empty", "", S_OK, u""}, FromUtf8Case{"ASCII", "Fx N-m", S_OK, u"Fx N-m"},
        FromUtf8Case{"two-byte", "\xC3\x84\xC2\xB0", S_OK, u"\u00C4\u00B0"},
        FromUtf8Case{"three-byte BMP", "\xE2\x82\xAC\xEF\xBF\xBD", S_OK, u"\u20AC\uFFFD"},
        FromUtf8Case{"astral as a surrogate pair", "\xF0\x9F\x98\x80", S_OK, u"\U0001F600"},
        FromUtf8Case{"the last code point", "\xF4\x8F\xBF\xBF", S_OK, u"\U0010FFFF"},
        FromUtf8Case{"embedded NUL", std::string("a\0b", 3), S_OK, std::u16string(u"a\0b", 3)},
        FromUtf8Case{"stray continuation byte", "a\x80", E_INVALIDARG, u""},
        FromUtf8Case{"cut-off sequence", "\xE2\x82", E_INVALIDARG, u""},
        FromUtf8Case{"overlong slash", "\xC0\xAF", E_INVALIDARG, u""},
        FromUtf8Case{"overlong three-byte", "\xE0\x80\xAF", E_INVALIDARG, u""},
        FromUtf8Case{"encoded surrogate", "\xED\xA0\x80", E_INVALIDARG, u""},
        FromUtf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", E_INVALIDARG, u""},
        FromUtf8Case{"five-byte form", "\xF8\x88\x80\x80\x80", E_INVALIDARG, u""},
        FromUtf8Case{"Latin-1 byte", "caf\xE9", E_INVALIDARG, u""}),
    [](const auto& p) {
        std::string name;
        for (const char c : std::string(p.param.what)) {
            // Test names may not contain spaces or punctuation, so "above U+10FFFF" becomes
            // "above_U_10FFFF". The cast matters because isalnum is undefined for negative char
            // values.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_P(FromUtf8, GivesTheTextOrRefusesIt) {
    const FromUtf8Case& c = GetParam();
    // A non-null filler that is never dereferenced: on refusal the function itself must set the
    // output to null.
    BSTR out = reinterpret_cast<BSTR>(this);
    EXPECT_EQ(SysAllocStringFromUtf8(c.utf8.data(), c.utf8.size(), &out), c.hr);
    if (c.hr != S_OK) {
        EXPECT_EQ(out, nullptr);
        return;
    }
    ASSERT_NE(out, nullptr); // an empty BSTR, not a null one
    // Taking the length from the BSTR keeps characters after an embedded NUL in the comparison.
    EXPECT_EQ(std::u16string(out, SysStringLen(out)), c.expected);
    EXPECT_EQ(out[SysStringLen(out)], u'\0');
    SysFreeString(out);
}

TEST(Utf8Abi, NulTerminatedTextEndsAtItsFirstNul) {
    BSTR out = nullptr;
    // The constant stands in place of a length and makes the function look for the end itself, so
    // "cd" is left out. With an explicit length the NUL would be kept, as in the embedded NUL case
    // above.
    ASSERT_EQ(SysAllocStringFromUtf8("ab\0cd", AUTOMATION_UTF8_NUL_TERMINATED, &out), S_OK);
    EXPECT_EQ(std::u16string(out, SysStringLen(out)), u"ab");
    SysFreeString(out);
}

TEST(Utf8Abi, NullArguments) {
    BSTR out = reinterpret_cast<BSTR>(&out);
    // Null with length zero succeeds and gives a null BSTR, while a non-null pointer with length
    // zero gives an allocated empty one. Null with a non-zero length, or with the constant that
    // asks for a search, is an error.
    EXPECT_EQ(SysAllocStringFromUtf8(nullptr, 0, &out), S_OK);
    EXPECT_EQ(out, nullptr); // the empty string
    EXPECT_EQ(SysAllocStringFromUtf8(nullptr, 3, &out), E_POINTER);
    EXPECT_EQ(SysAllocStringFromUtf8(nullptr, AUTOMATION_UTF8_NUL_TERMINATED, &out), E_POINTER);
    EXPECT_EQ(SysAllocStringFromUtf8("a", 1, nullptr), E_POINTER);
    EXPECT_EQ(SysStringToUtf8(nullptr, nullptr, nullptr), E_POINTER);
    SysFreeUtf8(nullptr);
}

struct ToUtf8Case {
    const char* what;
    std::u16string utf16;
    HRESULT hr;
    std::string expected;
};

class ToUtf8 : public ::testing::TestWithParam<ToUtf8Case> {};

// The high surrogate and the letter a are joined at run time because a hex escape takes in the hex
// digits after it, so a directly following a would become part of the number.
INSTANTIATE_TEST_SUITE_P(
    Utf8Abi, ToUtf8,
    ::testing::Values(
        ToUtf8Case{"ASCII", u"Dz mm", S_OK, "Dz mm"},
        ToUtf8Case{"BMP", u"\u00B0\u20AC", S_OK, "\xC2\xB0\xE2\x82\xAC"},
        ToUtf8Case{"surrogate pair", u"\U0001F600", S_OK, "\xF0\x9F\x98\x80"},
        ToUtf8Case{"embedded NUL", std::u16string(u"a\0b", 3), S_OK, std::string("a\0b", 3)},
        ToUtf8Case{"lone high surrogate", std::u16string(1, u'\xD83D'), E_INVALIDARG, ""},
        ToUtf8Case{"lone low surrogate", std::u16string(u"x") + char16_t{0xDE00}, E_INVALIDARG, ""},
        ToUtf8Case{"high surrogate before a letter", std::u16string(1, u'\xD83D') + u"a",
                   E_INVALIDARG, ""},
        ToUtf8Case{"reversed pair", std::u16string{char16_t{0xDE00}, char16_t{0xD83D}},
                   E_INVALIDARG, ""}),
    [](const auto& p) {
        std::string name;
        for (const char c : std::string(p.param.what)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_P(ToUtf8, GivesTheTextOrRefusesIt) {
    const ToUtf8Case& c = GetParam();
    // The allocation copies units without checking pairs, so lone surrogates reach the conversion
    // under test.
    BSTR in = SysAllocStringLen(c.utf16.data(), static_cast<UINT>(c.utf16.size()));
    char* out = reinterpret_cast<char*>(this);
    // Like the filler pointer, 99 shows that a refusal still writes both outputs: null and zero.
    std::size_t length = 99;
    EXPECT_EQ(SysStringToUtf8(in, &out, &length), c.hr);
    // Freed before the result is read, so the UTF-8 text has to be a separate allocation and not
    // refer to the BSTR.
    SysFreeString(in);
    if (c.hr != S_OK) {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0u);
        return;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, length), c.expected);
    EXPECT_EQ(out[length], '\0');
    SysFreeUtf8(out);
}

TEST(Utf8Abi, ANullBstrIsTheEmptyString) {
    char* out = nullptr;
    std::size_t length = 99;
    ASSERT_EQ(SysStringToUtf8(nullptr, &out, &length), S_OK);
    // A null BSTR still yields an allocated, terminated buffer, which the caller must free.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out[0], '\0');
    SysFreeUtf8(out);
}

// Every Unicode scalar value, against the C library's own converter, and back.
TEST(Utf8Abi, EveryScalarValueConvertsAsIconvConvertsIt) {
    std::string utf8;
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values and have no UTF-8 form; including them would make the
        // conversions fail.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        if (cp < 0x80) {
            utf8 += static_cast<char>(cp);
        } else if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | (cp >> 6));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // For U+20AC, the top four bits are 2, giving E2; the middle six are 2, giving 82; the
            // low six are 0x2C, giving AC.
            utf8 += static_cast<char>(0xE0 | (cp >> 12));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (cp >> 18));
            utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Naming the byte order keeps iconv from writing a byte order mark, which would shift the
    // comparison by one unit.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Twice the input is enough: one byte of ASCII grows to two, two bytes stay two, three shrink
    // to two and four stay four.
    std::vector<char> reference(utf8.size() * 2);
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    // iconv advances the pointers and counts it is given, so it gets copies; what remains in
    // outLeft tells how much of the buffer was used.
    char* outAt = reference.data();
    std::size_t outLeft = reference.size();
    ASSERT_NE(iconv(cd, &in, &inLeft, &outAt, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    reference.resize(reference.size() - outLeft);

    BSTR b = nullptr;
    ASSERT_EQ(SysAllocStringFromUtf8(utf8.data(), utf8.size(), &b), S_OK);
    // The sizes must match before memcmp reads that many bytes from both buffers.
    ASSERT_EQ(SysStringByteLen(b), reference.size());
    EXPECT_EQ(std::memcmp(b, reference.data(), reference.size()), 0);
    char* back = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(SysStringToUtf8(b, &back, &length), S_OK);
    EXPECT_EQ(std::string(back, length), utf8);
    SysFreeUtf8(back);
    SysFreeString(b);
}

} // namespace utf8_abi
