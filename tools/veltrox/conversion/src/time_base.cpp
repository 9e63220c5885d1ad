/*
 * Settles in the constructor whether times come from the input's column, from the rate or from
 * neither, and which title they carry. Chunks then get their seconds from readSeconds() or
 * makeSeconds(), which change only the chunk, so several can be filled at once. tell() reports the
 * column's reading and the rate in use.
 */
#include "time_base.hpp"

#include <charconv>
#include <cstdio>

#include "command_error.hpp"
#include "number_text.hpp"
#include <recording/layout.hpp>
#include <recording/problem.hpp>
#include <recording/time.hpp>

namespace veltrox_cli {

TimeBase::TimeBase(const SampleSource& source, std::optional<double> rate, bool filter,
                   bool secondsOut)
    : rate_(rate), fromColumn_(source.hasTimeColumn()), textTimes_(source.timesAreText()),
      title_(source.timeTitle()) {
    if (filter && !fromColumn_ && !rate_) {
        source.failWhole("--lowpass needs the sample rate: a time column, or --rate HZ");
    }
    // A given rate wins over the column's steps, even when the input has a time column.
    rateFromColumn_ = filter && fromColumn_ && !rate_;
    readsSeconds_ = fromColumn_ && (rateFromColumn_ || secondsOut);
    reading_ = recording::TimeReading{.unit = recording::TimeUnit::Seconds, .assumed = false};
    if (fromColumn_) {
        const recording::Problem p = source.timeReading(reading_);
        // A unit that cannot be read matters only when the times are needed as numbers; otherwise
        // the problem is dropped.
        if (readsSeconds_ && p) {
            source.failWhole(recording::describe(p) +
                             (rateFromColumn_ ? ": --rate HZ gives the filter its rate" : ""));
        }
    }
    if (made()) {
        title_ = "time [s]";
    }
}

namespace {

// A rate in Hz without an exponent ("100000", "1000.0724845"), still the
// shortest text that reads back to it.
std::string rateText(double rate) {
    // Fixed notation can be long (1e308 takes 309 digits), hence the large buffer.
    char text[400];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(text, r.ptr) : numberText(rate);
}

} // namespace

void TimeBase::tell(const SampleSource& source, double rate) const {
    std::string line = "veltrox: " + source.name() + ": " + source.describeTimeColumn(reading_);
    if (rateFromColumn_) {
        line += ", rate " + rateText(rate) + " Hz from its first step";
    } else if (rate_) {
        line += ", rate " + rateText(*rate_) + " Hz from --rate";
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

void TimeBase::readSeconds(Chunk& c, const SampleSource& source) const {
    c.seconds.resize(c.samples);
    for (std::size_t r = 0; r < c.samples; ++r) {
        double t = 0.0;
        if (!textTimes_) {
            t = c.timeValues[r];
        } else if (!recording::timeSeconds(c.rows.times[r], reading_.unit, t)) {
            // Replaces any problem already recorded, and keeps the rows before this one: a bad
            // text at r = 3 leaves three samples, rows 0 to 2.
            c.problem = ChunkProblem{source.placeOfRow(c, r),
                                     recording::describe({.fault = recording::Fault::TimeNotANumber,
                                                          .field = source.timeField(),
                                                          .text = c.rows.times[r]})};
            c.samples = r;
            c.seconds.resize(r);
            return;
        }
        c.seconds[r] = t;
    }
}

void TimeBase::makeSeconds(Chunk& c) const {
    c.seconds.resize(c.samples);
    for (std::size_t r = 0; r < c.samples; ++r) {
        // Needs a rate, so call it only when made() is true. Dividing the whole sample number,
        // rather than adding up steps, keeps rounding errors from growing: first sample 1000, step
        // 10 and 500 Hz give 1020 / 500 = 2.04 s for r = 2.
        c.seconds[r] = static_cast<double>(c.firstSample + r * c.sampleStep) / *rate_;
    }
}

} // namespace veltrox_cli
