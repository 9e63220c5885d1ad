/*
 * Turns raw samples into the ones shown and keeps the tare applied to them. Take handles one
 * sample in a fixed order: it carries out the window's request, sums the raw values if a tare is
 * being gathered, converts or holds the sample, and applies a completed tare last. Finish belongs
 * after the last sample and gives up a tare that is still short. A wanted_ above 0 means that a
 * tare is being gathered, and holding_ that the first samples wait for theirs; status_ mirrors
 * this state and goes to the window through control_.
 */
#include "sample_processor.hpp"

#include <algorithm>
#include <cmath>

#include "command_error.hpp"
#include <automation/error.hpp>

namespace pendraview {

SampleProcessor::SampleProcessor(ForceConversion* conversion, std::size_t biasRows, double rate,
                                 TareControl* control)
    : conversion_(conversion), biasRows_(biasRows), rate_(rate), control_(control) {
    if (biasRows_ > 0) {
        holding_ = true;
        StartTare(biasRows_);
    }
}

// The sample's own time wins; when it is NaN, the sample's number stands in, so count_ has to be
// raised before this is called. At a rate of 1000, the 501st sample counted has number 500 and
// lies at 0.5 s; with rate 0 the result is 500 itself.
double SampleProcessor::ChartTime(const Sample& sample) const {
    if (!std::isnan(sample.time)) {
        return sample.time;
    }
    const double number = static_cast<double>(count_ - 1);
    return rate_ > 0.0 ? number / rate_ : number;
}

void SampleProcessor::StartTare(std::size_t samples) {
    wanted_ = samples;
    gathered_ = 0;
    sums_.clear();
    // Worked out before the state is overwritten. A tare restarted while another is being gathered
    // inherits the answer, so a failure can still fall back to the tare that was in force before
    // both.
    const bool earlier = status_.state == TareStatus::State::InForce ||
                         (status_.state == TareStatus::State::Collecting && status_.earlier);
    status_.state = TareStatus::State::Collecting;
    status_.gathered = 0;
    status_.wanted = samples;
    status_.earlier = earlier;
    if (control_ != nullptr) {
        control_->SetStatus(status_);
    }
}

void SampleProcessor::Gather(std::span<const double> raw) {
    // StartTare empties the sums, so the first sample of each tare sets their width.
    if (sums_.empty()) {
        sums_.assign(raw.size(), 0.0);
    }
    // A sample of another width (a line of voltages with the thermistor
    // after lines without) cannot be averaged with the others; the
    // recording's grammar keeps the width of the first sample, so this
    // does not happen with one input.
    for (std::size_t k = 0; k < sums_.size() && k < raw.size(); ++k) {
        sums_[k] += raw[k];
    }
    ++gathered_;
    status_.gathered = gathered_;
    // The progress is told now and then, not at every sample.
    if (control_ != nullptr && (gathered_ % 256 == 0)) {
        control_->SetStatus(status_);
    }
}

std::string SampleProcessor::Convert(Sample& sample, std::span<const double> raw) {
    // Marks the sample with the tare it is converted under, so that samples from before and after
    // a change can be told apart.
    sample.tare = status_.number;
    if (conversion_ == nullptr) {
        // raw is indexed without a check, so it must hold at least kComponents values. A raw 12.5
        // with an offset of 2.0 becomes 10.5; until a tare is made the offset is 0.
        for (std::size_t c = 0; c < kComponents; ++c) {
            sample.values[c] = raw[c] - offset_[c];
        }
        return {};
    }
    try {
        conversion_->Convert(raw, sample.values, sample.saturated);
    } catch (const automation::Error& e) {
        return veltrox_cli::describe(e);
    }
    return {};
}

void SampleProcessor::TakeRequest() {
    if (control_ == nullptr) {
        return;
    }
    const auto request = control_->TakeRequest();
    if (!request) {
        return;
    }
    if (request->untare) {
        wanted_ = 0;
        if (conversion_ != nullptr) {
            conversion_->ClearBias();
        }
        offset_ = {};
        // The number moves on only if a tare was in force; taking away nothing leaves the samples
        // under the same number.
        if (!status_.bias.empty()) {
            ++status_.number; // a tare taken away
        }
        status_.state = TareStatus::State::None;
        status_.bias.clear();
        control_->SetStatus(status_);
    } else if (!holding_) {
        // While the first samples are held, a request for another tare is used up without effect:
        // the tare from those samples is already being gathered.
        StartTare(request->samples);
    }
}

std::vector<SampleProcessor::Refusal>
SampleProcessor::Take(Sample sample, std::span<const double> raw, std::vector<Sample>& out) {
    channels_ = raw.size();
    TakeRequest();
    std::vector<Refusal> refused;
    // Read after TakeRequest, so a tare just asked for already includes this sample, and kept in a
    // local because ApplyTare resets wanted_ further down.
    const bool gathering = wanted_ > 0;
    if (gathering) {
        Gather(raw);
    }
    if (holding_) {
        held_.push_back(sample);
        heldRaw_.insert(heldRaw_.end(), raw.begin(), raw.end());
    } else {
        // The sample that completes a later tare is converted here, before ApplyTare, and so still
        // under the earlier tare; the new one counts from the next sample on.
        if (std::string problem = Convert(sample, raw); !problem.empty()) {
            refused.push_back({sample.line, std::move(problem)});
        } else {
            out.push_back(sample);
            ++count_;
            if (volts_ != nullptr && conversion_ != nullptr) {
                volts_->insert(volts_->end(), raw.begin(), raw.end());
            }
        }
    }
    if (gathering && gathered_ == wanted_) {
        if (std::string problem = ApplyTare(sample); !problem.empty()) {
            refused.push_back({sample.line, std::move(problem), false});
        }
        if (holding_) {
            holding_ = false;
            // The raw values of all held samples lie end to end, so they must share one width.
            // With 100 samples and 600 values the width is 6, and sample 2 begins at value 12.
            const std::size_t width = heldRaw_.size() / std::max<std::size_t>(held_.size(), 1);
            for (std::size_t i = 0; i < held_.size(); ++i) {
                Sample& s = held_[i];
                const auto raws = std::span<const double>(heldRaw_).subspan(i * width, width);
                // Each held sample refused is told with its own line.
                if (std::string problem = Convert(s, raws); !problem.empty()) {
                    refused.push_back({s.line, std::move(problem)});
                    continue;
                }
                out.push_back(s);
                ++count_;
                if (volts_ != nullptr && conversion_ != nullptr) {
                    volts_->insert(volts_->end(), raws.begin(), raws.end());
                }
            }
            held_.clear();
            heldRaw_.clear();
            // ApplyTare could not give a time, because none of the held samples had been counted
            // yet. Now that they are, the time of the last one handed out is used.
            if (status_.state == TareStatus::State::InForce) {
                status_.since = out.empty() ? 0.0 : ChartTime(out.back());
            }
            if (control_ != nullptr) {
                control_->SetStatus(status_);
            }
        }
    }
    return refused;
}

std::string SampleProcessor::ApplyTare(const Sample& last) {
    const std::size_t samples = wanted_;
    // Ends the gathering first, so that it is over however the tare turns out; the number of
    // samples is kept aside for the mean and the messages.
    wanted_ = 0;
    std::vector<double> mean(sums_.size());
    bool finite = true;
    for (std::size_t k = 0; k < sums_.size(); ++k) {
        mean[k] = sums_[k] / static_cast<double>(samples);
        finite = finite && std::isfinite(mean[k]);
    }
    // Values near the largest a double holds may sum beyond it: such a mean
    // would make every later sample unconvertible, so the tare is not made
    // and the one before it (if any) stays.
    std::string problem;
    if (!finite) {
        problem = "the mean of the " + std::to_string(samples) +
                  " samples of the tare is not a finite number";
    } else if (conversion_ != nullptr) {
        try {
            conversion_->SetBias(mean);
        } catch (const automation::Error& e) {
            problem = "the tare of " + std::to_string(samples) +
                      " samples is refused: " + veltrox_cli::describe(e);
        }
    } else {
        // The sums are of raw values, before any offset, so a new tare replaces the earlier one
        // instead of adding to it: with an offset of 2.0 in force and a raw mean of 2.5, the new
        // offset is 2.5.
        for (std::size_t c = 0; c < kComponents && c < mean.size(); ++c) {
            offset_[c] = mean[c];
        }
    }
    if (!problem.empty()) {
        status_.state = status_.earlier ? TareStatus::State::InForce : TareStatus::State::None;
        status_.gathered = 0;
        status_.wanted = 0;
        if (control_ != nullptr) {
            control_->SetStatus(status_);
        }
        return problem + (status_.earlier ? "; the earlier tare holds" : "; no tare is made");
    }
    status_.state = TareStatus::State::InForce;
    status_.samples = samples;
    status_.bias = mean;
    ++status_.number;
    status_.since = holding_ ? 0.0 : ChartTime(last);
    if (control_ != nullptr) {
        control_->SetStatus(status_);
    }
    return {};
}

std::string SampleProcessor::Finish() {
    if (!holding_) {
        // A tare asked for as the input ends, or still short of its samples,
        // cannot be made any more: it is given up, and the tare in force
        // before it (if any) stays, rather than "taring" being shown for ever.
        TakeRequest();
        if (wanted_ == 0) {
            return {};
        }
        const std::size_t got = gathered_;
        const std::size_t asked = wanted_;
        wanted_ = 0;
        gathered_ = 0;
        sums_.clear();
        const bool earlier = status_.earlier;
        status_.state = earlier ? TareStatus::State::InForce : TareStatus::State::None;
        status_.gathered = 0;
        status_.wanted = 0;
        if (control_ != nullptr) {
            control_->SetStatus(status_);
        }
        return "the input ended after " + std::to_string(got) + " of the " + std::to_string(asked) +
               " samples the tare asks for; " +
               (earlier ? "the earlier tare holds" : "no tare is made");
    }
    // Read before the samples are cleared, for the message. Nothing held is converted: without its
    // tare no sample goes out.
    const std::size_t got = held_.size();
    holding_ = false;
    held_.clear();
    heldRaw_.clear();
    wanted_ = 0;
    status_.state = TareStatus::State::None;
    if (control_ != nullptr) {
        control_->SetStatus(status_);
    }
    return std::to_string(got) + " samples, fewer than the " + std::to_string(biasRows_) +
           " that --bias-rows asks for; none shown";
}

} // namespace pendraview
