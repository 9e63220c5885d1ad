// Numbers: exactly strtod's value in the C locale on every path of the
// reader, whatever the user's locale; finite only.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <recording/recording.hpp>

namespace {

using recording::NumberKind;

// The expected kind also settles what parseNumber must return: true for Number and false for every
// other kind. Neighbouring cases mark the borders: "0.5" is a number but "00.5" has a leading
// zero, while "01a" and "0x10" are words, since LeadingZero is kept for texts that would otherwise
// be numbers.
TEST(Numbers, KindOfAField) {
    const struct {
        const char* field;
        NumberKind kind;
    } cases[] = {
        {"1", NumberKind::Number},
        {"-2.5", NumberKind::Number},
        {"+.5", NumberKind::Number},
        {"7.", NumberKind::Number},
        {"3e-3", NumberKind::Number},
        {"-0", NumberKind::Number},
        {"1234567890123456789", NumberKind::Number},
        {"nan", NumberKind::NotFinite},
        {"-inf", NumberKind::NotFinite},
        {"infinity", NumberKind::NotFinite},
        {"1e999", NumberKind::NotFinite},
        {"-1e999", NumberKind::NotFinite},
        {"g0", NumberKind::Word},
        {"1.2.3", NumberKind::Word},
        {"0x10", NumberKind::Word},
        {"+-1", NumberKind::Word},
        {"+", NumberKind::Word},
        {"-", NumberKind::Word},
        {".", NumberKind::Word},
        {"1e", NumberKind::Word},
        {"0,5", NumberKind::Word},
        {"0", NumberKind::Number},
        {"0.5", NumberKind::Number},
        {"0e3", NumberKind::Number},
        {"-0.1", NumberKind::Number},
        {"013618", NumberKind::LeadingZero},
        {"-013618", NumberKind::LeadingZero},
        {"+007", NumberKind::LeadingZero},
        {"00", NumberKind::LeadingZero},
        {"00.5", NumberKind::LeadingZero},
        {"01e5", NumberKind::LeadingZero},
        {"0x", NumberKind::Word},
        {"01a", NumberKind::Word},
        {" 1", NumberKind::Word},
        {"", NumberKind::Empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(recording::classifyField(c.field), c.kind);
        double v = 42;
        EXPECT_EQ(recording::parseNumber(c.field, v), c.kind == NumberKind::Number);
    }
}

// Every decimal text reads as the correctly rounded double (strtod's value in
// the C locale), whatever path reads it: short plain decimals, long ones,
// exponents, each alone on its line or followed by others, through the row
// reader and through parseNumber.
TEST(Numbers, CorrectlyRoundedOnEveryPath) {
    // The seed is fixed, so a line that fails comes back on the next run with the same standard
    // library.
    std::mt19937_64 engine(11);
    std::uniform_int_distribution<int> digitCount(1, 19);
    std::uniform_int_distribution<int> digit(0, 9);
    // One die with six faces drives the choices: a test for one face holds about one time in six,
    // which is how often a text gets a sign or an exponent and how often a line is separated by
    // blanks.
    std::uniform_int_distribution<int> form(0, 5);
    std::uniform_int_distribution<std::size_t> fieldCount(1, 4);
    const char* const separators[] = {",", ", ", " ,", ",\t"};
    for (int i = 0; i < 200'000; ++i) {
        const bool blanks = form(engine) == 0;
        std::string line;
        std::vector<std::string> texts(fieldCount(engine));
        for (std::string& text : texts) {
            const int digits = digitCount(engine);
            text.clear();
            if (form(engine) == 0) {
                text += '-';
            }
            // The point goes in front of digit number point, so 0 gives a text like ".5". When
            // point equals digits the loop ends before reaching it and the text has no point; a
            // text ending in a point therefore does not arise here.
            const int point = std::uniform_int_distribution<int>(0, digits)(engine);
            const std::size_t start = text.size();
            for (int d = 0; d < digits; ++d) {
                if (d == point && form(engine) != 1) {
                    text += '.';
                }
                text += static_cast<char>('0' + digit(engine));
            }
            // No zero before further digits ("012" is refused, not a number).
            if (text.size() > start + 1 && text[start] == '0' && text[start + 1] != '.') {
                // "012" becomes "112" and "00.5" becomes "10.5", while "0.12", ".05" and a lone
                // "0" stay as they are. start skips the sign, so "-012" is caught too.
                text[start] = '1';
            }
            // With at most 19 digits and an exponent from -30 to 30, every text stays finite, so
            // each line must read as a sample.
            if (form(engine) == 2) {
                text += 'e';
                text += std::to_string(std::uniform_int_distribution<int>(-30, 30)(engine));
            }
            if (!line.empty()) {
                line += blanks ? (form(engine) % 2 ? " " : "\t ") : separators[form(engine) % 4];
            }
            line += text;
        }
        SCOPED_TRACE(line);
        // The layout is filled in by hand, without a start line being read, so that field k of the
        // line lands in values[k] and can be compared with texts[k].
        recording::Layout layout;
        layout.separator = blanks ? recording::Separator::Blanks : recording::Separator::Comma;
        layout.columnCount = texts.size();
        for (std::size_t k = 0; k < texts.size(); ++k) {
            layout.values.push_back(k);
            layout.target.push_back(static_cast<int>(k));
        }
        layout.positional = true;
        // Four slots match the upper bound of fieldCount; raising that bound needs a larger array.
        double values[4] = {};
        const recording::Row row = recording::readRow(line, 1, layout, values);
        ASSERT_EQ(row.kind, recording::Row::Kind::Sample) << recording::describe(row.problem);
        for (std::size_t k = 0; k < texts.size(); ++k) {
            // strtod follows the process locale, so this reference is right only while the decimal
            // separator in force is a point.
            const double expected = std::strtod(texts[k].c_str(), nullptr);
            double alone = 0;
            ASSERT_TRUE(recording::parseNumber(texts[k], alone));
            // Comparing bytes also tells -0.0 from 0.0, which == takes as equal; a text such as
            // "-0" can come up.
            ASSERT_EQ(std::memcmp(&values[k], &expected, sizeof expected), 0)
                << texts[k] << ": " << values[k] << " " << expected;
            ASSERT_EQ(std::memcmp(&alone, &expected, sizeof expected), 0) << texts[k];
        }
    }
}

// Numbers are read the same in a locale whose decimal separator is a comma.
TEST(Numbers, IgnoreTheUsersLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the first
    // one returned.
    const std::string saved = old ? old : "C";
    // A null result means the locale is not available and nothing was changed, so the test can
    // leave without restoring.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    double v = 0;
    const bool ok = recording::parseNumber("2.5", v);
    const bool comma = recording::parseNumber("2,5", v);
    // Restored before the expectations, so that a failure is reported, and later tests run, in the
    // locale found at the start.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(ok);
    EXPECT_FALSE(comma);
    // Both calls wrote to the same v, so this also checks that the refused "2,5" left the 2.5 in
    // place.
    EXPECT_EQ(v, 2.5);
}

} // namespace
