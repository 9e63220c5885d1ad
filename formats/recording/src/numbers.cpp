/*
 * Sorts a field of text into kinds of number or word, and reads its value when it is finite, both
 * by asking whether one scan from the field's start stops exactly at its end.
 */
#include <recording/numbers.hpp>

#include <cmath>

#include "number_scan.hpp"

namespace recording {

NumberKind classifyField(std::string_view field) noexcept {
    if (field.empty()) {
        return NumberKind::Empty;
    }
    const char* end = field.data() + field.size();
    if (detail::leadingZero(field.data(), end)) {
        // Still a number's form when the rest would read as one.
        double ignored = 0.0;
        // The sign is stepped over because fast_float::from_chars refuses a leading plus by
        // default.
        const char* p = field.data() + ((field.front() == '-' || field.front() == '+') ? 1 : 0);
        const fast_float::from_chars_result r =
            fast_float::from_chars(p, end, ignored, fast_float::chars_format::general);
        // "007" reads to its end, while "007x" stops at the x and is a word.
        return r.ptr == end ? NumberKind::LeadingZero : NumberKind::Word;
    }
    double value = 0.0;
    const char* after = detail::scanNumber(field.data(), end, value);
    if (after != end) {
        return NumberKind::Word;
    }
    return std::isfinite(value) ? NumberKind::Number : NumberKind::NotFinite;
}

bool parseNumber(std::string_view field, double& value) noexcept {
    if (field.empty()) {
        return false;
    }
    double v = 0.0;
    const char* end = field.data() + field.size();
    if (detail::scanNumber(field.data(), end, v) != end || !std::isfinite(v)) {
        return false;
    }
    // Written only on success, so a refused field leaves the caller's value as it was.
    value = v;
    return true;
}

} // namespace recording
