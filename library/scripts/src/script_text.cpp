#include "script_text.hpp"

#include <cmath>

#include <automation/convert.hpp>
#include <automation/text.hpp>

#include "value_reading.hpp"

namespace veltrox::scripts {
namespace {

// The characters of XML 1.0 (production Char), less tab, line feed and
// carriage return, which the callers handle.
bool isDocumentCharacter(char32_t c) {
    return (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::optional<std::string> escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const std::optional<char32_t> c = automation::nextCodePoint(text, i);
        if (!c) {
            return std::nullopt;
        }
        switch (*c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        default:
            if (!isDocumentCharacter(*c)) {
                return std::nullopt;
            }
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

} // namespace

std::optional<std::string> EscapeText(std::string_view text) {
    return escape(text, false);
}

std::optional<std::string> EscapeAttribute(std::string_view text) {
    return escape(text, true);
}

// The text replays to the value when reading it back and writing that again
// gives the same text: LoadScript then rebuilds the transform that a second
// save writes identically.
std::optional<std::string> ValueText(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    std::string text = automation::doubleToInvariantText(value);
    const double replayed = mdlPublic::ReadNumber(text);
    if (!std::isfinite(replayed) || automation::doubleToInvariantText(replayed) != text) {
        return std::nullopt;
    }
    return text;
}

} // namespace veltrox::scripts
