// How pendra-view reads force/torque samples from text: one sample a line,
// numbers separated by commas or white space, and an optional header line
// that names the columns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace pendraview {

// The six components, always in the order Fx, Fy, Fz, Tx, Ty, Tz.
enum Component : std::size_t { Fx, Fy, Fz, Tx, Ty, Tz };
constexpr std::size_t kComponents = 6;
constexpr std::array<std::string_view, kComponents> kComponentNames = {"Fx", "Fy", "Fz",
                                                                       "Tx", "Ty", "Tz"};

struct Sample {
    std::array<double, kComponents> values{};
    // Seconds, from the input's time column; NaN when the input has none.
    double time = std::numeric_limits<double>::quiet_NaN();
    // When the sample arrived, in seconds since the input was opened (for a
    // replay, when it was due).
    double arrival = 0.0;
    // The line of the input it was read from, counting from 1.
    std::uint64_t line = 0;
};

// Where the six components (and the time, if any) sit in a line.
struct ColumnLayout {
    std::array<std::size_t, kComponents> index{0, 1, 2, 3, 4, 5};
    std::optional<std::size_t> time;
    // Seconds per unit of the time column.
    double timeScale = 1.0;
    // Unit names as the header wrote them ("N", "Nm"); empty when unknown.
    std::string forceUnit;
    std::string torqueUnit;
    // Whether a header named all six components.
    bool named = false;
};

// Reads a stream line by line.  Blank lines and lines starting with '#' are
// skipped.  The first other line is a header when any of its fields is not a
// number: when it names Fx ... Tz (a name may carry a unit in brackets or
// parentheses, "Fx [N]"; names ignore letter case), those columns are read,
// and a leading column named t or time ("t [s]", "time [ms]") gives each
// sample its time; otherwise the first six numbers of each line are taken.
// A line with commas is split at the commas, any other at white space.
// Numbers are read in the C locale's notation and must be finite.
class SampleParser {
public:
    enum class Kind {
        Skipped,    // blank or comment
        Header,     // the header line; note may say how it was understood
        Sample,     // sample holds the values
        Unreadable, // note says why; the line is to be skipped
    };
    struct Outcome {
        Kind kind = Kind::Skipped;
        pendraview::Sample sample;
        std::string note;
    };

    // line is one line without its end-of-line characters; a trailing
    // carriage return is ignored.
    Outcome Feed(std::string_view line);
    // For a line that was too long to keep: counts it and gives the outcome
    // to report.
    Outcome FeedTooLong(std::size_t limit);

    // The number of the line last fed, counting from 1.
    std::uint64_t LineNumber() const noexcept { return line_; }
    const ColumnLayout& Layout() const noexcept { return layout_; }

private:
    Outcome ReadHeader(std::string_view line);
    Outcome ReadSample(std::string_view line) const;

    ColumnLayout layout_;
    std::uint64_t line_ = 0;
    bool started_ = false; // a header or a first sample was seen
};

// A whole field as a finite number: optional sign, decimal or exponent
// notation, surrounding blanks and double quotes allowed.
std::optional<double> ParseNumber(std::string_view field);

} // namespace pendraview
