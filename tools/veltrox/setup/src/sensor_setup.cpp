/*
 * Carries a subcommand from its option texts to a configured calibration, rewording library errors
 * so that they name the option at fault. The options fill a CalibrationChoice; loadSensor opens
 * the file, chooseCalibration picks an entry, and applyChoice sets units, transforms and
 * temperature compensation on it. Errors in option values leave as usageError with exit status 2,
 * while a failed load is a plain CommandError with status 1. axisTitles reads the calibration's
 * current units, so it belongs after applyChoice.
 */
#include "sensor_setup.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include <CLI/CLI.hpp>

#include "command_error.hpp"
#include "number_text.hpp"
#include "option_checks.hpp"
#include <automation/variant.hpp>
#include <recording/numbers.hpp>
#include <veltrox/unit_names.hpp>
#include <veltrox/veltrox.h>

namespace veltrox_cli {

void addChoiceOptions(CLI::App& command, CalibrationChoice& choice, bool withTempComp) {
    command
        .add_option("--calibration", choice.calibration,
                    "The calibration to use: its position from 1 or its part number")
        ->capture_default_str()
        ->check(nonEmpty());
    command
        .add_option("--force-units", choice.forceUnits,
                    "Force units of the results (N, lb, kN, ...); default: the calibration's")
        ->check(nonEmpty());
    command
        .add_option("--torque-units", choice.torqueUnits,
                    "Torque units of the results (Nm, in-lb, ...); default: the calibration's")
        ->check(nonEmpty());
    // Without allow_extra_args(false) a vector option would also take the words after its first
    // value, such as a file name, as further transforms.
    command
        .add_option("--transform", choice.transforms,
                    "A tool transform AXIS=VALUE UNIT (Dx Dy Dz Rx Ry Rz), for example "
                    "Dz=25mm or Rz=30degrees; the unit is required; repeat it to apply "
                    "several, in order")
        ->allow_extra_args(false)
        ->check(nonEmpty());
    // The flag is only recorded here; applyChoice does not act on it, so the caller has to read it
    // from choice.
    command.add_flag("--accept-loose-numbers", choice.acceptLooseNumbers,
                     "Go on with a calibration whose coefficients, scales, built-in transforms "
                     "or slopes are not exactly numbers (\"1,5\", \"abc\"), using what the "
                     "library reads from them; refused by default (veltrox check lists them)");
    // The on/off check matters to applyChoice, which compares with \"on\" alone and would take any
    // other text as off.
    if (withTempComp) {
        command
            .add_option("--temp-comp", choice.tempComp,
                        "Temperature compensation on or off; default: the calibration's")
            ->check(CLI::IsMember({"on", "off"}));
    }
}

automation::ComPtr<veltrox::FTSensor> loadSensor(const std::string& path) {
    auto sensor = automation::make<veltrox::FTSensor>();
    try {
        sensor->LetCalFilePath(path);
    } catch (const automation::Error& e) {
        throw CommandError(loadFailureText(*sensor, e));
    }
    return sensor;
}

std::string loadFailureText(const veltrox::FTSensor& sensor, const automation::Error& e) {
    std::string text = describe(e);
    // Without a recorded cause the text is the library's error alone, on one line.
    if (const std::optional<veltrox::LoadFailure>& cause = sensor.LoadFailureCause()) {
        text += "\n" + describeCause(*cause);
    }
    return text;
}

automation::ComPtr<veltrox::Calibration> chooseCalibration(veltrox::FTSensor& sensor,
                                                           const std::string& which) {
    const auto calibrations = sensor.Calibrations();
    unsigned long long position = 0;
    // Accepts positions from 1 to 32767, which fit the int32 cast. With two calibrations, 2 picks
    // the second, while 0 or 7 falls through to the part number lookup below.
    if (parseCount(which, position) && position >= 1 && position <= 32767) {
        if (static_cast<double>(position) <= calibrations->Count()) {
            return calibrations->Item(static_cast<std::int32_t>(position));
        }
    }
    try {
        // Any library error from this lookup becomes a usage error that lists what the file holds,
        // so the user can correct --calibration from the message.
        return calibrations->Item(std::string_view(which));
    } catch (const automation::Error& e) {
        // "the file holds calibrations 1 (NX45-300-25), 2 (NX45-600-50)"
        const auto count = static_cast<std::int32_t>(calibrations->Count());
        std::string known;
        for (std::int32_t i = 1; i <= count; ++i) {
            const std::string part = calibrations->Item(i)->PartNumber();
            // A calibration without a part number is listed by its position alone, as in \"1
            // (NX45-300-25), 2\".
            known +=
                (i > 1 ? ", " : "") + std::to_string(i) + (part.empty() ? "" : " (" + part + ")");
        }
        throw usageError(describe(e) + "\n--calibration " + which + ": the file holds " +
                         (count == 0   ? std::string("no calibration")
                          : count == 1 ? "calibration " + known
                                       : "calibrations " + known));
    }
}

// Rx=-90 degrees gives axis Rx, value -90 and units degrees, the spaces before the unit being
// dropped. Missing units are left empty for applyChoice to refuse, and the axis name is not
// checked here.
TransformSpec parseTransform(const std::string& text) {
    const std::size_t eq = text.find('=');
    // Always throws; the declared return type only lets callers write return fail().
    const auto fail = [&]() -> TransformSpec {
        throw usageError("--transform " + text +
                         ": expected AXIS=VALUE UNIT, such as Dz=25mm or Rz=30degrees");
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
    // Takes characters that can occur in a number, wherever they stand, and leaves the verdict to
    // parseNumber. An e counts only before a digit or sign: 2.5e1mm yields 2.5e1 and mm.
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

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

const char* kindName(veltrox::UnitKind kind) {
    switch (kind) {
    case veltrox::UnitKind::Force:
        return "force";
    case veltrox::UnitKind::Torque:
        return "torque";
    case veltrox::UnitKind::Distance:
        return "distance";
    case veltrox::UnitKind::Angle:
        return "angle";
    }
    // Reached only for a value that is none of the enumerators.
    return "";
}

// Runs a setting; an unknown unit name comes back with the names the library knows.
template <class Step>
void withKnownUnits(const std::string& option, veltrox::UnitKind kind, Step&& step) {
    try {
        step();
    } catch (const automation::Error& e) {
        // Only an unknown unit is reworded; other errors pass through unchanged, since a list of
        // unit names would not explain them.
        if (e.number() != VELTROX_errBadUnits) {
            throw;
        }
        throw usageError(describe(e) + "\n" + option + ": the known " + kindName(kind) +
                         " units are " + joined(veltrox::KnownUnitNames(kind)));
    }
}

// A translation's kind of unit for Dx, Dy, Dz, a rotation's for Rx, Ry, Rz;
// other names are left to the library to refuse.
std::optional<veltrox::UnitKind> transformUnitKind(const std::string& axis) {
    // The match is case-sensitive: Dz is a distance and Rz an angle, but dz has no kind.
    if (axis.size() != 2 || (axis[1] != 'x' && axis[1] != 'y' && axis[1] != 'z')) {
        return std::nullopt;
    }
    if (axis[0] == 'D') {
        return veltrox::UnitKind::Distance;
    }
    if (axis[0] == 'R') {
        return veltrox::UnitKind::Angle;
    }
    return std::nullopt;
}

// A value without a unit would be taken in the calibration's own units; the
// user must say which.
[[noreturn]] void refuseWithoutUnit(veltrox::Calibration& calibration, const std::string& text,
                                    const TransformSpec& parsed, veltrox::UnitKind kind) {
    const bool distance = kind == veltrox::UnitKind::Distance;
    const std::string units = distance ? calibration.DistUnits() : calibration.AngleUnits();
    // When the calibration names no units, mm or degrees serves purely as a sample in the message.
    const std::string example = units.empty() ? (distance ? "mm" : "degrees") : units;
    // The number is copied from the user's text rather than printed from parsed.value, so its
    // spelling is kept: Dz=25 with mm as the calibration's unit suggests Dz=25mm. The '=' is
    // there, because parseTransform has already refused a text without one.
    std::string message = "--transform " + text + ": the value has no unit; write it as " +
                          parsed.axis + "=" + text.substr(text.find('=') + 1) + example;
    message += units.empty() ? std::string(" (the calibration names no ") + kindName(kind) +
                                   " units; known: " + joined(veltrox::KnownUnitNames(kind)) + ")"
                             : std::string(" to use the calibration's ") + kindName(kind) +
                                   " units, " + units;
    throw usageError(message);
}

// Runs a setting the library refuses for a value of option: its error, then
// the option and what it takes.
template <class Step>
void asOption(const std::string& option, const std::string& takes, Step&& step) {
    // Unlike withKnownUnits, this rewords every library error, so takes must suit whatever the
    // step can be refused for.
    try {
        step();
    } catch (const automation::Error& e) {
        throw usageError(describe(e) + "\n" + option + ": " + takes);
    }
}

} // namespace

// Settings are made one at a time and nothing is rolled back: if the third transform is refused,
// the units and the first two transforms stay applied. An empty text means the option was left out
// and its setting is not touched.
void applyChoice(veltrox::Calibration& calibration, const CalibrationChoice& choice) {
    if (!choice.forceUnits.empty()) {
        withKnownUnits("--force-units " + choice.forceUnits, veltrox::UnitKind::Force,
                       [&] { calibration.LetForceUnits(choice.forceUnits); });
    }
    if (!choice.torqueUnits.empty()) {
        withKnownUnits("--torque-units " + choice.torqueUnits, veltrox::UnitKind::Torque,
                       [&] { calibration.LetTorqueUnits(choice.torqueUnits); });
    }
    if (!choice.transforms.empty()) {
        const auto tools = calibration.ToolTransforms();
        for (const std::string& text : choice.transforms) {
            const TransformSpec parsed = parseTransform(text);
            const std::optional<veltrox::UnitKind> kind = transformUnitKind(parsed.axis);
            // With no known kind there is no list of units to offer, so the library is asked first
            // and a refusal is explained by the axis names. This also comes before the unit check,
            // so a wrong axis is reported even when the unit is missing too.
            if (!kind) {
                asOption("--transform " + text, "the axis is one of Dx, Dy, Dz, Rx, Ry, Rz",
                         [&] { tools->Add(parsed.axis, parsed.value, parsed.units); });
                continue;
            }
            // Must come before Add, which would otherwise receive the empty unit;
            // refuseWithoutUnit does not return.
            if (parsed.units.empty()) {
                refuseWithoutUnit(calibration, text, parsed, *kind);
            }
            withKnownUnits("--transform " + text, *kind,
                           [&] { tools->Add(parsed.axis, parsed.value, parsed.units); });
        }
    }
    if (!choice.tempComp.empty()) {
        asOption("--temp-comp " + choice.tempComp,
                 "this calibration has no temperature compensation to switch",
                 [&] { calibration.LetTempCompEnabled(choice.tempComp == "on"); });
    }
}

std::vector<std::string> axisTitles(veltrox::Calibration& calibration) {
    std::vector<std::string> titles;
    const std::int16_t axes = calibration.NumAxes();
    // Axes are numbered from 1, and a count of zero or less gives no titles.
    for (std::int16_t i = 1; i <= axes; ++i) {
        const std::string name = calibration.AxisName(automation::Variant::fromInt32(i));
        // The first letter decides: F means force units, and anything else, even an empty name,
        // means torque units. Without a unit the title is the bare name.
        const bool force = !name.empty() && name.front() == 'F';
        const std::string units = force ? calibration.ForceUnits() : calibration.TorqueUnits();
        titles.push_back(units.empty() ? name : name + " [" + units + "]");
    }
    return titles;
}

std::string isoDate(double days) {
    // NaN and infinities have no date, and the bound keeps the conversion to long well within
    // range; such values come out as plain numbers.
    if (!std::isfinite(days) || std::fabs(days) > 3e6) {
        return numberText(days);
    }
    // Whole days since 1899-12-30 and the fraction of the day; for dates
    // before the epoch the fraction counts forward from the whole day (the
    // library's dates have the sign on both parts).
    const double whole = std::trunc(days);
    // For -1.25 the whole part is -1 and the fraction 0.25, which gives 1899-12-29T06:00:00.
    const double fraction = std::fabs(days - whole);
    // Days since 1970-01-01, then the civil date (Howard Hinnant's algorithm).
    long z = static_cast<long>(whole) - 25569 + 719468;
    // Truncating division would round a negative z toward zero; the shift makes it round down, so
    // doe is not negative.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // doy 306 gives mp 10, which is 1 January.
    y += m <= 2 ? 1 : 0;
    char text[160];
    const long seconds = std::lround(fraction * 86400.0);
    // Midnight prints as the date alone. Rounding can also reach 86400, which would otherwise
    // print as T24:00:00.
    if (seconds == 0 || seconds >= 86400) {
        std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", y, m, d);
    } else {
        std::snprintf(text, sizeof text, "%04ld-%02ld-%02ldT%02ld:%02ld:%02ld", y, m, d,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return text;
}

} // namespace veltrox_cli
