// The steps of a conversion that must see the samples in their order, on
// the ordered stage: the count of the samples (whose numbers made times
// come from), a time column's steps checked to be steady when the filter
// takes its rate from them, the low-pass filter of the forces and torques,
// and the decimation after it.
//
// A decimated recording keeps the first sample and every Nth after it; a
// kept sample is flagged saturated when it or any sample dropped since the
// previous kept one was, so that no saturation disappears from the output.
// Flags always come from the raw samples, before the filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <lowpass/lowpass.hpp>
#include <recording/time.hpp>

namespace veltrox_cli {

struct StreamSettings {
    std::optional<double> cutoff;               // --lowpass, Hz
    unsigned order = lowpass::kOrders.standard; // --filter-order
    std::optional<double> rate;                 // --rate, samples per second
    std::size_t decimate = 1;                   // --decimate
    bool timeColumn = false; // the input has times (seconds arrive with each chunk)
    bool timeTexts = false;  // ... as texts: their steps are worked out from the texts
    recording::TimeUnit timeUnit = recording::TimeUnit::Seconds; // of the texts
    std::size_t axes = 0;
};

// One chunk's samples, changed in place: the rows dropped by decimation are
// removed from every column given.
struct StreamRows {
    std::size_t* rows = nullptr;
    std::vector<double>* results = nullptr;             // rows × axes
    std::vector<double>* seconds = nullptr;             // one per row, when read from the input
    std::vector<std::string_view>* timeTexts = nullptr; // CSV input's time column; may be null
    std::vector<double>* timeValues = nullptr;          // binary input's time column; may be null
    std::vector<std::uint8_t>* flags = nullptr;         // when flagging saturation; may be null
    // Set to the number (from 0) of the first sample kept and the step
    // between the numbers of the samples kept; may be null.
    std::uint64_t* firstKept = nullptr;
    std::uint64_t* keptStep = nullptr;
};

// Why a chunk cannot go on: the row (of the chunk as given, from 0) and what
// is wrong.
struct StreamProblem {
    std::size_t row = 0;
    std::string what;
};

class ForceStream {
public:
    explicit ForceStream(const StreamSettings& settings);

    // Takes the next chunk's rows in order.  When the filter takes its rate
    // from the time column, a first sample that comes alone is held back
    // until the second gives the rate, then goes out at the front of the
    // next chunk.
    std::optional<StreamProblem> take(StreamRows rows);

    // Throws CommandError when the run ends with a sample still held back
    // (a recording of one sample, whose time column gives no rate).
    void finish() const;

    // The filter's own words and the decimation; empty without a filter.
    std::string Description() const;
    // The sample rate, once known; 0 before.
    double rate() const { return rate_; }

private:
    std::optional<StreamProblem> checkSteps(const StreamRows& rows, std::size_t from);
    std::optional<StreamProblem> checkTextSteps(const std::vector<std::string_view>& texts,
                                                std::size_t from);
    void startFilter(double rate);
    void decimate(StreamRows& rows);

    StreamSettings s_;
    std::optional<lowpass::Filter> filter_;
    double rate_ = 0.0;
    std::uint64_t sample_ = 0; // raw samples taken so far

    // The steps of the time column, when they give the filter its rate.
    bool ratePending_ = false;
    std::optional<double> lastSecond_;
    double step_ = 0.0;
    recording::TimeSteps textSteps_; // of a time column's texts

    // A first sample held back until the rate is known.
    bool held_ = false;
    std::vector<double> heldResults_;
    double heldSecond_ = 0.0;
    std::string heldText_;
    double heldValue_ = 0.0;
    std::uint8_t heldFlag_ = 0;

    std::uint8_t droppedFlag_ = 0; // saturation since the last kept sample
};

} // namespace veltrox_cli
