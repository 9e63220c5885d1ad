// The reader of recordings: fields, numbers, headers and the errors that name
// a line, on small texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "csv_fields.hpp"
#include "csv_reader.hpp"

namespace {

using veltrox_cli::CsvError;
using veltrox_cli::CsvRows;
using veltrox_cli::FieldProblem;

// A line and what splitNumbers must make of it; values lists only what is stored before a bad
// field, and at most three numbers because the test's buffer holds three.
struct SplitCase {
    const char* line;
    // When set, the first field is passed over unparsed and gets no place in values:
    // "12:00:01,4,5" gives 4 and 5.
    bool skipFirst;
    FieldProblem problem;
    std::vector<double> values;
    // Counted from 1, so "1,,3" fails at 2; the 0 in the Ok rows is never compared.
    std::size_t badIndex;
};

TEST(RecordingReader, SplitsFieldsAndReadsNumbers) {
    const SplitCase cases[] = {
        {"1,2,3", false, FieldProblem::Ok, {1, 2, 3}, 0},
        {"  1 , -2.5 ,\t3e-3 \r", false, FieldProblem::Ok, {1, -2.5, 3e-3}, 0},
        {"1 2\t\t3", false, FieldProblem::Ok, {1, 2, 3}, 0},
        {"+.5,-0.,7.", false, FieldProblem::Ok, {0.5, -0.0, 7}, 0},
        {"12:00:01,4,5", true, FieldProblem::Ok, {4, 5}, 0},
        {"1,,3", false, FieldProblem::EmptyField, {1}, 2},
        {",1,2", false, FieldProblem::EmptyField, {}, 1},
        {"1,2,", false, FieldProblem::EmptyField, {1, 2}, 3},
        {"1,abc,3", false, FieldProblem::NotANumber, {1}, 2},
        {"1,2x", false, FieldProblem::NotANumber, {1}, 2},
        {"nan,1", false, FieldProblem::NotANumber, {}, 1},
        {"inf,1", false, FieldProblem::NotANumber, {}, 1},
        {"1e999", false, FieldProblem::NotANumber, {}, 1},
        {"0x10", false, FieldProblem::NotANumber, {}, 1},
        {"1,5", false, FieldProblem::Ok, {1, 5}, 0}, // never a decimal comma
        {"+-1", false, FieldProblem::NotANumber, {}, 1},
        {"1,2,3,4", false, FieldProblem::TooManyFields, {1, 2, 3}, 4},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        double values[3] = {};
        const veltrox_cli::LineFields f = veltrox_cli::splitNumbers(c.line, c.skipFirst, values, 3);
        EXPECT_EQ(f.problem, c.problem);
        if (c.problem != FieldProblem::Ok) {
            EXPECT_EQ(f.badIndex, c.badIndex);
        }
        // Runs for failing lines too: the numbers ahead of the bad field must already be in the
        // buffer.
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(values[i], c.values[i]) << i;
            // -0.0 == 0.0 holds, so only the sign bit shows that "-0." kept its minus.
            EXPECT_EQ(std::signbit(values[i]), std::signbit(c.values[i])) << i;
        }
    }
}

// Every decimal text reads as the correctly rounded double (strtod's value in
// the C locale), whatever path reads it: short plain decimals, long ones,
// exponents, each alone on its line or followed by others.
TEST(RecordingReader, NumbersAreCorrectlyRounded) {
    std::mt19937_64 engine(11);
    std::uniform_int_distribution<int> digitCount(1, 19);
    std::uniform_int_distribution<int> digit(0, 9);
    // Drawn afresh at each use: 0 gives a minus, 1 leaves out the decimal point, 2 adds an
    // exponent, and the remainder by 4 picks the separator.
    std::uniform_int_distribution<int> form(0, 5);
    std::uniform_int_distribution<int> fieldCount(1, 4);
    const char* const separators[] = {",", " ", ", ", "\t"};
    for (int i = 0; i < 200'000; ++i) {
        std::string line;
        std::vector<std::string> texts(static_cast<std::size_t>(fieldCount(engine)));
        for (std::string& text : texts) {
            const int digits = digitCount(engine);
            text = form(engine) == 0 ? "-" : "";
            // At 0 the text can start with the point, as in ".25"; at digits the loop below never
            // reaches it and no point is written.
            const int point = std::uniform_int_distribution<int>(0, digits)(engine);
            for (int d = 0; d < digits; ++d) {
                if (d == point && form(engine) != 1) {
                    text += '.';
                }
                text += static_cast<char>('0' + digit(engine));
            }
            if (form(engine) == 2) {
                // With at most 19 digits, exponents within 30 keep every nonzero value between
                // 1e-49 and 1e49, far from overflow and subnormals.
                text += "e" + std::to_string(std::uniform_int_distribution<int>(-30, 30)(engine));
            }
            line += (line.empty() ? "" : separators[form(engine) % 4]) + text;
        }
        SCOPED_TRACE(line);
        double values[4] = {};
        const veltrox_cli::LineFields f = veltrox_cli::splitNumbers(line, false, values, 4);
        ASSERT_EQ(f.problem, FieldProblem::Ok);
        ASSERT_EQ(f.count, texts.size());
        for (std::size_t k = 0; k < texts.size(); ++k) {
            const double expected = std::strtod(texts[k].c_str(), nullptr);
            // Compares bits, so a zero written with a minus must come back as -0.0.
            ASSERT_EQ(std::memcmp(&values[k], &expected, sizeof expected), 0)
                << texts[k] << ": " << values[k] << " " << expected;
        }
    }
}

// Numbers are read the same in a locale whose decimal separator is a comma.
TEST(RecordingReader, NumbersIgnoreTheUsersLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because the next setlocale call may overwrite the string old points to.
    const std::string saved = old ? old : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    double v = 0;
    // Under de_DE a locale-aware strtod would stop at the point and give 2. The result is kept and
    // checked after the locale is restored.
    const bool ok = veltrox_cli::parseNumber("2.5", v);
    // The locale belongs to the whole process; left at de_DE it would change what strtod returns
    // in the rounding test.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, 2.5);
}

TEST(RecordingReader, FirstLineIsAHeaderWhenNotNumeric) {
    struct Case {
        const char* line;
        bool timeColumn;
        bool header;
        // The time column is not counted: "t,g0,g1" has two channels.
        std::size_t channels;
    };
    const Case cases[] = {
        {"g0,g1,g2,g3,g4,g5,thermistor", false, true, 7},
        {"1,2,3,4,5,6,7", false, false, 7},
        {"t,g0,g1", true, true, 2},
        {"0.001,1,2", true, false, 2},
        {"12:00,1,2", true, false, 2}, // the time column is text, passed through
        {"1,2,volts", false, true, 3},
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const veltrox_cli::CsvStart s = veltrox_cli::inspectFirstLine(c.line, c.timeColumn);
        EXPECT_EQ(s.header, c.header);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.blank, std::string(c.line).empty());
    }
    // Unlike channels, names keeps the title of the time column.
    EXPECT_EQ(veltrox_cli::inspectFirstLine("t,g0", true).names,
              (std::vector<std::string>{"t", "g0"}));
    EXPECT_THROW(veltrox_cli::inspectFirstLine("time", true), CsvError);
}

TEST(RecordingReader, BlocksKeepLinesAndTimes) {
    CsvRows rows;
    veltrox_cli::parseCsvBlock("0.1,1,2\n\n0.2,3,4\r\n  \n0.3,5,6", 2, true, rows);
    EXPECT_EQ(rows.rows(), 3u);
    EXPECT_EQ(rows.lines, 5u);
    EXPECT_EQ(rows.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rows.lineOfRow, (std::vector<std::uint32_t>{0, 2, 4}));
    ASSERT_EQ(rows.times.size(), 3u);
    EXPECT_EQ(rows.times[1], "0.2");
}

TEST(RecordingReader, BlockErrorsNameTheirLine) {
    struct Case {
        const char* text;
        // Counted from 0 with blank lines included, while the field numbers in the messages count
        // from 1.
        std::uint64_t line;
        const char* message;
        std::size_t rowsBefore;
    };
    const Case cases[] = {
        {"1,2,3\n1,2\n", 1, "2 values, expected 3 (one per channel)", 1},
        {"1,2,3\n\n1,2,3,4\n", 2, "4 values, expected 3 (one per channel)", 1},
        {"1,2,3\n1,b,3\n", 1, "field 2 is not a number: \"b\"", 1},
        {"1,,3\n", 0, "field 2 is empty", 0},
        {"1,2,3\n1,2,3\n1", 2, "1 value, expected 3 (one per channel)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CsvRows rows;
        try {
            veltrox_cli::parseCsvBlock(c.text, 3, false, rows);
            ADD_FAILURE() << "no error";
        } catch (const CsvError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_STREQ(e.what(), c.message);
            // Rows finished before the error stay in rows; the broken line adds none.
            EXPECT_EQ(rows.rows(), c.rowsBefore);
        }
    }
}

TEST(RecordingReader, CompleteLinesEndAtTheLastLineFeed) {
    // The length includes the line feed: "1,2\n" is 4 bytes, and "3," is left over as an
    // unfinished line.
    EXPECT_EQ(veltrox_cli::completeLinesLength("1,2\n3,"), 4u);
    EXPECT_EQ(veltrox_cli::completeLinesLength("1,2"), 0u);
    EXPECT_EQ(veltrox_cli::completeLinesLength("1\n2\n"), 4u);
}

} // namespace
