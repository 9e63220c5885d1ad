// How pendra-view reads gauge voltages from text: the recording format's
// grammar as `veltrox convert` reads it, the values being the gauges (and the
// thermistor), a time column first when the header names one or when it is
// asked for.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "sample_format.hpp"
#include "text_lines.hpp"

namespace pendraview {

class VoltageParser {
public:
    using Kind = SampleParser::Kind;
    using Outcome = SampleParser::Outcome;

    // widths: the value counts the calibration allows; timeColumn: the first
    // column is the time, whatever the header says.
    // gauges: the sensor's gauge count, to which a header's names are held.
    VoltageParser(recording::Widths widths, bool timeColumn, std::size_t gauges);

    // As SampleParser::Feed; a Sample's voltages are in Volts() until the
    // next line is fed (its values stay zero).
    Outcome Feed(std::string_view line);
    Outcome FeedTooLong(std::size_t limit);

    std::span<const double> Volts() const noexcept { return lines_.Values(); }
    std::uint64_t LineNumber() const noexcept { return lines_.LineNumber(); }
    // The time column, when there is one.
    bool HasTime() const noexcept { return lines_.Format().time.has_value(); }

private:
    TextLines lines_;
};

} // namespace pendraview
