/*
 * Turns command-line texts into a configured calibration and formats what is read back from it.
 * The options fill a CalibrationChoice; loadSensor opens the file, chooseCalibration picks an
 * entry of that sensor by position or part number, and applyChoice sets units, tool transforms and
 * temperature compensation on it, reading each transform with parseTransform. axisTitles asks the
 * calibration for its current units, so it shows the chosen ones only when it runs after
 * applyChoice.
 */
#include "sensor_setup.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "command_error.hpp"
#include "number_text.hpp"
#include <automation/variant.hpp>
#include <recording/numbers.hpp>

namespace veltrox_cli {

void addChoiceOptions(CLI::App& command, CalibrationChoice& choice, bool withTempComp) {
    command
        .add_option("--calibration", choice.calibration,
                    "The calibration to use: its position from 1 or its part number")
        ->capture_default_str();
    command.add_option("--force-units", choice.forceUnits,
                       "Force units of the results (N, lb, kN, ...); default: the calibration's");
    command.add_option("--torque-units", choice.torqueUnits,
                       "Torque units of the results (Nm, in-lb, ...); default: the calibration's");
    // Each --transform takes one value, so a word that follows it is not swallowed as another
    // transform; repeats collect in the vector.
    command
        .add_option("--transform", choice.transforms,
                    "A tool transform AXIS=VALUE[UNIT] (Dx Dy Dz Rx Ry Rz), for example "
                    "Dz=25mm or Rz=30degrees; repeat it to apply several, in order")
        ->allow_extra_args(false);
    if (withTempComp) {
        command
            .add_option("--temp-comp", choice.tempComp,
                        "Temperature compensation on or off; default: the calibration's")
            ->check(CLI::IsMember({"on", "off"}));
    }
}

automation::ComPtr<veltrox::FTSensor> loadSensor(const std::string& path) {
    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(path);
    return sensor;
}

automation::ComPtr<veltrox::Calibration> chooseCalibration(veltrox::FTSensor& sensor,
                                                           const std::string& which) {
    const auto calibrations = sensor.Calibrations();
    unsigned long long position = 0;
    // Positions count from 1, and the 32767 ceiling keeps the cast to int32 in range. A number
    // past the count, such as 7 in a file with two calibrations, falls through and is looked up as
    // a part number.
    if (parseCount(which, position) && position >= 1 && position <= 32767) {
        if (static_cast<double>(position) <= calibrations->Count()) {
            return calibrations->Item(static_cast<std::int32_t>(position));
        }
    }
    return calibrations->Item(std::string_view(which));
}

// Splits at the first '=', then parts the rest into number and unit: Dz=25mm gives axis Dz, value
// 25 and units mm. Neither the axis name nor the unit name is checked here.
TransformSpec parseTransform(const std::string& text) {
    const std::size_t eq = text.find('=');
    const auto fail = [&]() -> TransformSpec {
        throw CommandError("--transform " + text +
                           ": expected AXIS=VALUE[UNIT], such as Dz=25mm or Rz=30degrees");
    };
    if (eq == std::string::npos) {
        return fail();
    }
    TransformSpec parsed;
    parsed.axis = text.substr(0, eq);
    std::string_view rest(text);
    rest.remove_prefix(eq + 1);
    // The number: the longest prefix that reads as one.
    std::size_t end = 0;
    // An e or E joins the number only when a digit or sign follows, so 1e-3m splits into 1e-3 and
    // m, while in 5e the e is left to the unit. The loop just collects characters; parseNumber
    // decides whether they form a number.
    while (end < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[end])) ||
                                 rest[end] == '.' || rest[end] == '-' || rest[end] == '+' ||
                                 ((rest[end] == 'e' || rest[end] == 'E') && end + 1 < rest.size() &&
                                  (std::isdigit(static_cast<unsigned char>(rest[end + 1])) ||
                                   rest[end + 1] == '-' || rest[end + 1] == '+')))) {
        ++end;
    }
    if (parsed.axis.empty() || !recording::parseNumber(rest.substr(0, end), parsed.value)) {
        return fail();
    }
    std::string_view units = rest.substr(end);
    while (!units.empty() && units.front() == ' ') {
        units.remove_prefix(1);
    }
    parsed.units = std::string(units);
    return parsed;
}

void applyChoice(veltrox::Calibration& calibration, const CalibrationChoice& choice) {
    // An empty text stands for an option left out, and the calibration then keeps its own setting.
    if (!choice.forceUnits.empty()) {
        calibration.LetForceUnits(choice.forceUnits);
    }
    if (!choice.torqueUnits.empty()) {
        calibration.LetTorqueUnits(choice.torqueUnits);
    }
    if (!choice.transforms.empty()) {
        const auto tools = calibration.ToolTransforms();
        for (const std::string& text : choice.transforms) {
            const TransformSpec parsed = parseTransform(text);
            tools->Add(parsed.axis, parsed.value, parsed.units);
        }
    }
    if (!choice.tempComp.empty()) {
        calibration.LetTempCompEnabled(choice.tempComp == "on");
    }
}

std::vector<std::string> axisTitles(veltrox::Calibration& calibration) {
    std::vector<std::string> titles;
    const std::int16_t axes = calibration.NumAxes();
    for (std::int16_t i = 1; i <= axes; ++i) {
        const std::string name = calibration.AxisName(automation::Variant::fromInt32(i));
        // A name starting with F gets the force units; other names, an empty one included, get the
        // torque units.
        const bool force = !name.empty() && name.front() == 'F';
        const std::string units = force ? calibration.ForceUnits() : calibration.TorqueUnits();
        titles.push_back(units.empty() ? name : name + " [" + units + "]");
    }
    return titles;
}

std::string isoDate(double days) {
    // NaN, infinities and far-off values are printed as plain numbers, since converting them to
    // long may be undefined.
    if (!std::isfinite(days) || std::fabs(days) > 3e6) {
        return numberText(days);
    }
    // Whole days since 1899-12-30 and the fraction of the day; for dates
    // before the epoch the fraction counts forward from the whole day (the
    // library's dates have the sign on both parts).
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    // Days since 1970-01-01, then the civil date (Howard Hinnant's algorithm).
    long z = static_cast<long>(whole) - 25569 + 719468;
    // An era is 400 years or 146097 days. Integer division truncates toward zero, so a negative z
    // is shifted first to round down and keep doe from 0 to 146096.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
    char text[160];
    // A fraction of 0.5 gives 43200 seconds, printed as T12:00:00.
    const long seconds = std::lround(fraction * 86400.0);
    if (seconds == 0 || seconds >= 86400) {
        std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", y, m, d);
    } else {
        std::snprintf(text, sizeof text, "%04ld-%02ld-%02ldT%02ld:%02ld:%02ld", y, m, d,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return text;
}

} // namespace veltrox_cli
