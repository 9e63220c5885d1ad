/*
 * Tests the exchange object that moves named values between variables and a property bag in one of
 * three modes: saving, loading or resetting. Most cases write or parse a bag, run a single
 * exchange and check both the variable and the returned flag, which on loading tells whether the
 * value came from the bag. Unusable text is never an error here; it gives the default.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "control/prop_exchange.hpp"

namespace {

using control::PersistVersion;
using control::PropertyBag;
using control::PropExchange;

TEST(PropExchange, SavesAndLoadsDoublesBitForBit) {
    // These stress the number format: signed zero, a fraction without an exact binary form, the
    // smallest subnormal, infinity and a value needing many digits.
    const double values[] = {0.0,
                             -0.0,
                             0.1,
                             -20.0,
                             1e308,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             123456789.123456789};
    for (double value : values) {
        PropertyBag bag;
        PropExchange save = PropExchange::Saving(bag);
        EXPECT_TRUE(control::PX_Double(save, "X", value, 7.0));

        // Neither 99.0 nor the default 7.0 is among the values, so a load that did nothing or fell
        // back would show.
        double loaded = 99.0;
        const PropertyBag back = PropertyBag::FromText(bag.ToText());
        PropExchange load = PropExchange::Loading(back);
        EXPECT_TRUE(control::PX_Double(load, "X", loaded, 7.0));
        // Zero and -0.0 compare equal, so only the sign bit tells them apart.
        EXPECT_EQ(std::signbit(loaded), std::signbit(value));
        EXPECT_EQ(loaded, value) << *bag.Read("X");
    }
}

TEST(PropExchange, NumbersAreWrittenWithAFullStopWhateverTheLocale) {
    PropertyBag bag;
    PropExchange save = PropExchange::Saving(bag);
    double value = 2.5;
    control::PX_Double(save, "X", value, 0.0);
    EXPECT_EQ(*bag.Read("X"), "2.5");
}

TEST(PropExchange, ResetAndLoadWithoutAValueTakeTheDefault) {
    double value = 1.0;
    PropExchange reset = PropExchange::Resetting();
    EXPECT_TRUE(reset.IsLoading());
    EXPECT_FALSE(control::PX_Double(reset, "X", value, 20.0));
    EXPECT_EQ(value, 20.0);

    struct Case {
        const char* text;
        double expected;
        bool fromBag;
    };
    // The whole text must be a number: a trailing letter, a leading space or a decimal comma each
    // give 20.0, not the part that could be read.
    const Case cases[] = {
        {"Y=5", 20.0, false},    {"X=", 20.0, false},     {"X=abc", 20.0, false},
        {"X=1.5x", 20.0, false}, {"X= 1.5", 20.0, false}, {"X=1,5", 20.0, false},
        {"X=-1.5", -1.5, true},  {"X=1e3", 1000.0, true},
    };
    for (const Case& c : cases) {
        const PropertyBag bag = PropertyBag::FromText(c.text);
        PropExchange load = PropExchange::Loading(bag);
        // Put back before each case, so an expected 20.0 cannot be left over from the previous
        // one.
        value = 1.0;
        EXPECT_EQ(control::PX_Double(load, "X", value, 20.0), c.fromBag) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST(PropExchange, Int32OutOfRangeTakesTheDefault) {
    // A is the largest 32-bit signed value and B is one more. B is neither wrapped nor clamped but
    // replaced by the default 9, as is the fraction in C.
    const PropertyBag bag = PropertyBag::FromText("A=2147483647\nB=2147483648\nC=1.5");
    PropExchange load = PropExchange::Loading(bag);
    std::int32_t a = 0, b = 0, c = 0;
    EXPECT_TRUE(load.ExchangeInt32("A", a, 9));
    EXPECT_FALSE(load.ExchangeInt32("B", b, 9));
    EXPECT_FALSE(load.ExchangeInt32("C", c, 9));
    EXPECT_EQ(a, 2147483647);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(c, 9);
}

TEST(PropExchange, VersionIsSavedAndReadBack) {
    PropertyBag bag;
    PropExchange save = PropExchange::Saving(bag);
    EXPECT_EQ(save.ExchangeVersion({1, 0}), (PersistVersion{1, 0}));
    EXPECT_EQ(*bag.Read(PropExchange::kVersionName), "1.0");

    struct Case {
        const char* text;
        PersistVersion expected;
    };
    // A version is taken whole or not at all: "2" without a minor part gives 1.0, not 2.0, and a
    // major number of 70000 is refused as well.
    const Case cases[] = {
        {"_Version=2.7", {2, 7}},     {"", {1, 0}}, {"_Version=x", {1, 0}}, {"_Version=2", {1, 0}},
        {"_Version=70000.1", {1, 0}},
    };
    for (const Case& c : cases) {
        const PropertyBag stored = PropertyBag::FromText(c.text);
        PropExchange load = PropExchange::Loading(stored);
        EXPECT_EQ(load.ExchangeVersion({1, 0}), c.expected) << c.text;
    }
    // Without a bag to read, the version passed in is the one returned.
    EXPECT_EQ(PropExchange::Resetting().ExchangeVersion({3, 4}), (PersistVersion{3, 4}));
}

} // namespace
