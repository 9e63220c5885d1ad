// Reading gauge voltages from text: the header's names, a time column and
// its unit, and which faults skip a line and which stop the input.

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "voltage_format.hpp"

namespace {

using pendraview::VoltageParser;
using Kind = VoltageParser::Kind;

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct VoltageCase {
    const char* name;
    bool compensation = false; // six gauges, with a thermistor column allowed or required
    bool timeColumn = false;
    std::vector<std::string> lines;
    // What the last line gives.
    Kind kind = Kind::Sample;
    std::vector<double> volts{};
    double time = kNone;
    // For other kinds: words the note holds.
    std::string note{};
};

void PrintTo(const VoltageCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadsVoltages : public testing::TestWithParam<VoltageCase> {};

TEST_P(ReadsVoltages, LastLineGivesWhatTheInputSays) {
    const VoltageCase& c = GetParam();
    VoltageParser parser(recording::Widths::gauges(6, c.compensation), c.timeColumn, 6);
    VoltageParser::Outcome outcome;
    for (const std::string& line : c.lines) {
        outcome = parser.Feed(line);
    }
    ASSERT_EQ(outcome.kind, c.kind) << outcome.note;
    EXPECT_EQ(parser.LineNumber(), c.lines.size());
    if (c.kind != Kind::Sample) {
        EXPECT_NE(outcome.note.find(c.note), std::string::npos) << outcome.note;
        return;
    }
    EXPECT_EQ(outcome.sample.line, c.lines.size());
    const std::span<const double> volts = parser.Volts();
    EXPECT_EQ(std::vector<double>(volts.begin(), volts.end()), c.volts);
    if (std::isnan(c.time)) {
        EXPECT_TRUE(std::isnan(outcome.sample.time));
        EXPECT_FALSE(parser.HasTime());
    } else {
        EXPECT_EQ(outcome.sample.time, c.time);
        EXPECT_TRUE(parser.HasTime());
    }
}

const std::vector<double> k6{0.5, -1, 2, 0, 1.25, -0.75};
const std::vector<double> k7{0.5, -1, 2, 0, 1.25, -0.75, 2.5};

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadsVoltages,
    testing::Values(
        VoltageCase{.name = "bare_gauges", .lines = {"0.5,-1,2,0,1.25,-0.75"}, .volts = k6},
        VoltageCase{.name = "gauges_and_thermistor_allowed",
                    .lines = {"0.5,-1,2,0,1.25,-0.75,2.5"},
                    .volts = k7},
        VoltageCase{.name = "thermistor_required_and_missing",
                    .compensation = true,
                    .lines = {"0.5,-1,2,0,1.25,-0.75"},
                    .kind = Kind::Unreadable,
                    .note = "7"},
        VoltageCase{.name = "named_gauges",
                    .lines = {"g0,g1,g2,g3,g4,g5", "0.5,-1,2,0,1.25,-0.75"},
                    .volts = k6},
        VoltageCase{
            .name = "named_gauges_and_thermistor",
            .lines = {"SG_0,SG_1,SG_2,SG_3,SG_4,SG_5,thermistor", "0.5,-1,2,0,1.25,-0.75,2.5"},
            .volts = k7},
        // A header that no position can honour stops the input: lines after
        // it are not taken by position.
        VoltageCase{.name = "gauges_named_out_of_their_places_stop_the_input",
                    .lines = {"g5,g4,g3,g2,g1,g0"},
                    .kind = Kind::Refused,
                    .note = "g5"},
        VoltageCase{.name = "nothing_is_read_after_misplaced_names",
                    .lines = {"g5,g4,g3,g2,g1,g0", "-0.75,1.25,0,2,-1,0.5"},
                    .kind = Kind::Skipped},
        VoltageCase{.name = "an_open_first_column_stops_the_input",
                    .lines = {"x,g0,g1,g2,g3,g4,g5"},
                    .kind = Kind::Refused,
                    .note = "x"},
        VoltageCase{.name = "two_time_units_stop_the_input",
                    .lines = {"t_ms [s],g0,g1,g2,g3,g4,g5"},
                    .kind = Kind::Refused,
                    .note = "t_ms"},
        VoltageCase{.name = "header_alone", .lines = {"g0,g1,g2,g3,g4,g5"}, .kind = Kind::Header},
        VoltageCase{.name = "time_named_in_milliseconds",
                    .lines = {"t [ms],g0,g1,g2,g3,g4,g5", "1500,0.5,-1,2,0,1.25,-0.75"},
                    .volts = k6,
                    .time = 1.5},
        VoltageCase{.name = "time_column_asked_for_is_seconds",
                    .timeColumn = true,
                    .lines = {"0.25,0.5,-1,2,0,1.25,-0.75"},
                    .volts = k6,
                    .time = 0.25},
        VoltageCase{.name = "byte_order_mark_before_the_first_sample",
                    .lines = {"\xEF\xBB\xBF"
                              "0.5,-1,2,0,1.25,-0.75"},
                    .volts = k6},
        VoltageCase{.name = "comment_and_blank_lines_skipped",
                    .lines = {"# gauges", "", "0.5,-1,2,0,1.25,-0.75"},
                    .volts = k6},
        VoltageCase{
            .name = "a_bad_line_is_skipped_the_next_is_read",
            .lines = {"0.5,-1,2,0,1.25,-0.75", "0.5,x,2,0,1.25,-0.75", "0.5,-1,2,0,1.25,-0.75"},
            .volts = k6},
        VoltageCase{.name = "not_a_number",
                    .lines = {"0.5,-1,2,0,1.25,-0.75", "0.5,x,2,0,1.25,-0.75"},
                    .kind = Kind::Unreadable,
                    .note = "x"},
        VoltageCase{.name = "time_not_a_number",
                    .timeColumn = true,
                    .lines = {"0,0.5,-1,2,0,1.25,-0.75", "soon,0.5,-1,2,0,1.25,-0.75"},
                    .kind = Kind::Unreadable,
                    .note = "soon"},
        VoltageCase{.name = "unknown_time_unit_stops_the_input",
                    .lines = {"t [fortnights],g0,g1,g2,g3,g4,g5"},
                    .kind = Kind::Refused,
                    .note = "fortnights"},
        VoltageCase{.name = "nothing_is_read_after_a_refusal",
                    .lines = {"t [fortnights],g0,g1,g2,g3,g4,g5", "0,0.5,-1,2,0,1.25,-0.75"},
                    .kind = Kind::Skipped},
        VoltageCase{.name = "header_too_wide_stops_the_input",
                    .lines = {"a,b,c,d,e,f,g,h,i"},
                    .kind = Kind::Refused}),
    [](const testing::TestParamInfo<VoltageCase>& p) { return std::string(p.param.name); });

TEST(VoltageParser, ALineTooLongIsCountedAndSkipped) {
    VoltageParser parser(recording::Widths::gauges(6, false), false, 6);
    EXPECT_EQ(parser.Feed("0.5,-1,2,0,1.25,-0.75").kind, Kind::Sample);
    const VoltageParser::Outcome outcome = parser.FeedTooLong(1024);
    EXPECT_EQ(outcome.kind, Kind::Unreadable);
    EXPECT_EQ(outcome.note, "line longer than 1024 characters");
    EXPECT_EQ(parser.LineNumber(), 2U);
    const VoltageParser::Outcome next = parser.Feed("1,1,1,1,1,1");
    EXPECT_EQ(next.kind, Kind::Sample);
    EXPECT_EQ(next.sample.line, 3U);
}

} // namespace
