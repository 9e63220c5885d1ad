// What the library itself does with a Calibration beyond its public members:
// filling it from its element of the calibration file, the setters with which
// the collection and the sensor adjust it, and the state the tests look at;
// and with Calibrations: adding the calibrations of a file.  Not part of the
// installed headers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <automation/com_ptr.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>

#include "axes.hpp"
#include "file_reading.hpp"
#include "internals_of.hpp"
#include "xmldoc/document.hpp"

namespace veltrox {

class CalibrationInternals {
public:
    explicit CalibrationInternals(Calibration& calibration) : c_(calibration) {}

    // The steps run strictly in this order, so that the first failure in the
    // file is the one reported: attributes of the element first, then the
    // child nodes in document order.
    // reading keeps each text for the calibration's description and names
    // the attribute at fault when a step fails.
    void LoadFromElement(const xmldoc::Node& element, std::int16_t gaugeCount,
                         FileReading& reading);

    void SetIndex(std::int16_t value) { c_.index_ = value; }
    void SetOutputMode(std::string_view value) { c_.outputMode_ = value; }
    void SetOutputRange(double value) { c_.outputRange_ = value; }
    void SetOutputBipolar(bool value) { c_.outputBipolar_ = value; }

    // Corrects v (gauge values followed by the thermistor reading) in place.
    void CompensateTemperature(std::span<double> v) const { c_.CompensateTemperature(v); }
    automation::ComPtr<Axes> GetAxes() { return c_.axes_; }

    // For tests and diagnostics.
    bool MatrixDirty() const { return c_.matrixDirty_; }
    std::int16_t NumGages() const { return c_.numGages_; }
    const std::vector<double>& BiasVoltages() const { return c_.biasVoltages_; }
    // The transforms built into the calibration by its file (never handed to hosts).
    const ToolTransforms& BasicTransforms() const { return *c_.basicTransforms_; }

private:
    void ReadBasicTransformAxis(const xmldoc::Node& element, std::string_view axisName,
                                FileReading& reading);

    Calibration& c_;
};

inline CalibrationInternals internalsOf(Calibration& calibration) {
    return CalibrationInternals(calibration);
}

// What the sensor does with its collection while it reads a calibration file.
class CalibrationsInternals {
public:
    explicit CalibrationsInternals(Calibrations& calibrations) : l_(calibrations) {}

    // Creates a calibration, files it under its part number (none when empty)
    // and gives it its position.
    automation::ComPtr<Calibration> AddNew(std::string_view partNumber) {
        return l_.AddNew(partNumber);
    }

private:
    Calibrations& l_;
};

inline CalibrationsInternals internalsOf(Calibrations& calibrations) {
    return CalibrationsInternals(calibrations);
}

} // namespace veltrox
