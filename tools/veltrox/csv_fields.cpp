// Field splitting and number reading for recordings.  Numbers go through
// fast_float, which reads exactly what strtod reads in the C locale (correctly
// rounded) without looking at the user's locale.
#include "csv_fields.hpp"

#include <cmath>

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

LineFields splitNumbers(std::string_view line, bool skipFirst, double* values,
                        std::size_t capacity) noexcept {
    LineFields result;
    FieldCursor cursor(line);
    std::size_t stored = 0;
    while (!cursor.done()) {
        const std::string_view field = cursor.next();
        ++result.count;
        if (result.count == 1) {
            result.firstField = field;
        }
        if (field.empty()) {
            result.problem = FieldProblem::EmptyField;
            result.badIndex = result.count;
            return result;
        }
        if (skipFirst && result.count == 1) {
            continue;
        }
        if (stored == capacity) {
            result.problem = FieldProblem::TooManyFields;
            result.badIndex = result.count;
            return result;
        }
        if (!parseNumber(field, values[stored])) {
            result.problem = FieldProblem::NotANumber;
            result.badField = field;
            result.badIndex = result.count;
            return result;
        }
        ++stored;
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
