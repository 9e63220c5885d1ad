/*
 * Turns text into a count or a list of numbers, accepting the text only when all of it parses.
 */
#include "number_text.hpp"

#include <algorithm>

#include <recording/numbers.hpp>

namespace veltrox_cli {

bool parseCount(std::string_view text, unsigned long long& value) {
    if (text.empty()) {
        return false;
    }
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so "12x" leaves r.ptr before
    // the end and is refused; a number too large sets r.ec.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool parseNumberList(std::string_view text, std::vector<double>& values) {
    values.clear();
    const auto blank = [&](std::size_t i) { return text[i] == ' ' || text[i] == '\t'; };
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && blank(i)) {
            ++i;
        }
        // The last value has no separator after it: find_first_of then gives npos, which min turns
        // into the end of the text.
        const std::size_t end = std::min(text.find_first_of(", \t", i), text.size());
        double value = 0.0;
        if (!recording::parseNumber(text.substr(i, end - i), value)) {
            return false; // not a number, or nothing between two commas
        }
        values.push_back(value);
        for (i = end; i < text.size() && blank(i); ++i) {
        }
        if (i == text.size()) {
            return true;
        }
        if (text[i] == ',') {
            ++i;
        }
    }
}

} // namespace veltrox_cli
