/*
 * Builds the texts of error messages and writes them to standard error. describe words a library
 * error and describeCause the place and reason of a failed load, quoting file content through
 * quotedText; printError takes the finished message and prefixes its lines.
 */
#include "command_error.hpp"

#include <cstdio>

#include <veltrox/calibration_description.hpp>

namespace veltrox_cli {

std::string describe(const automation::Error& e) {
    char number[16];
    // The cast makes a negative error number print as its eight hex digits.
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(e.number()));
    std::string text = e.description() + " (error " + number;
    text += ", help context ";
    text += e.helpContext() ? std::to_string(*e.helpContext()) : std::string("none");
    text += ")";
    return text;
}

std::string describeCause(const veltrox::LoadFailure& cause) {
    std::string text = cause.path;
    // A column is given only after a line, and a line of 0 or less leaves both out.
    if (cause.line > 0) {
        text += ":" + std::to_string(cause.line);
        if (cause.column > 0) {
            text += ":" + std::to_string(cause.column);
        }
    }
    text += ": ";
    if (!cause.element.empty()) {
        text += cause.element;
        if (!cause.attribute.empty()) {
            text += "/@" + cause.attribute;
            // A value that is present but empty still shows, as \"\"; an absent one adds nothing.
            if (cause.value) {
                text += " " + quotedText(*cause.value);
            }
        }
        text += ": ";
    }
    return text + cause.problem;
}

std::string quotedText(std::string_view text) {
    constexpr std::size_t kLongest = 60;
    std::string out = "\"";
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Count characters, not the continuation bytes of UTF-8.
        if ((c & 0xC0) != 0x80 && shown++ == kLongest) {
            out += "...";
            break;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void printError(const std::string& message) {
    std::string text;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = message.find('\n', start);
        // On the last line end is npos, and substr clamps the huge length to what remains.
        text += "veltrox: " + message.substr(start, end - start) + "\n";
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace veltrox_cli
