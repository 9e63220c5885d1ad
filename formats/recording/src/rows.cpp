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
        if (!comma.empty()) {
            p.fault = Fault::DecimalComma;
            p.field = 0;
            p.text = comma;
        } else if (kind == NumberKind::LeadingZero) {
            p.fault = Fault::LeadingZero;
        }
    }
    return p;
}

} // namespace

namespace {

// The row reader proper, for a layout read in place (Positional: the values
// are the columns after the time, in order) or through its targets.  Writes
// time and, for Refused, problem.
template <bool Positional>
Row::Kind readFields(std::string_view line, std::uint64_t lineNumber, const Layout& layout,
                     double* values, std::string_view& time, Problem& problem) noexcept {
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p != end && isBlank(*p)) {
        ++p;
    }
    if (p == end || *p == '#') {
        return Row::Kind::Skipped; // blank or a comment
    }
    const bool comma = layout.separator == Separator::Comma;
    const std::size_t columns = layout.columnCount;
    const std::size_t skip = layout.time ? 1 : 0; // with Positional: the time first, if any
    const int* const target = layout.target.data();
    const auto refuse = [&](Problem found) {
        problem = found;
        return Row::Kind::Refused;
    };
    std::size_t column = 0;
    for (;;) {
        const char* const field = p;
        if (comma && *p == ',') {
            return refuse({.fault = Fault::EmptyField, .line = lineNumber, .field = column + 1});
        }
        int to = Layout::kIgnored;
        if (column < columns) {
            if constexpr (Positional) {
                to = column < skip ? Layout::kTime : static_cast<int>(column - skip);
            } else {
                to = target[column];
            }
        }
        if (to >= 0) {
            const char* after = detail::scanFinite(p, end, values[to]);
            if (after == nullptr ||
                (after != end && !isBlank(*after) && !(comma && *after == ','))) {
                return refuse(fieldProblem(line, field, column, lineNumber, layout.separator));
            }
            p = after;
        } else {
            // Text passed over: the time as written, or a column not read.
            while (p != end && (comma ? *p != ',' : !isBlank(*p))) {
                ++p;
            }
            const char* last = p;
            while (last != field && isBlank(last[-1])) {
                --last;
            }
            if (to == Layout::kTime) {
                time = std::string_view(field, static_cast<std::size_t>(last - field));
            }
        }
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
            if (p == end) {
                return refuse(
                    {.fault = Fault::EmptyField, .line = lineNumber, .field = column + 1});
            }
        }
    }
    if (column != columns) {
        return refuse({.fault = Fault::WrongWidth,
                       .line = lineNumber,
                       .found = column - std::min(skip, column),
                       .allowed = Widths::exactly(columns - skip),
                       .afterTime = skip != 0});
    }
    return Row::Kind::Sample;
}

// A layout is read in place when its time (if any) is first and its values follow in order.
bool inPlace(const Layout& layout) noexcept {
    return layout.positional && (!layout.time || *layout.time == 0);
}

} // namespace

Row readRow(std::string_view line, std::uint64_t lineNumber, const Layout& layout,
            double* values) noexcept {
    Row row;
    row.kind = inPlace(layout)
                   ? readFields<true>(line, lineNumber, layout, values, row.time, row.problem)
                   : readFields<false>(line, lineNumber, layout, values, row.time, row.problem);
    return row;
}

Problem readBlock(std::string_view block, std::uint64_t firstLine, const Layout& layout,
                  Rows& rows) {
    rows.clear();
    const std::size_t width = layout.valueCount();
    const bool timed = layout.time.has_value();
    const bool positional = inPlace(layout);
    Problem problem;
    std::string_view time;
    LineCursor cursor(block);
    std::string_view line;
    while (cursor.next(line)) {
        const std::uint64_t index = cursor.lines() - 1;
        const std::size_t at = rows.values.size();
        rows.values.resize(at + width);
        const Row::Kind kind = positional
                                   ? readFields<true>(line, firstLine + index, layout,
                                                      rows.values.data() + at, time, problem)
                                   : readFields<false>(line, firstLine + index, layout,
                                                       rows.values.data() + at, time, problem);
        if (kind != Row::Kind::Sample) {
            rows.values.resize(at);
            if (kind == Row::Kind::Refused) {
                rows.lines = index;
                return problem;
            }
            continue;
        }
        if (timed) {
            rows.times.push_back(time);
        }
        rows.lineOfRow.push_back(static_cast<std::uint32_t>(index));
    }
    rows.lines = cursor.lines();
    return {};
}

} // namespace recording
