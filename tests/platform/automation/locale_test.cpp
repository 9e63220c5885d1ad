// Conversions that follow the user's locale, run in three locales: "C", one
// with a full stop as decimal separator and a comma for groups (en_US), and
// one with a comma as decimal separator and a full stop for groups (de_DE);
// and how the environment chooses the locale.
#include <array>
#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <automation/convert.hpp>
#include <automation/error.hpp>
#include <automation/variant.hpp>

#include "error_matchers.hpp"
#include "locale_environment.hpp"

namespace automation {
namespace {

using testsupport::LocaleEnvironment;
using testsupport::localeInstalled;
using testsupport::notInstalledMessage;

constexpr int kTypeMismatch = 13;
constexpr int kOverflow = 6;

using testing_support::errorNumber;

// The values index kLocaleNames and every PerLocale array, so the order here, the names and the
// columns of the tables below must change together. The enum is unscoped so that a value serves as
// an index without a cast.
enum Locale : std::size_t { kC, kEnglish, kGerman };
constexpr std::array<const char*, 3> kLocaleNames{"C", "en_US.UTF-8", "de_DE.UTF-8"};

// One expectation per locale, in the order of kLocaleNames.
template <class T>
using PerLocale = std::array<T, 3>;

// Runs each TEST_P once per locale. environment_ is built with the fixture, before SetUp touches
// the variables, and puts them back when the fixture is destroyed, also after a skipped or failed
// test.
class InLocale : public ::testing::TestWithParam<Locale> {
protected:
    void SetUp() override {
        const std::string name = kLocaleNames[GetParam()];
        // The conversions treat a locale that is not installed as "C", so without the skip the
        // English and German columns would be compared with results of the wrong locale.
        if (!localeInstalled(name)) {
            GTEST_SKIP() << notInstalledMessage(name);
        }
        LocaleEnvironment::use(name);
    }
    Locale locale() const { return GetParam(); }
    LocaleEnvironment environment_;
};

// Google Test allows only letters, digits and underscores in these names, so the part from the
// full stop on is cut: "en_US.UTF-8" gives en_US. "C" has no full stop; find then returns npos and
// substr keeps the whole name.
std::string localeTestName(const ::testing::TestParamInfo<Locale>& param) {
    const std::string name = kLocaleNames[param.param];
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Locales, InLocale, ::testing::Values(kC, kEnglish, kGerman),
                         localeTestName);

const std::optional<double> kNot; // not a number: Type mismatch

TEST_P(InLocale, ReadsNumbers) {
    struct Case {
        const char* text;
        PerLocale<std::optional<double>> value;
    };
    // The same text can be a different number in each locale. "-3.25" is -325 in German, where the
    // full stop only groups digits, and "2.5e-1" is 25e-1, that is 2.5. "C" has no group
    // separator, so "1,5" is refused there, while English reads 15. Groups need not be three
    // digits long, but a separator must stand between two digits: "1,,000" fails everywhere, and
    // "5." fails in German only.
    const std::vector<Case> cases = {
        {"", {kNot, kNot, kNot}},
        {" 12 ", {12.0, 12.0, 12.0}},
        {"\t-3.25\n", {-3.25, -3.25, -325.0}},
        {"1e3", {1000.0, 1000.0, 1000.0}},
        {"2.5e-1", {0.25, 0.25, 2.5}},
        {"&H1F", {31.0, 31.0, 31.0}},
        {"&O17", {15.0, 15.0, 15.0}},
        {"&H", {kNot, kNot, kNot}},
        {"&O8", {kNot, kNot, kNot}},
        {"abc", {kNot, kNot, kNot}},
        // The decimal separator is the locale's; its group separator is
        // skipped between digits.
        {"1,5", {kNot, 15.0, 1.5}},
        {"1.5", {1.5, 1.5, 15.0}},
        {"-1,5e2", {kNot, -1500.0, -150.0}},
        {"1,000.25", {kNot, 1000.25, kNot}},
        {"1.234,5", {kNot, kNot, 1234.5}},
        {"1.234.567", {kNot, kNot, 1234567.0}},
        {",5", {kNot, kNot, 0.5}},
        {"5.", {5.0, 5.0, kNot}},
        {"1,,000", {kNot, kNot, kNot}},
        {"1,", {kNot, kNot, 1.0}},
        {"1 000", {kNot, kNot, kNot}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto& expected = c.value[locale()];
        const Variant text = Variant::fromString(c.text);
        EXPECT_EQ(isNumeric(text), expected.has_value());
        if (expected) {
            EXPECT_DOUBLE_EQ(textToDouble(c.text), *expected);
            EXPECT_DOUBLE_EQ(toDouble(text), *expected);
        } else {
            EXPECT_EQ(errorNumber([&] { textToDouble(c.text); }), kTypeMismatch);
            EXPECT_EQ(errorNumber([&] { toDouble(text); }), kTypeMismatch);
        }
    }
    // The text is a well-formed number too large for a double, so the error is Overflow and not
    // Type mismatch.
    EXPECT_EQ(errorNumber([] { textToDouble("1e400"); }), kOverflow);
    EXPECT_EQ(errorNumber([] { textToInt16("abc"); }), kTypeMismatch);
}

// The gauge count is text: the channel count is that number plus one,
// rounded half to even; the gauge count itself is rounded the same way.
TEST_P(InLocale, GaugeCountsRoundHalfToEven) {
    // With a fixed full stop the German run would read "5.5" as 55.
    const std::string point = locale() == kGerman ? "," : ".";
    // One is added before rounding, and the order matters: 6.5 becomes 7.5 and then 8, whereas
    // rounding first would give 6 and then 7.
    const auto channels = [](const std::string& gauges) {
        return toInt16(Variant::fromDouble(textToDouble(gauges) + 1.0));
    };
    EXPECT_EQ(channels("6" + point + "5"), 8); // 7.5 -> 8
    EXPECT_EQ(channels("5" + point + "5"), 6); // 6.5 -> 6
    EXPECT_EQ(textToInt16("5" + point + "5"), 6);
    EXPECT_EQ(textToInt16("6" + point + "5"), 6);
    EXPECT_EQ(textToInt16("-2" + point + "5"), -2);
    // The range is checked after rounding. 32767.4 rounds to 32767 and fits; 32767.5 is a tie that
    // goes to the even 32768 and overflows; -32768.5 goes to the even -32768, which still fits.
    EXPECT_EQ(textToInt16("32767" + point + "4"), 32767);
    EXPECT_EQ(errorNumber([&] { textToInt16("32767" + point + "5"); }), kOverflow);
    EXPECT_EQ(textToInt16("-32768" + point + "5"), -32768);
    EXPECT_EQ(textToInt16(" 6 "), 6);
}

TEST_P(InLocale, WritesNumbers) {
    struct Case {
        double value;
        PerLocale<const char*> text;
    };
    // At most fifteen significant digits are written, which turns 0.1 + 0.2 into 0.3 and rounds
    // 123456789012345678 to 1.23456789012346E+17. Very large and very small values take an
    // exponent of at least two digits. Only the decimal separator changes with the locale.
    const std::vector<Case> cases = {
        {10.0, {"10", "10", "10"}},
        {12.5, {"12.5", "12.5", "12,5"}},
        {-0.25, {"-0.25", "-0.25", "-0,25"}},
        {0.1 + 0.2, {"0.3", "0.3", "0,3"}},
        {1e20, {"1E+20", "1E+20", "1E+20"}},
        {1e-5, {"1E-05", "1E-05", "1E-05"}},
        {1.5e15, {"1.5E+15", "1.5E+15", "1,5E+15"}},
        {123456789012345678.0,
         {"1.23456789012346E+17", "1.23456789012346E+17", "1,23456789012346E+17"}},
        {1234567.0, {"1234567", "1234567", "1234567"}}, // never grouped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(doubleToText(c.value), c.text[locale()]);
        EXPECT_EQ(toText(Variant::fromDouble(c.value)), c.text[locale()]);
        // The invariant form must match the "C" column whichever locale is in force.
        EXPECT_EQ(doubleToInvariantText(c.value), c.text[kC]);
    }
    // What is written reads back as the same double.
    for (double x : {1.23456789012345, -98765.4321, 6.02214076e23, 1e-300, 0.1}) {
        SCOPED_TRACE(x);
        // Exact equality holds because each of these values has at most fifteen significant
        // digits. A double that needs more, such as 0.1 + 0.2, would come back as its neighbour.
        EXPECT_EQ(textToDouble(doubleToText(x)), x);
    }
}

TEST_P(InLocale, ReadsBooleansFromNumbers) {
    const std::string point = locale() == kGerman ? "," : ".";
    // One half is true because it is not zero; rounding to an integer first would give 0 and so
    // false.
    EXPECT_TRUE(textToBool("0" + point + "5"));
    EXPECT_FALSE(textToBool("0" + point + "0"));
    EXPECT_TRUE(textToBool("true"));
    EXPECT_EQ(errorNumber([] { textToBool("yes"); }), kTypeMismatch);
}

double on(int year, int month, int day, int hour = 0, int minute = 0, double second = 0.0) {
    return makeDate(year, month, day, hour, minute, second).days;
}

// A time is a fraction of a day: 13:45 is 49500 of 86400 seconds, about 0.573.
double at(int hour, int minute, double second = 0.0) {
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

TEST_P(InLocale, ReadsDates) {
    const double christmasEve = on(2026, 12, 22);
    const double afternoon = on(2026, 12, 22, 13, 45);
    struct Case {
        const char* text;
        PerLocale<std::optional<double>> value; // nullopt: Type mismatch
    };
    // Numeric dates with the year last follow the locale's order strictly: "12/22/2026" is refused
    // in German rather than read with day and month swapped, and "22/12/2026" is refused in the
    // other two. A two-digit year of 26 or 29 falls in the 2000s, 45 in the 1900s. Years run from
    // 100 to 9999, so 0099 and 10000 fail. A bare number such as "45000" is not a date, nor is a
    // date without its year or day, and an hour of 13 cannot take PM.
    const std::vector<Case> cases = {
        // ISO 8601 and the year first, in every locale.
        {"2026-12-22", {christmasEve, christmasEve, christmasEve}},
        {"2026-12-22T13:45", {afternoon, afternoon, afternoon}},
        {"2026-12-22 13:45:30",
         {on(2026, 12, 22, 13, 45, 30), on(2026, 12, 22, 13, 45, 30),
          on(2026, 12, 22, 13, 45, 30)}},
        {"2026-12-22 13:45:30.5",
         {on(2026, 12, 22, 13, 45, 30.5), on(2026, 12, 22, 13, 45, 30.5),
          on(2026, 12, 22, 13, 45, 30.5)}},
        {"2026/12/22", {christmasEve, christmasEve, christmasEve}},
        {"2024-02-29", {on(2024, 2, 29), on(2024, 2, 29), on(2024, 2, 29)}},
        // English month names are read in every locale.
        {"December 22, 2026", {christmasEve, christmasEve, christmasEve}},
        {"22 December 2026", {christmasEve, christmasEve, christmasEve}},
        {"dec 22 2026", {christmasEve, christmasEve, christmasEve}},
        {"22-DEC-2026", {christmasEve, christmasEve, christmasEve}},
        {"Tuesday, December 22, 2026", {christmasEve, christmasEve, christmasEve}},
        {"December 22, 2026 1 PM",
         {on(2026, 12, 22, 13, 0), on(2026, 12, 22, 13, 0), on(2026, 12, 22, 13, 0)}},
        // A time alone is a time on day 0.
        {"13:45", {at(13, 45), at(13, 45), at(13, 45)}},
        {"1:45 PM", {at(13, 45), at(13, 45), at(13, 45)}},
        {"12:30:15 am", {at(0, 30, 15), at(0, 30, 15), at(0, 30, 15)}},
        // The short form, in the locale's order.
        {"12/22/2026", {christmasEve, christmasEve, kNot}},
        {"12/22/26", {christmasEve, christmasEve, kNot}},
        {"1/2/45", {on(1945, 1, 2), on(1945, 1, 2), on(1945, 2, 1)}},
        {"1/2/29", {on(2029, 1, 2), on(2029, 1, 2), on(2029, 2, 1)}},
        {"12/22/2026 1:45 PM", {afternoon, afternoon, kNot}},
        {"22/12/2026", {kNot, kNot, christmasEve}},
        {"22.12.2026", {kNot, kNot, christmasEve}},
        {"22.12.26 13:45", {kNot, kNot, afternoon}},
        {"13:45 22.12.2026", {kNot, kNot, afternoon}},
        // The locale's month names.
        {"22. Dezember 2026", {kNot, kNot, christmasEve}},
        {"22. Dez. 2026", {kNot, kNot, christmasEve}},
        {"1. MÄRZ 2026", {kNot, kNot, on(2026, 3, 1)}},
        // Not dates.
        {"2026-13-01", {kNot, kNot, kNot}},
        {"2026-02-30", {kNot, kNot, kNot}},
        {"2023-02-29", {kNot, kNot, kNot}},
        {"0099-01-01", {kNot, kNot, kNot}},
        {"10000-01-01", {kNot, kNot, kNot}},
        {"", {kNot, kNot, kNot}},
        {"abc", {kNot, kNot, kNot}},
        {"45000", {kNot, kNot, kNot}},
        {"12/22", {kNot, kNot, kNot}},
        {"December 2026", {kNot, kNot, kNot}},
        {"Tuesday", {kNot, kNot, kNot}},
        {"25:00", {kNot, kNot, kNot}},
        {"12:61", {kNot, kNot, kNot}},
        {"13:45 PM", {kNot, kNot, kNot}},
        {"2026-12-22 13:45 later", {kNot, kNot, kNot}},
        {"2026-12-22 ; 13:45", {kNot, kNot, kNot}},
        {"/2026-12-22", {kNot, kNot, kNot}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto& expected = c.value[locale()];
        if (expected) {
            EXPECT_DOUBLE_EQ(textToDate(c.text).days, *expected);
            EXPECT_DOUBLE_EQ(toDate(Variant::fromString(c.text)).days, *expected);
        } else {
            EXPECT_EQ(errorNumber([&] { textToDate(c.text); }), kTypeMismatch);
            EXPECT_EQ(errorNumber([&] { toDate(Variant::fromString(c.text)); }), kTypeMismatch);
        }
    }
}

TEST_P(InLocale, WritesDatesInTheShortForm) {
    struct Case {
        double days;
        PerLocale<const char*> text;
    };
    // A time of midnight is left out, and so is the date when the day is 0. English writes a
    // twelve-hour clock with AM or PM, the others 24 hours. In -1.25 the whole part selects the
    // day before day 0, 29 December 1899, and the fraction counts forward from its midnight by its
    // size: 0.25 is 06:00.
    const std::vector<Case> cases = {
        {on(2026, 12, 22), {"12/22/2026", "12/22/2026", "22.12.2026"}},
        {on(2026, 12, 22, 13, 45, 30),
         {"12/22/2026 13:45:30", "12/22/2026 01:45:30 PM", "22.12.2026 13:45:30"}},
        {at(12, 0), {"12:00:00", "12:00:00 PM", "12:00:00"}},
        {-1.25, {"12/29/1899 06:00:00", "12/29/1899 06:00:00 AM", "29.12.1899 06:00:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(toText(Variant::fromDate(Date{c.days})), c.text[locale()]);
    }
}

TEST_P(InLocale, WrittenDatesReadBack) {
    for (double days : {on(2026, 12, 22, 13, 45, 30), on(1850, 1, 1), on(1999, 7, 4, 23, 59, 59),
                        on(9999, 12, 31, 23, 59, 59), on(100, 1, 1), -1.25, at(18, 30), 0.0}) {
        // The values include both ends of the range, the first day of year 100 and the last second
        // of 9999, and dates before day 0, whose numbers are negative.
        SCOPED_TRACE(days);
        const std::string text = toText(Variant::fromDate(Date{days}));
        EXPECT_DOUBLE_EQ(textToDate(text).days, days) << text;
    }
}

// ---- Which locale the environment names -------------------------------------------------

class LocaleChoice : public ::testing::Test {
protected:
    // Both locales are needed, since the tests switch between them. All variables are then
    // removed, so that a test sees only what it sets itself and not the settings of the machine;
    // environment_ has saved those already.
    void SetUp() override {
        for (const char* name : {kLocaleNames[kEnglish], kLocaleNames[kGerman]}) {
            if (!localeInstalled(name)) {
                GTEST_SKIP() << notInstalledMessage(name);
            }
        }
        for (const char* variable : LocaleEnvironment::kVariables) {
            unsetenv(variable);
        }
    }

    // Whether numbers are read and written with a decimal comma, and dates
    // in the order day, month, year.
    static bool numbersGerman() {
        const Variant text = Variant::fromString("0,5");
        return isNumeric(text) && toDouble(text) == 0.5;
    }
    static bool numbersWithComma() { return doubleToText(1.5) == "1,5"; }
    // Day 46378 is 22 December 2026. A day above 12 cannot be mistaken for a month, so the text
    // shows the order beyond doubt.
    static bool datesGerman() { return toText(Variant::fromDate(Date{46378.0})) == "22.12.2026"; }

    LocaleEnvironment environment_;
};

TEST_F(LocaleChoice, CategoryVariablesChooseNumbersAndDatesApart) {
    // Numbers and dates get different locales, and LANG a third, which must not count while the
    // category variables are set.
    setenv("LC_NUMERIC", kLocaleNames[kGerman], 1);
    setenv("LC_TIME", kLocaleNames[kEnglish], 1);
    setenv("LANG", "C", 1);
    EXPECT_TRUE(numbersGerman());
    EXPECT_TRUE(numbersWithComma());
    EXPECT_FALSE(datesGerman());
    EXPECT_DOUBLE_EQ(textToDate("12/22/2026").days, 46378.0);

    // With the two swapped, the results must swap as well, so neither category can be borrowing
    // its locale from the other.
    setenv("LC_NUMERIC", kLocaleNames[kEnglish], 1);
    setenv("LC_TIME", kLocaleNames[kGerman], 1);
    EXPECT_FALSE(numbersGerman());
    EXPECT_TRUE(datesGerman());
}

TEST_F(LocaleChoice, AllOverridesTheCategories) {
    setenv("LC_NUMERIC", kLocaleNames[kGerman], 1);
    setenv("LC_TIME", kLocaleNames[kGerman], 1);
    // LC_ALL wins although both categories name German.
    setenv("LC_ALL", "C", 1);
    EXPECT_FALSE(numbersGerman());
    EXPECT_FALSE(datesGerman());
}

TEST_F(LocaleChoice, LangIsTheLastChoiceAndCTheDefault) {
    // No variable is set yet, so this is the default: numbers and dates as in "C". LANG alone then
    // changes both.
    EXPECT_FALSE(numbersGerman());
    EXPECT_EQ(doubleToText(1.5), "1.5");
    EXPECT_EQ(toText(Variant::fromDate(Date{46378.0})), "12/22/2026");

    setenv("LANG", kLocaleNames[kGerman], 1);
    EXPECT_TRUE(numbersGerman());
    EXPECT_TRUE(datesGerman());
}

TEST_F(LocaleChoice, EmptyVariablesCountAsUnset) {
    setenv("LC_ALL", "", 1);
    setenv("LC_NUMERIC", "", 1);
    setenv("LANG", kLocaleNames[kGerman], 1);
    EXPECT_TRUE(numbersGerman());
}

TEST_F(LocaleChoice, ALocaleThatIsNotInstalledMeansC) {
    // The name that cannot be found leads straight to "C"; the search does not go on to LANG,
    // which names an installed German locale here.
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    setenv("LANG", kLocaleNames[kGerman], 1);
    EXPECT_FALSE(numbersGerman());
    EXPECT_EQ(doubleToText(1.5), "1.5");
    EXPECT_FALSE(datesGerman());
    EXPECT_DOUBLE_EQ(textToDate("12/22/2026").days, 46378.0);
}

TEST_F(LocaleChoice, AChangedEnvironmentTakesEffectAtTheNextCall) {
    // The same text must give 1.5 and then 15 within one process, so a locale kept from an earlier
    // call would show. The second round checks the way back to a locale already used.
    for (int round = 0; round < 2; ++round) {
        setenv("LC_ALL", kLocaleNames[kGerman], 1);
        EXPECT_EQ(textToDouble("1,5"), 1.5);
        EXPECT_EQ(doubleToText(0.5), "0,5");
        setenv("LC_ALL", kLocaleNames[kEnglish], 1);
        EXPECT_EQ(textToDouble("1,5"), 15.0);
        EXPECT_EQ(doubleToText(0.5), "0.5");
    }
}

// The process's global locale is the host's: the conversions neither read nor change it.
TEST_F(LocaleChoice, TheGlobalLocaleIsNeitherUsedNorChanged) {
    // Copied into a string because a later setlocale call may overwrite the text its result points
    // to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    setenv("LC_ALL", kLocaleNames[kGerman], 1);
    EXPECT_EQ(doubleToText(2.5), "2,5");
    EXPECT_DOUBLE_EQ(textToDate("22.12.2026").days, 46378.0);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);

    // A host that switched its own numbers to a decimal comma.
    ASSERT_NE(std::setlocale(LC_NUMERIC, kLocaleNames[kGerman]), nullptr);
    // The global locale now has a decimal comma while the environment says "C". A conversion built
    // on functions that follow the global locale, such as strtod or printf, would write "2,5" here
    // and stop reading at the full stop.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(doubleToText(2.5), "2.5");
    EXPECT_EQ(textToDouble("2.5"), 2.5);
    // The seconds of a time may have a fraction, and reading it must not depend on the global
    // locale either.
    EXPECT_DOUBLE_EQ(textToDate("13:45:30.5").days, (13 * 3600 + 45 * 60 + 30.5) / 86400.0);
    // The fixture restores only environment variables, so the global locale has to be put back
    // here, or later tests in the same process would run with the German one.
    std::setlocale(LC_ALL, before.c_str());
}

} // namespace
} // namespace automation
