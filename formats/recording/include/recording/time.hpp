// The time base of a recording: the units a time column is written in, the
// one way a time text becomes seconds, and the rate of a time column worked
// out from its decimal text (recording.hpp states the rules).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recording {

enum class TimeUnit : unsigned char { Seconds, Milliseconds, Microseconds, Nanoseconds };

// The unit symbols known, for messages.
inline constexpr std::string_view kTimeUnitSymbols = "s, ms, us, ns";

// The unit a symbol names: "s", "ms", "us" (or "µs", "μs"), "ns"; letter case
// counts ("MS" is no unit).  None for any other text.
std::optional<TimeUnit> timeUnitOfSymbol(std::string_view symbol) noexcept;

// "s", "ms", "us", "ns".
std::string_view symbolOf(TimeUnit unit) noexcept;

// 1, 1000, 1000000, 1000000000.
std::uint64_t unitsPerSecond(TimeUnit unit) noexcept;

// The seconds a time text stands for: the decimal number it writes, divided
// by the units in a second, rounded once to the nearest double (as if the
// text had been written in seconds).  False when the text is not a finite
// number by the recording's rule for numbers.
bool timeSeconds(std::string_view text, TimeUnit unit, double& seconds) noexcept;

// The rate of a time column, from the exact decimal values of its texts:
// the first step gives the rate, every later step must stay within 1 % of
// it.  No rounded double enters the steps, so a clock in whole seconds with
// millisecond decimals gives exactly 1000 Hz.
class TimeSteps {
public:
    enum class Verdict : unsigned char {
        Taken,         // a first time, or a step steady with the first
        NotANumber,    // the text is not a finite number
        TooPrecise,    // more significant digits, or a wider span of them, than is kept exactly
        NotIncreasing, // the first step is not above zero
        Unsteady,      // a step strays more than 1 % from the first
    };

    explicit TimeSteps(TimeUnit unit) noexcept : unit_(unit) {}

    // Takes the next time text.  After a verdict other than Taken the steps
    // are as they were before this text.
    Verdict take(std::string_view text) noexcept;

    // Once a first step was taken: the rate in samples per second (the
    // units in a second over the first step, rounded once), else 0.
    double rate() const noexcept { return rate_; }
    // For messages, in seconds (rounded): the first step, and the step the
    // last text took or was refused with.
    double firstStep() const noexcept;
    double lastStep() const noexcept;
    // For messages: the last time text taken, in seconds.
    double lastSeconds() const noexcept { return lastSeconds_; }
    TimeUnit unit() const noexcept { return unit_; }

    // An exact decimal: digits × 10^exponent, the digits below 10^38.
    __extension__ typedef unsigned __int128 Digits;
    struct Decimal {
        bool negative = false;
        Digits digits = 0;
        int exponent = 0;
    };

private:
    TimeUnit unit_;
    bool started_ = false;
    Decimal last_{};
    Decimal first_{}; // the first step, once taken
    Decimal step_{};  // the last step taken or refused
    bool stepped_ = false;
    double rate_ = 0.0;
    double lastSeconds_ = 0.0;
};

} // namespace recording
