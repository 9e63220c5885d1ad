// Dates as text in the user's locale (see user_locale.hpp for which locale that is).
#include "date_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <automation/convert.hpp>
#include <automation/text.hpp>

#include "calendar.hpp"
#include "conversion_support.hpp"
#include "number_text.hpp"
#include "user_locale.hpp"

namespace automation {
namespace detail {

std::string dateText(double date) {
    const DateParts parts = splitDate(date);
    std::tm tm{};
    tm.tm_year = static_cast<int>(parts.civil.year - 1900);
    tm.tm_mon = parts.civil.month - 1;
    tm.tm_mday = parts.civil.day;
    tm.tm_hour = parts.secondsOfDay / 3600;
    tm.tm_min = parts.secondsOfDay / 60 % 60;
    tm.tm_sec = parts.secondsOfDay % 60;
    // Day 0 (30 December 1899) was a Saturday.
    tm.tm_wday = static_cast<int>(((parts.dayNumber + 6) % 7 + 7) % 7);
    tm.tm_yday =
        static_cast<int>(daysFromCivil(parts.civil.year, parts.civil.month, parts.civil.day) -
                         daysFromCivil(parts.civil.year, 1, 1));
    const auto facts = detail::userDateFacts();
    // As the run time writes dates: day 0 as a time of day only, a whole day
    // as a date only, anything else as date and time.
    std::string text;
    if (parts.dayNumber != 0) {
        text = facts->format(facts->shortDateFormat.c_str(), tm);
    }
    if (parts.dayNumber == 0 || parts.secondsOfDay != 0) {
        if (!text.empty()) {
            text += ' ';
        }
        text += facts->format(facts->timeFormat.c_str(), tm);
    }
    return text;
}

// ---- Reading dates from text ----------------------------------------------------------
//
// A date is read from its parts, in any of these forms (letter case never matters):
//   the short form, three numbers in the locale's order of day, month and year,
//     separated by "/", "-", "." or the locale's own separators ("12/22/2026",
//     "22.12.2026");
//   year first whatever the locale, when the first number has three or four
//     digits ("2026-12-22", "2026/12/22");
//   a month name or abbreviation (the locale's, or English) with a day and a
//     year in either order ("December 22, 2026", "22 December 2026",
//     "22. Dezember 2026", "22-Dec-2026"); of the two numbers the one with three
//     or four digits is the year, otherwise the locale's order decides;
// optionally preceded by a weekday name, which is ignored.  A year of one or
// two digits means 2000..2029 for 0..29 and 1930..1999 for 30..99.
//
// A time of day may follow the date (after blanks, a comma, or the letter T
// as in 2026-12-22T13:45) or precede it, or stand alone (then the date is day
// 0): hours and minutes, optionally seconds with a fraction after a full stop,
// separated by colons ("13:45", "13:45:30", "13:45:30.25"), optionally
// followed by a morning or afternoon marker (the locale's or AM/PM), with
// which an hour alone is a time too ("1 PM").
//
// Anything else, a date that does not exist (month 13, 30 February) or a year
// outside 100..9999 is a type mismatch.  A day with a month and no year is not
// read: its year would depend on the day the text is read.

namespace {

struct DateToken {
    enum Kind { Number, Word, Separator, Blank } kind;
    std::string text;
};

constexpr std::array<std::string_view, 12> kEnglishMonths{
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<std::string_view, 7> kEnglishWeekdays{
    "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::optional<std::vector<DateToken>> tokenizeDate(std::string_view text,
                                                   const detail::DateFacts& facts) {
    // The longest separator that starts at position i (0 when none does).
    const auto separatorAt = [&](std::size_t i) {
        std::size_t longest = 0;
        for (const auto& separator : facts.dateSeparators) {
            if (separator.size() > longest && text.substr(i).starts_with(separator)) {
                longest = separator.size();
            }
        }
        if (longest == 0 && (text[i] == ':' || text[i] == ',')) {
            longest = 1;
        }
        return longest;
    };

    std::vector<DateToken> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        if (isBlank(text[i])) {
            while (i < text.size() && isBlank(text[i])) {
                ++i;
            }
            tokens.push_back({DateToken::Blank, " "});
        } else if (isDigit(text[i])) {
            while (i < text.size() && isDigit(text[i])) {
                ++i;
            }
            tokens.push_back({DateToken::Number, std::string(text.substr(start, i - start))});
        } else if (const std::size_t length = separatorAt(i); length > 0) {
            i += length;
            tokens.push_back({DateToken::Separator, std::string(text.substr(start, length))});
        } else if (isWordByte(text[i])) {
            while (i < text.size() && isWordByte(text[i]) && separatorAt(i) == 0) {
                ++i;
            }
            const std::string_view word = text.substr(start, i - start);
            // The T between date and time of ISO 8601.
            if ((word == "T" || word == "t") && !tokens.empty() &&
                tokens.back().kind == DateToken::Number && i < text.size() && isDigit(text[i])) {
                tokens.push_back({DateToken::Blank, " "});
            } else {
                tokens.push_back({DateToken::Word, foldCase(word)});
            }
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

// The number of a month (1..12) that word names, or 0.
int monthNamed(const std::string& word, const detail::DateFacts& facts) {
    for (std::size_t m = 0; m < 12; ++m) {
        const auto& names = facts.monthNames[m];
        if (std::find(names.begin(), names.end(), word) != names.end()) {
            return static_cast<int>(m) + 1;
        }
    }
    for (std::size_t m = 0; m < 12; ++m) {
        const std::string_view name = kEnglishMonths[m];
        if (word == name || word == name.substr(0, 3) || (m == 8 && word == "sept")) {
            return static_cast<int>(m) + 1;
        }
    }
    return 0;
}

bool isWeekdayName(const std::string& word, const detail::DateFacts& facts) {
    if (std::find(facts.weekdayNames.begin(), facts.weekdayNames.end(), word) !=
        facts.weekdayNames.end()) {
        return true;
    }
    return std::any_of(kEnglishWeekdays.begin(), kEnglishWeekdays.end(),
                       [&](std::string_view d) { return word == d || word == d.substr(0, 3); });
}

enum class Meridiem { None, Morning, Afternoon };

Meridiem meridiemNamed(const std::string& word, const detail::DateFacts& facts) {
    if (word == "am" || (!facts.am.empty() && word == facts.am)) {
        return Meridiem::Morning;
    }
    if (word == "pm" || (!facts.pm.empty() && word == facts.pm)) {
        return Meridiem::Afternoon;
    }
    return Meridiem::None;
}

int numberValue(const DateToken& token) {
    // No part of a date or time has more than four digits: a longer number
    // gets a value that every part rejects.
    return token.text.size() > 6 ? 1000000 : std::stoi(token.text);
}

struct TimeOfDay {
    std::size_t first; // the tokens [first, last) that hold it
    std::size_t last;
    double seconds;
};

// The time of day in the tokens, if there is one; Type mismatch when one is
// begun and not well formed.
std::optional<TimeOfDay> findTimeOfDay(const std::vector<DateToken>& tokens,
                                       const detail::DateFacts& facts) {
    const auto isKind = [&](std::size_t i, DateToken::Kind kind) {
        return i < tokens.size() && tokens[i].kind == kind;
    };
    const auto isSeparator = [&](std::size_t i, std::string_view text) {
        return isKind(i, DateToken::Separator) && tokens[i].text == text;
    };
    const auto markerAt = [&](std::size_t i) {
        return isKind(i, DateToken::Word) ? meridiemNamed(tokens[i].text, facts) : Meridiem::None;
    };

    std::optional<std::size_t> start;
    for (std::size_t i = 0; i < tokens.size() && !start; ++i) {
        if (isKind(i, DateToken::Number) && isSeparator(i + 1, ":")) {
            start = i;
        }
    }
    for (std::size_t i = 0; i < tokens.size() && !start; ++i) {
        if (isKind(i, DateToken::Number) &&
            (markerAt(i + 1) != Meridiem::None ||
             (isKind(i + 1, DateToken::Blank) && markerAt(i + 2) != Meridiem::None))) {
            start = i;
        }
    }
    if (!start) {
        return std::nullopt;
    }

    std::size_t i = *start;
    const auto twoDigitPart = [&](std::size_t at) {
        if (!isKind(at, DateToken::Number) || tokens[at].text.size() > 2) {
            typeMismatch();
        }
        return numberValue(tokens[at]);
    };
    int hour = twoDigitPart(i++);
    int minute = 0;
    double second = 0.0;
    if (isSeparator(i, ":")) {
        minute = twoDigitPart(i + 1);
        i += 2;
        if (isSeparator(i, ":")) {
            second = twoDigitPart(i + 1);
            i += 2;
            if (isSeparator(i, ".") && isKind(i + 1, DateToken::Number)) {
                second += readPlainDecimal("0." + tokens[i + 1].text).value;
                i += 2;
            }
        }
    }
    Meridiem meridiem = markerAt(i);
    if (meridiem == Meridiem::None && isKind(i, DateToken::Blank)) {
        meridiem = markerAt(i + 1);
        if (meridiem != Meridiem::None) {
            ++i;
        }
    }
    if (meridiem != Meridiem::None) {
        ++i;
        if (hour > 12) {
            typeMismatch();
        }
        hour = hour % 12 + (meridiem == Meridiem::Afternoon ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second >= 60.0) {
        typeMismatch();
    }
    return TimeOfDay{*start, i, hour * 3600.0 + minute * 60.0 + second};
}

struct DatePart {
    int value;
    std::size_t digits;
    int month; // for a month name, its number; 0 for a number
};

} // namespace

double readDate(std::string_view text) {
    const auto facts = detail::userDateFacts();
    const auto tokens = tokenizeDate(trimmed(text), *facts);
    if (!tokens || tokens->empty()) {
        typeMismatch();
    }

    // The time of day must stand at the start or at the end.
    std::size_t dateFirst = 0;
    std::size_t dateLast = tokens->size();
    double seconds = 0.0;
    if (const auto time = findTimeOfDay(*tokens, *facts)) {
        seconds = time->seconds;
        if (time->last == tokens->size()) {
            dateLast = time->first;
        } else if (time->first == 0) {
            dateFirst = time->last;
        } else {
            typeMismatch();
        }
    }

    // The date's parts, with at most one separator (besides blanks) between
    // two of them, none before the first and at most one after the last.
    std::vector<DatePart> parts;
    bool begun = false;
    bool weekday = false;
    int separators = 0;
    for (std::size_t i = dateFirst; i < dateLast; ++i) {
        const DateToken& token = (*tokens)[i];
        switch (token.kind) {
        case DateToken::Blank:
            break;
        case DateToken::Separator:
            if (token.text == ":" || !begun || ++separators > 1) {
                typeMismatch();
            }
            break;
        case DateToken::Number:
            parts.push_back({numberValue(token), token.text.size(), 0});
            begun = true;
            separators = 0;
            break;
        case DateToken::Word:
            if (const int month = monthNamed(token.text, *facts); month != 0) {
                parts.push_back({0, 0, month});
            } else if (!weekday && !begun && isWeekdayName(token.text, *facts)) {
                weekday = true;
            } else {
                typeMismatch();
            }
            begun = true;
            separators = 0;
            break;
        }
    }
    if (parts.empty()) {
        // A time of day alone stands on day 0; a weekday alone is no date.
        const bool hasTime = dateFirst != 0 || dateLast != tokens->size();
        if (!hasTime || weekday) {
            typeMismatch();
        }
        return composeDate(0, seconds);
    }
    if (parts.size() != 3) {
        typeMismatch();
    }

    const DatePart* year = nullptr;
    const DatePart* month = nullptr;
    const DatePart* day = nullptr;
    const auto names =
        std::count_if(parts.begin(), parts.end(), [](const DatePart& p) { return p.month != 0; });
    if (names == 0) {
        if (parts[0].digits >= 3) {
            year = &parts[0], month = &parts[1], day = &parts[2];
        } else {
            switch (facts->order) {
            case detail::DateOrder::MonthDayYear:
                month = &parts[0], day = &parts[1], year = &parts[2];
                break;
            case detail::DateOrder::DayMonthYear:
                day = &parts[0], month = &parts[1], year = &parts[2];
                break;
            case detail::DateOrder::YearMonthDay:
                year = &parts[0], month = &parts[1], day = &parts[2];
                break;
            }
        }
    } else if (names == 1) {
        std::vector<const DatePart*> numbers;
        for (const auto& p : parts) {
            if (p.month != 0) {
                month = &p;
            } else {
                numbers.push_back(&p);
            }
        }
        const bool firstLong = numbers[0]->digits >= 3;
        const bool secondLong = numbers[1]->digits >= 3;
        if (firstLong && secondLong) {
            typeMismatch();
        }
        bool yearFirst = firstLong;
        if (!firstLong && !secondLong) {
            yearFirst = facts->order == detail::DateOrder::YearMonthDay;
        }
        year = yearFirst ? numbers[0] : numbers[1];
        day = yearFirst ? numbers[1] : numbers[0];
    } else {
        typeMismatch();
    }

    const int monthNumber = month->month != 0 ? month->month : month->value;
    if ((month->month == 0 && month->digits > 2) || day->digits > 2 || year->digits > 4) {
        typeMismatch();
    }
    std::int64_t yearNumber = year->value;
    if (year->digits <= 2) {
        yearNumber += yearNumber < 30 ? 2000 : 1900;
    }
    if (!isValidCalendarDate(yearNumber, monthNumber, day->value)) {
        typeMismatch();
    }
    return dateFromParts(yearNumber, monthNumber, day->value, seconds);
}

} // namespace detail

Date textToDate(std::string_view text) {
    return Date{detail::readDate(text)};
}

} // namespace automation
