// The command's number writer must write exactly what std::to_chars writes:
// outputs written before it and by other tools stay byte for byte the same.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "number_text.hpp"

namespace {

// The expected text: to_chars without a format picks the shortest digits that read back as v, and
// plain or exponent notation, whichever is shorter, plain on a tie. Its longest result, such as
// -2.2250738585072014e-308, has 24 characters, so 64 are ample.
std::string reference(double v) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string written(double v) {
    // The eight characters beyond kShortestLength let a text that is a little too long stay inside
    // the array, where the length check reports it.
    char text[veltrox_cli::kShortestLength + 8];
    char* end = veltrox_cli::writeShortest(text, v);
    EXPECT_LE(static_cast<std::size_t>(end - text), veltrox_cli::kShortestLength);
    // Built from the range up to end, since no terminating zero is relied on.
    return std::string(text, end);
}

TEST(ShortestNumber, WritesWhatToCharsWritesAtTheEdgesOfEachLayout) {
    using L = std::numeric_limits<double>;
    // Values on both sides of the switch between notations: 0.001 takes five characters either way
    // (1e-03) and stays plain, while 1e-4 is shorter as 1e-04 than as 0.0001. 9007199254740993.0
    // is 2^53 + 1, which a double cannot hold, so it rounds to the entry before it.
    const double cases[] = {0.0,
                            -0.0,
                            L::infinity(),
                            -L::infinity(),
                            L::quiet_NaN(),
                            1.0,
                            -1.0,
                            9.0,
                            10.0,
                            0.1,
                            0.5,
                            27.352589858638,
                            -24.37316380548,
                            0.0028578892690999114,
                            1e-4,
                            1.2e-4,
                            1.23e-4,
                            1e-5,
                            1.2e-5,
                            0.001,
                            0.0001234,
                            0.00001234,
                            1e15,
                            1e16,
                            1e17,
                            1.5e16,
                            123456789012345.6,
                            1234567890123456.0,
                            12345678901234567.0,
                            123456789012345678.0,
                            9007199254740992.0,
                            9007199254740993.0,
                            1152921504606846976.0,
                            1e21,
                            1e22,
                            1e23,
                            1e99,
                            1e100,
                            1.7e308,
                            1e-99,
                            1e-100,
                            1e-300,
                            L::max(),
                            L::min(),
                            L::denorm_min(),
                            -L::denorm_min(),
                            2.2250738585072009e-308,
                            5e-324,
                            100.0,
                            120.0,
                            1234.0,
                            0.3,
                            2.0 / 3.0,
                            -1.0 / 3.0,
                            1e7,
                            12345678.9,
                            4.35e-5,
                            299792458.0,
                            6.02214076e23,
                            1.602176634e-19};
    for (const double v : cases) {
        EXPECT_EQ(written(v), reference(v)) << "bits " << std::bit_cast<std::uint64_t>(v);
        // The opposite sign of each case, so that the minus is tried with every layout in the
        // list, infinity and NaN included.
        EXPECT_EQ(written(-v), reference(-v)) << "bits " << std::bit_cast<std::uint64_t>(-v);
    }
}

TEST(ShortestNumber, WritesWhatToCharsWritesForRandomValues) {
    std::mt19937_64 random(20261223);
    // Any bit pattern: every exponent, subnormals, NaNs.
    for (int i = 0; i < 1'000'000; ++i) {
        // The exponent field has 2048 values, so a million draws give about 488 zeros or
        // subnormals and as many infinities or NaNs.
        const double v = std::bit_cast<double>(random());
        // Stops at the first mismatch; the bits identify the value exactly, even among NaNs.
        ASSERT_EQ(written(v), reference(v)) << "bits " << std::bit_cast<std::uint64_t>(v);
    }
    // Loads as the command writes them, and short decimals with ties in length.
    std::uniform_real_distribution<double> load(-2000.0, 2000.0);
    std::uniform_int_distribution<int> digits(0, 999999);
    std::uniform_int_distribution<int> power(-30, 30);
    for (int i = 0; i < 1'000'000; ++i) {
        const double v = load(random);
        ASSERT_EQ(written(v), reference(v)) << "bits " << std::bit_cast<std::uint64_t>(v);
        // The product is rounded, so the decimal is not always short: 3 with power -1 gives
        // 0.30000000000000004.
        const double d = digits(random) * std::pow(10.0, power(random));
        ASSERT_EQ(written(d), reference(d)) << "bits " << std::bit_cast<std::uint64_t>(d);
    }
}

} // namespace
