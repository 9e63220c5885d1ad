// Field splitting and number reading for recordings.  Numbers go through
// fast_float, which reads exactly what strtod reads in the C locale (correctly
// rounded) without looking at the user's locale.
#include "csv_fields.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fast_float/fast_float.h>

namespace veltrox_cli {
namespace {

constexpr bool isBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}

std::string_view withoutCarriageReturn(std::string_view line) noexcept {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::string_view trimmed(std::string_view s) noexcept {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Walks the fields of a line one after the other.
class FieldCursor {
public:
    explicit FieldCursor(std::string_view line) : rest_(trimmed(withoutCarriageReturn(line))) {}

    bool done() const noexcept { return rest_.empty() && !pendingEmpty_; }

    // The next field; empty for an empty field between commas.
    std::string_view next() noexcept {
        pendingEmpty_ = false;
        std::size_t end = 0;
        while (end < rest_.size() && rest_[end] != ',' && !isBlank(rest_[end])) {
            ++end;
        }
        const std::string_view field = rest_.substr(0, end);
        std::size_t sep = end;
        while (sep < rest_.size() && isBlank(rest_[sep])) {
            ++sep;
        }
        if (sep < rest_.size() && rest_[sep] == ',') {
            ++sep;
            while (sep < rest_.size() && isBlank(rest_[sep])) {
                ++sep;
            }
            // A comma at the end of the line leaves one empty field after it.
            pendingEmpty_ = sep == rest_.size();
        }
        rest_.remove_prefix(sep);
        return field;
    }

private:
    std::string_view rest_;
    bool pendingEmpty_ = false;
};

// Eight '0' characters read as one little-endian word.
constexpr std::uint64_t kEightZeros = 0x3030303030303030;

// How many of the 8 characters in word (the first in its lowest byte) are
// digits before the first that is not.
int leadingDigits(std::uint64_t word) noexcept {
    constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
    // A digit is 0x30 to 0x39: its high nibble is 3, and still is with 6 added.
    // (A carry out of a byte of 0xFA or more reaches only the bytes after it,
    // which are past the first non-digit.)
    const std::uint64_t notDigits = ((word & kHighNibbles) ^ kEightZeros) |
                                    (((word + 0x0606060606060606) & kHighNibbles) ^ kEightZeros);
    return notDigits == 0 ? 8 : std::countr_zero(notDigits) / 8;
}

// The value of the 8 digit characters in word, the first the most significant.
std::uint32_t eightDigits(std::uint64_t word) noexcept {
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
// of the number when the field is of that form and ends there, else null.
const char* plainDecimal(const char* s, const char* end, double& value) noexcept {
    static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static constexpr std::uint64_t kScales[9] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};
    const bool negative = s != end && *s == '-';
    s += negative ? 1 : 0;
    std::uint64_t mantissa = 0;
    int digits = 0;
    for (; s != end && *s >= '0' && *s <= '9'; ++s) {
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
        for (; s != end && *s >= '0' && *s <= '9'; ++s) {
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

} // namespace

bool isBlankLine(std::string_view line) noexcept {
    return trimmed(withoutCarriageReturn(line)).empty();
}

bool parseNumber(std::string_view field, double& value) noexcept {
    const char* first = field.data();
    const char* last = field.data() + field.size();
    if (first != last && *first == '+') {
        ++first; // fast_float takes a minus sign only
        if (first != last && *first == '-') {
            return false;
        }
    }
    if (first == last) {
        return false;
    }
    const fast_float::from_chars_result r =
        fast_float::from_chars(first, last, value, fast_float::chars_format::general);
    return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

// Each number is read where it stands, in one pass over the line: fast_float
// reads it and the character after it must end the field.
LineFields splitNumbers(std::string_view line, bool skipFirst, double* values,
                        std::size_t capacity) noexcept {
    LineFields result;
    const char* p = line.data();
    const char* end = p + line.size();
    if (p != end && end[-1] == '\r') {
        --end;
    }
    const auto skipBlanks = [&] {
        while (p != end && isBlank(*p)) {
            ++p;
        }
    };
    const auto fieldEnd = [&](const char* from) {
        while (from != end && *from != ',' && !isBlank(*from)) {
            ++from;
        }
        return from;
    };
    const auto fail = [&](FieldProblem problem, const char* field) {
        result.problem = problem;
        result.badIndex = result.count;
        if (problem == FieldProblem::NotANumber) {
            result.badField =
                std::string_view(field, static_cast<std::size_t>(fieldEnd(field) - field));
        }
        return result;
    };
    // Past a field: its separator; false when the line ends with an empty
    // field after a comma (result then says so).
    const auto separatorFollows = [&] {
        skipBlanks();
        if (p != end && *p == ',') {
            ++p;
            skipBlanks();
            if (p == end) {
                ++result.count; // a comma at the end leaves an empty field after it
                fail(FieldProblem::EmptyField, p);
                return false;
            }
        }
        return true;
    };
    std::size_t stored = 0;
    skipBlanks();
    while (p != end) {
        const char* field = p;
        ++result.count;
        if (*p == ',') {
            return fail(FieldProblem::EmptyField, field);
        }
        if (skipFirst && result.count == 1) {
            p = fieldEnd(p);
        } else {
            if (stored == capacity) {
                return fail(FieldProblem::TooManyFields, field);
            }
            const char* q = p;
            if (*q == '+') {
                ++q; // fast_float takes a minus sign only
            }
            if (q != p && (q == end || *q == '-' || *q == '+')) {
                return fail(FieldProblem::NotANumber, field);
            }
            double& v = values[stored];
            if (const char* after = plainDecimal(q, end, v)) {
                p = after;
                ++stored;
                if (result.count == 1) {
                    result.firstField =
                        std::string_view(field, static_cast<std::size_t>(p - field));
                }
                if (!separatorFollows()) {
                    return result;
                }
                continue;
            }
            const fast_float::from_chars_result r =
                fast_float::from_chars(q, end, v, fast_float::chars_format::general);
            if (r.ec != std::errc() || (r.ptr != end && *r.ptr != ',' && !isBlank(*r.ptr)) ||
                !std::isfinite(v)) {
                return fail(FieldProblem::NotANumber, field);
            }
            p = r.ptr;
            ++stored;
        }
        if (result.count == 1) {
            result.firstField = std::string_view(field, static_cast<std::size_t>(p - field));
        }
        if (!separatorFollows()) {
            return result;
        }
    }
    return result;
}

std::size_t splitText(std::string_view line, std::string_view* fields,
                      std::size_t capacity) noexcept {
    FieldCursor cursor(line);
    std::size_t n = 0;
    while (!cursor.done()) {
        const std::string_view field = cursor.next();
        if (n < capacity) {
            fields[n] = field;
        }
        ++n;
    }
    return n;
}

} // namespace veltrox_cli
