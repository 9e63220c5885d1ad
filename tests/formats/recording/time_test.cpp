// The time base: its units, a time text in seconds and the rate of a time
// column, each proven against Python's exact decimal and fraction arithmetic
// (time_reference.py) over sweeps of their range, and the steps that are
// refused as not steady.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <recording/recording.hpp>

namespace {

using recording::TimeSteps;
using recording::TimeUnit;
using Verdict = TimeSteps::Verdict;

// The order matters: SymbolsAndUnitsPerSecond pairs these by index with its own table of units per
// second, and the random sweeps pick from them with i % 4.
constexpr TimeUnit kUnits[] = {TimeUnit::Seconds, TimeUnit::Milliseconds, TimeUnit::Microseconds,
                               TimeUnit::Nanoseconds};

// Asks time_reference.py one question a line; its answers, as doubles.
std::vector<double> reference(const std::vector<std::string>& questions) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/recording-time-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    for (const std::string& q : questions) {
        text += q;
        text += '\n';
    }
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    const std::string command =
        std::string("/usr/bin/python3 ") + RECORDING_TIME_REFERENCE + " < " + path;
    // popen gives a pipe in one direction only. The questions therefore come to the script from
    // the file, and the pipe carries its answers back.
    FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<double> answers;
    char line[128];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        // Answers are matched to questions by position alone, so the script has to print one line
        // for each question, in order.
        answers.push_back(std::strtod(line, nullptr));
    }
    // pclose waits for the script and gives its exit status, so a script that broke off fails the
    // test here; -1 stands for a pipe that never opened.
    EXPECT_EQ(pipe != nullptr ? ::pclose(pipe) : -1, 0);
    ::unlink(path);
    // ASSERT macros return without a value and cannot be used in a function that returns a vector.
    // The callers assert the size again before they index the answers.
    EXPECT_EQ(answers.size(), questions.size());
    return answers;
}

// Stricter than ==: two zeros of different sign count as different, and so does a result that is
// off in its last bit.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string symbol(TimeUnit unit) {
    return std::string(recording::symbolOf(unit));
}

// A random decimal text: up to 19 digits, a point anywhere, an exponent now
// and then, a sign now and then; never a zero before further digits.
std::string randomDecimal(std::mt19937_64& engine, bool sign) {
    std::uniform_int_distribution<int> digitCount(1, 19);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> form(0, 5);
    std::string text = sign && form(engine) == 0 ? "-" : "";
    const std::size_t start = text.size();
    const int digits = digitCount(engine);
    // A point equal to digits is never reached in the loop, which leaves the text without a point;
    // 0 puts it in front of the first digit.
    const int point = std::uniform_int_distribution<int>(0, digits)(engine);
    for (int d = 0; d < digits; ++d) {
        if (d == point && form(engine) != 1) {
            text += '.';
        }
        text += static_cast<char>('0' + digit(engine));
    }
    if (text.size() > start + 1 && text[start] == '0' && text[start + 1] != '.') {
        text[start] = '1';
    }
    if (form(engine) == 2) {
        // Exponents from -20 to 20 on at most 19 digits keep every text finite, so the sweeps can
        // demand that each one is accepted.
        text += 'e' + std::to_string(std::uniform_int_distribution<int>(-20, 20)(engine));
    }
    return text;
}

// Symbols are matched with their case, so "MS" is no unit, and both common encodings of the micro
// symbol are accepted.
TEST(TimeUnits, SymbolsAndUnitsPerSecond) {
    const struct {
        const char* symbol;
        std::optional<TimeUnit> unit;
    } cases[] = {
        {"s", TimeUnit::Seconds},
        {"ms", TimeUnit::Milliseconds},
        {"us", TimeUnit::Microseconds},
        {"\xc2\xb5s", TimeUnit::Microseconds}, // the micro sign
        {"\xce\xbcs", TimeUnit::Microseconds}, // the Greek letter mu
        {"ns", TimeUnit::Nanoseconds},
        {"", std::nullopt},
        {"min", std::nullopt},
        {"MS", std::nullopt},
        {"sec", std::nullopt},
        {"h", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(recording::timeUnitOfSymbol(c.symbol), c.unit);
    }
    const std::uint64_t perSecond[] = {1, 1000, 1000000, 1000000000};
    for (std::size_t u = 0; u < 4; ++u) {
        EXPECT_EQ(recording::unitsPerSecond(kUnits[u]), perSecond[u]);
        // Reading back the symbol that symbolOf gives must return the same unit, whichever of the
        // microsecond spellings it uses.
        EXPECT_EQ(recording::timeUnitOfSymbol(recording::symbolOf(kUnits[u])), kUnits[u]);
    }
}

// Every millisecond stamp from 1 to 99,999, and random decimals in every
// unit: the seconds are the exact value divided by the units in a second,
// rounded once.
TEST(TimeSeconds, OneRoundingOfTheExactValue) {
    std::vector<std::string> questions;
    std::vector<std::pair<std::string, TimeUnit>> texts;
    for (int ms = 1; ms <= 99'999; ++ms) {
        texts.emplace_back(std::to_string(ms), TimeUnit::Milliseconds);
    }
    std::mt19937_64 engine(7);
    for (int i = 0; i < 40'000; ++i) {
        texts.emplace_back(randomDecimal(engine, true), kUnits[i % 4]);
    }
    // Epoch clocks: seconds with millisecond decimals, ms, us and ns stamps.
    for (std::uint64_t k = 0; k < 2'000; ++k) {
        // 37 has no common factor with 1000, so the 2,000 stamps run through every millisecond
        // fraction from 000 to 999 twice.
        const std::uint64_t ms = 1'700'000'000'000 + 37 * k;
        // Adding 1000 and dropping the first character keeps the leading zeros of the fraction: 37
        // becomes "1037" and then "037".
        texts.emplace_back(std::to_string(ms / 1000) + "." +
                               std::to_string(1000 + ms % 1000).substr(1),
                           TimeUnit::Seconds);
        texts.emplace_back(std::to_string(ms), TimeUnit::Milliseconds);
        texts.emplace_back(std::to_string(ms * 1000 + k % 1000), TimeUnit::Microseconds);
        // Stamps near 1.7e18 lie far above 2^53, up to which a double holds every integer.
        // Rounding the stamp to a double before dividing it by 10^9 could therefore round twice
        // and miss the expected bits.
        texts.emplace_back(std::to_string(ms * 1000000 + k * 7919), TimeUnit::Nanoseconds);
    }
    for (const auto& [text, unit] : texts) {
        // A question looks like "seconds ms 37", with the text passed on exactly as timeSeconds
        // will get it.
        questions.push_back("seconds " + symbol(unit) + " " + text);
    }
    // The whole sweep of 147,999 texts goes through a single run of the script instead of starting
    // Python for each text.
    const std::vector<double> expected = reference(questions);
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        double seconds = -1;
        ASSERT_TRUE(recording::timeSeconds(texts[i].first, texts[i].second, seconds))
            << texts[i].first;
        // Python's fractions have no negative zero: "-0" is -0.0 here, as strtod reads it.
        ASSERT_TRUE(sameBits(seconds, expected[i]) || (expected[i] == 0 && seconds == 0))
            << texts[i].first << " " << symbol(texts[i].second) << ": " << seconds << " against "
            << expected[i];
    }
}

TEST(TimeSeconds, RefusesWhatIsNoNumber) {
    for (const char* text :
         {"", "x", "12:00:01", "nan", "inf", "013", "-007", "0x10", "1e999", "1,5"}) {
        for (const TimeUnit unit : kUnits) {
            SCOPED_TRACE(std::string(text) + " " + symbol(unit));
            double seconds = 42;
            EXPECT_FALSE(recording::timeSeconds(text, unit, seconds));
            // A refused text must leave the caller's value as it was.
            EXPECT_EQ(seconds, 42);
        }
    }
}

// The rate of the first step: random pairs in every unit, and the clocks
// whose steps a difference of two rounded doubles gets wrong.
TEST(TimeSteps, RateIsTheExactQuotientRoundedOnce) {
    std::vector<std::array<std::string, 2>> pairs;
    std::vector<TimeUnit> units;
    std::mt19937_64 engine(13);
    for (int i = 0; i < 30'000; ++i) {
        std::string a = randomDecimal(engine, true);
        std::string b = randomDecimal(engine, true);
        double x = 0, y = 0;
        recording::parseNumber(a, x);
        recording::parseNumber(b, y);
        // Equal times have no rate, so such a pair is dropped, along with pairs that differ only
        // below a double's precision. Where the doubles do differ, correct rounding keeps the
        // order of the exact values, so comparing x and y is enough to put the earlier text first.
        if (x == y) {
            continue;
        }
        if (x > y) {
            std::swap(a, b);
        }
        pairs.push_back({a, b});
        // Pushed only together with a pair, so that units[i] stays the unit of pairs[i] even after
        // pairs were skipped.
        units.push_back(kUnits[i % 4]);
    }
    for (std::uint64_t k = 0; k < 1'000; ++k) {
        // Two stamps 10 us apart, a rate of 100 kHz, with the starting point moving on by 70 us
        // for each k.
        const std::uint64_t us = 1'700'000'000'000'000 + 10 * k * 7;
        pairs.push_back({std::to_string(us), std::to_string(us + 10)});
        units.push_back(TimeUnit::Microseconds);
        const std::string s = std::to_string(1'700'000'000 + k) + ".";
        // One millisecond apart, so 1000 Hz. Doubles near 1.7e9 are about 2.4e-7 apart, so
        // subtracting two rounded times would not give 0.001 exactly.
        pairs.push_back({s + "250", s + "251"});
        units.push_back(TimeUnit::Seconds);
    }
    std::vector<std::string> questions;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // The same two texts go to the script and to TimeSteps, in rising order, as in "rate us
        // 100 110".
        questions.push_back("rate " + symbol(units[i]) + " " + pairs[i][0] + " " + pairs[i][1]);
    }
    const std::vector<double> expected = reference(questions);
    ASSERT_EQ(expected.size(), pairs.size());
    std::size_t tooPrecise = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(questions[i]);
        TimeSteps steps(units[i]);
        ASSERT_EQ(steps.take(pairs[i][0]), Verdict::Taken);
        const Verdict second = steps.take(pairs[i][1]);
        if (second == Verdict::TooPrecise) {
            ++tooPrecise; // digits 10^38 apart in place: not kept exactly, and said so
            continue;
        }
        ASSERT_EQ(second, Verdict::Taken);
        ASSERT_TRUE(sameBits(steps.rate(), expected[i])) << steps.rate() << " " << expected[i];
    }
    // Without this limit a TimeSteps that refused every pair as too precise would pass. With at
    // most 32,000 pairs, fewer than 1,600 may be refused.
    EXPECT_LT(tooPrecise, pairs.size() / 20);
}

// Clocks of many samples: epoch seconds with millisecond decimals give
// exactly 1000 Hz, epoch microseconds at 100 kHz are steady throughout.
TEST(TimeSteps, EpochClocksAreSteadyAtTheirExactRate) {
    const struct {
        const char* name;
        TimeUnit unit;
        double rate;
        // A plain function pointer is enough because none of the lambdas below captures anything.
        std::string (*text)(std::uint64_t n);
    } clocks[] = {
        {"epoch seconds, 1 ms steps", TimeUnit::Seconds, 1000.0,
         [](std::uint64_t n) {
             const std::uint64_t ms = 1'767'225'600'000 + n;
             return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
         }},
        {"epoch microseconds at 100 kHz", TimeUnit::Microseconds, 100000.0,
         [](std::uint64_t n) { return std::to_string(1'767'225'600'000'000 + 10 * n); }},
        {"epoch nanoseconds at 1 MHz", TimeUnit::Nanoseconds, 1e6,
         [](std::uint64_t n) { return std::to_string(1'767'225'600'000'000'000 + 1000 * n); }},
        {"milliseconds at 1 kHz", TimeUnit::Milliseconds, 1000.0,
         [](std::uint64_t n) { return std::to_string(n + 1); }},
    };
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.name);
        TimeSteps steps(c.unit);
        // One TimeSteps takes the whole clock, so an error that built up from step to step would
        // show as an unsteady step somewhere in the 200,000 samples.
        for (std::uint64_t n = 0; n < 200'000; ++n) {
            ASSERT_EQ(steps.take(c.text(n)), Verdict::Taken) << c.text(n);
        }
        // The comparison is exact, without a tolerance: the rate must be the very double written
        // in the table.
        EXPECT_EQ(steps.rate(), c.rate);
        EXPECT_EQ(steps.firstStep(), 1 / c.rate);
    }
}

// Which steps pass: each within 1 % of the first, exactly at 1 % included.
TEST(TimeSteps, StepsStayWithinOnePercentOfTheFirst) {
    // "2.0100000000000000001" and "2.01" are the same double, so telling them apart needs the
    // decimal digits themselves. After a gap, "2" is taken again because its step is measured from
    // "1", the last time taken, and not from the refused "5". Going back counts as NotIncreasing
    // on the first step but as Unsteady once a first step is known. Trailing zeros do not use up
    // precision, while a digit in the last of forty places does.
    const struct {
        const char* name;
        std::vector<const char*> times;
        std::vector<Verdict> verdicts;
    } cases[] = {
        {"steady",
         {"0", "1", "2", "3"},
         {Verdict::Taken, Verdict::Taken, Verdict::Taken, Verdict::Taken}},
        {"1 % longer", {"0", "1", "2.01"}, {Verdict::Taken, Verdict::Taken, Verdict::Taken}},
        {"1 % shorter", {"0", "1", "1.99"}, {Verdict::Taken, Verdict::Taken, Verdict::Taken}},
        {"just over 1 % longer",
         {"0", "1", "2.0100000000000000001"},
         {Verdict::Taken, Verdict::Taken, Verdict::Unsteady}},
        {"just over 1 % shorter",
         {"0", "1", "1.9899999999999999999"},
         {Verdict::Taken, Verdict::Taken, Verdict::Unsteady}},
        {"a gap, then steady again",
         {"0", "1", "5", "2"},
         {Verdict::Taken, Verdict::Taken, Verdict::Unsteady, Verdict::Taken}},
        {"standing still", {"1", "1"}, {Verdict::Taken, Verdict::NotIncreasing}},
        {"going back", {"1", "0.5"}, {Verdict::Taken, Verdict::NotIncreasing}},
        {"going back later", {"0", "1", "0"}, {Verdict::Taken, Verdict::Taken, Verdict::Unsteady}},
        {"not a number", {"0", "x", "1"}, {Verdict::Taken, Verdict::NotANumber, Verdict::Taken}},
        {"a leading zero", {"0", "01"}, {Verdict::Taken, Verdict::NotANumber}},
        {"negative times", {"-2", "-1.5", "-1"}, {Verdict::Taken, Verdict::Taken, Verdict::Taken}},
        {"exponents", {"1e-3", "2E-3", "0.003"}, {Verdict::Taken, Verdict::Taken, Verdict::Taken}},
        {"trailing zeros",
         {"1.000000000000000000000000000000000000000000", "2"},
         {Verdict::Taken, Verdict::Taken}},
        {"forty digits",
         {"0", "1.000000000000000000000000000000000000001"},
         {Verdict::Taken, Verdict::TooPrecise}},
        {"places too far apart", {"1e-300", "1e300"}, {Verdict::Taken, Verdict::TooPrecise}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimeSteps steps(TimeUnit::Seconds);
        // All times of a case go to the same steps object, so each verdict depends on those before
        // it. Both lists must have the same length, as only the times bound the loop.
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            EXPECT_EQ(steps.take(c.times[i]), c.verdicts[i]) << c.times[i];
        }
    }
    // From 100 ms to 101 ms is a first step of 0.001 s, so the rate is 1000 Hz. The refused
    // "102.5" still shows in lastStep, as 102.5 - 101 = 1.5 ms, but lastSeconds stays at the 0.101
    // s of the last time taken, and the rate does not change.
    TimeSteps ms(TimeUnit::Milliseconds);
    ms.take("100");
    ms.take("101");
    EXPECT_EQ(ms.take("102.5"), Verdict::Unsteady);
    EXPECT_EQ(ms.rate(), 1000.0);
    EXPECT_EQ(ms.firstStep(), 0.001);
    EXPECT_EQ(ms.lastStep(), 0.0015);
    EXPECT_EQ(ms.lastSeconds(), 0.101);
}

} // namespace
