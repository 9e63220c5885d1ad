// The stages of veltrox convert between its source and its sink, each
// alone: the tare, the time base, the saturation check, and the ordered
// stage (the filter, the decimation, a first sample held back until the
// time column gives the rate), each fed in chunks of several sizes, whose
// results must not depend on where the chunks end.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "chunk.hpp"
#include "command_error.hpp"
#include "force_stream.hpp"
#include "sample_source.hpp"
#include "saturation_check.hpp"
#include "tare.hpp"
#include "time_base.hpp"
#include <lowpass/lowpass.hpp>
#include <recording/layout.hpp>

namespace {

using veltrox_cli::Chunk;
using veltrox_cli::CommandError;
using veltrox_cli::ForceStream;
using veltrox_cli::StreamRows;
using veltrox_cli::StreamSettings;

// Chunk sizes to cut a run of samples into: one alone first, even ones,
// uneven ones.
const std::vector<std::vector<std::size_t>> kCuts = {
    {1, 999}, {1000}, {7, 1, 300, 692}, {250, 250, 250, 250}, {1, 1, 1, 997}};

// The tare's mean does not depend on the chunks its samples come in, and it
// is complete at exactly the samples asked for.
TEST(ConvertStages, TareTakesTheFirstSamplesWhateverTheChunks) {
    const std::size_t channels = 3;
    std::vector<double> volts(1000 * channels);
    for (std::size_t i = 0; i < volts.size(); ++i) {
        volts[i] = std::sin(0.37 * static_cast<double>(i));
    }
    for (const std::uint64_t wanted : {1u, 7u, 500u, 1000u}) {
        // The mean, summed in order, sample by sample.
        std::vector<double> expected(channels, 0.0);
        for (std::size_t r = 0; r < wanted; ++r) {
            for (std::size_t k = 0; k < channels; ++k) {
                expected[k] += volts[r * channels + k];
            }
        }
        for (double& e : expected) {
            e /= static_cast<double>(wanted);
        }
        for (const std::vector<std::size_t>& cut : kCuts) {
            SCOPED_TRACE(std::to_string(wanted) + " samples, first chunk " +
                         std::to_string(cut[0]));
            veltrox_cli::Tare tare(channels, wanted);
            std::size_t at = 0;
            bool complete = false;
            for (const std::size_t n : cut) {
                ASSERT_FALSE(complete);
                complete = tare.add(&volts[at * channels], n);
                at += n;
                EXPECT_EQ(complete, at >= wanted);
                if (complete) {
                    break;
                }
            }
            ASSERT_TRUE(tare.complete());
            EXPECT_EQ(tare.taken(), wanted);
            EXPECT_EQ(tare.mean(), expected);
        }
    }
    veltrox_cli::Tare short_(channels, 10);
    EXPECT_FALSE(short_.add(volts.data(), 9));
    EXPECT_EQ(short_.taken(), 9u);
}

// A source that only says what its time column is: the first of a header
// "t [unit],a,b,c,d,e,f".
class TimedSource : public veltrox_cli::SampleSource {
public:
    TimedSource(bool timed, bool texts, const std::string& unit)
        : SampleSource("rec.csv"), timed_(timed), texts_(texts) {
        recording::Shape shape;
        shape.widths = recording::Widths::gauges(6, false);
        recording::StartReader start(shape);
        header_ = (unit.empty() ? "t" : "t [" + unit + "]") + ",a,b,c,d,e,f";
        EXPECT_EQ(start.feed(header_), recording::StartReader::Step::Header);
        layout_ = start.layout();
    }
    std::size_t channels() const override { return 6; }
    bool hasTimeColumn() const override { return timed_; }
    bool timesAreText() const override { return texts_; }
    std::string timeTitle() const override { return header_.substr(0, header_.find(',')); }
    recording::Problem timeReading(recording::TimeReading& reading) const override {
        return recording::readTimeUnit(layout_, reading);
    }
    std::uint64_t placeOfRow(const Chunk& c, std::size_t row) const override {
        return c.rows.lineOfRow[row];
    }
    bool read(Chunk&) override { return false; }
    void mark() override {}
    void rewind() override {}
    void parse(Chunk&) const override {}
    void checkEnd(const Chunk&, std::uint64_t) const override {}

private:
    bool timed_, texts_;
    std::string header_;
    recording::Layout layout_;
};

// Times read from texts in each unit, as seconds rounded once; made times
// from the sample numbers; the refusals before any sample is read.
TEST(ConvertStages, TimeBaseReadsAndMakesSeconds) {
    struct Reading {
        std::string unit;
        std::string text;
        double seconds;
    };
    // The decimal the text and its unit write, rounded once (as the
    // compiler rounds the literal).
    const Reading readings[] = {
        {"s", "1.5", 1.5},         {"", "0.001", 0.001},    {"ms", "1", 0.001},
        {"ms", "0.3", 0.0003},     {"us", "125", 0.000125}, {"ms", "-2500", -2.5},
        {"ns", "1500", 0.0000015}, {"ms", "0.1", 0.0001},
    };
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.unit + " " + r.text);
        const TimedSource source(true, true, r.unit);
        const veltrox_cli::TimeBase time(source, std::nullopt, true, false);
        EXPECT_TRUE(time.fromColumn());
        EXPECT_TRUE(time.readsSeconds());
        EXPECT_FALSE(time.made());
        Chunk c;
        c.rows.times = {r.text};
        c.rows.lineOfRow = {0};
        c.samples = 1;
        time.readSeconds(c, source);
        ASSERT_FALSE(c.problem);
        EXPECT_EQ(c.seconds[0], r.seconds);
    }
    {
        const TimedSource source(true, true, "s");
        const veltrox_cli::TimeBase time(source, std::nullopt, false, true);
        Chunk c;
        c.rows.times = {"1", "2", "x"};
        c.rows.lineOfRow = {0, 1, 3};
        c.samples = 3;
        time.readSeconds(c, source);
        ASSERT_TRUE(c.problem);
        EXPECT_EQ(c.problem->at, 3u);
        EXPECT_EQ(c.problem->what, "the time column holds \"x\", not a number");
        EXPECT_EQ(c.samples, 2u);
    }
    {
        // Made: sample number / rate, for the samples a decimation kept.
        const TimedSource source(false, false, "");
        const veltrox_cli::TimeBase time(source, 1000.0, true, false);
        EXPECT_TRUE(time.made());
        EXPECT_TRUE(time.inOutput());
        EXPECT_EQ(time.title(), "time [s]");
        Chunk c;
        c.samples = 3;
        c.firstSample = 123456789;
        c.sampleStep = 7;
        time.makeSeconds(c);
        EXPECT_EQ(c.seconds, (std::vector<double>{123456789 / 1000.0, 123456796 / 1000.0,
                                                  123456803 / 1000.0}));
    }
    struct Refusal {
        bool timed;
        std::string unit;
        std::optional<double> rate;
        bool filter, secondsOut;
        std::string message;
    };
    const Refusal refusals[] = {
        {false, "", std::nullopt, true, false,
         "rec.csv: --lowpass needs the sample rate: a time column, or --rate HZ"},
        {true, "min", std::nullopt, true, false, ": --rate HZ gives the filter its rate"},
        {true, "min", std::nullopt, false, true, "\"min\""},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        const TimedSource source(r.timed, true, r.unit);
        try {
            veltrox_cli::TimeBase time(source, r.rate, r.filter, r.secondsOut);
            ADD_FAILURE() << "accepted";
        } catch (const CommandError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("rec.csv: ", 0), 0u) << what;
            EXPECT_NE(what.find(r.message), std::string::npos) << what;
            if (!r.filter) {
                EXPECT_EQ(what.find("--rate HZ"), std::string::npos) << what;
            }
        }
    }
    // A unit it cannot read is no matter when the times pass through as text.
    const TimedSource minutes(true, true, "min");
    EXPECT_FALSE(veltrox_cli::TimeBase(minutes, 100.0, true, false).readsSeconds());
}

// Each case: a voltage or a load at or beyond its limit, flagged or not.
TEST(ConvertStages, SaturationCheckFlagsVoltagesAndLoadsBeyondTheirLimits) {
    veltrox_cli::SaturationLimits limits;
    limits.lowVolts = -5.0;
    limits.highVolts = 5.0;
    limits.gauges = 2; // the third channel, a thermistor, is not compared
    limits.maxLoads = {100.0, 10.0};
    const veltrox_cli::SaturationCheck check(limits);
    struct Case {
        std::vector<double> volts, loads;
        bool saturated;
    };
    const Case cases[] = {
        {{0, 0, 9}, {0, 0}, false},      {{5, -5, 0}, {100, -10}, false},
        {{5.0001, 0, 0}, {0, 0}, true},  {{0, -5.0001, 0}, {0, 0}, true},
        {{0, 0, 0}, {-100.01, 0}, true}, {{0, 0, 0}, {0, 10.5}, true},
        {{0, 0, 0}, {0, -10.5}, true},   {{std::nan(""), 0, 0}, {0, 0}, false},
    };
    std::vector<double> volts, loads;
    std::size_t expected = 0;
    for (const Case& c : cases) {
        volts.insert(volts.end(), c.volts.begin(), c.volts.end());
        loads.insert(loads.end(), c.loads.begin(), c.loads.end());
        expected += c.saturated ? 1 : 0;
    }
    std::vector<std::uint8_t> flags;
    EXPECT_EQ(check.flag(volts.data(), 3, loads.data(), 2, std::size(cases), flags), expected);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(flags[i], cases[i].saturated ? 1 : 0) << "case " << i;
    }
}

// What the ordered stage gives for a run of samples fed in chunks.
struct Out {
    std::vector<double> results;
    std::vector<std::string> times;
    std::vector<std::uint8_t> flags;
    std::vector<std::uint64_t> numbers; // of the samples kept
    std::optional<veltrox_cli::StreamProblem> problem;
    std::size_t problemChunkStart = 0;
};

Out runStream(const StreamSettings& settings, const std::vector<double>& results,
              const std::vector<std::string>& timeTexts, const std::vector<double>& seconds,
              const std::vector<std::uint8_t>& flags, const std::vector<std::size_t>& cut) {
    ForceStream stream(settings);
    Out out;
    std::size_t at = 0;
    for (const std::size_t n : cut) {
        Chunk c;
        c.samples = n;
        c.results.assign(results.begin() + at * settings.axes,
                         results.begin() + (at + n) * settings.axes);
        c.flags.assign(flags.begin() + at, flags.begin() + at + n);
        std::vector<std::string_view> texts(timeTexts.begin() + at, timeTexts.begin() + at + n);
        c.seconds.assign(seconds.begin() + at, seconds.begin() + at + n);
        StreamRows rows;
        rows.rows = &c.samples;
        rows.results = &c.results;
        rows.seconds = settings.timeColumn ? &c.seconds : nullptr;
        rows.timeTexts = settings.timeColumn ? &texts : nullptr;
        rows.flags = &c.flags;
        rows.firstKept = &c.firstSample;
        rows.keptStep = &c.sampleStep;
        if (auto p = stream.take(rows)) {
            out.problem = p;
            out.problemChunkStart = at;
            return out;
        }
        out.results.insert(out.results.end(), c.results.begin(), c.results.end());
        EXPECT_EQ(c.flags.size(), c.samples); // a held sample's flag goes with it
        out.flags.insert(out.flags.end(), c.flags.begin(), c.flags.end());
        for (std::size_t r = 0; r < c.samples; ++r) {
            if (settings.timeColumn) {
                out.times.emplace_back(texts[r]);
            }
            out.numbers.push_back(c.firstSample + r * c.sampleStep);
        }
        at += n;
    }
    stream.finish();
    return out;
}

// The filter and the decimation give the same samples whatever the chunks,
// a first sample alone held back until the time column's second gives the
// rate: the whole run filtered at once, then every Nth kept, each kept
// sample flagged when it or a dropped one before it was.
TEST(ConvertStages, OrderedStageDoesNotDependOnTheChunks) {
    const std::size_t samples = 1000, axes = 2;
    std::vector<double> results(samples * axes);
    std::vector<std::string> texts(samples);
    std::vector<double> seconds(samples);
    std::vector<std::uint8_t> flags(samples, 0);
    for (std::size_t r = 0; r < samples; ++r) {
        results[r * axes] = r % 50 < 25 ? 1.0 : -1.0; // a square wave
        results[r * axes + 1] = std::sin(0.05 * static_cast<double>(r));
        texts[r] = std::to_string(r) + ".000";
        seconds[r] = static_cast<double>(r) / 1000.0;
        flags[r] = r % 97 == 3 ? 1 : 0;
    }
    struct Case {
        const char* name;
        std::optional<double> rate; // none: from the time column
        std::size_t decimate;
    };
    const Case cases[] = {
        {"--rate, no decimation", 1000.0, 1},
        {"--rate, 1 in 7", 1000.0, 7},
        {"rate from the time column", std::nullopt, 1},
        {"rate from the time column, 1 in 3", std::nullopt, 3},
    };
    for (const Case& c : cases) {
        StreamSettings settings;
        settings.cutoff = 20.0;
        settings.order = 4;
        settings.rate = c.rate;
        settings.decimate = c.decimate;
        settings.timeColumn = !c.rate;
        settings.axes = axes;
        // The reference: the whole run through one filter, then decimated.
        lowpass::Filter filter(lowpass::Design{20.0, 1000.0, 4}, axes);
        std::vector<double> filtered = results;
        filter.Process(filtered);
        std::vector<double> expected;
        std::vector<std::uint8_t> expectedFlags;
        std::vector<std::uint64_t> numbers;
        std::uint8_t dropped = 0;
        for (std::size_t r = 0; r < samples; ++r) {
            dropped |= flags[r];
            if (r % c.decimate == 0) {
                expected.insert(expected.end(), filtered.begin() + r * axes,
                                filtered.begin() + (r + 1) * axes);
                expectedFlags.push_back(dropped);
                dropped = 0;
                numbers.push_back(r);
            }
        }
        for (const std::vector<std::size_t>& cut : kCuts) {
            SCOPED_TRACE(std::string(c.name) + ", first chunk " + std::to_string(cut[0]));
            const Out out = runStream(settings, results, texts, seconds, flags, cut);
            ASSERT_FALSE(out.problem) << out.problem->what;
            EXPECT_EQ(out.results, expected);
            EXPECT_EQ(out.flags, expectedFlags);
            EXPECT_EQ(out.numbers, numbers);
            if (settings.timeColumn) {
                ASSERT_EQ(out.times.size(), numbers.size());
                for (std::size_t k = 0; k < numbers.size(); ++k) {
                    EXPECT_EQ(out.times[k], texts[numbers[k]]);
                }
            }
        }
    }
}

// Time columns the filter cannot take its rate from: the row named is the
// one in its chunk, a held first sample counted out.
TEST(ConvertStages, OrderedStageRefusesUnsteadyTimes) {
    StreamSettings settings;
    settings.cutoff = 20.0;
    settings.timeColumn = true;
    settings.axes = 1;
    struct Case {
        std::vector<double> seconds;
        std::vector<std::size_t> cut;
        std::size_t sample; // the sample refused, in the whole run
        std::string what;
    };
    const Case cases[] = {
        {{0, 0.001, 0.002, 0.0025}, {4}, 3, "not within 1 % of its first step"},
        {{0, 0.001, 0.002, 0.0025}, {1, 3}, 3, "not within 1 % of its first step"},
        {{0, 0.001, 0.002, 0.0025}, {1, 1, 2}, 3, "not within 1 % of its first step"},
        {{0.5, 0.5, 0.6}, {1, 2}, 1, "--lowpass needs times that increase"},
        {{0.5, 0.4}, {2}, 1, "--lowpass needs times that increase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + ", chunks of " + std::to_string(c.cut[0]));
        const std::size_t n = c.seconds.size();
        const std::vector<double> results(n, 0.0);
        const std::vector<std::string> texts(n, "t");
        const std::vector<std::uint8_t> flags(n, 0);
        const Out out = runStream(settings, results, texts, c.seconds, flags, c.cut);
        ASSERT_TRUE(out.problem);
        EXPECT_EQ(out.problemChunkStart + out.problem->row, c.sample);
        EXPECT_NE(out.problem->what.find(c.what), std::string::npos) << out.problem->what;
    }
    // One sample alone: its time gives no rate.
    ForceStream alone(settings);
    Chunk c;
    c.samples = 1;
    c.results = {1.0};
    c.seconds = {0.0};
    StreamRows rows;
    rows.rows = &c.samples;
    rows.results = &c.results;
    rows.seconds = &c.seconds;
    EXPECT_FALSE(alone.take(rows));
    EXPECT_EQ(c.samples, 0u);
    EXPECT_THROW(alone.finish(), CommandError);
}

} // namespace
