/*
 * Runs the steps that need samples in turn: it finds the sample rate from the time column,
 * filters, then decimates, all in place in the caller's columns. The last time, the filter, the
 * sample count and a pending saturation flag carry over from one chunk to the next, so take must
 * get the chunks in input order, one at a time. When the rate has to come from the times, a lone
 * first sample is held back until a second one gives a step. After the last chunk, finish reports
 * a sample that is still held.
 */
#include "force_stream.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "command_error.hpp"
#include "number_text.hpp"
#include <recording/problem.hpp>

namespace veltrox_cli {
namespace {

// How far a time column's step may stray from its first step.
constexpr double kSteadiness = 0.01;

// Puts value at the front of a column.
template <class T>
void prepend(std::vector<T>* column, const T& value) {
    if (column != nullptr) {
        column->insert(column->begin(), value);
    }
}

} // namespace

ForceStream::ForceStream(const StreamSettings& settings)
    : s_(settings), textSteps_(settings.timeUnit) {
    // A given rate starts the filter at once, so a bad cutoff is refused before any sample is
    // read. Without one, the filter waits for the first time step.
    if (s_.rate) {
        rate_ = *s_.rate;
        if (s_.cutoff) {
            startFilter(rate_);
        }
    } else if (s_.cutoff) {
        ratePending_ = true;
    }
}

// Called once, when the rate becomes known. A design the filter library refuses becomes a usage
// error, which also says where the rate came from if it was not given.
void ForceStream::startFilter(double rate) {
    const lowpass::Design design{*s_.cutoff, rate, s_.order};
    if (const std::optional<std::string> refusal = lowpass::Refusal(design)) {
        throw usageError("--lowpass " + numberText(*s_.cutoff) + ": " + *refusal +
                         (s_.rate ? "" : ", the rate of the time column's first step"));
    }
    filter_.emplace(design, s_.axes);
}

// Checks each step against the first; the first step gives the filter its
// rate.  Times as texts are stepped exactly, by their decimal values; times
// as numbers (binary input) by their differences, which are exact for
// doubles so close together.
std::optional<StreamProblem> ForceStream::checkSteps(const StreamRows& rows, std::size_t from) {
    // The two ways keep separate histories (textSteps_ here, lastSecond_ and step_ below), so a
    // run must stay with one of them for its steps to join up across chunks.
    if (s_.timeTexts && rows.timeTexts != nullptr) {
        return checkTextSteps(*rows.timeTexts, from);
    }
    const std::vector<double>& seconds = *rows.seconds;
    for (std::size_t r = from; r < seconds.size(); ++r) {
        const double t = seconds[r];
        if (lastSecond_) {
            const double step = t - *lastSecond_;
            // Zero means no step has been seen yet, which works because an accepted first step is
            // greater than zero. Times 0 and 0.001 give a step of 0.001 and a rate of 1000.
            if (step_ == 0.0) {
                // The comparison is negated so that a NaN step is refused too.
                if (!(step > 0.0) || !std::isfinite(step)) {
                    return StreamProblem{r, "the time column goes from " +
                                                numberText(*lastSecond_) + " s to " +
                                                numberText(t) +
                                                " s: --lowpass needs times that increase "
                                                "(--rate HZ gives the rate instead)"};
                }
                step_ = step;
                rate_ = 1.0 / step;
                // Steps are compared with the first one, not the previous one, so a slow drift
                // cannot pass unnoticed. With a first step of 0.001 s, a later one may differ by
                // up to 0.00001 s.
                startFilter(rate_);
            } else if (!(std::fabs(step - step_) <= kSteadiness * step_)) {
                return StreamProblem{
                    r, "the time column steps by " + numberText(step) +
                           " s, not within 1 % of its first step (" + numberText(step_) +
                           " s): --lowpass needs a steady sample rate (--rate HZ gives one)"};
            }
        }
        // Kept across calls, so the step between two chunks is checked like one within a chunk.
        lastSecond_ = t;
    }
    return std::nullopt;
}

std::optional<StreamProblem> ForceStream::checkTextSteps(const std::vector<std::string_view>& texts,
                                                         std::size_t from) {
    using Verdict = recording::TimeSteps::Verdict;
    for (std::size_t r = from; r < texts.size(); ++r) {
        // Read before take, which may move the last time on, because the message needs the time
        // before this one.
        const double before = textSteps_.lastSeconds();
        const Verdict verdict = textSteps_.take(texts[r]);
        switch (verdict) {
        case Verdict::Taken:
            // A rate of zero means the filter has not been started. The first time alone gives no
            // rate; the second does, and later ones skip this.
            if (rate_ == 0.0 && textSteps_.rate() > 0.0) {
                rate_ = textSteps_.rate();
                startFilter(rate_);
            }
            continue;
        case Verdict::NotANumber:
            return StreamProblem{r, recording::describe({.fault = recording::Fault::TimeNotANumber,
                                                         .text = texts[r]})};
        case Verdict::TooPrecise:
            return StreamProblem{r, "the time column's " + quotedText(texts[r]) +
                                        " has more digits than its steps are worked out "
                                        "with (--rate HZ gives the rate instead)"};
        case Verdict::NotIncreasing: {
            double t = 0.0;
            recording::timeSeconds(texts[r], s_.timeUnit, t);
            return StreamProblem{r, "the time column goes from " + numberText(before) + " s to " +
                                        numberText(t) +
                                        " s: --lowpass needs times that increase "
                                        "(--rate HZ gives the rate instead)"};
        }
        case Verdict::Unsteady:
            return StreamProblem{
                r, "the time column steps by " + numberText(textSteps_.lastStep()) +
                       " s, not within 1 % of its first step (" +
                       numberText(textSteps_.firstStep()) +
                       " s): --lowpass needs a steady sample rate (--rate HZ gives one)"};
        }
    }
    return std::nullopt;
}

// Changes the columns and the row count in place; a chunk can come out with fewer rows, with none,
// or with one more when the held sample joins it. A returned problem names a row of the chunk as
// it came in.
std::optional<StreamProblem> ForceStream::take(StreamRows in) {
    std::size_t& rows = *in.rows;
    std::size_t prepended = 0;
    if (ratePending_ && rows > 0) {
        if (held_) {
            // The held first sample goes out in front of this chunk.
            in.results->insert(in.results->begin(), heldResults_.begin(), heldResults_.end());
            prepend(in.seconds, heldSecond_);
            // The view points into heldText_, so this object must outlive the use of the chunk's
            // texts. heldText_ is not assigned again once the rate is known.
            prepend(in.timeTexts, std::string_view(heldText_));
            prepend(in.timeValues, heldValue_);
            prepend(in.flags, heldFlag_);
            ++rows;
            held_ = false;
            prepended = 1;
        }
        // The held sample's time was checked when it came.
        if (std::optional<StreamProblem> p = checkSteps(in, prepended)) {
            // Back to the caller's numbering: with a held sample in front, a problem at row 1 is
            // the chunk's own row 0.
            p->row -= prepended;
            return p;
        }
        // Only a first chunk of a single row gets here, since two rows give either a rate or a
        // problem. sample_ is left as it is, so the held sample is still number 0 when it goes out
        // with the next chunk.
        if (rate_ == 0.0) {
            // One sample, and no rate yet: keep it for the next chunk.
            heldResults_.assign(in.results->begin(), in.results->end());
            heldSecond_ = (*in.seconds)[0];
            // Copied into a string because the chunk holds only a view of the text, and this must
            // last until the next chunk.
            heldText_ = in.timeTexts != nullptr ? std::string((*in.timeTexts)[0]) : std::string();
            heldValue_ = in.timeValues != nullptr ? (*in.timeValues)[0] : 0.0;
            heldFlag_ = in.flags != nullptr ? (*in.flags)[0] : 0;
            held_ = true;
            rows = 0;
            in.results->clear();
            for (auto* column : {in.seconds, in.timeValues}) {
                if (column != nullptr) {
                    column->clear();
                }
            }
            if (in.timeTexts != nullptr) {
                in.timeTexts->clear();
            }
            if (in.flags != nullptr) {
                in.flags->clear();
            }
            return std::nullopt;
        }
        ratePending_ = false;
    } else if (rows > 0 && s_.cutoff && s_.timeColumn && !s_.rate) {
        if (std::optional<StreamProblem> p = checkSteps(in, 0)) {
            return p;
        }
    }
    // Decimation keeps the samples whose numbers are multiples of its factor.
    if (in.firstKept != nullptr) {
        *in.firstKept = (sample_ + s_.decimate - 1) / s_.decimate * s_.decimate;
    }
    if (in.keptStep != nullptr) {
        *in.keptStep = s_.decimate;
    }
    // Filtering comes before decimation: the filter is designed for the full rate, and dropping
    // samples first would fold high frequencies into the result.
    if (filter_) {
        filter_->Process(std::span<double>(in.results->data(), rows * s_.axes));
    }
    // decimate changes rows through the reference, while sample_ must advance by the samples that
    // came in.
    const std::size_t raw = rows;
    if (s_.decimate > 1) {
        decimate(in);
    }
    sample_ += raw;
    return std::nullopt;
}

// Moves the kept rows to the front. kept never exceeds r, so no row is overwritten before it has
// been read.
void ForceStream::decimate(StreamRows& in) {
    const std::size_t rows = *in.rows;
    std::size_t kept = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        // A kept row also carries the flags of the rows dropped since the last kept one, even from
        // an earlier chunk. With a factor of 4, saturation at sample 2 shows on sample 4.
        if (in.flags != nullptr) {
            droppedFlag_ |= (*in.flags)[r];
        }
        if ((sample_ + r) % s_.decimate != 0) {
            continue;
        }
        std::copy_n(in.results->begin() + static_cast<std::ptrdiff_t>(r * s_.axes), s_.axes,
                    in.results->begin() + static_cast<std::ptrdiff_t>(kept * s_.axes));
        if (in.seconds != nullptr && !in.seconds->empty()) {
            (*in.seconds)[kept] = (*in.seconds)[r];
        }
        if (in.timeTexts != nullptr && !in.timeTexts->empty()) {
            (*in.timeTexts)[kept] = (*in.timeTexts)[r];
        }
        if (in.timeValues != nullptr && !in.timeValues->empty()) {
            (*in.timeValues)[kept] = (*in.timeValues)[r];
        }
        if (in.flags != nullptr) {
            (*in.flags)[kept] = droppedFlag_;
            droppedFlag_ = 0;
        }
        ++kept;
    }
    *in.rows = kept;
    in.results->resize(kept * s_.axes);
    for (auto* column : {in.seconds, in.timeValues}) {
        // The size test keeps an unused, empty column empty, where resize would fill it with
        // zeros.
        if (column != nullptr && column->size() > kept) {
            column->resize(kept);
        }
    }
    if (in.timeTexts != nullptr && in.timeTexts->size() > kept) {
        in.timeTexts->resize(kept);
    }
    if (in.flags != nullptr) {
        in.flags->resize(kept);
    }
}

// To be called after the last chunk; a sample still held then means the whole input had just one.
void ForceStream::finish() const {
    if (held_) {
        throw CommandError("one sample: its time column gives --lowpass no sample rate "
                           "(--rate HZ gives one)");
    }
}

std::string ForceStream::Description() const {
    // Empty until the filter exists, so with a rate taken from the times this has text only after
    // the first step. Decimation without a filter is not described.
    if (!filter_) {
        return {};
    }
    std::string text = filter_->Description();
    if (s_.decimate > 1) {
        text += ", then 1 sample in " + std::to_string(s_.decimate) + " kept";
    }
    return text;
}

} // namespace veltrox_cli
