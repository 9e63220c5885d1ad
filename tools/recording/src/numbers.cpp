/*
 * Judges a whole field by comparing where detail::scanNumber stops with the field's end;
 * classifyField tells what kind of text it is, parseNumber yields the value.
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
    // Read into a local, so that the caller's value stays untouched on refusal.
    double v = 0.0;
    const char* end = field.data() + field.size();
    if (detail::scanNumber(field.data(), end, v) != end || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

} // namespace recording
