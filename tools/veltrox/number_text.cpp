/*
 * Turns text into a single count or a list of doubles, reporting bad text by returning false.
 */
#include "number_text.hpp"

#include "csv_fields.hpp"

namespace veltrox_cli {

bool parseCount(std::string_view text, unsigned long long& value) {
    if (text.empty()) {
        return false;
    }
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12x" stops at the x and is refused, although value is then already 12.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool parseNumberList(std::string_view text, std::vector<double>& values) {
    // This call only counts the fields, so values has its full size before splitNumbers fills it.
    const std::size_t n = splitText(text, nullptr, 0);
    values.assign(n, 0.0);
    const LineFields f = splitNumbers(text, false, values.data(), values.size());
    return f.problem == FieldProblem::Ok && n > 0;
}

} // namespace veltrox_cli
