// The start of a recording: blank lines, comments and the header or first
// sample, read into the layout of its columns (recording.hpp states the rules).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <recording/problem.hpp>
#include <recording/time.hpp>

namespace recording {

// The six axes of a force/torque recording, in the order values are given.
inline constexpr std::array<std::string_view, 6> kForceTorqueAxes = {"Fx", "Fy", "Fz",
                                                                     "Tx", "Ty", "Tz"};

// What the caller expects of a recording.
struct Shape {
    Widths widths;           // value counts allowed
    bool timeColumn = false; // the first column is the time, whatever the header says
    // When not empty: a header naming all of these maps them, in this order,
    // to the values; one naming some of them is refused.
    std::span<const std::string_view> axes{};
    // When not 0: the values are this many gauges, then the thermistor when
    // the count has room for it, and the header's names are held to that
    // (recording.hpp: the column rule).
    std::size_t gauges = 0;
};

enum class Separator : unsigned char { Comma, Blanks };

struct Column {
    std::string name; // without unit and quotes
    std::string unit; // inside the brackets; empty when none
};

// What a header's name says its column holds (recording.hpp lists the names).
struct ColumnName {
    // Axis: a force's or a torque's (kForceTorqueAxes), which no gauge is.
    enum class Role : unsigned char { Unknown, Time, Gauge, Thermistor, Axis };
    Role role = Role::Unknown;
    std::uint32_t gauge = 0;      // Gauge: the number in the name ("sg3": 3)
    std::optional<TimeUnit> unit; // Time: the unit the name or its brackets give
    bool unknownUnit = false;     // Time: brackets that hold no time unit ("t [min]")
    bool conflictingUnit = false; // Time: a name and brackets of two units ("t_ms [s]")
};
ColumnName readColumnName(const Column& column) noexcept;

// Where the values (and the time) sit in each line.
struct Layout {
    bool header = false;             // a header named the columns
    std::uint64_t headerLine = 0;    // its line, from 1 (a comment's line for a comment header)
    std::vector<Column> columns;     // the header's columns; empty without a header
    std::size_t columnCount = 0;     // fields in every sample
    std::optional<std::size_t> time; // the time column, from 0
    std::vector<std::size_t> values; // the column of each value, in the order of the values
    bool named = false;              // the values are the axes the header named
    Separator separator = Separator::Comma; // how the first line was split (samples may use either)

    // For the row reader: per column, the value it holds (>= 0), kTime or kIgnored.
    static constexpr int kTime = -1;
    static constexpr int kIgnored = -2;
    std::vector<int> target;
    bool positional = false; // target is [time,] 0, 1, ... : read straight into place

    // The time column's unit as its header names it (none: the header names
    // none, or there is no header).
    std::optional<TimeUnit> timeUnit;

    std::size_t valueCount() const noexcept { return values.size(); }
};

// The unit the times of a layout are read in, when they are read as numbers.
struct TimeReading {
    TimeUnit unit = TimeUnit::Seconds;
    bool assumed = true; // no unit named: seconds taken
};
// Refuses (UnknownTimeUnit, with the column and the unit as written) a time
// column whose brackets name no time unit; none otherwise.  Its text points
// into layout.
Problem readTimeUnit(const Layout& layout, TimeReading& reading) noexcept;

// The one wording of a time column read as numbers, for messages:
// "time column 1 \"t [ms]\" in ms" or "time column 1 \"t\" in s (no unit named)".
std::string describeTimeColumn(const Layout& layout, const TimeReading& reading);

// Reads the start of a recording line by line until it knows the layout.
class StartReader {
public:
    enum class Step {
        More,   // a blank line or a comment: feed the next line
        Header, // this line was the header: the samples start on the next line
        Sample, // this line is the first sample: read it (and all after it) as rows
        Refused // problem() says why
    };

    explicit StartReader(Shape shape);

    // Feeds the next line, without its end.  Lines are counted from 1.  A
    // byte order mark at the start of the first line is skipped here (hand
    // the first line over with it: skipping it before as well would skip a
    // second one); a caller that reads that line again as a sample skips it
    // with byteOrderMarkLength.
    Step feed(std::string_view line);

    // The layout, once feed has returned Header or Sample.
    const Layout& layout() const noexcept { return layout_; }
    // Why the start was refused; its text is valid while the line fed and
    // this reader last.
    const Problem& problem() const noexcept { return problem_; }
    // Lines fed so far.
    std::uint64_t lines() const noexcept { return lines_; }

private:
    Step header(std::vector<std::string_view> fields, std::uint64_t line);
    Step timeColumn();
    Step gaugeColumns();
    Step refuse(Problem problem);

    Shape shape_;
    std::vector<std::string_view> axes_;
    Layout layout_;
    Problem problem_;
    std::string lastComment_; // the latest comment's text after '#', for a comment header
    std::uint64_t lastCommentLine_ = 0;
    std::uint64_t lines_ = 0;
    std::string missing_; // what a MissingAxes problem points into
};

} // namespace recording
