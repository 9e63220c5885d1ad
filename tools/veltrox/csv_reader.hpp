// Reading a recording in CSV form, a block of lines at a time: the first line
// tells whether there is a header and how many channels each sample has; the
// blocks after it may be read on several threads at once, each into rows of
// its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrox_cli {

// A line that cannot be read; line counts from 0 within the text handed over.
class CsvError : public std::runtime_error {
public:
    CsvError(std::uint64_t line, const std::string& what) : std::runtime_error(what), line_(line) {}
    std::uint64_t line() const noexcept { return line_; }

private:
    std::uint64_t line_;
};

// What the first line of a recording says.
struct CsvStart {
    bool header = false;            // the line is not numeric: a header
    std::vector<std::string> names; // its fields, when it is a header
    std::size_t channels = 0;       // values per sample, the time column not counted
    bool blank = false;             // the line is blank: it says nothing yet
};

// Looks at the first line (without its line feed).  A line whose fields
// (after the time column, with timeColumn) are all numbers is a sample; any
// other is a header.  Throws CsvError for a header that leaves no channel.
CsvStart inspectFirstLine(std::string_view line, bool timeColumn);

// Samples read from a block of lines.
struct CsvRows {
    std::vector<double> values;           // row by row, channels values each
    std::vector<std::string_view> times;  // with a time column: its text, as written
    std::vector<std::uint32_t> lineOfRow; // the line of each row within the block, from 0
    std::uint64_t lines = 0;              // lines in the block, blank ones included

    std::size_t rows() const noexcept { return lineOfRow.size(); }
    void clear() noexcept {
        values.clear();
        times.clear();
        lineOfRow.clear();
        lines = 0;
    }
};

// Reads every line of block (lines end with a line feed; the last one may
// lack it) into rows, which it first clears: channels numbers per line after
// the time column, with timeColumn.  Blank lines are skipped.  Throws CsvError
// with the line within the block and what is wrong with it; rows then holds
// the rows and the count of the lines before it.  The time texts point into
// block.
void parseCsvBlock(std::string_view block, std::size_t channels, bool timeColumn, CsvRows& rows);

// The offset just past the last line feed of text (0 when it has none).
std::size_t completeLinesLength(std::string_view text) noexcept;

} // namespace veltrox_cli
