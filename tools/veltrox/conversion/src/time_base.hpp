// Where the times of a conversion's samples come from: the input's time
// column (text passed through; read as seconds, in its unit, when a number
// is needed), or sample number / --rate.  Made times depend only on a
// chunk's first sample number, so any worker makes them.
#pragma once

#include <optional>
#include <string>

#include "chunk.hpp"
#include "sample_source.hpp"
#include <recording/layout.hpp>

namespace veltrox_cli {

class TimeBase {
public:
    // filter: the low-pass needs a rate, from --rate or the time column;
    // secondsOut: the output holds times as numbers of seconds.  Throws
    // CommandError for a filter without a rate, and for a time column whose
    // unit is not known when its times are needed as numbers.
    TimeBase(const SampleSource& source, std::optional<double> rate, bool filter, bool secondsOut);

    // The output has a time column, and its title.
    bool inOutput() const { return fromColumn_ || made(); }
    const std::string& title() const { return title_; }
    // The times come from the input's time column.
    bool fromColumn() const { return fromColumn_; }
    // The times are made from --rate.
    bool made() const { return !fromColumn_ && rate_.has_value(); }
    // The time column is read as seconds on the workers.
    bool readsSeconds() const { return readsSeconds_; }
    // The filter takes its rate from the time column's steps.
    bool rateFromColumn() const { return rateFromColumn_; }
    // The unit the time column's texts are read in.
    recording::TimeUnit unit() const { return reading_.unit; }

    // One line on standard error whenever the times are read as numbers:
    // the column, its unit and the rate taken (rate: the filter's, once
    // known; 0 without a filter).  Once the time column's steps give the
    // rate, or at the start otherwise.
    void tell(const SampleSource& source, double rate) const;

    // chunk.seconds from its time column.  A time text that is no number
    // stops the chunk at its line.
    void readSeconds(Chunk& chunk, const SampleSource& source) const;
    // chunk.seconds made for its samples, numbered from chunk.firstSample
    // by chunk.sampleStep.
    void makeSeconds(Chunk& chunk) const;

private:
    std::optional<double> rate_;
    bool fromColumn_ = false;
    bool readsSeconds_ = false;
    bool rateFromColumn_ = false;
    bool textTimes_ = false;
    recording::TimeReading reading_;
    std::string title_ = "time";
};

} // namespace veltrox_cli
