// How pendra-view reads force/torque samples from text: the recording
// format's grammar (recording/recording.hpp) with the six axes as the values,
// named by a header or, without one, in the order Fx Fy Fz Tx Ty Tz.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <recording/layout.hpp>

#include "text_lines.hpp"

namespace pendraview {

// The six components, always in the order Fx, Fy, Fz, Tx, Ty, Tz.
enum Component : std::size_t { Fx, Fy, Fz, Tx, Ty, Tz };
constexpr std::size_t kComponents = 6;
constexpr std::array<std::string_view, kComponents> kComponentNames = recording::kForceTorqueAxes;

struct Sample {
    std::array<double, kComponents> values{};
    // Seconds, from the input's time column; NaN when the input has none.
    double time = std::numeric_limits<double>::quiet_NaN();
    // When the sample arrived, in seconds since the input was opened (for a
    // replay, when it was due).
    double arrival = 0.0;
    // The line of the input it was read from, counting from 1 (for binary
    // input, the sample's number from 1).
    std::uint64_t line = 0;
    // A gauge outside its range or a load beyond its rating, as the
    // conversion judged it or the input's "saturated" column says.
    bool saturated = false;
    // The tare the values are less of (TareStatus::number): 0 for none since
    // the start, then one more for each tare made or taken away.
    std::uint64_t tare = 0;
};

// Where the six components (and the time, if any) sit in a line.
struct ColumnLayout {
    std::array<std::size_t, kComponents> index{0, 1, 2, 3, 4, 5};
    std::optional<std::size_t> time;
    // The unit of the time column (seconds when its header names none).
    recording::TimeUnit timeUnit = recording::TimeUnit::Seconds;
    // Unit names as the header wrote them ("N", "Nm"); empty when unknown.
    std::string forceUnit;
    std::string torqueUnit;
    // Whether a header named all six components.
    bool named = false;
};

// Reads a stream line by line, each line without its end.  Lines the grammar
// refuses are reported and skipped; a header that cannot be read as forces
// and torques stops the reading.
class SampleParser {
public:
    using Kind = TextLines::Kind;
    struct Outcome {
        Kind kind = Kind::Skipped;
        pendraview::Sample sample;
        std::string note;
    };

    SampleParser();

    // What a line TextLines read gives: its kind and note and, for a
    // sample, its time and line (the values are the parser's to fill).
    static Outcome From(TextLines::Line read, std::uint64_t line);

    Outcome Feed(std::string_view line);
    // For a line that was too long to keep: counts it and gives the outcome
    // to report.
    Outcome FeedTooLong(std::size_t limit);

    // The number of the line last fed, counting from 1.
    std::uint64_t LineNumber() const noexcept { return lines_.LineNumber(); }
    const ColumnLayout& Layout() const noexcept { return layout_; }

private:
    TextLines lines_;
    ColumnLayout layout_;
    bool laidOut_ = false; // layout_ describes the input's start
};

} // namespace pendraview
