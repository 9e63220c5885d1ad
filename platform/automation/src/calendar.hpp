// The automation calendar: a date is a count of days since 30 December 1899
// 00:00, its fraction the time of day, on the proleptic Gregorian calendar,
// from 1 January 100 to 31 December 9999.
#pragma once

#include <cstdint>

namespace automation::detail {

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;                       // 0..399
    const std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;   // March is 0
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1; // 0..365
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

constexpr CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Day 0 of the automation calendar.
constexpr std::int64_t kDayZero = daysFromCivil(1899, 12, 30);
// The first and last days a date may name: 1 January 100 and 31 December 9999.
constexpr double kFirstDay = static_cast<double>(daysFromCivil(100, 1, 1) - kDayZero);
constexpr double kLastDay = static_cast<double>(daysFromCivil(9999, 12, 31) - kDayZero);

constexpr bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month);
bool isValidCalendarDate(std::int64_t year, int month, int day);

// Day number and time of day (in seconds) as a date: the time counts forward
// from the day's start also for the days before day 0, whose dates are
// negative (-1.25 is 29 December 1899, 06:00).
double composeDate(std::int64_t dayNumber, double secondsOfDay);
double dateFromParts(std::int64_t year, int month, int day, double secondsOfDay);

// A date value taken apart, its time of day rounded to the second.
struct DateParts {
    std::int64_t dayNumber;
    CivilDate civil;
    int secondsOfDay;
};

// Overflow for a date outside the calendar.
DateParts splitDate(double date);

} // namespace automation::detail
