// The steps every subcommand that converts shares: load the calibration
// file, pick a calibration, set its units, tool transforms and temperature
// compensation from the command line.
#pragma once

#include <string>
#include <vector>

#include <automation/com_ptr.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/ft_sensor.hpp>

namespace CLI {
class App;
}

namespace veltrox_cli {

// What the command line asks of the calibration.
struct CalibrationChoice {
    std::string calibration = "1"; // a position from 1 or a part number
    std::string forceUnits;
    std::string torqueUnits;
    std::vector<std::string> transforms; // AXIS=VALUE[UNIT], in order
    std::string tempComp;                // "on", "off" or empty (the calibration's default)
    // Go on with numbers the file does not write exactly (see loose_numbers.hpp).
    bool acceptLooseNumbers = false;
};

// Adds --calibration, --force-units, --torque-units, --transform and
// --accept-loose-numbers (and --temp-comp when asked) to a subcommand.
void addChoiceOptions(CLI::App& command, CalibrationChoice& choice, bool withTempComp);

// A new sensor with the calibration file at path loaded.  A failed load
// throws CommandError: the library's error, then the cause the library
// gives (path, line, attribute and value), one line each.
automation::ComPtr<veltrox::FTSensor> loadSensor(const std::string& path);

// The library's error of a failed load and its cause, as loadSensor reports them.
std::string loadFailureText(const veltrox::FTSensor& sensor, const automation::Error& e);

// The calibration a position ("2") or a part number names; a number that is
// no position is tried as a part number.  The library's errBadCalName otherwise.
automation::ComPtr<veltrox::Calibration> chooseCalibration(veltrox::FTSensor& sensor,
                                                           const std::string& which);

// Sets the units, adds the tool transforms and switches compensation as asked.
// An unknown unit name throws CommandError: the library's error, then the
// names the library knows for that kind of unit.  A --transform without a
// unit is refused (CommandError naming the calibration's units): a bare
// number would silently be taken in the calibration's own units.
void applyChoice(veltrox::Calibration& calibration, const CalibrationChoice& choice);

// One --transform: "Dz=25mm", "Rx=-90 degrees"; units empty when the text has none.
struct TransformSpec {
    std::string axis;
    double value = 0.0;
    std::string units;
};
// Throws CommandError for text of another form.
TransformSpec parseTransform(const std::string& text);

// The names and units of a calibration's axes as column titles: "Fx [N]".
std::vector<std::string> axisTitles(veltrox::Calibration& calibration);

// A date as the library holds it (days since 30 December 1899) in ISO form,
// with the time of day when it has one: 2024-03-14, 2024-03-14T12:30:00.
std::string isoDate(double days);

} // namespace veltrox_cli
