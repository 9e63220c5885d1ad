// Dates as text in the user's locale (see date_text.cpp for the forms read).
#pragma once

#include <string>
#include <string_view>

namespace automation::detail {

// A date as the locale's short form writes it: day 0 as a time of day only, a
// whole day as a date only, anything else as date and time.  Overflow for a
// date outside the calendar.
std::string dateText(double date);
// A date read from text; Type mismatch for text that is no date.
double readDate(std::string_view text);

} // namespace automation::detail
