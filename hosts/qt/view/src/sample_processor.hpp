// What happens to each sample read, on the reading thread, before the
// window sees it: voltages converted into forces and torques (when a
// calibration is given), the tare from the first samples, and the tares the
// window asks for at any moment.  A tare of voltages biases the conversion
// (the calibration's bias, as `veltrox convert --bias-rows` sets it); a tare
// of forces subtracts their mean.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "force_conversion.hpp"
#include "sample_format.hpp"
#include "tare_control.hpp"

namespace pendraview {

class SampleProcessor {
public:
    // conversion: null when forces come in.  biasRows: tare with the mean of
    // the first so many samples before any is shown (0: no such tare).
    // rate: samples per second of an input without times (0: unknown), for
    // the time a tare is said to be in force since.  control may be null.
    SampleProcessor(ForceConversion* conversion, std::size_t biasRows, double rate,
                    TareControl* control);

    // What could not be done with a sample: the conversion refused it (it
    // is dropped), or the tare it completed could not be made.
    struct Refusal {
        std::uint64_t line = 0; // the sample's (Sample::line)
        std::string note;
        bool dropped = true; // false: a note on the tare, the sample is kept
    };
    // One sample: raw holds its voltages (with a conversion) or its six
    // forces and torques (sample.values are then ignored).  Appends what is
    // ready to be shown to out: nothing while the first samples are held for
    // the tare from them, all of them once it is made.  Returns what was
    // refused, in input order (empty when all went well).
    std::vector<Refusal> Take(Sample sample, std::span<const double> raw, std::vector<Sample>& out);

    // The input ended: a message when the tare from the first samples could
    // not be made (the samples held are then not shown), or when a tare
    // asked for had not all its samples (the earlier tare, if any, stays);
    // empty otherwise.
    std::string Finish();

    std::size_t Channels() const noexcept { return channels_; }
    // With a conversion: the voltages of each sample appended to out are
    // appended to volts too (Channels() per sample).
    void KeepVoltsIn(std::vector<double>* volts) noexcept { volts_ = volts; }

private:
    // Carries out the window's request, if there is one.
    void TakeRequest();
    void StartTare(std::size_t samples);
    void Gather(std::span<const double> raw);
    // Makes the tare gathered; the reason when it cannot be made.
    std::string ApplyTare(const Sample& last);
    std::string Convert(Sample& sample, std::span<const double> raw);
    double ChartTime(const Sample& sample) const;

    ForceConversion* conversion_;
    std::size_t biasRows_;
    double rate_;
    TareControl* control_;
    std::uint64_t count_ = 0; // samples taken, for a sample-numbered chart
    std::size_t channels_ = 0;

    // The tare being gathered: sums of the raw values, in order.
    std::size_t wanted_ = 0;
    std::size_t gathered_ = 0;
    std::vector<double> sums_;
    // The first samples, held for the tare from them.
    bool holding_ = false;
    std::vector<Sample> held_;
    std::vector<double> heldRaw_;
    // Forces in: the mean subtracted.
    std::array<double, kComponents> offset_{};
    TareStatus status_;
    std::vector<double>* volts_ = nullptr;
};

} // namespace pendraview
