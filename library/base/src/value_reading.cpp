#include "value_reading.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <automation/convert.hpp>
#include <automation/error.hpp>
#include <automation/safearray.hpp>
#include <automation/text.hpp>

#include "errors.hpp"

namespace veltrox::mdlPublic {
namespace {

// Positions and counts of the list reader are 16-bit signed whole numbers.
constexpr std::size_t kMaxPosition = 32767;

// ---- The lenient number reader --------------------------------------------------

// Walks a text of UTF-8 bytes or UTF-16 code units, skipping spaces, tabs and
// line feeds wherever they occur.  Only ASCII characters can belong to a
// number; every other unit ends it.
template <class Ch>
class NumberScanner {
public:
    NumberScanner(const Ch* first, const Ch* last) : p_(first), end_(last) {}

    // The next character that is not a blank, or -1 at the end.
    int peek() {
        while (p_ != end_ && isBlank(unit(*p_))) {
            ++p_;
            gapPending_ = taken_;
        }
        return p_ == end_ ? -1 : static_cast<int>(unit(*p_));
    }
    void advance() {
        ++p_;
        taken_ = true;
        blankInside_ = blankInside_ || gapPending_;
        gapPending_ = false;
    }
    // A blank was skipped between two characters of the number.
    bool blankInside() const { return blankInside_; }

private:
    static std::uint32_t unit(Ch c) {
        return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Ch>>(c));
    }
    static bool isBlank(std::uint32_t c) { return c == ' ' || c == '\t' || c == '\n'; }

    const Ch* p_;
    const Ch* end_;
    bool taken_ = false;
    bool gapPending_ = false;
    bool blankInside_ = false;
};

bool isDecimalDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isOctalDigit(int c) {
    return c >= '0' && c <= '7';
}
bool isHexDigit(int c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr double kLargest = std::numeric_limits<double>::max();

// A value of the reader with its sign; a zero is always +0.
double withSign(bool negative, double magnitude) {
    if (magnitude == 0.0) {
        return 0.0;
    }
    return negative ? -magnitude : magnitude;
}

// A value read and whether it is exactly what its text writes (see
// ReadNumberExactly); clamped and incomplete readings are not.
using Reading = NumberReading;

// The whole number written by hexadecimal digits (no leading zeros), correctly
// rounded; beyond the double range, the largest double.
Reading hexMagnitude(const std::string& digits) {
    if (digits.empty()) {
        return {0.0, true};
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::hex);
    (void)ptr;
    return ec == std::errc::result_out_of_range ? Reading{kLargest, false} : Reading{value, true};
}

// Octal digits regrouped as hexadecimal ones: three bits each, read in fours.
std::string octalAsHex(const std::string& octal) {
    std::string bits;
    bits.reserve(octal.size() * 3 + 3);
    for (char c : octal) {
        const int d = c - '0';
        bits.push_back((d & 4) ? '1' : '0');
        bits.push_back((d & 2) ? '1' : '0');
        bits.push_back((d & 1) ? '1' : '0');
    }
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    std::string hex;
    hex.reserve(bits.size() / 4);
    for (std::size_t i = 0; i < bits.size(); i += 4) {
        const int nibble = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                           (bits[i + 3] - '0');
        hex.push_back("0123456789abcdef"[nibble]);
    }
    const std::size_t first = hex.find_first_not_of('0');
    return first == std::string::npos ? std::string() : hex.substr(first);
}

// The value of significant digits (no leading zeros, at least one) whose last
// stands for 10^exponent; beyond the double range the largest double, below
// it 0, neither of them exact.
Reading valueOf(bool negative, std::string digits, std::int64_t exponent) {
    // The value lies in [10^(order - 1), 10^order).
    const std::int64_t order = static_cast<std::int64_t>(digits.size()) + exponent;
    if (order > 310) {
        return {withSign(negative, kLargest), false};
    }
    if (order < -330) {
        return {0.0, false};
    }
    digits.push_back('e');
    digits.append(std::to_string(exponent));
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::scientific);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        return {order > 0 ? withSign(negative, kLargest) : 0.0, false};
    }
    return {withSign(negative, value), true};
}

// The &H and &O forms, the ampersand already taken: the letter, then digits of
// that base up to the first character that is not one.
template <class Ch>
Reading readRadixNumber(NumberScanner<Ch>& in) {
    const int letter = in.peek();
    const bool hex = letter == 'H' || letter == 'h';
    if (!hex && letter != 'O' && letter != 'o') {
        return {0.0, false};
    }
    in.advance();
    std::string digits;
    bool anyDigit = false;
    for (int c = in.peek(); hex ? isHexDigit(c) : isOctalDigit(c); c = in.peek()) {
        anyDigit = true;
        if (!(digits.empty() && c == '0')) {
            digits.push_back(static_cast<char>(c));
        }
        in.advance();
    }
    Reading r = hexMagnitude(hex ? digits : octalAsHex(digits));
    r.exact = r.exact && anyDigit;
    return r;
}

// The reading, exact when the text holds nothing after the number but blanks
// and no blank inside it.
template <class Ch>
Reading finished(NumberScanner<Ch>& in, bool negative, Reading r) {
    r.value = withSign(negative, r.value);
    r.exact = r.exact && in.peek() == -1 && !in.blankInside();
    return r;
}

template <class Ch>
Reading readNumberOf(const Ch* first, const Ch* last) {
    NumberScanner<Ch> in(first, last);
    bool negative = false;
    int c = in.peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.advance();
        c = in.peek();
    }
    if (c == '&') {
        in.advance();
        return finished(in, negative, readRadixNumber(in));
    }

    // The significant digits of the mantissa (leading zeros dropped) and the
    // power of ten that the last of them stands for.
    std::string digits;
    std::int64_t exponent = 0;
    bool anyDigit = false;
    for (; isDecimalDigit(c); c = in.peek()) {
        anyDigit = true;
        if (!(digits.empty() && c == '0')) {
            digits.push_back(static_cast<char>(c));
        }
        in.advance();
    }
    if (c == '.') {
        in.advance();
        for (c = in.peek(); isDecimalDigit(c); c = in.peek()) {
            anyDigit = true;
            if (!(digits.empty() && c == '0')) {
                digits.push_back(static_cast<char>(c));
            }
            --exponent;
            in.advance();
        }
    }
    if (!anyDigit) {
        return {0.0, false}; // no number at all
    }
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        // An exponent counts only with at least one digit; otherwise reading
        // stops before the letter.
        in.advance();
        bool negativeExponent = false;
        int e = in.peek();
        if (e == '+' || e == '-') {
            negativeExponent = e == '-';
            in.advance();
            e = in.peek();
        }
        std::int64_t written = 0;
        bool exponentDigit = false;
        for (; isDecimalDigit(e); e = in.peek()) {
            exponentDigit = true;
            // Far beyond any double; saturating keeps the arithmetic in range.
            written = written < 100000000 ? written * 10 + (e - '0') : written;
            in.advance();
        }
        if (!exponentDigit) {
            return {digits.empty() ? 0.0 : valueOf(negative, digits, exponent).value, false};
        }
        exponent += negativeExponent ? -written : written;
    }
    if (digits.empty()) {
        return finished(in, false, {0.0, true}); // a zero
    }
    return finished(in, negative, valueOf(false, digits, exponent));
}

// ---- The list reader ---------------------------------------------------------------

bool isListBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

[[noreturn]] void overflow() {
    automation::raise(automation::RuntimeError::Overflow);
}

} // namespace

std::string ReadAttribute(const xmldoc::Node& element, std::string_view name, bool required,
                          std::string_view defaultValue) {
    if (std::optional<std::string> value = element.attribute(name)) {
        return std::move(*value);
    }
    if (required) {
        raiseMissingAttribute(element.qualifiedName(), name);
    }
    return std::string(defaultValue);
}

// Works on the UTF-16 form of the text, so that positions count characters as
// the 16-bit limit counts them.  The next tab and the next space are looked up
// once each and kept until the list has moved past them, so a long list is
// read in one pass.
std::vector<double> ParseNumberList(std::string_view text) {
    return ParseNumberList(text, nullptr);
}

std::vector<double> ParseNumberList(std::string_view text, std::vector<NumberText>* items) {
    const std::u16string units = automation::utf8ToUtf16(text);
    const std::u16string_view all(units);
    const auto skipBlanks = [&](std::size_t from) {
        while (from < all.size() && isListBlank(all[from])) {
            ++from;
        }
        return from;
    };

    std::vector<double> numbers(2, 0.0);
    std::size_t count = 0;
    std::size_t start = skipBlanks(0);
    std::size_t nextTab = all.find(u'\t', start);
    std::size_t nextSpace = all.find(u' ', start);
    while (start < all.size()) {
        if (nextTab != std::u16string_view::npos && nextTab < start) {
            nextTab = all.find(u'\t', start);
        }
        if (nextSpace != std::u16string_view::npos && nextSpace < start) {
            nextSpace = all.find(u' ', start);
        }
        // 1-based positions within the rest, or its length plus one.
        const std::size_t restLength = all.size() - start;
        const std::size_t tabPosition =
            nextTab == std::u16string_view::npos ? restLength + 1 : nextTab - start + 1;
        const std::size_t spacePosition =
            nextSpace == std::u16string_view::npos ? restLength + 1 : nextSpace - start + 1;
        if (tabPosition > kMaxPosition || spacePosition > kMaxPosition) {
            overflow();
        }
        const std::size_t cut = MinOf(tabPosition, spacePosition);

        if (count + 1 > kMaxPosition) {
            overflow();
        }
        numbers.resize(count + 2, 0.0);
        // The first cut characters, the separator among them (ReadNumber skips it).
        const std::size_t length = MinOf(cut, restLength);
        const Reading reading = readNumberOf(all.data() + start, all.data() + start + length);
        numbers[count] = reading.value;
        if (items != nullptr) {
            // The item without the separator that ends it.
            const std::size_t itemLength = cut <= restLength ? cut - 1 : restLength;
            NumberText item;
            item.text = automation::utf16ToUtf8(all.substr(start, itemLength));
            item.value = reading.value;
            item.exact = reading.exact;
            item.written = true;
            items->push_back(std::move(item));
        }
        ++count;
        start = skipBlanks(start + cut - 1);
    }
    return numbers;
}

std::string_view TrimLeadingBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// An array with more than one dimension has no element lb + i: the first
// element read raises the run time's "Subscript out of range", as the run time
// does for a subscript count that does not match.  A variant that is an array
// variable never dimensioned (no array behind it) raises the same error, as
// asking for its bounds does.
bool ReadNumericArray(const automation::Variant& source, std::vector<double>& target) {
    const automation::ValueView resolved = source.resolve();
    const automation::Variant& value = *resolved;
    if (!value.isArray()) {
        automation::raise(automation::RuntimeError::TypeMismatch);
    }
    const automation::SafeArrayView array = value.array();
    if (!array) {
        automation::raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    const LONG lower = array.lowerBound(1);
    const ULONG n = array.count(1);
    if (n > kMaxPosition) {
        overflow();
    }
    target.assign(n, 0.0);
    for (ULONG i = 0; i < n; ++i) {
        if (array.dims() != 1) {
            automation::raise(automation::RuntimeError::SubscriptOutOfRange);
        }
        const std::int64_t index = static_cast<std::int64_t>(lower) + i;
        if (index > std::numeric_limits<LONG>::max()) {
            overflow();
        }
        // Read in place: an element is never copied (it may hold arrays
        // nested arbitrarily deep, which are simply not numeric).
        const automation::ValueView element = array.elementView(static_cast<LONG>(index));
        if (!automation::isNumeric(*element)) {
            return false;
        }
        target[i] = automation::toDouble(*element);
    }
    return true;
}

// The lenient rule: blanks (space, tab, line feed) are skipped anywhere; then
// the longest leading number is read: an optional sign, digits, an optional
// full stop with further digits (".5" and "5." are numbers), and an optional
// exponent (E or D in either case, an optional sign, at least one digit).
// Anything else reads as 0.
//
// The &H (hexadecimal) and &O (octal) forms, letter in either case, read the
// digits of their base up to the first other character as a non-negative
// whole number of any length: there is no 16- or 32-bit wrap-around, so &HFFFF
// reads 65535, not -1.  A sign directly before the ampersand applies to the
// value ("-&H10" reads -16); a sign after the letter is not a digit ("&H-1"
// reads 0).
//
// Very large values: every magnitude is rounded to the nearest double; one
// beyond the double range reads as the largest finite double with its sign, one
// too small for a double reads as 0, so the reader yields neither an infinity
// nor a NaN.
double ReadNumber(std::string_view text) {
    return readNumberOf(text.data(), text.data() + text.size()).value;
}

// Exact: the text is nothing but the number the rule reads (blanks before and
// after it allowed), with at least one digit (and one in an exponent), and
// its magnitude neither clamped to the largest double nor lost to 0.
NumberReading ReadNumberExactly(std::string_view text) {
    return readNumberOf(text.data(), text.data() + text.size());
}

} // namespace veltrox::mdlPublic
