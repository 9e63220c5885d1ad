// The low-pass filter: its sections against SciPy's design, its gain at zero
// frequency, at the cutoff and at half the rate, its output over long
// signals against the same design run in extended precision, what it passes
// and what it stops on sines, a stream cut anywhere giving the same numbers,
// and the designs it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <lowpass/lowpass.hpp>

namespace {

constexpr double kRate = 1000.0;

// The amplitude of the part of x at frequency f (a least-squares fit of a
// sine and a cosine over whole periods of the samples from first on).
double Amplitude(const std::vector<double>& x, std::size_t first, double f) {
    double s = 0.0, c = 0.0;
    const std::size_t n = x.size() - first;
    for (std::size_t i = first; i < x.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate;
        s += x[i] * std::sin(phase);
        c += x[i] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(n);
}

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
        const std::size_t settled = 1000; // one second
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
            rows[i * 6 + c] =
                (static_cast<double>(c) + 1.0) * sines[i] + 50.0 * static_cast<double>(c);
        }
    }
    std::vector<double> whole = rows;
    lowpass::Filter(lowpass::Design{20.0, kRate, 4}, 6).Process(whole);

    std::vector<double> pieces = rows;
    lowpass::Filter filter({20.0, kRate, 4}, 6);
    std::size_t done = 0;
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
    lowpass::Filter({5.0, kRate, 4}, 1).Process(rows);
    for (double value : rows) {
        EXPECT_NEAR(value, 123.456, 1e-9);
    }
}

// Cutoffs as fractions of the rate from the lowest each order takes to just
// below half the rate.
std::vector<double> Ratios(unsigned order) {
    std::vector<double> ratios{lowpass::LowestCutoffRatio(order)};
    for (double r :
         {1e-6, 1e-5, 1e-4, 2e-4, 1e-3, 0.01, 0.05, 0.1, 0.2, 0.25, 0.3, 0.4, 0.45, 0.49, 0.4999}) {
        if (r > ratios.front()) {
            ratios.push_back(r);
        }
    }
    return ratios;
}

std::complex<double> Response(std::span<const lowpass::Section> sections, double ratio) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * ratio); // z^-1
    std::complex<double> h = 1.0;
    for (const lowpass::Section& q : sections) {
        h *= (q.b0 + (q.b1 + q.b2 * z1) * z1) / (1.0 + (q.a1 + q.a2 * z1) * z1);
    }
    return h;
}

// Each order and cutoff: ceil(N / 2) sections; a gain of 1 at zero frequency
// for each section, 1/sqrt(2) (-3 dB) at the cutoff and 0 at half the rate
// for the cascade.
TEST(LowPass, GainIsOneAtZeroFrequencyHalfPowerAtTheCutoffAndZeroAtHalfTheRate) {
    for (unsigned order = lowpass::kOrders.lowest; order <= lowpass::kOrders.highest; ++order) {
        for (const double ratio : Ratios(order)) {
            SCOPED_TRACE("order " + std::to_string(order) + ", cutoff " + std::to_string(ratio));
            const lowpass::Filter filter({ratio * 1000.0, 1000.0, order}, 1);
            const auto sections = filter.sections();
            ASSERT_EQ(sections.size(), (order + 1) / 2);
            for (const lowpass::Section& q : sections) {
                EXPECT_NEAR((q.b0 + q.b1 + q.b2) / (1.0 + q.a1 + q.a2), 1.0, 1e-12);
            }
            EXPECT_NEAR(std::abs(Response(sections, ratio)), std::sqrt(0.5), 1e-9);
            EXPECT_NEAR(std::abs(Response(sections, 0.5)), 0.0, 1e-12);
        }
    }
}

// The sections are SciPy's (butter(N, fc, fs=rate, output='sos')): the same
// denominators, the same zeros in the same sections, and the same gain for
// the cascade, which SciPy puts in the first section and this filter spreads
// so that each section has a gain of 1 at zero frequency.
TEST(LowPass, SectionsAreScipysDesign) {
    nlohmann::json designs = nlohmann::json::array();
    std::vector<std::vector<lowpass::Section>> ours;
    for (unsigned order = lowpass::kOrders.lowest; order <= lowpass::kOrders.highest; ++order) {
        for (const double ratio : Ratios(order)) {
            const double rate = order % 2 ? 1000.0 : 48000.0;
            designs.push_back({order, ratio * rate, rate});
            ours.push_back(lowpass::Sections({ratio * rate, rate, order}));
        }
    }
    const std::string path = ::testing::TempDir() + "lowpass_designs.json";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    const std::string text = designs.dump();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    FILE* pipe =
        ::popen(("/usr/bin/python3 " VELTROX_LOWPASS_CHECK " sections " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    ASSERT_EQ(::pclose(pipe), 0) << out;
    std::remove(path.c_str());
    const nlohmann::json scipy = nlohmann::json::parse(out);
    ASSERT_EQ(scipy.size(), ours.size());
    for (std::size_t d = 0; d < ours.size(); ++d) {
        SCOPED_TRACE(designs[d].dump());
        ASSERT_EQ(scipy[d].size(), ours[d].size());
        double theirGain = 1.0, ourGain = 1.0;
        for (std::size_t k = 0; k < ours[d].size(); ++k) {
            const lowpass::Section& q = ours[d][k];
            const std::vector<double> row = scipy[d][k];
            EXPECT_EQ(row[3], 1.0);
            EXPECT_NEAR(q.a1, row[4], 1e-13) << "section " << k;
            EXPECT_NEAR(q.a2, row[5], 1e-13) << "section " << k;
            // The zeros: the numerator's shape, 1 2 1 or 1 1 0.
            EXPECT_EQ(q.b1 / q.b0, row[1] / row[0]) << "section " << k;
            EXPECT_EQ(q.b2 / q.b0, row[2] / row[0]) << "section " << k;
            theirGain *= row[0];
            ourGain *= q.b0;
        }
        EXPECT_NEAR(ourGain / theirGain, 1.0, 1e-8);
    }
}

// The same design written the other way round, in long double: the poles of
// the analog prototype through the bilinear transform, their polynomials, a
// gain of 1 at zero frequency, and the recursion of transposed direct form II.
class ExtendedFilter {
public:
    ExtendedFilter(double ratio, unsigned order) {
        using C = std::complex<long double>;
        const long double pi = std::numbers::pi_v<long double>;
        const long double w = std::tan(pi * static_cast<long double>(ratio));
        for (unsigned k = 0; k < (order + 1) / 2; ++k) {
            const long double angle =
                pi * static_cast<long double>(2 * k + order + 1) / (2.0L * order);
            const C s = w * std::polar(1.0L, angle);
            const C z = (1.0L + s) / (1.0L - s);
            Coefficients c{};
            if (2 * k + 1 == order) { // the real pole and one zero at z = -1
                c.a1 = -z.real();
                c.b0 = c.b1 = (1.0L + c.a1) / 2.0L;
            } else { // a pair of poles and two zeros at z = -1
                c.a1 = -2.0L * z.real();
                c.a2 = std::norm(z);
                c.b0 = c.b2 = (1.0L + c.a1 + c.a2) / 4.0L;
                c.b1 = 2.0L * c.b0;
            }
            sections_.push_back(c);
        }
    }
    long double step(long double x) {
        if (!primed_) {
            for (Coefficients& c : sections_) {
                c.s1 = (c.b2 - c.a2) * x;
                c.s0 = (c.b1 - c.a1) * x + c.s1;
            }
            primed_ = true;
        }
        for (Coefficients& c : sections_) {
            const long double y = c.b0 * x + c.s0;
            c.s0 = c.b1 * x - c.a1 * y + c.s1;
            c.s1 = c.b2 * x - c.a2 * y;
            x = y;
        }
        return x;
    }

private:
    struct Coefficients {
        long double b0, b1, b2, a1, a2, s0, s1;
    };
    std::vector<Coefficients> sections_;
    bool primed_ = false;
};

// At the lowest cutoff each order takes, over several periods of the cutoff
// (where the rounding of the sections' state has had time to build up), the
// output stays within kPrecision of the signal's largest value, on a step
// from a start value, a slow sine and noise.
TEST(LowPass, HoldsItsPrecisionOverLongSignalsAtTheLowestCutoff) {
    for (unsigned order = lowpass::kOrders.lowest; order <= lowpass::kOrders.highest; ++order) {
        const double ratio = lowpass::LowestCutoffRatio(order);
        const auto samples = static_cast<std::size_t>(std::min(3.0 / ratio, 1e7));
        for (int signal = 0; signal < 3; ++signal) {
            SCOPED_TRACE("order " + std::to_string(order) + ", signal " + std::to_string(signal));
            lowpass::Filter filter({ratio, 1.0, order}, 1);
            ExtendedFilter exact(ratio, order);
            std::vector<double> chunk(4096);
            double worst = 0.0;
            unsigned noise = 12345;
            for (std::size_t n = 0; n < samples; n += chunk.size()) {
                const std::size_t count = std::min(chunk.size(), samples - n);
                for (std::size_t i = 0; i < count; ++i) {
                    const double t = static_cast<double>(n + i);
                    noise = noise * 1103515245u + 12345u;
                    chunk[i] = signal == 0 ? (n + i < samples / 10 ? 0.25 : -0.75)
                               : signal == 1
                                   ? 0.5 + 0.5 * std::sin(2 * std::numbers::pi * ratio * t)
                                   : static_cast<double>(noise >> 8) / (1u << 23) - 1.0;
                }
                std::vector<double> input(chunk.begin(), chunk.begin() + count);
                filter.Process({chunk.data(), count});
                for (std::size_t i = 0; i < count; ++i) {
                    const long double expected = exact.step(input[i]);
                    worst = std::max(worst, static_cast<double>(std::fabs(chunk[i] - expected)));
                }
            }
            EXPECT_LE(worst, lowpass::kPrecision);
        }
    }
}

TEST(LowPass, RefusesDesignsItCannotBuildWithTheReason) {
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
        {{0.149, 1000.0, 2},
         "the cutoff 0.149 Hz is too low a fraction of the sample rate (1000 Hz) for order 2 "
         "to stay within 1e-9 of the signal's largest value in double precision; the lowest "
         "cutoff at that rate and order is 0.15 Hz"},
        {{2.0, 50000.0, 12},
         "the cutoff 2 Hz is too low a fraction of the sample rate (50000 Hz) for order 12 "
         "to stay within 1e-9 of the signal's largest value in double precision; the lowest "
         "cutoff at that rate and order is 7.5 Hz"},
        {{0.9e-7, 1.0, 1},
         "the cutoff 9e-08 Hz is too low a fraction of the sample rate (1 Hz) for order 1 "
         "to stay within 1e-9 of the signal's largest value in double precision; the lowest "
         "cutoff at that rate and order is 1e-07 Hz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowpass::Refusal(c.design), c.reason);
        try {
            lowpass::Filter(c.design, 6);
            ADD_FAILURE() << "no refusal for " << c.reason;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.reason);
        }
    }
    EXPECT_EQ(lowpass::Refusal({20.0, 1000.0, 4}), std::nullopt);
    for (const lowpass::Design& taken : {lowpass::Design{0.15, 1000.0, 2},
                                         {7.5, 50000.0, 12},
                                         {1e-7, 1.0, 1},
                                         {499.99, 1000.0, 12}}) {
        EXPECT_EQ(lowpass::Refusal(taken), std::nullopt) << taken.cutoff;
    }
    EXPECT_EQ(lowpass::Filter({20.0, 1000.0, 4}, 6).Description(),
              "Butterworth low-pass, order 4, cutoff 20 Hz, rate 1000 Hz");
}

} // namespace
