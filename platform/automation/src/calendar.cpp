// The automation calendar.
#include "calendar.hpp"

#include <array>
#include <cmath>
#include <cstddef>

#include <automation/convert.hpp>

#include "conversion_support.hpp"

namespace automation {
namespace detail {

// month must already be 1..12, since it indexes the table unchecked; February gives 29 for 2000
// but 28 for 1900.
int daysInMonth(std::int64_t year, int month) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool isValidCalendarDate(std::int64_t year, int month, int day) {
    // The month range is tested before daysInMonth is called, so a month of 0 or 13 never reaches
    // its table.
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

double composeDate(std::int64_t dayNumber, double secondsOfDay) {
    const double fraction = secondsOfDay / 86400.0;
    const auto whole = static_cast<double>(dayNumber);
    return dayNumber >= 0 ? whole + fraction : whole - fraction;
}

double dateFromParts(std::int64_t year, int month, int day, double secondsOfDay) {
    return composeDate(daysFromCivil(year, month, day) - kDayZero, secondsOfDay);
}

DateParts splitDate(double date) {
    // Written as a negation so that NaN overflows too. The lower bound lies a day early because
    // times before day 0 are subtracted: kFirstDay - 0.75 is still 1 January 100, at 18:00.
    if (!(date > kFirstDay - 1.0 && date < kLastDay + 1.0)) {
        overflow();
    }
    const double whole = std::trunc(date);
    auto dayNumber = static_cast<std::int64_t>(whole);
    auto seconds = static_cast<int>(std::lround(std::fabs(date - whole) * 86400.0));
    // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes day 2 at 0
    // seconds.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++dayNumber;
    }
    return {dayNumber, civilFromDays(dayNumber + kDayZero), seconds};
}

} // namespace detail

Date makeDate(int year, int month, int day, int hour, int minute, double second) {
    // The negated range test on second also rejects NaN.
    if (!detail::isValidCalendarDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || !(second >= 0.0 && second < 60.0)) {
        raise(RuntimeError::InvalidProcedureCall);
    }
    return Date{detail::dateFromParts(year, month, day, hour * 3600.0 + minute * 60.0 + second)};
}

} // namespace automation
