// The low-pass filter: what it passes and what it stops, measured on sines,
// a stream cut anywhere giving the same numbers, and the designs it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <lowpass/lowpass.hpp>

namespace {

// Runs filters built from a cutoff, a sample rate and an order over synthetic samples, in place,
// and checks what comes out. TwoSines supplies one tone below the cutoff and one above it;
// Amplitude and Decibels turn input and output into a gain at a single frequency. A filter carries
// its state from one Process call to the next, so each run that is compared with another gets a
// filter of its own. Several channels are interleaved, one value per channel in each row.
constexpr double kRate = 1000.0;

// The amplitude of the part of x at frequency f (a least-squares fit of a
// sine and a cosine over whole periods of the samples from first on).
double Amplitude(const std::vector<double>& x, std::size_t first, double f) {
    double s = 0.0, c = 0.0;
    // first must be below x.size(): the subtraction is unsigned, and n is the divisor below.
    const std::size_t n = x.size() - first;
    for (std::size_t i = first; i < x.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate;
        s += x[i] * std::sin(phase);
        c += x[i] * std::cos(phase);
    }
    // Over whole periods a sine of amplitude A sums to A * n / 2 against its own phase, hence the
    // factor 2 / n; hypot removes the dependence on phase.
    return 2.0 * std::hypot(s, c) / static_cast<double>(n);
}

// For amplitudes, not powers: a ratio of 0.01 gives -40 and a ratio of 1 gives 0.
double Decibels(double ratio) {
    return 20.0 * std::log10(ratio);
}

std::vector<double> TwoSines(std::size_t samples) {
    std::vector<double> x(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        x[i] = 3.0 * std::sin(2 * std::numbers::pi * 5.0 * t) +
               1.0 * std::sin(2 * std::numbers::pi * 200.0 * t);
    }
    return x;
}

TEST(LowPass, PassesFiveHertzAndStopsTwoHundredAtATwentyHertzCutoff) {
    for (unsigned order : {2u, 4u, 5u}) {
        SCOPED_TRACE(order);
        const std::vector<double> input = TwoSines(4000);
        std::vector<double> output = input;
        lowpass::Filter filter({20.0, kRate, order}, 1);
        filter.Process(output);
        // Skips the start-up transient. The 3000 samples left hold 15 periods of 5 Hz and 600 of
        // 200 Hz, the whole periods that Amplitude needs.
        const std::size_t settled = 1000; // one second
        // Order 2 is the tight case: ten times above the cutoff, a slope of 40 dB per decade gives
        // just about -40.
        EXPECT_LT(Decibels(Amplitude(output, settled, 200.0) / Amplitude(input, settled, 200.0)),
                  -40.0);
        EXPECT_NEAR(Decibels(Amplitude(output, settled, 5.0) / Amplitude(input, settled, 5.0)), 0.0,
                    1.0);
    }
}

TEST(LowPass, ChannelsAreFilteredApartAndAStreamCutAnywhereGivesTheSameNumbers) {
    const std::size_t samples = 3000;
    const std::vector<double> sines = TwoSines(samples);
    std::vector<double> rows(samples * 6);
    for (std::size_t i = 0; i < samples; ++i) {
        for (std::size_t c = 0; c < 6; ++c) {
            // Each channel has its own gain and offset, so mixing two of them would show: channel
            // 2 is 3 * sines + 100.
            rows[i * 6 + c] =
                (static_cast<double>(c) + 1.0) * sines[i] + 50.0 * static_cast<double>(c);
        }
    }
    std::vector<double> whole = rows;
    lowpass::Filter(lowpass::Design{20.0, kRate, 4}, 6).Process(whole);

    std::vector<double> pieces = rows;
    lowpass::Filter filter({20.0, kRate, 4}, 6);
    std::size_t done = 0;
    // Sizes count rows, including an empty piece. The first five take 1009 rows, so min trims the
    // last from 5000 to 1991.
    for (std::size_t piece : {1u, 0u, 7u, 1000u, 1u, 5000u}) {
        const std::size_t take = std::min(piece, samples - done);
        filter.Process({pieces.data() + done * 6, take * 6});
        done += take;
    }
    EXPECT_EQ(pieces, whole);

    // Each channel as if filtered alone.
    for (std::size_t c = 0; c < 6; ++c) {
        std::vector<double> alone(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            alone[i] = rows[i * 6 + c];
        }
        lowpass::Filter({20.0, kRate, 4}, 1).Process(alone);
        for (std::size_t i = 0; i < samples; i += 97) {
            EXPECT_EQ(alone[i], whole[i * 6 + c]);
        }
    }
}

TEST(LowPass, AConstantInputComesOutUnchangedFromTheFirstSample) {
    std::vector<double> rows(500, 123.456);
    // No settling time is allowed here: a filter starting from zero state would climb towards
    // 123.456 instead.
    lowpass::Filter({5.0, kRate, 4}, 1).Process(rows);
    for (double value : rows) {
        EXPECT_NEAR(value, 123.456, 1e-9);
    }
}

TEST(LowPass, RefusesDesignsItCannotBuildWithTheReason) {
    // 500 Hz lies exactly on the limit, and orders 0 and 13 just outside the range. NaN compares
    // false with every number, so a plain "cutoff <= 0" test would not catch it.
    const struct {
        lowpass::Design design;
        const char* reason;
    } cases[] = {
        {{500.0, 1000.0, 4}, "the cutoff 500 Hz is not below half the sample rate (500 Hz)"},
        {{700.0, 1000.0, 4}, "the cutoff 700 Hz is not below half the sample rate (500 Hz)"},
        {{0.0, 1000.0, 4}, "the cutoff must be a positive frequency, not 0 Hz"},
        {{-3.0, 1000.0, 4}, "the cutoff must be a positive frequency, not -3 Hz"},
        {{NAN, 1000.0, 4}, "the cutoff must be a positive frequency, not nan Hz"},
        {{20.0, 0.0, 4}, "the sample rate must be a positive number of samples per second, not 0"},
        {{20.0, INFINITY, 4},
         "the sample rate must be a positive number of samples per second, not inf"},
        {{20.0, 1000.0, 0}, "the filter order must be from 1 to 12, not 0"},
        {{20.0, 1000.0, 13}, "the filter order must be from 1 to 12, not 13"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowpass::Refusal(c.design), c.reason);
        try {
            lowpass::Filter(c.design, 6);
            // Reached only when the constructor accepts the design.
            ADD_FAILURE() << "no refusal for " << c.reason;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.reason);
        }
    }
    EXPECT_EQ(lowpass::Refusal({20.0, 1000.0, 4}), std::nullopt);
    EXPECT_EQ(lowpass::Filter({20.0, 1000.0, 4}, 6).Description(),
              "Butterworth low-pass, order 4, cutoff 20 Hz, rate 1000 Hz");
}

} // namespace
