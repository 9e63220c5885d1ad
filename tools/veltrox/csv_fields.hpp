// Reading one line of a recording: fields separated by a comma or by blanks,
// numbers in the C locale's form whatever the user's locale.  No allocation,
// no state: the line reader and the fuzz harness call it on any bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace veltrox_cli {

// Why a line could not be read as numbers; Ok when it could.
enum class FieldProblem {
    Ok,
    NotANumber,    // a field that is not a finite number
    EmptyField,    // two commas in a row, or a comma at either end
    TooManyFields, // more fields than the caller has room for
};

struct LineFields {
    FieldProblem problem = FieldProblem::Ok;
    std::size_t count = 0;         // fields seen (up to the problem, when there is one)
    std::string_view badField{};   // the field at fault, for NotANumber and EmptyField
    std::size_t badIndex = 0;      // its position, counted from 1
    std::string_view firstField{}; // the first field's text, blanks trimmed
};

// True for a line with nothing but blanks (and a carriage return).
bool isBlankLine(std::string_view line) noexcept;

// Splits line (without its line feed; a trailing carriage return is ignored)
// into fields.  Separators are a comma, with any blanks (spaces, tabs) around
// it, or a run of blanks; blanks at either end are ignored.  With skipFirst
// the first field is not read as a number (a time column passed through):
// only its text is reported.  The other fields are read as doubles into
// values, at most capacity of them, in the order of the line.  A number is
// what strtod reads in the C locale apart from hexadecimal forms, infinities
// and NaNs: an optional sign, digits with an optional full stop, an optional
// exponent.
LineFields splitNumbers(std::string_view line, bool skipFirst, double* values,
                        std::size_t capacity) noexcept;

// The number a whole field holds, when it is one (the rule of splitNumbers).
bool parseNumber(std::string_view field, double& value) noexcept;

// The text fields of a line, for a header: at most capacity views into line,
// split by the same rule; returns how many there are (which may exceed capacity).
std::size_t splitText(std::string_view line, std::string_view* fields,
                      std::size_t capacity) noexcept;

} // namespace veltrox_cli
