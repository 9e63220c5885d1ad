// Gauge voltages into forces and torques inside pendra-view: the calibration
// set up as `veltrox convert` sets it up (the same set-up code), each sample
// converted through a prepared conversion and judged saturated by the rule
// the command flags samples with.  Made on one thread, then used by the
// thread that reads the input alone.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "sample_format.hpp"
#include "saturation_check.hpp"
#include "sensor_setup.hpp"
#include <automation/com_ptr.hpp>
#include <hdf5file/writer.hpp>
#include <recording/problem.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/prepared_conversion.hpp>

namespace pendraview {

struct ConversionSetup {
    std::string calibrationFile;
    veltrox_cli::CalibrationChoice choice;
    std::string script; // replayed before the choice; empty for none
};

class ForceConversion {
public:
    // Loads, chooses and sets up the calibration.  Throws
    // veltrox_cli::CommandError (a load failure, a unit, a transform, a
    // calibration of other axes than Fx..Tz) or automation::Error (the
    // library's refusal of the choice), each with a message for the user.
    explicit ForceConversion(const ConversionSetup& setup);

    std::size_t Gauges() const noexcept { return gauges_; }
    bool TempCompEnabled() const noexcept { return tempComp_; }
    // The value counts a sample may have: the gauges, and the thermistor.
    recording::Widths Widths() const noexcept {
        return recording::Widths::gauges(gauges_, tempComp_);
    }
    const std::string& ForceUnits() const noexcept { return forceUnits_; }
    const std::string& TorqueUnits() const noexcept { return torqueUnits_; }
    // The set-up as the command writes it on an HDF5 file's root (serial,
    // part number, units, transforms, script, library version), taken when
    // the conversion was made; the bias is added by whoever records.
    const hdf5file::RootAttributes& SetupAttributes() const noexcept { return setup_; }

    // One sample's voltages into Fx..Tz; saturated as the command's
    // --flag-saturation would flag it.  Throws automation::Error for values
    // the library refuses.
    void Convert(std::span<const double> volts, std::array<double, kComponents>& out,
                 bool& saturated);

    // Tares with these voltages (one per channel), or with none; the
    // conversion is prepared again.
    void SetBias(const std::vector<double>& volts);
    void ClearBias();
    // The voltages of the tare in force; empty when there is none.
    const std::vector<double>& Bias() const noexcept { return bias_; }

private:
    automation::ComPtr<veltrox::FTSensor> sensor_;
    automation::ComPtr<veltrox::Calibration> calibration_;
    automation::ComPtr<veltrox::PreparedConversion> prepared_;
    std::size_t gauges_ = 0;
    bool tempComp_ = false;
    std::size_t axes_ = 0;
    // Where each of Fx..Tz stands among the calibration's results.
    std::array<std::size_t, kComponents> order_{};
    std::string forceUnits_;
    std::string torqueUnits_;
    hdf5file::RootAttributes setup_;
    std::optional<veltrox_cli::SaturationCheck> judge_;
    std::size_t judgedWidth_ = 0;
    std::vector<double> results_;
    std::vector<std::uint8_t> flags_;
    std::vector<double> bias_;
};

} // namespace pendraview
