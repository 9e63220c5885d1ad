// The grammar of a recording, rule by rule: what is read, and what is refused
// with its line and the reason, whatever the chunks the bytes arrive in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_reading.hpp"

namespace {

using recording::Shape;
using recording::Widths;
using recording_test::readRecording;

// Runs a table of texts through the recording reader and compares samples, line numbers, time
// texts and the error message with what the table gives; two further tests check the column layout
// and the length of binary data. A case picks one of these readers, and shapeOf turns it into the
// Shape that readRecording takes beside the text. The parameterized test reads one text five times
// at different chunk sizes and expects the same outcome each time, so a result that depends on
// where the bytes are cut fails. A text refused at a later line still has to give the samples
// before it. The tests share constants only, so they can run in any order.
enum class Reader {
    Gauges,      // six gauges, compensation off: 6 or 7 values
    Compensated, // six gauges, compensation on: 7 values
    TimeForced,  // six gauges, compensation off, a time column forced
    ForceTorque, // six axes, named by a header or in order
};

// Designated initializers set only the fields that matter to a reader; the others keep the
// defaults of Shape. The switch has no default label, so a compiler that checks enum switches can
// point out a reader added without a shape.
Shape shapeOf(Reader reader) {
    switch (reader) {
    case Reader::Gauges:
        // Both 6 and 7 values pass here, but the first width met then holds for the rest: after a
        // line of 6, a line of 7 is refused with "7 values, expected 6".
        return {.widths = Widths::gauges(6, false), .gauges = 6};
    case Reader::Compensated:
        // The seventh value is required: "1,2,3,4,5,6,7" is one sample, and the same line without
        // the 7 is refused with "6 values, expected 7".
        return {.widths = Widths::gauges(6, true), .gauges = 6};
    case Reader::TimeForced:
        // The first column is taken as time even where no header says so.
        // "12:00:00.001,1,2,3,4,5,6" gives the sample 1 to 6 and its time text here, while the
        // Gauges reader refuses the same line because field 1 is not a number.
        return {.widths = Widths::gauges(6, false), .timeColumn = true, .gauges = 6};
    case Reader::ForceTorque:
        // With a header, columns are found by axis name and samples come out in axis order:
        // "Tz,Ty,Tx,Fz,Fy,Fx" over "6,5,4,3,2,1" gives 1 to 6, and an extra named column is left
        // out. Without a header the width is strict, so 8 values are refused.
        return {.widths = Widths::exactly(6), .axes = recording::kForceTorqueAxes};
    }
    // Reached only by a value that is none of the enumerators; it gives the function a result on
    // every path.
    return {};
}

using Samples = std::vector<std::vector<double>>;
// Whole numbers this small are exact in a double, so samples can be compared with == and need no
// tolerance.
const std::vector<double> k1to6{1, 2, 3, 4, 5, 6};
// Differs from the first sample in every value, so a sample read twice or in the wrong order
// cannot pass for the other.
const std::vector<double> k7to12{7, 8, 9, 10, 11, 12};

// One row of the table: a text, the reader it goes to, and what must come out. Lines and times
// left empty are not compared, so a row can state only what it is about.
struct GrammarCase {
    // Lines, times and error may be left off, but only from the end. A row that expects an error
    // therefore writes {} for the lines or times it leaves open; without those placeholders the
    // message would land in the wrong parameter.
    GrammarCase(const char* name_, Reader reader_, std::string text_, Samples samples_,
                std::vector<std::uint64_t> lines_ = {}, std::vector<std::string> times_ = {},
                std::string error_ = {})
        : name(name_), reader(reader_), text(std::move(text_)), samples(std::move(samples_)),
          lines(std::move(lines_)), times(std::move(times_)), error(std::move(error_)) {}

    // Serves as the test's name too, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest demands. The pointer is kept as it is, which suits
    // string literals because they outlive the tests.
    const char* name;
    Reader reader;
    // A std::string, so a zero byte can be part of the input. The row with control bytes passes
    // its length, 33, since a literal converted without one would end at the \0. The byte order
    // mark rows split their literals after \xbf because a hex escape takes in the digits that
    // follow it: "\xbf1" would be one escape.
    std::string text;
    Samples samples;
    // Counted from 1 in the text as it stands, with blank lines, comments and the header included:
    // two blank lines, a sample, two blank lines and a sample give 3 and 6. CR LF counts once, but
    // a lone CR after it makes a further, empty line.
    std::vector<std::uint64_t> lines; // of each sample; not checked when empty
    // Kept as text, not as numbers, so "12:00:01" and "0.25" both come back as written.
    std::vector<std::string> times;   // with a time column; not checked when empty
    // Compared as a whole, so a change of wording in the reader needs a change here. A quoted
    // field is cut after 40 bytes, but not inside a character: with 39 letters before a two-byte
    // character, the cut falls after the 39. An empty error does not imply samples: a header alone
    // passes with none, while a text with only a blank line and a comment gives "no samples".
    std::string error;                // empty when all is read
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GrammarCase. Without it a failure would show the bytes of the struct instead of the case's name.
void PrintTo(const GrammarCase& c, std::ostream* os) {
    *os << c.name;
}

class Grammar : public testing::TestWithParam<GrammarCase> {};

// The checks are EXPECT, not ASSERT, so one failure does not hide the other differences or the
// remaining chunk sizes.
TEST_P(Grammar, ReadsOrRefusesWithTheLine) {
    const GrammarCase& c = GetParam();
    // Small sizes put cuts inside the sequences that must stay together. In "1,2,3,4,5,6\r\n" the
    // CR is byte 11 and the LF byte 12, counted from 0, so pieces of 1, 2 or 3 bytes part them;
    // pieces of 1 or 2 bytes also split the three-byte byte order mark.
    for (const std::size_t chunk : {0, 1, 2, 3, 7}) {
        // The same expectations run five times, and only this trace tells which chunk size failed.
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const recording_test::Reading r = readRecording(c.text, shapeOf(c.reader), chunk);
        EXPECT_EQ(r.error, c.error);
        // Exact comparison of doubles: "1E-3" must give the very value of the literal 0.001. As
        // -0.0 == 0.0, the sign of a zero is not checked.
        EXPECT_EQ(r.samples, c.samples);
        // An empty list means not compared, not that no lines are expected.
        if (!c.lines.empty()) {
            EXPECT_EQ(r.lines, c.lines);
        }
        // As with lines, a row that leaves times empty does not prove that the reader found no
        // time column.
        if (!c.times.empty()) {
            EXPECT_EQ(r.times, c.times);
        }
    }
}

// Has no line end, so rows can put a time name before it or ",thermistor" after it. It is a
// std::string because two literals cannot be joined with +.
const std::string kGauges = "g0,g1,g2,g3,g4,g5";

// Several rows guard against input that would otherwise pass as good numbers.
// "-0,013618,-0,068581,0,068225" is three numbers with decimal commas, yet it splits into six
// fields, a valid width; only the leading zero in "013618" gives it away. "0.5", "0e3" and "-0"
// must still pass, so a zero is refused only when another digit follows it directly. The lambda at
// the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Recordings, Grammar,
    testing::Values(
        // Line ends.
        GrammarCase{"lf", Reader::Gauges, "1,2,3,4,5,6\n7,8,9,10,11,12\n", {k1to6, k7to12}, {1, 2}},
        GrammarCase{
            "crlf", Reader::Gauges, "1,2,3,4,5,6\r\n7,8,9,10,11,12\r\n", {k1to6, k7to12}, {1, 2}},
        GrammarCase{"cr", Reader::Gauges, "1,2,3,4,5,6\r7,8,9,10,11,12\r", {k1to6, k7to12}, {1, 2}},
        GrammarCase{"cr_with_header_and_no_last_end",
                    Reader::Gauges,
                    kGauges + "\r1,2,3,4,5,6\r7,8,9,10,11,12",
                    {k1to6, k7to12},
                    {2, 3}},
        GrammarCase{"mixed_line_ends",
                    Reader::Gauges,
                    "1,2,3,4,5,6\r\n\r7,8,9,10,11,12\n",
                    {k1to6, k7to12},
                    {1, 3}},
        // Byte order mark.
        GrammarCase{"bom_without_header",
                    Reader::Gauges,
                    "\xef\xbb\xbf"
                    "1,2,3,4,5,6\n7,8,9,10,11,12\n",
                    {k1to6, k7to12},
                    {1, 2}},
        GrammarCase{"bom_skipped_once",
                    Reader::Gauges,
                    "\xef\xbb\xbf\xef\xbb\xbf"
                    "1,2,3,4,5,6\n",
                    {},
                    {},
                    {},
                    "line 1: field 1 is not a number: \"\xef\xbb\xbf"
                    "1\", the others are: "
                    "neither a header nor a sample"},
        GrammarCase{"bom_with_header",
                    Reader::Gauges,
                    "\xef\xbb\xbf" + kGauges + "\n1,2,3,4,5,6\n",
                    {k1to6},
                    {2}},
        // Blank lines and comments.
        GrammarCase{"blank_lines",
                    Reader::Gauges,
                    "\n  \n1,2,3,4,5,6\n\n\t\n7,8,9,10,11,12\n\n",
                    {k1to6, k7to12},
                    {3, 6}},
        GrammarCase{"comments_anywhere",
                    Reader::Gauges,
                    "# rig 3, sensor FT7\n1,2,3,4,5,6\n  # paused\n7,8,9,10,11,12\n",
                    {k1to6, k7to12},
                    {2, 4}},
        GrammarCase{"blanks_around_fields", Reader::Gauges, "  1 , 2,\t3 ,4,5,6  \n", {k1to6}},
        GrammarCase{"blank_separated", Reader::Gauges, "1 2\t3   4 5 6\n", {k1to6}},
        GrammarCase{"notation",
                    Reader::Gauges,
                    "+1,-2.5,3e2,.5,-0,1E-3\n",
                    {{1, -2.5, 300, 0.5, -0.0, 0.001}}},
        // Headers and the time column.
        GrammarCase{"header",
                    Reader::Gauges,
                    kGauges + ",thermistor\n1,2,3,4,5,6,7\n",
                    {{1, 2, 3, 4, 5, 6, 7}},
                    {2}},
        GrammarCase{"numpy_comment_header",
                    Reader::Gauges,
                    "# t,g0,g1,g2,g3,g4,g5\n0.5,1,2,3,4,5,6\n",
                    {k1to6},
                    {2},
                    {"0.5"}},
        GrammarCase{"numpy_comment_header_at_blanks",
                    Reader::Gauges,
                    "# t g0 g1 g2 g3 g4 g5\n0.5 1 2 3 4 5 6\n",
                    {k1to6},
                    {2},
                    {"0.5"}},
        GrammarCase{"comment_with_other_count_is_no_header",
                    Reader::Gauges,
                    "# a,b,c\n1,2,3,4,5,6\n",
                    {k1to6}},
        GrammarCase{"time_named_t",
                    Reader::Gauges,
                    "t," + kGauges + "\n0.25,1,2,3,4,5,6\n",
                    {k1to6},
                    {2},
                    {"0.25"}},
        GrammarCase{"time_named_time",
                    Reader::Gauges,
                    "time," + kGauges + "\n0.25,1,2,3,4,5,6\n",
                    {k1to6},
                    {2},
                    {"0.25"}},
        GrammarCase{"time_named_timestamp",
                    Reader::Gauges,
                    "Timestamp," + kGauges + "\n12:00:01,1,2,3,4,5,6\n",
                    {k1to6},
                    {2},
                    {"12:00:01"}},
        GrammarCase{"time_in_capitals_with_unit",
                    Reader::Gauges,
                    "TIME [s]," + kGauges + "\n0.25,1,2,3,4,5,6\n",
                    {k1to6},
                    {2},
                    {"0.25"}},
        GrammarCase{"time_forced",
                    Reader::TimeForced,
                    "12:00:00.001,1,2,3,4,5,6\n",
                    {k1to6},
                    {1},
                    {"12:00:00.001"}},
        GrammarCase{"time_forced_with_header",
                    Reader::TimeForced,
                    "when," + kGauges + "\n12:00:00.001,1,2,3,4,5,6\n",
                    {k1to6},
                    {2},
                    {"12:00:00.001"}},
        GrammarCase{
            "thermistor_needed", Reader::Compensated, "1,2,3,4,5,6,7\n", {{1, 2, 3, 4, 5, 6, 7}}},
        GrammarCase{"header_only", Reader::Gauges, kGauges + "\n", {}},
        GrammarCase{"nothing", Reader::Gauges, "\n# only a comment\n", {}, {}, {}, "no samples"},
        // Widths.
        GrammarCase{"one_more_than_allowed",
                    Reader::Gauges,
                    "0.1,1,2,3,4,5,6,7\n",
                    {},
                    {},
                    {},
                    "line 1: 8 values, expected 6 or 7"},
        GrammarCase{"time_header_not_counted",
                    Reader::Gauges,
                    "t,a,b,c,d,e,f,g,h\n",
                    {},
                    {},
                    {},
                    "line 1: the header has 8 value columns after the time, expected 6 or 7"},
        GrammarCase{"header_too_wide",
                    Reader::Gauges,
                    "a,b,c,d,e,f,g,h\n1,2,3,4,5,6,7,8\n",
                    {},
                    {},
                    {},
                    "line 1: the header has 8 value columns, expected 6 or 7"},
        GrammarCase{"comment_header_too_wide",
                    Reader::Gauges,
                    "# a,b,c,d,e,f,g,h\n1,2,3,4,5,6,7,8\n",
                    {},
                    {},
                    {},
                    "line 1: the header has 8 value columns, expected 6 or 7"},
        GrammarCase{"thermistor_missing",
                    Reader::Compensated,
                    "1,2,3,4,5,6\n",
                    {},
                    {},
                    {},
                    "line 1: 6 values, expected 7"},
        GrammarCase{"width_changes",
                    Reader::Gauges,
                    "1,2,3,4,5,6\n\n1,2,3,4,5,6,7\n",
                    {k1to6},
                    {1},
                    {},
                    "line 3: 7 values, expected 6"},
        GrammarCase{"short_after_header",
                    Reader::Gauges,
                    kGauges + "\n1,2,3,4,5\n",
                    {},
                    {},
                    {},
                    "line 2: 5 values, expected 6"},
        GrammarCase{"short_after_time",
                    Reader::TimeForced,
                    "0,1,2,3,4,5,6\n0,1\n",
                    {k1to6},
                    {1},
                    {},
                    "line 2: 1 value after the time, expected 6"},
        GrammarCase{"time_alone",
                    Reader::TimeForced,
                    "0.5\n",
                    {},
                    {},
                    {},
                    "line 1: no value after the time"},
        // Numbers and fields refused.
        GrammarCase{"decimal_comma_semicolons",
                    Reader::Gauges,
                    "0,1;0,2;0,3;0,4;0,5;0,6\n",
                    {},
                    {},
                    {},
                    "line 1: \"0,1\" has a decimal comma; numbers are written with a full stop"},
        GrammarCase{"decimal_comma_tabs",
                    Reader::Gauges,
                    "0,1\t0,2\t0,3\t0,4\t0,5\t0,6\n",
                    {},
                    {},
                    {},
                    "line 1: \"0,1\" has a decimal comma; numbers are written with a full stop"},
        GrammarCase{"decimal_comma_later",
                    Reader::Gauges,
                    "1 2 3 4 5 6\n1 2,5 3 4 5 6\n",
                    {k1to6},
                    {1},
                    {},
                    "line 2: \"2,5\" has a decimal comma; numbers are written with a full stop"},
        GrammarCase{"numbers_but_one",
                    Reader::Gauges,
                    "12:00:00.001,1,2,3,4,5,6\n",
                    {},
                    {},
                    {},
                    "line 1: field 1 is not a number: \"12:00:00.001\", the others are: neither a "
                    "header nor a sample"},
        GrammarCase{"nan_in_first_line",
                    Reader::Gauges,
                    "1,2,nan,4,5,6\n7,8,9,10,11,12\n",
                    {},
                    {},
                    {},
                    "line 1: field 3 is not a finite number: \"nan\""},
        GrammarCase{"infinity_later",
                    Reader::Gauges,
                    "1,2,3,4,5,6\n1,2,3,4,5,-inf\n",
                    {k1to6},
                    {1},
                    {},
                    "line 2: field 6 is not a finite number: \"-inf\""},
        GrammarCase{"overflow",
                    Reader::Gauges,
                    kGauges + "\n1,2,3,4,5,1e999\n",
                    {},
                    {},
                    {},
                    "line 2: field 6 is not a finite number: \"1e999\""},
        GrammarCase{
            "empty_field", Reader::Gauges, "1,,3,4,5,6\n", {}, {}, {}, "line 1: field 2 is empty"},
        GrammarCase{"comma_at_the_end",
                    Reader::Gauges,
                    "1,2,3,4,5,6\n1,2,3,4,5,\n",
                    {k1to6},
                    {1},
                    {},
                    "line 2: field 6 is empty"},
        GrammarCase{"word_later",
                    Reader::Gauges,
                    "1,2,3,4,5,6\r\n1,2,x,4,5,6\r\n",
                    {k1to6},
                    {1},
                    {},
                    "line 2: field 3 is not a number: \"x\""},
        GrammarCase{"hexadecimal",
                    Reader::Gauges,
                    "1,2,3,4,5,6\n1,2,0x10,4,5,6\n",
                    {k1to6},
                    {1},
                    {},
                    "line 2: field 3 is not a number: \"0x10\""},
        GrammarCase{"double_sign",
                    Reader::Gauges,
                    "1,2,3,4,5,6\n1,2,3,4,5,+-6\n",
                    {k1to6},
                    {1},
                    {},
                    "line 2: field 6 is not a number: \"+-6\""},
        GrammarCase{"leading_zero_is_a_split_decimal_comma",
                    Reader::Gauges,
                    "-0,013618,-0,068581,0,068225\n",
                    {},
                    {},
                    {},
                    "line 1: field 2 has digits after a leading zero: \"013618\" (the fraction "
                    "of a number with a decimal comma? numbers are written with a full stop)"},
        GrammarCase{"leading_zero_later",
                    Reader::Gauges,
                    "1,2,3,4,5,6\n1,2,-007,4,5,6\n",
                    {k1to6},
                    {1},
                    {},
                    "line 2: field 3 has digits after a leading zero: \"-007\" (the fraction of "
                    "a number with a decimal comma? numbers are written with a full stop)"},
        GrammarCase{"double_zero",
                    Reader::Gauges,
                    "00 1 2 3 4 5\n",
                    {},
                    {},
                    {},
                    "line 1: field 1 has digits after a leading zero: \"00\" (the fraction of "
                    "a number with a decimal comma? numbers are written with a full stop)"},
        GrammarCase{"zeros_that_are_numbers",
                    Reader::Gauges,
                    "0,0.5,0e3,-0.1,-0,+0.25\n0.,-0.0,0E-2,.0,+0,0\n",
                    {{0, 0.5, 0, -0.1, 0, 0.25}, {0, 0, 0, 0, 0, 0}}},
        GrammarCase{"blank_in_a_comma_field",
                    Reader::Gauges,
                    "1,2,3,4,5,6\n1,2,3 4,5,6,7\n",
                    {k1to6},
                    {1},
                    {},
                    "line 2: field 3 is not a number: \"3 4\""},
        GrammarCase{
            "long_word_is_cut",
            Reader::Gauges,
            "1,2,3,4,5,6\n1,2,3,4,5,abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\n",
            {k1to6},
            {1},
            {},
            "line 2: field 6 is not a number: \"abcdefghijklmnopqrstuvwxyzabcdefghijklmn...\""},
        GrammarCase{
            "a_long_word_is_cut_between_characters",
            Reader::Gauges,
            "1,2,3,4,5,6\n1,2,3,4,5,abcdefghijklmnopqrstuvwxyzabcdefghijklm\xc2\xb5s\n",
            {k1to6},
            {1},
            {},
            "line 2: field 6 is not a number: \"abcdefghijklmnopqrstuvwxyzabcdefghijklm...\""},
        GrammarCase{"control_bytes_are_shown_as_codes",
                    Reader::Gauges,
                    std::string("1,2,3,4,5,6\n1,2,3,4,5,\x1b]0;x\x07\x7f\0\t6\n", 33),
                    {k1to6},
                    {1},
                    {},
                    "line 2: field 6 is not a number: \"\\x1b]0;x\\x07\\x7f\\x00\\x096\""},
        // Force/torque files: names map columns.
        GrammarCase{"named_axes",
                    Reader::ForceTorque,
                    "Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n1,2,3,4,5,6\n",
                    {k1to6},
                    {2}},
        GrammarCase{"axes_in_another_order",
                    Reader::ForceTorque,
                    "Tz,Ty,Tx,Fz,Fy,Fx\n6,5,4,3,2,1\n",
                    {k1to6}},
        GrammarCase{"axes_in_quotes_and_an_extra_column",
                    Reader::ForceTorque,
                    "\"fx (N)\",\"FY (N)\",fz,tx,ty,tz,extra\n1,2,3,4,5,6,x\n",
                    {k1to6}},
        GrammarCase{"axes_at_blanks_with_units_and_time",
                    Reader::ForceTorque,
                    "t [s]  Fx [N]  Fy [N]  Fz [N]  Tx [Nm]  Ty [Nm]  Tz [Nm]\n0.5 1 2 3 4 5 6\n",
                    {k1to6},
                    {2},
                    {"0.5"}},
        GrammarCase{"axes_in_order_without_header", Reader::ForceTorque, "1 2 3 4 5 6\n", {k1to6}},
        GrammarCase{"axes_some_named",
                    Reader::ForceTorque,
                    "Fx,Fy,Fz,Mx,My,Mz\n1,2,3,4,5,6\n",
                    {},
                    {},
                    {},
                    "line 1: the header names no column Tx, Ty, Tz"},
        GrammarCase{"axes_missing_a_column",
                    Reader::ForceTorque,
                    "t,Fx,Fy,Fz,Tx,Ty,Tz\n0,1,2,3,4,5\n",
                    {},
                    {},
                    {},
                    "line 2: 5 values after the time, expected 6"},
        GrammarCase{"axes_more_values_without_header",
                    Reader::ForceTorque,
                    "1,2,3,4,5,6,7,8\n",
                    {},
                    {},
                    {},
                    "line 1: 8 values, expected 6"}),
    [](const auto& param) { return std::string(param.param.name); });

// What the start of a recording says about its columns.
TEST(Layout, NamesUnitsAndColumns) {
    // The text is a header with no sample under it, so the layout has to be known from the header
    // alone. The quotes around the first name must not end up in the name.
    const recording_test::Reading r =
        readRecording("\"t [ms]\",Fx [N],Fy [N],Fz [N],Tx [N-m],Ty [N-m],Tz [N-m],flag\n",
                      shapeOf(Reader::ForceTorque));
    // Refers into r, which lives to the end of the test.
    const recording::Layout& l = r.layout;
    EXPECT_TRUE(l.header);
    // Lines count from 1, while the column indexes below count from 0.
    EXPECT_EQ(l.headerLine, 1u);
    EXPECT_TRUE(l.named);
    EXPECT_EQ(l.time, 0u);
    // The time, six axes and one column that is no axis: 1 + 6 + 1.
    EXPECT_EQ(l.columnCount, 8u);
    // The source column of each axis, in axis order. Column 0 is the time and column 7 the flag,
    // so neither belongs here.
    EXPECT_EQ(l.values, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
    // ASSERT, because the lines below index up to 7 and would read past the end of a shorter
    // vector.
    ASSERT_EQ(l.columns.size(), 8u);
    EXPECT_EQ(l.columns[0].name, "t");
    EXPECT_EQ(l.columns[0].unit, "ms");
    // Column 4 is "Tx [N-m]"; the unit is the text between the brackets, hyphen included.
    EXPECT_EQ(l.columns[4].unit, "N-m");
    // A column that feeds no value is still listed with its name.
    EXPECT_EQ(l.columns[7].name, "flag");
    // Derived from the "ms" in the header's first column.
    EXPECT_EQ(l.timeUnit, recording::TimeUnit::Milliseconds);
}

// Works on byte counts alone; no binary data is read. checkBinaryLength returns a Problem that
// tests false when the length fits, so EXPECT_FALSE is the good outcome.
TEST(Binary, DefaultValuesAndWholeSamples) {
    // Where 6 or 7 values are allowed, the default is the smaller; the next check shows 7 where
    // only 7 is allowed.
    EXPECT_EQ(recording::defaultBinaryValues(Widths::gauges(6, false)), 6u);
    EXPECT_EQ(recording::defaultBinaryValues(Widths::gauges(6, true)), 7u);
    // Seven values of 4 bytes and no time make a sample of 28 bytes.
    const recording::BinaryShape f32{7, false, 4};
    EXPECT_FALSE(recording::checkBinaryLength(1400 * 28, f32));
    // Three bytes more than 1400 whole samples: 39203 = 1400 * 28 + 3, and the message must give
    // these figures.
    const recording::Problem p = recording::checkBinaryLength(1400 * 28 + 3, f32);
    // Stops here if there is no problem, as describe would then have nothing to report.
    ASSERT_TRUE(p);
    EXPECT_EQ(recording::describe(p),
              "39203 bytes: not a whole number of samples of 28 bytes (3 bytes left over)");
    // The flag adds one more 8-byte value to each sample: (4 + 1) * 8 = 40, so 80 bytes are two
    // samples.
    EXPECT_FALSE(recording::checkBinaryLength(80, {4, true, 8}));
    // 64 bytes would be two samples of 32 if the time were left out of the count; with it, 24
    // bytes are left over after one sample.
    EXPECT_TRUE(recording::checkBinaryLength(64, {4, true, 8}));
}

} // namespace
