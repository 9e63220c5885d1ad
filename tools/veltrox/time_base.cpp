/*
 * Works out where a chunk's times in seconds come from: the source's time column, or sample
 * numbers divided by a given rate. The constructor settles this once from the source and the
 * options, and readSeconds and makeSeconds then fill each chunk's seconds by it.
 */
#include "time_base.hpp"

#include <cmath>

#include "command_error.hpp"
#include <recording/layout.hpp>
#include <recording/numbers.hpp>

namespace veltrox_cli {

TimeBase::TimeBase(const SampleSource& source, std::optional<double> rate, bool filter,
                   bool secondsOut)
    : rate_(rate), fromColumn_(source.hasTimeColumn()), textTimes_(source.timesAreText()),
      title_(source.timeTitle()) {
    if (filter && !fromColumn_ && !rate_) {
        source.failWhole("--lowpass needs the sample rate: a time column, or --rate HZ");
    }
    // A given rate wins over the column: the filter needs the column's times only when there is no
    // rate.
    const bool rateFromColumn = filter && fromColumn_ && !rate_;
    readsSeconds_ = fromColumn_ && (rateFromColumn || secondsOut);
    const std::string unit = source.timeUnit();
    const double secondsPerUnit = recording::secondsPerTimeUnit(unit);
    // The rounding restores a whole number, since 0.001 has no exact binary form: ms gives 1000.
    // An unknown unit gives 0, which is refused below only if the column has to be read as
    // seconds.
    unitsPerSecond_ = secondsPerUnit > 0.0 ? std::round(1.0 / secondsPerUnit) : 0.0;
    if (readsSeconds_ && secondsPerUnit == 0.0) {
        source.failWhole("the time column's unit \"" + unit + "\" is not one of s, ms, us" +
                         (rateFromColumn ? ": --rate HZ gives the filter its rate" : ""));
    }
    if (made()) {
        title_ = "time [s]";
    }
}

void TimeBase::readSeconds(Chunk& c, const SampleSource& source) const {
    c.seconds.resize(c.samples);
    for (std::size_t r = 0; r < c.samples; ++r) {
        double t = 0.0;
        if (!textTimes_) {
            t = c.timeValues[r];
        } else if (!recording::parseNumber(c.rows.times[r], t)) {
            c.problem = ChunkProblem{source.placeOfRow(c, r), "the time column holds " +
                                                                  quotedText(c.rows.times[r]) +
                                                                  ", not a number"};
            // Cuts the chunk to the rows before the bad one: if row 3 fails, rows 0 to 2 stay and
            // samples becomes 3.
            c.samples = r;
            c.seconds.resize(r);
            return;
        }
        // Divided by the whole number of units in a second (1000 for ms),
        // so that the seconds are rounded once, as the text's would be.
        c.seconds[r] = unitsPerSecond_ == 1.0 ? t : t / unitsPerSecond_;
    }
}

void TimeBase::makeSeconds(Chunk& c) const {
    c.seconds.resize(c.samples);
    for (std::size_t r = 0; r < c.samples; ++r) {
        // Needs rate_ to be set. Each time is computed from its sample number, so rounding does
        // not build up: first sample 100, step 10 and 1000 Hz give row 2 the time 120 / 1000 =
        // 0.12.
        c.seconds[r] = static_cast<double>(c.firstSample + r * c.sampleStep) / *rate_;
    }
}

} // namespace veltrox_cli
