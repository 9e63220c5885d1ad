// The row reader reads each number where it stands, in one pass over the
// line, and checks that a separator or the end of the line follows it; the
// words of a refusal are found again off the hot path.
#include <recording/rows.hpp>

#include <cmath>

#include <recording/lines.hpp>
#include <recording/numbers.hpp>

#include "fields.hpp"
#include "number_scan.hpp"

namespace recording {
namespace {

using detail::isBlank;

// Why the field that starts at start (the index-th, from 0) is not a number.
[[gnu::cold]] Problem fieldProblem(std::string_view line, const char* start, std::size_t index,
                                   std::uint64_t lineNumber, Separator separator) noexcept {
    const std::string_view text =
        detail::fieldFrom(line, static_cast<std::size_t>(start - line.data()), separator);
    // Starts as the general refusal, which the checks below narrow down. The index counts from 0,
    // the reported field from 1.
    Problem p{.fault = Fault::NotANumber, .line = lineNumber, .field = index + 1, .text = text};
    const NumberKind kind = classifyField(text);
    if (kind == NumberKind::NotFinite) {
        p.fault = Fault::NotFinite;
    } else if (kind == NumberKind::Empty) {
        p.fault = Fault::EmptyField;
    } else {
        // In a line split at blanks the field itself; in one split at commas
        // the pieces between blanks and semicolons ("0,013;0,027").
        const std::string_view comma =
            detail::decimalCommaIn(separator == Separator::Blanks ? text : line);
        // The field number is cleared because the text found may be a piece of the line rather
        // than one field.
        if (!comma.empty()) {
            p.fault = Fault::DecimalComma;
            p.field = 0;
            p.text = comma;
        }
    }
    return p;
}

} // namespace

// Numbers are stored while the line is still being checked, so after anything but a Sample the
// contents of values mean nothing. The caller provides room for every index in layout.target.
Row readRow(std::string_view line, std::uint64_t lineNumber, const Layout& layout,
            double* values) noexcept {
    Row row;
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p != end && isBlank(*p)) {
        ++p;
    }
    if (p == end || *p == '#') {
        return row; // blank or a comment
    }
    const bool comma = layout.separator == Separator::Comma;
    const std::size_t columns = layout.columnCount;
    const int* const target = layout.target.data();
    const auto refuse = [&](Problem problem) {
        row.kind = Row::Kind::Refused;
        row.problem = problem;
        return row;
    };
    std::size_t column = 0;
    for (;;) {
        const char* const field = p;
        // Catches a comma where a field should start: "1,,2" is refused at field 2.
        if (comma && *p == ',') {
            return refuse({.fault = Fault::EmptyField, .line = lineNumber, .field = column + 1});
        }
        // Columns beyond the layout are passed over as ignored, which keeps target and values
        // within bounds. They are still counted, so the width check after the loop can report the
        // full number found.
        const int to = column < columns ? target[column] : Layout::kIgnored;
        if (to >= 0) {
            double& v = values[to];
            const char* after = detail::scanNumber(p, end, v);
            // The number must be followed by the line's end, a blank or, in a comma layout, a
            // comma. "12abc" is refused here, and so is "0,5" in a line split at blanks.
            if (after == nullptr ||
                (after != end && !isBlank(*after) && !(comma && *after == ','))) {
                return refuse(fieldProblem(line, field, column, lineNumber, layout.separator));
            }
            if (!std::isfinite(v)) {
                return refuse(fieldProblem(line, field, column, lineNumber, layout.separator));
            }
            p = after;
        } else {
            // Text passed over: the time as written, or a column not read.
            while (p != end && (comma ? *p != ',' : !isBlank(*p))) {
                ++p;
            }
            const char* last = p;
            // Drops blanks before the comma but keeps those inside: "12:00 pm ,5" gives the time
            // "12:00 pm".
            while (last != field && isBlank(last[-1])) {
                --last;
            }
            if (to == Layout::kTime) {
                row.time = std::string_view(field, static_cast<std::size_t>(last - field));
            }
        }
        // Counted before the separator is checked, hence the column - 1 in the refusal below.
        ++column;
        while (p != end && isBlank(*p)) {
            ++p;
        }
        if (p == end) {
            break;
        }
        if (comma) {
            if (*p != ',') {
                // Blanks inside a field.
                return refuse(fieldProblem(line, field, column - 1, lineNumber, layout.separator));
            }
            ++p;
            while (p != end && isBlank(*p)) {
                ++p;
            }
            // A comma with nothing after it announces one more, empty field: "1,2," is refused at
            // field 3.
            if (p == end) {
                return refuse(
                    {.fault = Fault::EmptyField, .line = lineNumber, .field = column + 1});
            }
        }
    }
    // Both counts leave out the time. With a layout of seven columns including the time, a line of
    // five is reported as 4 values found, 6 expected.
    if (column != columns) {
        const std::size_t time = layout.time ? 1 : 0;
        return refuse({.fault = Fault::WrongWidth,
                       .line = lineNumber,
                       .found = column - std::min(time, column),
                       .allowed = Widths::exactly(columns - time),
                       .afterTime = time != 0});
    }
    row.kind = Row::Kind::Sample;
    return row;
}

// Stops at the first refused line and returns its problem. The samples read before it stay in
// rows, and rows.lines then counts the lines ahead of the refused one.
Problem readBlock(std::string_view block, std::uint64_t firstLine, const Layout& layout,
                  Rows& rows) {
    rows.clear();
    const std::size_t width = layout.valueCount();
    const bool timed = layout.time.has_value();
    LineCursor cursor(block);
    std::string_view line;
    while (cursor.next(line)) {
        // The cursor has already counted the line it just handed out, so the index from 0 is one
        // less.
        const std::uint64_t index = cursor.lines() - 1;
        const std::size_t at = rows.values.size();
        // Room is made first so that readRow can store in place, and taken back when the line is
        // no sample. The pointer is fetched after the resize, which may move the storage.
        rows.values.resize(at + width);
        const Row row = readRow(line, firstLine + index, layout, rows.values.data() + at);
        if (row.kind != Row::Kind::Sample) {
            rows.values.resize(at);
            if (row.kind == Row::Kind::Refused) {
                rows.lines = index;
                return row.problem;
            }
            continue;
        }
        if (timed) {
            rows.times.push_back(row.time);
        }
        // Counted from the start of the block, blank lines and comments included; adding firstLine
        // gives the line in the recording.
        rows.lineOfRow.push_back(static_cast<std::uint32_t>(index));
    }
    rows.lines = cursor.lines();
    return {};
}

} // namespace recording
