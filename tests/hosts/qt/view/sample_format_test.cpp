// Reading samples from text: numbers, headers, and the lines to skip.

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_format.hpp"
#include "saturated_column.hpp"

namespace {

using pendraview::SampleParser;
using Kind = SampleParser::Kind;
using Values = std::array<double, pendraview::kComponents>;

// The lines go in order to one parser, and only the outcome of the last is compared, so the last
// line of each case has to be one that gives a sample.
struct ReadCase {
    const char* name;
    std::vector<std::string> lines;
    // What the last line gives.
    Values values;
    // NaN stands for "no time expected". The time_column, time_in_milliseconds and comment_header
    // cases set a real one, in seconds.
    double time = std::numeric_limits<double>::quiet_NaN();
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadsSamples : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsSamples, LastLineGivesTheValues) {
    const auto& c = GetParam();
    SampleParser parser;
    SampleParser::Outcome outcome;
    // One parser takes all the lines, since a header or an earlier sample decides how the later
    // ones are read. Each outcome overwrites the one before, so what an unreadable line gave on
    // the way is not looked at here.
    for (const auto& line : c.lines) {
        outcome = parser.Feed(line);
    }
    // Without a sample the checks below would compare leftovers, so the test stops here and prints
    // the parser's own reason.
    ASSERT_EQ(outcome.kind, Kind::Sample) << outcome.note;
    // The values are compared exactly, without a tolerance: "1E-3" has to give the same double as
    // the literal 0.001. A zero and a minus zero compare equal.
    EXPECT_EQ(outcome.sample.values, c.values);
    EXPECT_EQ(outcome.sample.line, c.lines.size());
    // NaN is unequal even to itself, so a missing time has to be asked for with isnan.
    if (std::isnan(c.time)) {
        EXPECT_TRUE(std::isnan(outcome.sample.time));
    } else {
        EXPECT_DOUBLE_EQ(outcome.sample.time, c.time);
    }
}

// Values are held in the order Fx, Fy, Fz, Tx, Ty, Tz, whatever the order of the columns:
// "6,5,4,3,2,1" under a header from Tz to Fx gives this same array.
const Values k123456{1, 2, 3, 4, 5, 6};

// GoogleTest builds the test names from the lambda's result, so each case name has to be unique
// and made of letters, digits and underscores. The byte order mark is a string literal of its own
// because a hex escape takes in every hex digit that follows: joined to the text, "\xbf" would
// swallow the "1".
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadsSamples,
    testing::Values(
        ReadCase{"commas", {"1,2,3,4,5,6"}, k123456},
        ReadCase{"white_space", {"1 2\t3   4 5 6"}, k123456},
        ReadCase{"commas_with_blanks", {" 1, 2 ,3,\t4,5 , 6 "}, k123456},
        ReadCase{"notation", {"+1,-2.5,3e2,.5,-0,1E-3"}, {1, -2.5, 300, 0.5, -0.0, 0.001}},
        ReadCase{"byte_order_mark",
                 {"\xef\xbb\xbf"
                  "1,2,3,4,5,6"},
                 k123456},
        ReadCase{
            "blank_and_comment_lines", {"", "   ", "# recorded today", "1 2 3 4 5 6"}, k123456},
        ReadCase{"named_header",
                 {"Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]", "1,2,3,4,5,6"},
                 k123456},
        ReadCase{"time_column",
                 {"t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]", "0.25,1,2,3,4,5,6"},
                 k123456,
                 0.25},
        ReadCase{"time_in_milliseconds",
                 {"time [ms] Fx Fy Fz Tx Ty Tz", "250 1 2 3 4 5 6"},
                 k123456,
                 0.25},
        ReadCase{"columns_in_another_order", {"Tz,Ty,Tx,Fz,Fy,Fx", "6,5,4,3,2,1"}, k123456},
        ReadCase{"names_ignore_case_and_quotes",
                 {"\"fx (N)\",\"FY (N)\",fz,tx,ty,tz,extra", "1,2,3,4,5,6,x"},
                 k123456},
        ReadCase{"spaced_header_with_units",
                 {"Fx [N]  Fy [N]  Fz [N]  Tx [Nm]  Ty [Nm]  Tz [Nm]", "1 2 3 4 5 6"},
                 k123456},
        ReadCase{"comment_header",
                 {"# t [s] Fx [N] Fy [N] Fz [N] Tx [Nm] Ty [Nm] Tz [Nm]", "0.5 1 2 3 4 5 6"},
                 k123456,
                 0.5},
        ReadCase{"header_in_order_without_the_names", {"a,b,c,d,e,f", "1,2,3,4,5,6"}, k123456},
        ReadCase{"bad_first_line_then_good", {"1,2,nan,4,5,6", "1,2,3,4,5,6"}, k123456},
        ReadCase{"bad_line_then_good", {"1,2,3,4,5,6", "1,2", "1,2,3,4,5,6"}, k123456}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SampleHeader, KeepsUnitsAndRefusesWhatItCannotMap) {
    SampleParser named;
    const auto header = named.Feed("t [s],Fx [N],Fy [N],Fz [N],Tx [N-m],Ty [N-m],Tz [N-m]");
    EXPECT_EQ(header.kind, Kind::Header);
    EXPECT_EQ(header.note, "");
    EXPECT_TRUE(named.Layout().named);
    EXPECT_EQ(named.Layout().forceUnit, "N");
    EXPECT_EQ(named.Layout().torqueUnit, "N-m");
    // The layout holds the index of the time column, counted from 0, while the messages below
    // count columns from 1.
    EXPECT_EQ(named.Layout().time, 0u);

    // Columns that are not all six axes, or a time in a unit not known: no
    // line of the input can be shown rightly, so none is.
    const struct {
        const char* header;
        const char* note;
    } refused[] = {
        {"Fx,Fy,Fz,Mx,My,Mz", "the header names no column Tx, Ty, Tz"},
        {"g0,g1,g2,g3,g4,g5,thermistor", "the header has 7 value columns, expected 6"},
        {"t [min],Fx,Fy,Fz,Tx,Ty,Tz", "the time column's unit \"min\" is not one of s, ms, us, ns"},
        {"Fx,Fy,Fz,Tx,Ty,Tz,time_ms",
         "column 7 \"time_ms\" names a time: a time column comes first"},
        {"t_ms [s],Fx,Fy,Fz,Tx,Ty,Tz",
         "column 1 \"t_ms\" names one time unit and its brackets another"},
    };
    // A refusal lasts for the rest of the input, so each header needs a new parser. The good line
    // fed after it shows this: it comes back as Skipped, not as a sample.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.header);
        SampleParser parser;
        const auto outcome = parser.Feed(r.header);
        EXPECT_EQ(outcome.kind, Kind::Refused);
        EXPECT_EQ(outcome.note, r.note);
        EXPECT_EQ(parser.Feed("1,2,3,4,5,6").kind, Kind::Skipped);
    }
}

// Every millisecond stamp from 1 to 99,999 is the time veltrox convert
// writes for it: the stamp divided by 1000, rounded once.
TEST(SampleTime, MillisecondsAreTheCommandsSeconds) {
    // The unit can stand in the column's name or in brackets after it, and both ways have to give
    // the same times.
    for (const char* header : {"time_ms,Fx,Fy,Fz,Tx,Ty,Tz", "t [ms],Fx,Fy,Fz,Tx,Ty,Tz"}) {
        SCOPED_TRACE(header);
        SampleParser parser;
        ASSERT_EQ(parser.Feed(header).kind, Kind::Header);
        for (int ms = 1; ms <= 99'999; ++ms) {
            const auto outcome = parser.Feed(std::to_string(ms) + ",1,2,3,4,5,6");
            ASSERT_EQ(outcome.kind, Kind::Sample);
            // Both operands are exact doubles, so the division is the only step that rounds.
            const double expected = ms / 1000.0;
            // The bytes are compared because a tolerance would hide an error in the last bit, such
            // as multiplying by 0.001 can give: 0.001 is itself rounded, so the product would be
            // rounded twice.
            ASSERT_EQ(std::memcmp(&outcome.sample.time, &expected, sizeof expected), 0) << ms;
        }
    }
}

struct BadCase {
    const char* name;
    std::vector<std::string> lines; // the last one is unreadable
    const char* note;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class SkipsUnreadable : public testing::TestWithParam<BadCase> {};

TEST_P(SkipsUnreadable, SaysWhy) {
    const auto& c = GetParam();
    SampleParser parser;
    SampleParser::Outcome outcome;
    for (const auto& line : c.lines) {
        outcome = parser.Feed(line);
    }
    // Unreadable is not Refused: the parser goes on with the next line, as the bad_line_then_good
    // case above shows.
    EXPECT_EQ(outcome.kind, Kind::Unreadable);
    EXPECT_EQ(outcome.note, c.note);
    // The unreadable line has been counted as well: after the three lines of second_header the
    // number is 3.
    EXPECT_EQ(parser.LineNumber(), c.lines.size());
}

// The expected width comes from the header, time included (7 in missing_named_column), and is 6
// without one. Once samples have been read, a header is taken as values and fails at its first
// field. In decimal_comma the semicolons part the fields, which leaves the comma inside a number.
// A long word is quoted up to its 40th character, then "...".
INSTANTIATE_TEST_SUITE_P(
    Lines, SkipsUnreadable,
    testing::Values(
        BadCase{"too_few", {"1,2,3"}, "expected 6 values, found 3"},
        BadCase{"word", {"1,2,3,4,5,6", "1,2,x,4,5,6"}, "'x' is not a number"},
        BadCase{"empty_field", {"1,,3,4,5,6"}, "value 2 is empty"},
        BadCase{"two_points", {"1.2.3 2 3 4 5 6"}, "'1.2.3' is not a number"},
        BadCase{"double_sign", {"1,2,3,4,5,+-6"}, "'+-6' is not a number"},
        BadCase{"overflow", {"1e999,2,3,4,5,6"}, "'1e999' is not a finite number"},
        BadCase{"not_a_number", {"1,2,3,nan,5,6"}, "'nan' is not a finite number"},
        BadCase{"infinity", {"1,2,3,4,5,-inf"}, "'-inf' is not a finite number"},
        BadCase{"missing_named_column",
                {"t,Fx,Fy,Fz,Tx,Ty,Tz", "0,1,2,3,4,5"},
                "expected 7 values, found 6"},
        BadCase{"more_than_six", {"1,2,3,4,5,6,7,8"}, "expected 6 values, found 8"},
        BadCase{"width_changes", {"1,2,3,4,5,6", "1,2,3,4,5,6,7"}, "expected 6 values, found 7"},
        BadCase{"decimal_comma",
                {"0,1;0,2;0,3;0,4;0,5;0,6"},
                "\"0,1\" has a decimal comma; numbers are written with a full stop"},
        BadCase{"time_not_a_number",
                {"time,Fx,Fy,Fz,Tx,Ty,Tz", "12:00,1,2,3,4,5,6"},
                "the time column holds \"12:00\", not a number"},
        BadCase{"time_with_a_leading_zero",
                {"t [ms],Fx,Fy,Fz,Tx,Ty,Tz", "0250,1,2,3,4,5,6"},
                "the time column holds \"0250\", not a number"},
        BadCase{"leading_zero",
                {"1,2,3,4,5,6", "1,2,3,4,5,-06"},
                "field 6 has digits after a leading zero: \"-06\" (the fraction of a number with "
                "a decimal comma? numbers are written with a full stop)"},
        BadCase{"second_header",
                {"Fx,Fy,Fz,Tx,Ty,Tz", "1,2,3,4,5,6", "Fx,Fy,Fz,Tx,Ty,Tz"},
                "'Fx' is not a number"},
        BadCase{"long_word_is_cut",
                {"1,2,3,4,5,6", "1,2,3,4,5,abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"},
                "'abcdefghijklmnopqrstuvwxyzabcdefghijklmn...' is not a number"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SampleLines, TooLongCountsAsALine) {
    SampleParser parser;
    parser.Feed("1,2,3,4,5,6");
    // The parser gets only the limit, which it puts in the message, and not the text of the line.
    const auto outcome = parser.FeedTooLong(64);
    EXPECT_EQ(outcome.kind, Kind::Unreadable);
    EXPECT_EQ(outcome.note, "line longer than 64 characters");
    EXPECT_EQ(parser.Feed("1,2,3,4,5,6").sample.line, 3u);
}

} // namespace

namespace {

// The "saturated" column beside the forces: found by name, read per line.
TEST(SaturatedColumn, IsFoundByItsNameAndReadAsZeroOrOne) {
    const struct {
        const char* header;
        const char* line;
        // Whether the column is present depends on the header alone: it stays true where the
        // line's own value is bad.
        bool present;
        bool saturated;
        const char* problem; // the start of the message; null for none
    } cases[] = {
        {"t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm],saturated", "0.1,1,2,3,4,5,6,1", true,
         true, nullptr},
        {"Fx,Fy,Fz,Tx,Ty,Tz,saturated", "1,2,3,4,5,6,0", true, false, nullptr},
        {"saturated Fx Fy Fz Tx Ty Tz", "1 1 2 3 4 5 6", true, true, nullptr},
        {"Fx,Fy,Fz,Tx,Ty,Tz,Saturated", "1,2,3,4,5,6,1", true, true, nullptr},
        {"Fx,Fy,Fz,Tx,Ty,Tz,saturated", "1,2,3,4,5,6,2", true, false, "saturated must be 0 or 1"},
        {"Fx,Fy,Fz,Tx,Ty,Tz,saturated", "1,2,3,4,5,6,yes", true, false, "field 7"},
        {"Fx,Fy,Fz,Tx,Ty,Tz", "1,2,3,4,5,6", false, false, nullptr},
        {nullptr, "1,2,3,4,5,6", false, false, nullptr}, // no header at all
    };
    for (const auto& c : cases) {
        pendraview::SaturatedColumn column;
        if (c.header != nullptr) {
            column.Start(c.header);
        }
        // Start also gets the line of values, and after a header this second call must not lose
        // the column already found. Without a header it is the first call, and finds no column.
        column.Start(c.line);
        EXPECT_EQ(column.Present(), c.present) << c.line;
        bool saturated = false;
        // The flag comes back through the last argument, the problem as the result. In the two
        // cases with a problem the flag has to be left false.
        const auto problem = column.Read(c.line, 2, saturated);
        EXPECT_EQ(saturated, c.saturated) << c.line;
        if (c.problem == nullptr) {
            // The message after the check is evaluated only when the check fails, so the problem
            // is dereferenced only when there is one.
            EXPECT_FALSE(problem) << c.line << ": " << *problem;
        } else {
            // This has to stop the test, since the next line dereferences the problem.
            ASSERT_TRUE(problem) << c.line;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

} // namespace
