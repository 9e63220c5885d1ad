/*
 * Cuts a line into fields and finds numbers written with a decimal comma. The results are views
 * into the text passed in, so they hold only as long as that text does. separatorOf picks the
 * rule, which splitFields and fieldFrom then take as an argument.
 */
#include "fields.hpp"

#include "number_scan.hpp"

namespace recording::detail {
namespace {

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// [sign] digits ',' digits
bool hasDecimalComma(std::string_view piece) noexcept {
    std::size_t i = 0;
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) {
        ++i;
    }
    const std::size_t whole = i;
    while (i < piece.size() && isDigit(piece[i])) {
        ++i;
    }
    if (i == whole || i == piece.size() || piece[i] != ',') {
        return false;
    }
    // The index steps past the comma first, so fraction marks the first digit after it. "5," ends
    // with i equal to fraction and does not match; nor does "1,2,3", where i stops at the second
    // comma.
    const std::size_t fraction = ++i;
    while (i < piece.size() && isDigit(piece[i])) {
        ++i;
    }
    return i > fraction && i == piece.size();
}

} // namespace

std::string_view trim(std::string_view text) noexcept {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

Separator separatorOf(std::string_view line) noexcept {
    return line.find(',') != std::string_view::npos ? Separator::Comma : Separator::Blanks;
}

void splitFields(std::string_view line, Separator separator,
                 std::vector<std::string_view>& fields) {
    fields.clear();
    line = trim(line);
    if (separator == Separator::Comma) {
        for (;;) {
            // "1,,2," gives "1", "", "2" and "": the rest after the last comma is still a field.
            // An empty line gives one empty field here, but none when split at blanks.
            const std::size_t comma = line.find(',');
            fields.push_back(trim(line.substr(0, comma)));
            if (comma == std::string_view::npos) {
                return;
            }
            line.remove_prefix(comma + 1);
        }
    }
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) {
            ++i;
        }
        fields.push_back(line.substr(start, i - start));
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
    }
}

std::string_view fieldFrom(std::string_view line, std::size_t start, Separator separator) noexcept {
    // start may be at most line.size(), which gives an empty field; substr throws beyond that, and
    // this function is noexcept.
    std::size_t end = start;
    if (separator == Separator::Comma) {
        end = line.find(',', start);
        end = end == std::string_view::npos ? line.size() : end;
    } else {
        while (end < line.size() && !isBlank(line[end])) {
            ++end;
        }
    }
    return trim(line.substr(start, end - start));
}

std::string_view decimalCommaIn(std::string_view line) noexcept {
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (isBlank(line[i]) || line[i] == ';')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]) && line[i] != ';') {
            ++i;
        }
        // Cutting at semicolons too lets "0,1;0,2" yield "0,1".
        const std::string_view piece = line.substr(start, i - start);
        if (hasDecimalComma(piece)) {
            return piece;
        }
    }
    return {};
}

} // namespace recording::detail
