/*
 * Formats library errors as text and writes messages to standard error.
 */
#include "command_error.hpp"

#include <cstdio>

namespace veltrox_cli {

std::string describe(const automation::Error& e) {
    // "0x", eight hexadecimal digits and the terminator take 11 of the 16 bytes.
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(e.number()));
    std::string text = e.description() + " (error " + number;
    text += ", help context ";
    text += e.helpContext() ? std::to_string(*e.helpContext()) : std::string("none");
    text += ")";
    return text;
}

void printError(const std::string& message) {
    std::fprintf(stderr, "veltrox: %s\n", message.c_str());
    std::fflush(stderr);
}

} // namespace veltrox_cli
