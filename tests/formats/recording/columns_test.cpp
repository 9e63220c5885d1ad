// The column rule: what a header's names say each column holds, and what is
// refused where the names leave it open or say otherwise than the places,
// whatever the chunks the bytes arrive in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recording_reading.hpp"

namespace {

using recording::ColumnName;
using recording::Shape;
using recording::TimeUnit;
using recording::Widths;
using Role = ColumnName::Role;

// The name gives the role, whatever the case of its letters, and a time's name may carry its unit
// as an ending. A bare "s", "ms" or "sec" is no time, though "secs" and "seconds" are. An ending
// that is no known unit makes the whole name unknown, as in "time_min".
TEST(ColumnNames, SayTheRoleAndTheUnit) {
    const struct {
        const char* name;
        // The text from the brackets after the name, as "ms" in "time [ms]"; empty when there are
        // none.
        const char* unit;
        Role role;
        // Unset for a time that names no unit or an unknown one, and for the other roles.
        std::optional<TimeUnit> timeUnit;
        // The number as written in the name, so "gauge 12" gives 12. It is 0 for the other roles
        // too, and tells something only together with Role::Gauge.
        std::uint32_t gauge;
        // Set for brackets with a unit that isn't known: "time [min]" is still a time, but without
        // a unit.
        bool unknownUnit;
        // Set when name and brackets disagree. For "t_ms" with "s" the reported unit is the one in
        // brackets, seconds; "t_ms" with "ms" is no conflict.
        bool conflictingUnit;
    } cases[] = {
        {"t", "", Role::Time, std::nullopt, 0, false, false},
        {"Time", "", Role::Time, std::nullopt, 0, false, false},
        {"TIMESTAMP", "", Role::Time, std::nullopt, 0, false, false},
        {"elapsed", "", Role::Time, std::nullopt, 0, false, false},
        {"time_s", "", Role::Time, TimeUnit::Seconds, 0, false, false},
        {"t_sec", "", Role::Time, TimeUnit::Seconds, 0, false, false},
        {"seconds", "", Role::Time, TimeUnit::Seconds, 0, false, false},
        {"secs", "", Role::Time, TimeUnit::Seconds, 0, false, false},
        {"t_ms", "", Role::Time, TimeUnit::Milliseconds, 0, false, false},
        {"Time_MS", "", Role::Time, TimeUnit::Milliseconds, 0, false, false},
        {"milliseconds", "", Role::Time, TimeUnit::Milliseconds, 0, false, false},
        {"millis", "", Role::Time, TimeUnit::Milliseconds, 0, false, false},
        {"time_us", "", Role::Time, TimeUnit::Microseconds, 0, false, false},
        {"timestamp_\xc2\xb5s", "", Role::Time, TimeUnit::Microseconds, 0, false, false},
        {"microseconds", "", Role::Time, TimeUnit::Microseconds, 0, false, false},
        {"elapsed_ns", "", Role::Time, TimeUnit::Nanoseconds, 0, false, false},
        {"nanoseconds", "", Role::Time, TimeUnit::Nanoseconds, 0, false, false},
        {"time", "ms", Role::Time, TimeUnit::Milliseconds, 0, false, false},
        {"t", "\xce\xbcs", Role::Time, TimeUnit::Microseconds, 0, false, false},
        {"t_ms", "ms", Role::Time, TimeUnit::Milliseconds, 0, false, false},
        {"t_ms", "s", Role::Time, TimeUnit::Seconds, 0, false, true},
        {"time", "min", Role::Time, std::nullopt, 0, true, false},
        {"g0", "", Role::Gauge, std::nullopt, 0, false, false},
        {"G5", "V", Role::Gauge, std::nullopt, 5, false, false},
        {"sg_3", "", Role::Gauge, std::nullopt, 3, false, false},
        {"gauge 12", "", Role::Gauge, std::nullopt, 12, false, false},
        {"Gauge1", "", Role::Gauge, std::nullopt, 1, false, false},
        {"th", "", Role::Thermistor, std::nullopt, 0, false, false},
        {"Fx", "N", Role::Axis, std::nullopt, 0, false, false},
        {"tz", "", Role::Axis, std::nullopt, 0, false, false},
        {"thermistor", "V", Role::Thermistor, std::nullopt, 0, false, false},
        {"Thermister", "", Role::Thermistor, std::nullopt, 0, false, false},
        {"temp", "", Role::Thermistor, std::nullopt, 0, false, false},
        {"Temperature", "", Role::Thermistor, std::nullopt, 0, false, false},
        // Names of no known role.
        {"s", "", Role::Unknown, std::nullopt, 0, false, false},
        {"ms", "", Role::Unknown, std::nullopt, 0, false, false},
        {"sec", "", Role::Unknown, std::nullopt, 0, false, false},
        {"times", "", Role::Unknown, std::nullopt, 0, false, false},
        {"time_min", "", Role::Unknown, std::nullopt, 0, false, false},
        {"x_ms", "", Role::Unknown, std::nullopt, 0, false, false},
        {"g", "", Role::Unknown, std::nullopt, 0, false, false},
        {"gx", "", Role::Unknown, std::nullopt, 0, false, false},
        {"g12345", "", Role::Unknown, std::nullopt, 0, false, false},
        {"channel0", "", Role::Unknown, std::nullopt, 0, false, false},
        {"a", "", Role::Unknown, std::nullopt, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " [" + c.unit + "]");
        const ColumnName n = recording::readColumnName({c.name, c.unit});
        EXPECT_EQ(n.role, c.role);
        EXPECT_EQ(n.unit, c.timeUnit);
        EXPECT_EQ(n.gauge, c.gauge);
        EXPECT_EQ(n.unknownUnit, c.unknownUnit);
        EXPECT_EQ(n.conflictingUnit, c.conflictingUnit);
    }
}

// The rule cases name their sensor by one of these, and shapeOf turns it into the shape the reader
// is given.
enum class Sensor {
    Plain,       // six gauges, compensation off: 6 or 7 values
    Compensated, // six gauges, compensation on: 7 values
    Forced,      // six gauges, compensation off, --time-column
    ForceTorque, // six axes
};

// The flag given to Widths::gauges is the compensation: without it six or seven values fit, with
// it the thermistor is required and only seven do.
Shape shapeOf(Sensor sensor) {
    switch (sensor) {
    case Sensor::Plain:
        // Two widths fit here, so a header of seven columns has two readings: six gauges and a
        // thermistor, or a time and six gauges. The cases refused as open come from this.
        return {.widths = Widths::gauges(6, false), .gauges = 6};
    case Sensor::Compensated:
        // Seven values are required, so "a,b,c,d,e,f,g" can only be gauges and thermistor and is
        // accepted, while the same header is refused for Plain.
        return {.widths = Widths::gauges(6, true), .gauges = 6};
    case Sensor::Forced:
        // The first column is taken as the time whatever unknown name it has, so "clock" passes
        // here and is refused for Plain.
        return {.widths = Widths::gauges(6, false), .timeColumn = true, .gauges = 6};
    case Sensor::ForceTorque:
        return {.widths = Widths::exactly(6), .axes = recording::kForceTorqueAxes};
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// One header and what must come of it: either a layout or an error, never both.
struct RuleCase {
    // Also the ending of the test's name, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    Sensor sensor;
    std::string header;
    // Columns count from 0 here and in values, but from 1 in the error texts: a time in column 0
    // is "column 1" there.
    std::optional<std::size_t> time;  // when read
    // The columns of the gauges or axes, with the thermistor last if there is one. A time, six
    // gauges and a thermistor give 1 to 7.
    std::vector<std::size_t> values;  // when read
    // Stays unset when a time is read but names no unit, as with "elapsed".
    std::optional<TimeUnit> timeUnit; // when read
    // The whole text, compared exactly. Empty means the header must be accepted, and only then are
    // the three fields above compared.
    std::string error;                // when refused
};

// GoogleTest finds this by the argument's type and prints the case by its name instead of its
// bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class ColumnRule : public testing::TestWithParam<RuleCase> {};

// The header, then one sample of the width it gives.
TEST_P(ColumnRule, NamesDecideOrTheRunStops) {
    const RuleCase& c = GetParam();
    // There is one field more than there are commas. A header of a time and six gauges has six
    // commas, so the sample becomes "1,2,3,4,5,6,7".
    std::size_t fields = 1;
    // Counting commas is enough because no header in the cases has a comma inside a name.
    for (const char ch : c.header) {
        fields += ch == ',' ? 1 : 0;
    }
    std::string sample;
    for (std::size_t f = 0; f < fields; ++f) {
        sample += (f ? "," : "") + std::to_string(f + 1);
    }
    const std::string text = c.header + "\n" + sample + "\n";
    // The outcome must be the same for each of these chunk settings, the error text included.
    for (const std::size_t chunk : {0, 1, 5}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const recording_test::Reading r =
            recording_test::readRecording(text, shapeOf(c.sensor), chunk);
        // Compared for accepted headers too, where the expected text is empty, so an unexpected
        // refusal shows its reason.
        EXPECT_EQ(r.error, c.error);
        if (!c.error.empty()) {
            // A refused header has no layout to compare; the next chunk setting is still tried.
            continue;
        }
        EXPECT_EQ(r.layout.time, c.time);
        EXPECT_EQ(r.layout.values, c.values);
        EXPECT_EQ(r.layout.timeUnit, c.timeUnit);
        ASSERT_EQ(r.samples.size(), 1u);
    }
}

// Six gauges numbered from 0. Placed after another name they move to columns 1 to 6.
const std::string kG = "g0,g1,g2,g3,g4,g5";
// The lists of expected value columns, named by their first and last index. Those from 1 belong to
// headers whose column 0 is the time.
const std::vector<std::size_t> k0to5{0, 1, 2, 3, 4, 5};
const std::vector<std::size_t> k0to6{0, 1, 2, 3, 4, 5, 6};
const std::vector<std::size_t> k1to6{1, 2, 3, 4, 5, 6};
const std::vector<std::size_t> k1to7{1, 2, 3, 4, 5, 6, 7};
constexpr auto kS = TimeUnit::Seconds;
constexpr auto kMs = TimeUnit::Milliseconds;
constexpr auto kUs = TimeUnit::Microseconds;
// The end of the message for a first column that could be either; the cases put the line, the
// column and its name before it.
const std::string kOpen = "may be a time or the first gauge: name it as a time (t, time, "
                          "time_s, time_ms, time_us, ...) or as a gauge (g0, g1, ...), or give "
                          "--time-column";

// Place and name have to agree. Gauges may be numbered from 0 or from 1, but must run in order: in
// "g0,g1,g5" the third is refused. "t" is a time in the first column and the thermistor after the
// gauges. Unknown names pass where the count leaves one reading: six are the gauges, seven are
// open, eight fit nothing. A time is taken off before counting, so "time_s" with five gauges is
// refused, although six columns alone would fit.
INSTANTIATE_TEST_SUITE_P(
    Headers, ColumnRule,
    testing::Values(
        // Times by their names, with their units.
        RuleCase{"time_s", Sensor::Plain, "time_s," + kG, 0, k1to6, kS, ""},
        RuleCase{"seconds", Sensor::Plain, "seconds," + kG, 0, k1to6, kS, ""},
        RuleCase{"elapsed", Sensor::Plain, "elapsed," + kG, 0, k1to6, std::nullopt, ""},
        RuleCase{"t_ms", Sensor::Plain, "t_ms," + kG, 0, k1to6, kMs, ""},
        RuleCase{"time_us_with_thermistor", Sensor::Plain, "time_us," + kG + ",thermistor", 0,
                 k1to7, kUs, ""},
        RuleCase{"time_in_brackets", Sensor::Compensated, "time [ms]," + kG + ",temp", 0, k1to7,
                 kMs, ""},
        RuleCase{"t_then_temperature_as_t", Sensor::Compensated, "time," + kG + ",t", 0, k1to7,
                 std::nullopt, ""},
        // Gauges and the thermistor by their names and places.
        RuleCase{"gauges", Sensor::Plain, kG, std::nullopt, k0to5, std::nullopt, ""},
        RuleCase{"gauges_and_thermistor", Sensor::Plain, kG + ",th", std::nullopt, k0to6,
                 std::nullopt, ""},
        RuleCase{"gauges_from_1", Sensor::Plain, "sg1,sg2,sg3,sg4,sg5,sg6", std::nullopt, k0to5,
                 std::nullopt, ""},
        RuleCase{"thermistor_named_t", Sensor::Compensated, kG + ",t", std::nullopt, k0to6,
                 std::nullopt, ""},
        RuleCase{"unknown_names_the_count_decides", Sensor::Plain, "a,b,c,d,e,f", std::nullopt,
                 k0to5, std::nullopt, ""},
        RuleCase{"unknown_names_after_a_time", Sensor::Plain, "t,a,b,c,d,e,f", 0, k1to6,
                 std::nullopt, ""},
        RuleCase{"unknown_names_with_compensation", Sensor::Compensated, "a,b,c,d,e,f,g",
                 std::nullopt, k0to6, std::nullopt, ""},
        RuleCase{"forced_time_of_no_known_name", Sensor::Forced, "clock," + kG, 0, k1to6,
                 std::nullopt, ""},
        RuleCase{"forced_time_named_time", Sensor::Forced, "t_ms," + kG, 0, k1to6, kMs, ""},
        // Open: the first column may be a time or the first gauge.
        RuleCase{"seven_unknown_names",
                 Sensor::Plain,
                 "a,b,c,d,e,f,g",
                 {},
                 {},
                 {},
                 "line 1: column 1 \"a\" " + kOpen},
        RuleCase{"an_unknown_name_before_six_gauges",
                 Sensor::Plain,
                 "clock," + kG,
                 {},
                 {},
                 {},
                 "line 1: column 1 \"clock\" " + kOpen},
        RuleCase{"time_ms_misspelt",
                 Sensor::Plain,
                 "tme_ms," + kG,
                 {},
                 {},
                 {},
                 "line 1: column 1 \"tme_ms\" " + kOpen},
        // Names against places.
        RuleCase{"a_time_not_first",
                 Sensor::Plain,
                 kG + ",time",
                 {},
                 {},
                 {},
                 "line 1: column 7 \"time\" names a time: a time column comes first"},
        RuleCase{"time_after_axes",
                 Sensor::ForceTorque,
                 "Fx,Fy,Fz,Tx,Ty,Tz,time_ms",
                 {},
                 {},
                 {},
                 "line 1: column 7 \"time_ms\" names a time: a time column comes first"},
        RuleCase{"a_seventh_gauge",
                 Sensor::Plain,
                 "g0,g1,g2,g3,g4,g5,g6",
                 {},
                 {},
                 {},
                 "line 1: column 7 \"g6\" names a gauge but stands where the thermistor is read, "
                 "after the sensor's 6 gauges"},
        RuleCase{"gauges_out_of_order",
                 Sensor::Plain,
                 "g0,g1,g5,g3,g4,g2",
                 {},
                 {},
                 {},
                 "line 1: column 3 \"g5\" names a gauge but stands where gauge 3 of 6 is read"},
        RuleCase{"gauges_from_1_and_a_seventh",
                 Sensor::Plain,
                 "g1,g2,g3,g4,g5,g6,g7",
                 {},
                 {},
                 {},
                 "line 1: column 7 \"g7\" names a gauge but stands where the thermistor is read, "
                 "after the sensor's 6 gauges"},
        RuleCase{"thermistor_among_gauges",
                 Sensor::Plain,
                 "g0,g1,g2,g3,g4,thermistor",
                 {},
                 {},
                 {},
                 "line 1: column 6 \"thermistor\" names the thermistor but stands where gauge 6 "
                 "of 6 is read"},
        // A recording of forces is not one of voltages, however many columns.
        RuleCase{"forces_where_gauges_are_read",
                 Sensor::Plain,
                 "Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]",
                 {},
                 {},
                 {},
                 "line 1: column 1 \"Fx\" names a force or torque but stands where gauge 1 of 6 "
                 "is read"},
        RuleCase{"forces_and_time_where_gauges_are_read",
                 Sensor::Plain,
                 "t [s],Fx,Fy,Fz,Tx,Ty,Tz",
                 {},
                 {},
                 {},
                 "line 1: column 2 \"Fx\" names a force or torque but stands where gauge 1 of 6 "
                 "is read"},
        RuleCase{"a_torque_where_the_thermistor_is_read",
                 Sensor::Plain,
                 kG + ",Tz",
                 {},
                 {},
                 {},
                 "line 1: column 7 \"Tz\" names a force or torque but stands where the "
                 "thermistor is read, after the sensor's 6 gauges"},
        RuleCase{"forced_time_over_a_force",
                 Sensor::Forced,
                 "Fx,g0,g1,g2,g3,g4,g5",
                 {},
                 {},
                 {},
                 "line 1: column 1 \"Fx\" names a force or torque but stands where --time-column "
                 "reads the time"},
        RuleCase{"forced_time_over_a_gauge",
                 Sensor::Forced,
                 kG + ",th",
                 {},
                 {},
                 {},
                 "line 1: column 1 \"g0\" names a gauge but stands where --time-column reads the "
                 "time"},
        RuleCase{"two_units",
                 Sensor::Plain,
                 "t_ms [s]," + kG,
                 {},
                 {},
                 {},
                 "line 1: column 1 \"t_ms\" names one time unit and its brackets another"},
        // Counts no reading fits.
        RuleCase{"eight_unknown_names",
                 Sensor::Plain,
                 "a,b,c,d,e,f,g,h",
                 {},
                 {},
                 {},
                 "line 1: the header has 8 value columns, expected 6 or 7"},
        RuleCase{"time_and_five",
                 Sensor::Plain,
                 "time_s,g0,g1,g2,g3,g4",
                 {},
                 {},
                 {},
                 "line 1: the header has 5 value columns after the time, expected 6 or 7"}),
    [](const auto& param) { return std::string(param.param.name); });

// The unit a time column is read in, and the one wording of it.
TEST(TimeColumn, UnitAndWords) {
    // The unit is settled in a second step, after the header was accepted, so these headers all
    // read without an error, even the one with the unit "min".
    const struct {
        const char* header;
        // This and assumed are compared only where the unit is accepted; in the row with a refusal
        // they play no part.
        TimeUnit unit;
        // True when the header names no unit and seconds are taken instead, as for a plain "t".
        bool assumed;
        // Quotes the column as the header has it, brackets included, and says so when the unit was
        // assumed.
        const char* words;
        // Empty when the unit is accepted.
        const char* refusal;
    } cases[] = {
        {"t [ms],Fx,Fy,Fz,Tx,Ty,Tz", TimeUnit::Milliseconds, false,
         "time column 1 \"t [ms]\" in ms", ""},
        {"time_us,Fx,Fy,Fz,Tx,Ty,Tz", TimeUnit::Microseconds, false,
         "time column 1 \"time_us\" in us", ""},
        {"t,Fx,Fy,Fz,Tx,Ty,Tz", TimeUnit::Seconds, true, "time column 1 \"t\" in s (no unit named)",
         ""},
        {"time [min],Fx,Fy,Fz,Tx,Ty,Tz", TimeUnit::Seconds, true, "",
         "the time column's unit \"min\" is not one of s, ms, us, ns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // The sensor takes exactly six values, so of the seven columns the first is left as the
        // time.
        const recording_test::Reading r = recording_test::readRecording(
            std::string(c.header) + "\n0,1,2,3,4,5,6\n", shapeOf(Sensor::ForceTorque));
        // The layout is used below, so a refused header ends the test here.
        ASSERT_EQ(r.error, "");
        recording::TimeReading reading;
        const recording::Problem p = recording::readTimeUnit(r.layout, reading);
        // Checked in both outcomes: without a problem the description must be the empty text.
        EXPECT_EQ(recording::describe(p), c.refusal);
        // A Problem converts to true when something is wrong, so this branch is the accepted unit.
        if (!p) {
            EXPECT_EQ(reading.unit, c.unit);
            EXPECT_EQ(reading.assumed, c.assumed);
            EXPECT_EQ(recording::describeTimeColumn(r.layout, reading), c.words);
        } else {
            // Field and line count from 1: the time is the first column, and its unit stands in
            // the header line.
            EXPECT_EQ(p.field, 1u);
            EXPECT_EQ(p.line, 1u);
        }
    }
}

} // namespace
