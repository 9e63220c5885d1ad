// The numbers of a calibration file whose text is not exactly a number
// ("1,5", "abc", "nan", "0x10", "10 V"), which the library reads as their
// leading number or 0, with what each one feeds: the one statement of them
// for `check` (which reports them all) and for `convert` and `matrix` (which
// refuse to go on with one that feeds what they compute).
#pragma once

#include <string>
#include <vector>

#include <veltrox/calibration.hpp>
#include <veltrox/ft_sensor.hpp>

namespace veltrox_cli {

// What a number of the file feeds.
enum class NumberUse {
    Conversion,   // the working matrix: coefficients, scales, built-in transforms, NumGages
    Compensation, // temperature compensation: slopes, the thermistor reference
    Description,  // only the description: rated loads, output and input ranges
};

struct LooseNumber {
    NumberUse use;
    std::string where;     // "calibration 1 (P1), axis Fx, gauge 1"; "sensor"
    std::string what;      // "coefficient", "scale", "NumGages", ...
    std::string element;   // the element and attribute the text stands in:
    std::string attribute; // "Axis", "values"
    std::string text;      // as the file writes it
    std::string reads;     // what the library reads instead ("1", "0"; "6" for NumGages)
    long line = 0;         // the element's line, from 1 (0: unknown)
};

// The loose numbers of the sensor's root element, then of each calibration,
// in file order.
std::vector<LooseNumber> looseSensorNumbers(const veltrox::FTSensor& sensor);
std::vector<LooseNumber> looseCalibrationNumbers(veltrox::Calibration& calibration);

// "calibration 1 (P1)".
std::string calibrationName(veltrox::Calibration& calibration);

// check's words: "coefficient "1,5" is not exactly a number; the library
// reads 1 (line 9)".
std::string describeForCheck(const LooseNumber& number);

// Refuses (CommandError) to go on with the first loose number that feeds the
// conversion of calibration (the compensation's too when compensated),
// naming it as "cal.xml:9: Axis/@values "1,5" (calibration 1 (P1), axis
// Fx, gauge 1): not exactly a number; the library reads 1", then how many
// more there are and the option that goes on anyway.  Does nothing when
// accept is true.
void refuseLooseNumbers(const veltrox::FTSensor& sensor, veltrox::Calibration& calibration,
                        bool compensated, bool accept);

// The option that goes on with loose numbers.
inline constexpr const char* kAcceptLooseNumbers = "--accept-loose-numbers";

} // namespace veltrox_cli
