// How the command reports failures: the library's errors with their
// description, number and help context, the command's own with a message.
// Both end the command with exit status 1, except a command line that
// cannot be used (an option's value or a combination of options), which
// ends it with 2.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <automation/error.hpp>

namespace veltrox {
struct LoadFailure;
}

namespace veltrox_cli {

// A failure of the command itself (bad input, a file that cannot be written).
// The message may hold several lines: the library's error first, then what
// the command knows of its cause.
class CommandError : public std::runtime_error {
public:
    // What the failure is about: the input, the files or the work
    // (exit status 1), or the command line (2).
    enum class Cause { Work, CommandLine };

    explicit CommandError(const std::string& message, Cause cause = Cause::Work)
        : std::runtime_error(message), cause_(cause) {}

    Cause cause() const noexcept { return cause_; }
    int exitStatus() const noexcept { return cause_ == Cause::CommandLine ? 2 : 1; }

private:
    Cause cause_;
};

// A command line that cannot be used: message names the option and what is
// wrong with its value.
inline CommandError usageError(const std::string& message) {
    return CommandError(message, CommandError::Cause::CommandLine);
}

// A command line that cannot be used as given, found after the parser
// accepted it (files that are named twice, say): exit status 2.
class UsageError : public CommandError {
public:
    explicit UsageError(const std::string& message)
        : CommandError(message, CommandError::Cause::CommandLine) {}
};

// "description (error 0x8004020C, help context 1306)".
std::string describe(const automation::Error& e);

// The cause of a failed load on one line, as compilers name a place:
//   cal.xml:3: FTSensor/@NumGages "six": not a whole number from -32768 to 32767
//   cal.xml:11:3: not well-formed XML: Opening and ending tag mismatch: ...
//   /no/such.xml: No such file or directory
std::string describeCause(const veltrox::LoadFailure& cause);

// text in double quotes for a message: control characters written as \n,
// \t or \xHH, a backslash or quote doubled by a backslash, and a text longer
// than 60 characters cut there with "..." after it.
std::string quotedText(std::string_view text);

// Writes "veltrox: " and the message to standard error, before each of its lines.
void printError(const std::string& message);

} // namespace veltrox_cli
