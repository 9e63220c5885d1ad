#include "script_text.hpp"

#include <cmath>

#include <automation/convert.hpp>

#include "mdl_public.hpp"

namespace veltrox::scripts {
namespace {

// Decodes the code point at text[i] and moves i past it; nullopt for an
// ill-formed sequence (overlong forms, surrogates, values above U+10FFFF).
std::optional<char32_t> decode(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int trailing = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        cp = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        cp = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    for (int k = 0; k < trailing; ++k) {
        if (i >= text.size()) {
            return std::nullopt;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < low || byte > high) {
            return std::nullopt;
        }
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (byte & 0x3Fu);
        ++i;
    }
    return cp;
}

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
        const std::optional<char32_t> c = decode(text, i);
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
