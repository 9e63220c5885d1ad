// Times are read exactly: a text becomes seconds by moving its decimal
// exponent (text / 1000 for ms is the text with its exponent lowered by 3),
// read once by the correctly rounding number reader; steps are differences
// of exact decimals, and a rate is the exact quotient of the units in a
// second by such a step, rounded once.
#include <recording/time.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include <fast_float/fast_float.h>
#include <recording/numbers.hpp>

#include "time_arithmetic.hpp"

namespace recording {

std::optional<TimeUnit> timeUnitOfSymbol(std::string_view symbol) noexcept {
    if (symbol == "s") {
        return TimeUnit::Seconds;
    }
    if (symbol == "ms") {
        return TimeUnit::Milliseconds;
    }
    // "us", the micro sign (U+00B5) or the Greek letter mu (U+03BC) before "s".
    if (symbol == "us" || symbol == "\xc2\xb5s" || symbol == "\xce\xbcs") {
        return TimeUnit::Microseconds;
    }
    if (symbol == "ns") {
        return TimeUnit::Nanoseconds;
    }
    return std::nullopt;
}

std::string_view symbolOf(TimeUnit unit) noexcept {
    switch (unit) {
    case TimeUnit::Seconds:
        return "s";
    case TimeUnit::Milliseconds:
        return "ms";
    case TimeUnit::Microseconds:
        return "us";
    case TimeUnit::Nanoseconds:
        return "ns";
    }
    return "s";
}

std::uint64_t unitsPerSecond(TimeUnit unit) noexcept {
    switch (unit) {
    case TimeUnit::Seconds:
        return 1;
    case TimeUnit::Milliseconds:
        return 1000;
    case TimeUnit::Microseconds:
        return 1000000;
    case TimeUnit::Nanoseconds:
        return 1000000000;
    }
    return 1;
}

namespace {

// The power of ten in a unit: 0, 3, 6, 9.
int decimalPlaces(TimeUnit unit) noexcept {
    return static_cast<int>(unit) * 3;
}

} // namespace

bool timeSeconds(std::string_view text, TimeUnit unit, double& seconds) noexcept {
    double value = 0.0;
    if (!parseNumber(text, value)) {
        return false;
    }
    if (unit == TimeUnit::Seconds || value == 0.0) {
        seconds = value;
        return true;
    }
    // The same digits with the exponent lowered by the unit's places.
    std::string_view mantissa = text;
    long exponent = 0;
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
        mantissa = text.substr(0, e);
        std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            digits.remove_prefix(1);
        }
        // A finite number's exponent: far beyond what a double can take
        // only with many digits of the other sign around it, so a clamp at
        // a million keeps the value.
        for (const char c : digits) {
            exponent = std::min(exponent * 10 + (c - '0'), 1000000L);
        }
        exponent = negative ? -exponent : exponent;
    }
    if (!mantissa.empty() && mantissa.front() == '+') {
        mantissa.remove_prefix(1);
    }
    exponent -= decimalPlaces(unit);
    std::array<char, 24> tail{};
    tail[0] = 'e';
    const std::to_chars_result end =
        std::to_chars(tail.data() + 1, tail.data() + tail.size(), exponent);
    const std::size_t tailLength = static_cast<std::size_t>(end.ptr - tail.data());
    std::array<char, 96> small{};
    std::string large;
    char* buffer = small.data();
    const std::size_t length = mantissa.size() + tailLength;
    if (length > small.size()) {
        try {
            large.resize(length);
        } catch (...) {
            return false;
        }
        buffer = large.data();
    }
    std::copy(mantissa.begin(), mantissa.end(), buffer);
    std::copy(tail.data(), end.ptr, buffer + mantissa.size());
    double shifted = 0.0;
    const fast_float::from_chars_result r =
        fast_float::from_chars(buffer, buffer + length, shifted, fast_float::chars_format::general);
    if (r.ptr != buffer + length || !std::isfinite(shifted)) {
        return false;
    }
    // A result below the smallest double comes back as out of range with
    // its value (0 or the nearest subnormal) set: still the rounded value.
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) {
        return false;
    }
    seconds = shifted;
    return true;
}

namespace {

using detail::Digits;
using Decimal = TimeSteps::Decimal;

// The decimal written as digits and an exponent, for timeSeconds.
std::string decimalText(const Decimal& d) {
    std::string digits = detail::digitsText(d.digits);
    std::string out = d.negative ? "-" : "";
    out += digits;
    out += 'e';
    out += std::to_string(d.exponent);
    return out;
}

double secondsOf(const Decimal& d, TimeUnit unit) noexcept {
    double seconds = 0.0;
    try {
        timeSeconds(decimalText(d), unit, seconds);
    } catch (...) {
    }
    return seconds;
}

} // namespace

TimeSteps::Verdict TimeSteps::take(std::string_view text) noexcept {
    double seconds = 0.0;
    if (!timeSeconds(text, unit_, seconds)) {
        return Verdict::NotANumber;
    }
    Decimal t;
    if (!detail::parseDecimal(text, t)) {
        return Verdict::TooPrecise;
    }
    if (!started_) {
        started_ = true;
        last_ = t;
        lastSeconds_ = seconds;
        return Verdict::Taken;
    }
    Decimal step;
    if (!detail::subtract(t, last_, step)) {
        return Verdict::TooPrecise;
    }
    step_ = step;
    if (!stepped_) {
        stepped_ = true;
        if (step.negative || step.digits == 0) {
            stepped_ = false;
            return Verdict::NotIncreasing;
        }
        // units per second / step: the step is digits × 10^exponent units.
        Digits numerator = unitsPerSecond(unit_);
        Digits denominator = step.digits;
        if (step.exponent < 0 ? !detail::scaleByPowerOfTen(numerator, -step.exponent)
                              : !detail::scaleByPowerOfTen(denominator, step.exponent)) {
            stepped_ = false;
            return Verdict::TooPrecise;
        }
        first_ = step;
        rate_ = detail::roundedQuotient(numerator, denominator);
    } else {
        // |step - first| <= first / 100, as 100 |step - first| <= first.
        Decimal off;
        if (!detail::subtract(step, first_, off)) {
            return Verdict::TooPrecise;
        }
        off.negative = false;
        off.exponent += 2;
        if (detail::compareMagnitudes(off, first_) > 0) {
            return Verdict::Unsteady;
        }
    }
    last_ = t;
    lastSeconds_ = seconds;
    return Verdict::Taken;
}

double TimeSteps::firstStep() const noexcept {
    return secondsOf(first_, unit_);
}

double TimeSteps::lastStep() const noexcept {
    return secondsOf(step_, unit_);
}

} // namespace recording
