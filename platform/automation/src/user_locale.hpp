// The facts of the user's locale that the conversions need, read without
// touching the process's global locale.
//
// The user's locale is the one the environment names: for numbers LC_ALL, else
// LC_NUMERIC, else LANG; for dates and times LC_ALL, else LC_TIME, else LANG;
// "C" when none is set (an empty value counts as unset) and also when the
// named locale is not installed.  The environment is read at every call; the
// facts of each locale are loaded once and kept under the locale's name, so a
// changed environment takes effect at the next conversion.
//
// Every string below is UTF-8, whatever the locale's own character set.
#pragma once

#include <array>
#include <ctime>
#include <locale.h>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace automation::detail {

struct NumberFacts {
    std::string decimalSeparator; // never empty
    // Texts accepted between digits of a number's whole part; none when the
    // locale groups no digits.
    std::vector<std::string> groupSeparators;
};

// Where day, month and year stand in the locale's short date form.
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

struct LocaleCloser {
    void operator()(locale_t locale) const noexcept { freelocale(locale); }
};
using LocalePtr = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleCloser>;

class DateFacts {
public:
    // locale must not be null.
    explicit DateFacts(LocalePtr locale);

    DateOrder order = DateOrder::MonthDayYear;
    // Texts that separate the parts of a short date: "/", "-" and "." always,
    // plus the literal pieces of the locale's own short form.
    std::vector<std::string> dateSeparators;
    // The names of each month (index 0 is January): full and abbreviated, in
    // every grammatical form the locale has; case-folded, no trailing full stop.
    std::array<std::vector<std::string>, 12> monthNames;
    // Weekday names, full and abbreviated, case-folded, no trailing full stop.
    std::vector<std::string> weekdayNames;
    // The markers of morning and afternoon, case-folded; empty when the
    // locale writes none.
    std::string am;
    std::string pm;
    // strftime formats with which dates and times of day are written: the
    // locale's own, adjusted so that what is written reads back (see locale.cpp).
    std::string shortDateFormat;
    std::string timeFormat;

    // tm written by the strftime format in this locale, as UTF-8.
    std::string format(const char* format, const std::tm& tm) const;

private:
    std::string text(const char* localeText) const;
    std::string item(int what) const;
    LocalePtr locale_;
    std::string codeset_;
};

// The facts of the locale that the environment names now.
std::shared_ptr<const NumberFacts> userNumberFacts();
std::shared_ptr<const DateFacts> userDateFacts();

} // namespace automation::detail
