// A prepared conversion: what a Calibration's conversion needs for one pair
// of units (the working matrix, the stored bias as the conversion applies it,
// the temperature-compensation data and the layout of a sample), copied out
// of the calibration once.  It never changes after it is made, so any number
// of threads convert through one at the same time without a lock, and later
// changes to the calibration (units, bias, transforms, compensation) do not
// reach it: prepare again to pick them up.
//
// Each sample gives exactly the bits that Calibration::ConvertToFT gives for
// it with the calibration as it was when the conversion was prepared.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/dispatch.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

class Calibration;

// Made by Calibration::Prepare; held through automation::ComPtr.  Not an
// automation object: hosts that speak only IDispatch convert through the
// Calibration, hosts written in C through the functions of veltrox_batch.h.
class VELTROX_API PreparedConversion final : public automation::RefCounted<PreparedConversion> {
public:
    // NumAxes of the calibration: the results of one sample.
    std::size_t Axes() const noexcept { return axes_; }
    // NumGages of the calibration: the columns of the working matrix.
    std::size_t Gauges() const noexcept { return gauges_; }
    // Whether temperature compensation was on when the conversion was prepared.
    bool TempCompEnabled() const noexcept { return tempCompEnabled_; }
    // The values one sample holds: the gauges, then the thermistor reading
    // while compensation is on.
    std::size_t ChannelsPerSample() const noexcept { return gauges_ + (tempCompEnabled_ ? 1 : 0); }
    // The unit names the results are in, as resolved when prepared.
    std::string ForceUnits() const { return forceUnits_; }
    std::string TorqueUnits() const { return torqueUnits_; }

    // One sample: sample holds Gauges() values, or Gauges() + 1 with the
    // thermistor reading last (required while compensation is on, ignored
    // otherwise); anything else raises errBadVoltages "n voltage channels
    // expected." with n = ChannelsPerSample().  out must hold exactly Axes()
    // values (else errUnknown "Internal error: Invalid procedure call or
    // argument").  One matrix-vector product; no allocation for calibrations
    // of up to 64 gauges.  The errors of the values are those ConvertToFT
    // raises; after a failure the contents of out are unspecified.
    void Convert(std::span<const double> sample, std::span<double> out) const;

    // samples rows of channelsPerSample voltages (the width rule of Convert)
    // into samples rows of Axes() results: voltages holds a whole number of
    // rows and out exactly as many rows of results (else errUnknown "Internal
    // error: Invalid procedure call or argument").  On up to threads threads
    // (0: one per hardware thread; small batches use fewer), each taking a
    // run of consecutive rows; every row gets the bits of Convert.  An error
    // of a row's values names the first such row after its description,
    // counted from 0 ("... (row 12)").  Rows before the named one hold their
    // results, the others are unspecified.
    void ConvertBatch(std::span<const double> voltages, std::size_t channelsPerSample,
                      std::span<double> out, unsigned threads = 1) const;

private:
    friend class automation::RefCounted<PreparedConversion>;
    friend class Calibration;
    PreparedConversion() = default;
    ~PreparedConversion() = default;

    // Checks the width rule, the layout and out, then converts the rows.
    void ConvertChecked(const double* voltages, std::size_t voltageCount,
                        std::size_t channelsPerSample, double* out, std::size_t outLength,
                        bool rowsInErrors, unsigned threads) const;
    // The rows, past every check: channels values per sample (at least
    // Gauges(), the thermistor reading last while compensation is on),
    // errors named from row firstRow when rowsInErrors.  Calibration's own
    // batch shares this after its checks.
    void ConvertRows(const double* voltages, std::size_t samples, std::size_t channels, double* out,
                     bool rowsInErrors, unsigned threads, std::size_t firstRow = 0) const;

    std::size_t axes_ = 0;
    std::size_t gauges_ = 0;
    bool tempCompEnabled_ = false;
    bool hasBias_ = false;
    std::string forceUnits_;
    std::string torqueUnits_;
    std::vector<double> columns_; // the working matrix column by column: (i, j) at j * axes + i
    std::vector<double> bias_;    // the stored bias, compensated and cut to Gauges() values
    double thermistor_ = 0.0;
    std::vector<double> biasSlopes_;
    std::vector<double> gainSlopes_;
};

} // namespace veltrox
