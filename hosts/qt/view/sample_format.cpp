/*
 * Turns lines of text into force/torque samples. Feed counts a line, strips blanks, skips
 * comments, and passes the first remaining line to ReadHeader or ReadSample and later ones to
 * ReadSample. ReadHeader leaves the columns in layout_, by which ReadSample picks its fields, so
 * lines must be fed in input order. Fields are views into the caller's line; what outlives the
 * call is copied. A bad line gives an outcome with a note and does not stop the parser.
 */
#include "sample_format.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace pendraview {

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string_view Unquote(std::string_view text) {
    text = Trim(text);
    // Two characters at least, so that a lone quote is not taken for both the opening and the
    // closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = Trim(text.substr(1, text.size() - 2));
    }
    return text;
}

bool IsBlank(char ch) {
    return kBlanks.find(ch) != std::string_view::npos;
}

// The fields of a line: split at commas when it has any, else at runs of
// white space.  Fields keep their surrounding blanks.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    if (line.find(',') != std::string_view::npos) {
        std::size_t start = 0;
        while (true) {
            const auto comma = line.find(',', start);
            // Without another comma the count runs past the end and substr stops at the end of the
            // line. Empty fields are kept so that later columns hold their numbers: "1,,3" gives
            // "1", "" and "3".
            fields.push_back(line.substr(start, comma - start));
            if (comma == std::string_view::npos) {
                break;
            }
            start = comma + 1;
        }
        return;
    }
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
}

enum class NumberProblem { None, NotANumber, NotFinite };

NumberProblem ReadNumber(std::string_view field, double& value) {
    field = Unquote(field);
    // std::from_chars takes no leading plus, so it is removed here. A second sign is refused,
    // since "+-5" would otherwise be read as -5.
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
        if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
            return NumberProblem::NotANumber;
        }
    }
    if (field.empty()) {
        return NumberProblem::NotANumber;
    }
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    // The whole field must be used up: "12abc" fails although 12 was read from it.
    if (ptr != end) {
        return NumberProblem::NotANumber;
    }
    if (ec == std::errc::result_out_of_range) {
        return NumberProblem::NotFinite;
    }
    if (ec != std::errc{}) {
        return NumberProblem::NotANumber;
    }
    // std::from_chars also accepts "inf" and "nan", which are reported as not finite.
    return std::isfinite(value) ? NumberProblem::None : NumberProblem::NotFinite;
}

// Folds ASCII letters only, whatever the locale. Sizes are compared first, because std::equal
// reads as many characters from b as a has.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

struct ColumnName {
    std::string_view name;
    std::string_view unit;
};

// "Fx [N]" or "Fx (N)" as name Fx and unit N.
ColumnName SplitName(std::string_view field) {
    field = Unquote(field);
    // For "Fx [N]" open is 3 and the text after it is "N]", cut at the bracket to "N". Without a
    // closing bracket all of that text is the unit.
    const auto open = field.find_first_of("[(");
    if (open == std::string_view::npos) {
        return {field, {}};
    }
    const char close = field[open] == '[' ? ']' : ')';
    auto unit = field.substr(open + 1);
    const auto end = unit.find(close);
    if (end != std::string_view::npos) {
        unit = unit.substr(0, end);
    }
    return {Trim(field.substr(0, open)), Trim(unit)};
}

// A header split at white space keeps a unit with the name before it:
// "Fx [N] Fy [N]" has the columns "Fx [N]" and "Fy [N]".
void JoinUnits(std::string_view line, std::vector<std::string_view>& fields) {
    if (line.find(',') != std::string_view::npos) {
        return;
    }
    std::vector<std::string_view> joined;
    for (const auto field : fields) {
        // front() needs a field that is not empty, which the white-space split guarantees. Both
        // views lie in the same line, so one view can reach from the start of the name to the end
        // of the unit, with the blanks between.
        if (!joined.empty() && (field.front() == '[' || field.front() == '(')) {
            const char* begin = joined.back().data();
            joined.back() = std::string_view(begin, field.data() + field.size() - begin);
        } else {
            joined.push_back(field);
        }
    }
    fields = std::move(joined);
}

// Seconds per unit of a time column, or 0 for a unit we do not know.
double TimeScale(std::string_view unit) {
    if (unit.empty() || unit == "s") {
        return 1.0;
    }
    if (unit == "ms") {
        return 1e-3;
    }
    if (unit == "us" || unit == "\xc2\xb5s") {
        return 1e-6;
    }
    return 0.0;
}

std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    if (text.size() > kShown) {
        return "'" + std::string(text.substr(0, kShown)) + "...'";
    }
    return "'" + std::string(text) + "'";
}

} // namespace

std::optional<double> ParseNumber(std::string_view field) {
    double value = 0.0;
    if (ReadNumber(field, value) != NumberProblem::None) {
        return std::nullopt;
    }
    return value;
}

SampleParser::Outcome SampleParser::Feed(std::string_view line) {
    ++line_;
    // The mark is not in kBlanks, so Trim would leave it in front of a '#' or of the first
    // column's name.
    if (line_ == 1 && line.starts_with("\xef\xbb\xbf")) {
        line.remove_prefix(3); // a byte-order mark
    }
    const auto text = Trim(line);
    if (text.empty() || text.front() == '#') {
        return {};
    }
    if (!started_) {
        started_ = true;
        std::vector<std::string_view> fields;
        SplitFields(text, fields);
        // A header has a word in it; a line of numbers with a slip in one of
        // them ("1.2.3", an empty field) is a sample to report, not a header.
        const bool hasWord = std::any_of(fields.begin(), fields.end(), [](auto field) {
            // Both tests are needed: "1e5" has a letter but is a number, while "1.2.3" is no
            // number but has no letter. "nan" is reported as not finite, so it does not make a
            // header either.
            double value = 0.0;
            return std::any_of(
                       field.begin(), field.end(),
                       [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }) &&
                   ReadNumber(field, value) == NumberProblem::NotANumber;
        });
        if (hasWord) {
            return ReadHeader(text);
        }
    }
    return ReadSample(text);
}

// Leaves started_ alone, so an overlong line at the top does not use up the chance of a header.
SampleParser::Outcome SampleParser::FeedTooLong(std::size_t limit) {
    ++line_;
    Outcome outcome;
    outcome.kind = Kind::Unreadable;
    outcome.note = "line longer than " + std::to_string(limit) + " characters";
    return outcome;
}

SampleParser::Outcome SampleParser::ReadHeader(std::string_view line) {
    std::vector<std::string_view> fields;
    SplitFields(line, fields);
    JoinUnits(line, fields);

    ColumnLayout layout;
    std::array<bool, kComponents> found{};
    for (std::size_t column = 0; column < fields.size(); ++column) {
        const auto [name, unit] = SplitName(fields[column]);
        for (std::size_t c = 0; c < kComponents; ++c) {
            // The first column with a given name wins; a later duplicate is ignored.
            if (!found[c] && EqualsIgnoringCase(name, kComponentNames[c])) {
                found[c] = true;
                layout.index[c] = column;
                // Components below Tx are forces, the others torques. The first unit found in a
                // group stands for the whole group, and is stored as a string because the view is
                // good only as long as the line.
                auto& units = c < Tx ? layout.forceUnit : layout.torqueUnit;
                if (units.empty()) {
                    units = unit;
                }
            }
        }
        if (column == 0 && (EqualsIgnoringCase(name, "t") || EqualsIgnoringCase(name, "time"))) {
            const double scale = TimeScale(unit);
            // With a unit TimeScale does not know, the column is not used as time and samples keep
            // NaN there.
            if (scale > 0.0) {
                layout.time = column;
                layout.timeScale = scale;
            }
        }
    }

    Outcome outcome;
    outcome.kind = Kind::Header;
    if (std::all_of(found.begin(), found.end(), [](bool f) { return f; })) {
        layout.named = true;
        layout_ = std::move(layout);
        return outcome;
    }
    std::string missing;
    for (std::size_t c = 0; c < kComponents; ++c) {
        if (!found[c]) {
            missing += (missing.empty() ? "" : ", ") + std::string(kComponentNames[c]);
        }
    }
    outcome.note = "the header names no column " + missing +
                   "; taking the first six numbers of each line as Fx Fy Fz Tx Ty Tz";
    // A partial match is dropped altogether, so that columns 0 to 5 are read rather than a mix of
    // named and assumed ones.
    layout_ = ColumnLayout{};
    return outcome;
}

SampleParser::Outcome SampleParser::ReadSample(std::string_view line) const {
    // Kept between calls to reuse its memory. SplitFields clears it first, so views into an
    // earlier line are not read.
    thread_local std::vector<std::string_view> fields;
    SplitFields(line, fields);

    Outcome outcome;
    // The early returns below thus report a failure; the kind becomes Sample only once all values
    // have been read.
    outcome.kind = Kind::Unreadable;
    // The highest column in use plus one: with time in column 0 and Fx to Tz in 1 to 6 this is 7.
    // Further fields are ignored.
    std::size_t needed = *std::max_element(layout_.index.begin(), layout_.index.end()) + 1;
    if (layout_.time) {
        needed = std::max(needed, *layout_.time + 1);
    }
    if (fields.size() < needed) {
        outcome.note = "expected " + std::to_string(needed) + " values, found " +
                       std::to_string(fields.size());
        return outcome;
    }

    const auto read = [&](std::size_t column, double& value) {
        switch (ReadNumber(fields[column], value)) {
        case NumberProblem::None:
            return true;
        case NumberProblem::NotANumber:
            outcome.note = Trim(fields[column]).empty()
                               ? "value " + std::to_string(column + 1) + " is empty"
                               : Quoted(Trim(fields[column])) + " is not a number";
            return false;
        case NumberProblem::NotFinite:
            outcome.note = Quoted(Trim(fields[column])) + " is not a finite number";
            return false;
        }
        return false;
    };
    for (std::size_t c = 0; c < kComponents; ++c) {
        if (!read(layout_.index[c], outcome.sample.values[c])) {
            return outcome;
        }
    }
    if (layout_.time) {
        double time = 0.0;
        if (!read(*layout_.time, time)) {
            return outcome;
        }
        outcome.sample.time = time * layout_.timeScale;
    }
    outcome.sample.line = line_;
    outcome.kind = Kind::Sample;
    return outcome;
}

} // namespace pendraview
