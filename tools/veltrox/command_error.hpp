// How the command reports failures: the library's errors with their
// description, number and help context, the command's own with a message;
// both end the command with exit status 1.
#pragma once

#include <stdexcept>
#include <string>

#include <automation/error.hpp>

namespace veltrox_cli {

// A failure of the command itself (bad input, a file that cannot be written).
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "description (error 0x8004020C, help context 1306)".
std::string describe(const automation::Error& e);

// Writes "veltrox: " and the message to standard error.
void printError(const std::string& message);

} // namespace veltrox_cli
