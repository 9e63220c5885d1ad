/*
 * Turns one sample's gauge voltages into the six components and a saturation flag. The constructor
 * loads and sets up the calibration, maps its axes to the fixed order and prepares the conversion
 * that Convert then runs for each sample. Convert reuses results_, flags_ and the cached judge_,
 * and a change of bias replaces prepared_, so these calls must not overlap.
 */
#include "force_conversion.hpp"

#include <algorithm>

#include "command_error.hpp"
#include "setup_record.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>

namespace pendraview {

ForceConversion::ForceConversion(const ConversionSetup& setup)
    : sensor_(veltrox_cli::loadSensor(setup.calibrationFile)) {
    if (!setup.script.empty()) {
        sensor_->LoadScript(setup.script);
    }
    calibration_ = veltrox_cli::chooseCalibration(*sensor_, setup.choice.calibration);
    veltrox_cli::applyChoice(*calibration_, setup.choice);
    // A negative count becomes 0 before the cast, which would otherwise give a huge size; the name
    // search below then finds nothing and throws.
    axes_ = static_cast<std::size_t>(std::max<std::int16_t>(calibration_->NumAxes(), 0));
    std::vector<std::string> names;
    for (std::size_t a = 1; a <= axes_; ++a) {
        names.push_back(
            calibration_->AxisName(automation::Variant::fromInt32(static_cast<std::int32_t>(a))));
    }
    std::string list;
    for (const auto& name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    for (std::size_t c = 0; c < kComponents; ++c) {
        const auto found = std::find(names.begin(), names.end(), kComponentNames[c]);
        if (found == names.end()) {
            throw veltrox_cli::CommandError(
                setup.calibrationFile + ": the calibration's axes are " + list +
                "; pendra-view shows calibrations with the axes Fx, Fy, Fz, Tx, Ty, Tz");
        }
        // Names are asked for from 1 but stored from 0. With the axes Tx, Ty, Tz, Fx, Fy, Fz,
        // order_[0] is 3, so Convert takes Fx from results_[3].
        order_[c] = static_cast<std::size_t>(found - names.begin());
    }
    gauges_ = static_cast<std::size_t>(std::max(sensor_->NumChannels() - 1, 0));
    tempComp_ = calibration_->TempCompEnabled();
    forceUnits_ = calibration_->ForceUnits();
    torqueUnits_ = calibration_->TorqueUnits();
    setup_ = veltrox_cli::setupAttributes(*sensor_, *calibration_);

    results_.resize(axes_);
    prepared_ = calibration_->Prepare();
}

void ForceConversion::Convert(std::span<const double> volts, std::array<double, kComponents>& out,
                              bool& saturated) {
    prepared_->Convert(volts, results_);
    for (std::size_t c = 0; c < kComponents; ++c) {
        out[c] = results_[order_[c]];
    }
    // The command's saturation rule: a gauge outside the output range, or a
    // load beyond an axis's rated load; the gauges compared with the range
    // are those the sample has.
    if (!judge_ || judgedWidth_ != volts.size()) {
        judge_.emplace(
            veltrox_cli::SaturationCheck::limitsOf(*calibration_, volts.size(), gauges_));
        judgedWidth_ = volts.size();
    }
    // Judged on results_, in the calibration's own axis order and with all axes_ entries, not on
    // the reordered out.
    saturated = judge_->flag(volts.data(), volts.size(), results_.data(), axes_, 1, flags_) != 0;
}

void ForceConversion::SetBias(const std::vector<double>& volts) {
    automation::SafeArray array =
        automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(volts.size()));
    std::copy(volts.begin(), volts.end(), array.dataAs<double>());
    calibration_->Bias(automation::Variant::fromArray(std::move(array)));
    prepared_ = calibration_->Prepare();
    // Stored only once both calls have returned: if one throws, Bias() keeps giving the earlier
    // voltages.
    bias_ = volts;
}

void ForceConversion::ClearBias() {
    calibration_->ClearBias();
    prepared_ = calibration_->Prepare();
    bias_.clear();
}

} // namespace pendraview
