// The samples of a recording after its start: one line into doubles, or a
// block of lines into rows.  Neither allocates per line nor throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <recording/layout.hpp>
#include <recording/problem.hpp>

namespace recording {

struct Row {
    enum class Kind : unsigned char { Sample, Skipped, Refused };
    Kind kind = Kind::Skipped;
    std::string_view time{}; // the time column's text, with a time column
    Problem problem{};       // for Refused
};

// Reads line (without its end) as a sample of layout: layout.valueCount()
// values into values, in the order of the values.  A blank line or a comment
// is Skipped.  Problems carry lineNumber.
Row readRow(std::string_view line, std::uint64_t lineNumber, const Layout& layout,
            double* values) noexcept;

// The samples of a block of whole lines, row by row.
struct Rows {
    std::vector<double> values;           // valueCount values per row
    std::vector<std::string_view> times;  // with a time column: its text, into the block
    std::vector<std::uint32_t> lineOfRow; // each row's line within the block, from 0
    std::uint64_t lines = 0;              // lines read, blank ones and comments included

    std::size_t rows() const noexcept { return lineOfRow.size(); }
    void clear() noexcept {
        values.clear();
        times.clear();
        lineOfRow.clear();
        lines = 0;
    }
};

// Reads every line of block (lines end as lines.hpp says; the last may lack
// its end) into rows, which it clears first; firstLine is the number of the
// block's first line, for problems.  Stops at the first line refused and
// returns its problem; rows then holds the rows before it and lines counts
// the lines before it.
Problem readBlock(std::string_view block, std::uint64_t firstLine, const Layout& layout,
                  Rows& rows);

} // namespace recording
