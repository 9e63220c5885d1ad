/*
 * Works out from the opening lines of a recording which column holds the time and which hold
 * values. feed takes one line at a time and asks for more until a line is neither blank nor a
 * comment; that line is a header, a first sample or a refusal. A header goes through header, which
 * finds the time column, chooses the value columns and, for gauges, checks their names against
 * their places. The steps share layout_, which feed resets before they fill it, and a refusal
 * leaves its reason in problem_.
 */
#include <recording/layout.hpp>

#include <algorithm>

#include <recording/lines.hpp>
#include <recording/numbers.hpp>

#include "fields.hpp"

namespace recording {
namespace {

// Folds only A to Z, whatever the locale. The sizes are compared first because std::equal is given
// no end for b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view unquoted(std::string_view text) noexcept {
    text = detail::trim(text);
    // Needs two characters, so that a lone quote is not taken as both the opening and the closing
    // one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = detail::trim(text.substr(1, text.size() - 2));
    }
    return text;
}

// "Fx [N]" or "Fx (N)" as name Fx and unit N.
Column splitName(std::string_view field) {
    field = unquoted(field);
    const std::size_t open = field.find_first_of("[(");
    if (open == std::string_view::npos) {
        return {std::string(field), {}};
    }
    // Only the bracket that matches the opening one ends the unit. Without it the rest of the
    // field is the unit: "Fx [N" still gives Fx and N.
    const char close = field[open] == '[' ? ']' : ')';
    std::string_view unit = field.substr(open + 1);
    const std::size_t end = unit.find(close);
    if (end != std::string_view::npos) {
        unit = unit.substr(0, end);
    }
    return {std::string(detail::trim(field.substr(0, open))), std::string(detail::trim(unit))};
}

// A header split at blanks keeps a unit with the name before it:
// "Fx [N] Fy [N]" has the columns "Fx [N]" and "Fy [N]".
void joinUnits(std::vector<std::string_view>& fields) {
    std::vector<std::string_view> joined;
    for (const std::string_view field : fields) {
        if (!joined.empty() && !field.empty() && (field.front() == '[' || field.front() == '(')) {
            // Both views point into the same line, so the earlier one can be stretched to the end
            // of this one, taking in the blanks between them. This would not hold for fields from
            // different strings.
            const char* begin = joined.back().data();
            joined.back() = std::string_view(
                begin, static_cast<std::size_t>(field.data() + field.size() - begin));
        } else {
            joined.push_back(field);
        }
    }
    fields = std::move(joined);
}

} // namespace

StartReader::StartReader(Shape shape) : shape_(shape), axes_(shape.axes.begin(), shape.axes.end()) {
    // shape_.axes is set from axes_, so that the shape kept here refers to the reader's own list
    // and not to the one passed in.
    shape_.axes = axes_;
}

StartReader::Step StartReader::refuse(Problem problem) {
    problem_ = problem;
    return Step::Refused;
}

StartReader::Step StartReader::feed(std::string_view line) {
    // Blank and comment lines count too, so the line numbers in problems are those of the
    // recording, from 1.
    ++lines_;
    if (lines_ == 1) {
        // A byte order mark can stand only at the start of the text. Left in place it would become
        // part of the first field.
        line.remove_prefix(byteOrderMarkLength(line));
    }
    const std::string_view text = detail::trim(line);
    if (text.empty()) {
        return Step::More;
    }
    if (text.front() == '#') {
        lastComment_ = detail::trim(text.substr(1));
        lastCommentLine_ = lines_;
        return Step::More;
    }

    const Separator separator = detail::separatorOf(text);
    std::vector<std::string_view> fields;
    detail::splitFields(text, separator, fields);
    const std::size_t first = shape_.timeColumn ? 1 : 0; // a forced time column is text
    std::size_t numbers = 0;
    std::size_t words = 0;
    std::size_t odd = 0; // the first field neither a number nor a name, from 0
    bool oddSeen = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const NumberKind kind = classifyField(fields[i]);
        // Checked before the time column is skipped, so an empty forced time field is refused as
        // well. "1,,2" is refused at field 2, as fields are reported from 1.
        if (kind == NumberKind::Empty) {
            return refuse({.fault = Fault::EmptyField, .line = lines_, .field = i + 1});
        }
        if (i < first) {
            continue;
        }
        if (kind == NumberKind::Number) {
            ++numbers;
        } else if (kind == NumberKind::Word) {
            ++words;
        } else if (!oddSeen) {
            odd = i;
            oddSeen = true;
        }
    }
    const std::size_t counted = fields.size() - std::min(first, fields.size());
    layout_ = Layout{};
    layout_.separator = separator;
    // A header needs a word in every counted field. A forced time column is left out of the count,
    // so its own text does not decide whether the line is a header.
    if (counted > 0 && words == counted) {
        if (separator == Separator::Blanks) {
            joinUnits(fields);
        }
        return header(std::move(fields), lines_);
    }
    if (numbers != counted || counted == 0) {
        // Looked for in the whole line, because the split has already cut such numbers apart:
        // "0,5;1,2" became "0", "5;1" and "2". Naming "0,5" tells the user more than naming one of
        // those fragments.
        const std::string_view comma = detail::decimalCommaIn(text);
        if (!comma.empty()) {
            return refuse({.fault = Fault::DecimalComma, .line = lines_, .text = comma});
        }
        if (counted == 0) {
            return refuse({.fault = Fault::NoValueColumn, .line = lines_});
        }
        // Numbers but for one field or a few: the first of those, a number
        // that is not finite before a word.
        std::size_t at = odd;
        if (!oddSeen) {
            at = first;
            // This ends before the last field is passed: the counts differ and no odd field was
            // seen, so at least one word is there. For "1 2 Fx" it stops at index 2, reported as
            // field 3.
            while (classifyField(fields[at]) == NumberKind::Number) {
                ++at;
            }
        }
        const NumberKind kind = classifyField(fields[at]);
        return refuse({.fault = kind == NumberKind::NotFinite     ? Fault::NotFinite
                                : kind == NumberKind::LeadingZero ? Fault::LeadingZero
                                                                  : Fault::MixedFirstLine,
                       .line = lines_,
                       .field = at + 1,
                       .text = fields[at]});
    }

    // The first sample.  A comment right before it with as many names as
    // the sample has fields is the header (as numpy.savetxt writes one).
    if (!lastComment_.empty() && lastCommentLine_ + 1 == lines_) {
        std::vector<std::string_view> names;
        const std::string_view comment = lastComment_;
        // The comment is split by its own separator, so "# Fx, Fy" can name the columns of "0.1
        // 0.2". The rows are still split as the sample is.
        const Separator own = detail::separatorOf(comment);
        detail::splitFields(comment, own, names);
        if (own == Separator::Blanks) {
            joinUnits(names);
        }
        const bool allNames = std::all_of(names.begin(), names.end(), [](std::string_view n) {
            return classifyField(n) == NumberKind::Word;
        });
        // The counts must agree, or the comment is taken as plain remarks and the columns stay
        // unnamed: three words above two numbers are no header.
        if (allNames && names.size() == fields.size()) {
            const Step step = header(std::move(names), lastCommentLine_);
            layout_.separator = separator;
            // The line just fed is data, so an accepted header is reported as a sample. A refusal
            // passes through unchanged and carries the comment's line number.
            return step == Step::Header ? Step::Sample : step;
        }
    }
    layout_.columnCount = fields.size();
    if (shape_.timeColumn) {
        layout_.time = 0;
    }
    for (std::size_t c = first; c < fields.size(); ++c) {
        layout_.values.push_back(c);
    }
    if (!shape_.widths.allows(layout_.values.size())) {
        return refuse({.fault = Fault::WrongWidth,
                       .line = lines_,
                       .found = layout_.values.size(),
                       .allowed = shape_.widths,
                       .afterTime = layout_.time.has_value()});
    }
    // Only a forced time column is missing from values here, so kTime is the right filler. With
    // time forced and three fields, values is {1, 2} and target is {kTime, 0, 1}.
    layout_.target.assign(fields.size(), Layout::kTime);
    for (std::size_t v = 0; v < layout_.values.size(); ++v) {
        layout_.target[layout_.values[v]] = static_cast<int>(v);
    }
    layout_.positional = true;
    return Step::Sample;
}

// Appends to the columns and values of layout_, so feed must have reset it first. The line is
// passed in because a header found in a comment stands one line before lines_.
StartReader::Step StartReader::header(std::vector<std::string_view> fields, std::uint64_t line) {
    Layout& l = layout_;
    l.header = true;
    l.headerLine = line;
    l.columnCount = fields.size();
    for (const std::string_view field : fields) {
        l.columns.push_back(splitName(field));
    }
    // Must run before first is worked out, since it is what sets l.time.
    if (const Step refused = timeColumn(); refused == Step::Refused) {
        return refused;
    }
    const std::size_t first = l.time ? 1 : 0;

    if (!axes_.empty()) {
        // The column count, which is no valid index, marks an axis not found yet. It also makes
        // the first of two columns with the same name win; the second is left out of values.
        std::vector<std::size_t> found(axes_.size(), l.columns.size());
        std::size_t named = 0;
        for (std::size_t c = first; c < l.columns.size(); ++c) {
            for (std::size_t a = 0; a < axes_.size(); ++a) {
                if (found[a] == l.columns.size() &&
                    equalsIgnoringCase(l.columns[c].name, axes_[a])) {
                    found[a] = c;
                    ++named;
                    break;
                }
            }
        }
        // values follows the order of the axes, not of the columns. For axes Fx and Fy under a
        // header of time, Fy, Fx and one more column, found is {2, 1} and target becomes {kTime,
        // 1, 0, kIgnored}.
        if (named == axes_.size()) {
            l.named = true;
            // Some axes but not others is refused, with the missing ones listed. When no axis is
            // named at all, the columns are taken by position below.
            l.values = found;
        } else if (named > 0) {
            missing_.clear();
            for (std::size_t a = 0; a < axes_.size(); ++a) {
                if (found[a] == l.columns.size()) {
                    missing_.append(missing_.empty() ? "" : ", ");
                    missing_.append(axes_[a]);
                }
            }
            return refuse({.fault = Fault::MissingAxes, .line = line, .text = missing_});
        }
    }
    if (!l.named) {
        for (std::size_t c = first; c < l.columns.size(); ++c) {
            l.values.push_back(c);
        }
    }
    // Reached when the time column is the only one. Tested before the width, so that the problem
    // says there is no value column instead of giving a count of 0.
    if (l.values.empty()) {
        return refuse({.fault = Fault::NoValueColumn, .line = line});
    }
    if (!shape_.widths.allows(l.values.size())) {
        return refuse({.fault = Fault::HeaderWidth,
                       .line = line,
                       .found = l.values.size(),
                       .allowed = shape_.widths,
                       .afterTime = l.time.has_value()});
    }
    if (shape_.gauges != 0) {
        if (const Step refused = gaugeColumns(); refused == Step::Refused) {
            return refused;
        }
    }
    // target turns a column index into a value index. It starts as ignored because a header that
    // names the axes may have further columns that belong to no value.
    l.target.assign(l.columnCount, Layout::kIgnored);
    if (l.time) {
        l.target[*l.time] = Layout::kTime;
    }
    for (std::size_t v = 0; v < l.values.size(); ++v) {
        l.target[l.values[v]] = static_cast<int>(v);
    }
    l.positional = !l.named;
    return Step::Header;
}

} // namespace recording

namespace recording {

// The time column: the first, when the caller forces it or its name is a
// time's; a time's name anywhere else is refused, as is a first column
// whose name the caller's time column contradicts.
StartReader::Step StartReader::timeColumn() {
    Layout& l = layout_;
    for (std::size_t c = 0; c < l.columns.size(); ++c) {
        const ColumnName name = readColumnName(l.columns[c]);
        const bool first = c == 0;
        // A "t" after the first column may well be a temperature: only the
        // other time names are refused there.
        if (name.role == ColumnName::Role::Time && !first &&
            !equalsIgnoringCase(l.columns[c].name, "t")) {
            // The place reported is what a column after the first would hold: a gauge if the shape
            // has gauges, else a value.
            return refuse({.fault = Fault::MisplacedName,
                           .line = l.headerLine,
                           .field = c + 1,
                           .text = l.columns[c].name,
                           .place = shape_.gauges != 0 ? Place::Gauge : Place::Value});
        }
        if (!first) {
            continue;
        }
        if (name.role == ColumnName::Role::Time) {
            if (name.conflictingUnit) {
                return refuse({.fault = Fault::ConflictingTimeUnit,
                               .line = l.headerLine,
                               .field = 1,
                               .text = l.columns[c].name});
            }
            l.time = 0;
            l.timeUnit = name.unit;
        } else if (shape_.timeColumn) {
            // Only a shape with gauges refuses here, and only a name with a known role. Any other
            // first name is accepted as the forced time, and timeUnit keeps its default.
            if (shape_.gauges != 0 && name.role != ColumnName::Role::Unknown) {
                return refuse({.fault = Fault::MisplacedName,
                               .line = l.headerLine,
                               .field = 1,
                               .text = l.columns[c].name,
                               .place = Place::Time,
                               .forcedTime = true});
            }
            l.time = 0;
        }
    }
    return Step::Header;
}

// Gauges, then the thermistor when there is room for it: the names that say
// which must say what their place holds, and a first column whose name does
// not say, where the count allows it to be a time as well as a gauge, is
// refused.
StartReader::Step StartReader::gaugeColumns() {
    Layout& l = layout_;
    const std::size_t gauges = shape_.gauges;
    // If the widths allow both 6 and 7, seven columns with an unknown first name could be seven
    // values or a time and six. At least two values are required, so that one would remain if the
    // first were the time.
    if (!l.time && !l.columns.empty() &&
        readColumnName(l.columns.front()).role == ColumnName::Role::Unknown &&
        l.values.size() >= 2 && shape_.widths.allows(l.values.size() - 1)) {
        return refuse({.fault = Fault::AmbiguousColumn,
                       .line = l.headerLine,
                       .field = 1,
                       .text = l.columns.front().name});
    }
    // Gauge numbers count from 0, or from 1 when no gauge is numbered 0.
    std::uint32_t base = 1;
    bool numbered = false;
    for (const std::size_t c : l.values) {
        const ColumnName name = readColumnName(l.columns[c]);
        if (name.role == ColumnName::Role::Gauge) {
            numbered = true;
            base = std::min(base, name.gauge);
        }
    }
    base = numbered ? base : 0;
    for (std::size_t v = 0; v < l.values.size(); ++v) {
        const std::size_t c = l.values[v];
        const ColumnName name = readColumnName(l.columns[c]);
        const bool gaugePlace = v < gauges;
        const bool wrong =
            (name.role == ColumnName::Role::Gauge && (!gaugePlace || name.gauge - base != v)) ||
            (name.role == ColumnName::Role::Thermistor && gaugePlace) ||
            name.role == ColumnName::Role::Axis; // forces read as voltages
        if (wrong) {
            // field counts columns and found counts values, both from 1: after a time column, the
            // first value is field 2 but found 1.
            return refuse({.fault = Fault::MisplacedName,
                           .line = l.headerLine,
                           .field = c + 1,
                           .text = l.columns[c].name,
                           .found = v + 1,
                           .allowed = Widths::exactly(gauges),
                           .place = gaugePlace ? Place::Gauge : Place::Thermistor});
        }
    }
    return Step::Header;
}

} // namespace recording
