// What is wrong with a line of a recording, as data (the hot path builds it
// without allocating) and as words (describe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace recording {

// The value counts a sample may have: least to most, both included.
struct Widths {
    std::size_t least = 0;
    std::size_t most = 0;

    // The counts a sensor allows: its gauges, or the gauges and the
    // thermistor; only the latter with temperature compensation on.
    static constexpr Widths gauges(std::size_t gaugeCount, bool compensation) noexcept {
        return compensation ? Widths{gaugeCount + 1, gaugeCount + 1}
                            : Widths{gaugeCount, gaugeCount + 1};
    }
    static constexpr Widths exactly(std::size_t count) noexcept { return {count, count}; }
    constexpr bool allows(std::size_t count) const noexcept {
        return count >= least && count <= most;
    }
    friend constexpr bool operator==(const Widths&, const Widths&) = default;
};

enum class Fault : std::uint8_t {
    None,
    NotANumber,      // field: not a number
    NotFinite,       // field: nan, inf, or beyond the range of a double
    EmptyField,      // field: nothing between two commas, or a comma at an end
    DecimalComma,    // field: a number written with a decimal comma
    MixedFirstLine,  // field: the only non-number of a first line (neither header nor sample)
    WrongWidth,      // found values in a sample, allowed the counts allowed
    HeaderWidth,     // found value columns in the header, allowed the counts allowed
    MissingAxes,     // text: the axis names the header lacks ("Tx, Ty, Tz")
    NoValueColumn,   // a header or first sample with nothing but the time column
    BinaryLength,    // found bytes, not a whole number of samples (see binary.hpp)
    LeadingZero,     // field: digits after a leading zero ("013618", the fraction of "0,013618")
    AmbiguousColumn, // field, text: a column the header's names leave open (a time or a gauge)
    MisplacedName,   // field, text: a column whose name says other than its place (see place)
    ConflictingTimeUnit, // field, text: a time name and its brackets name two units ("t_ms [s]")
    UnknownTimeUnit,     // field, text: the unit of the time column is none of the time units
    TimeNotANumber,      // field, text: a time read as a number that is none
};

// Where a column named otherwise stands (MisplacedName).
enum class Place : std::uint8_t {
    Time,       // the time column
    Gauge,      // a gauge's: found is its number from 1, allowed.least the gauge count
    Thermistor, // the thermistor's, after allowed.least gauges
    Value,      // a value's (force/torque recordings)
};

// A refusal.  text points into the line handed over (or, for MissingAxes,
// into the reader that found it): word it with describe before those go.
struct Problem {
    Fault fault = Fault::None;
    std::uint64_t line = 0;     // from 1; 0 for binary input
    std::size_t field = 0;      // the field at fault, from 1; 0 when none
    std::string_view text{};    // the field's text, or what MissingAxes lacks
    std::uint64_t found = 0;    // values, value columns or bytes found
    Widths allowed{};           // the counts allowed (for BinaryLength: bytes per sample)
    bool afterTime = false;     // the counts leave out a time column
    Place place = Place::Value; // for MisplacedName
    bool forcedTime = false;    // the time column is the caller's (--time-column)

    explicit operator bool() const noexcept { return fault != Fault::None; }
};

// What is wrong, in words, without the line: "8 values, expected 6 or 7",
// "field 3 is not a number: \"x\"", "field 2 is empty".
std::string describe(const Problem& problem);

} // namespace recording
