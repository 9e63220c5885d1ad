// veltrox info: what a calibration file says about the sensor and each of
// its calibrations, as text or as JSON.  Everything comes from the library:
// its members, and its description of what it read for what they do not show
// (built-in transforms, axis divisors, list lengths), so the values shown are
// the ones conversions use.
#include <cstdio>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "number_text.hpp"
#include "sensor_setup.hpp"
#include <automation/error.hpp>
#include <automation/variant.hpp>

namespace veltrox_cli {
namespace {

using nlohmann::ordered_json;

// The rated load of an axis in the units of its results; the value read
// from the file when the calibration has no units to express it in.
double ratedLoad(veltrox::Calibration& cal, std::int16_t position,
                 const veltrox::CalibrationDescription& file) {
    try {
        return cal.AxisMaxLoad(automation::Variant::fromInt32(position));
    } catch (const automation::Error&) {
        // Positions count from 1 and the description's list from 0, so position 3 reads element 2.
        // A position past the end of the list gives 0.0 instead of reading outside it.
        const auto at = static_cast<std::size_t>(position - 1);
        return at < file.axes.size() ? file.axes[at].max.value : 0.0;
    }
}

// Builds the one description that both the JSON and the text output are made from. The ordered
// type keeps keys in the order they are assigned, so moving a line here moves it in the JSON.
// printText finds its values by these key names, and a key renamed here must be renamed there too.
ordered_json describeCalibration(veltrox::Calibration& cal, int gauges) {
    const veltrox::CalibrationDescription& file = cal.Description();
    ordered_json c;
    c["position"] = cal.Index();
    c["part_number"] = cal.PartNumber();
    c["date"] = isoDate(cal.CalDate().days);
    c["force_units"] = cal.ForceUnits();
    c["torque_units"] = cal.TorqueUnits();
    c["distance_units"] = cal.DistUnits();
    c["angle_units"] = cal.AngleUnits();
    c["output_mode"] = cal.OutputMode();
    c["output_range"] = cal.OutputRange();
    c["output_bipolar"] = cal.OutputBipolar();
    c["gauges"] = gauges;
    ordered_json axes = ordered_json::array();
    const std::int16_t n = cal.NumAxes();
    for (std::int16_t i = 1; i <= n; ++i) {
        const std::string name = cal.AxisName(automation::Variant::fromInt32(i));
        // The same rule as for the HDF5 columns: Fx is in force units, Tx in torque units, and a
        // nameless axis counts as a torque.
        const bool force = !name.empty() && name.front() == 'F';
        ordered_json axis = {{"name", name},
                             {"rated_load", ratedLoad(cal, i, file)},
                             {"units", force ? cal.ForceUnits() : cal.TorqueUnits()}};
        const auto at = static_cast<std::size_t>(i - 1);
        // An axis the description does not list has no scale or coefficients keys. printText does
        // not read these two, so only readers of the JSON need to expect the gap.
        if (at < file.axes.size()) {
            axis["scale"] = file.axes[at].scale.value;
            axis["coefficients"] = file.axes[at].values.items.size();
        }
        axes.push_back(axis);
    }
    c["axes"] = axes;
    c["temperature_compensation"] = {{"available", cal.TempCompAvailable()},
                                     {"enabled", cal.TempCompEnabled()}};
    // The thermistor and slope keys exist only for a calibration with compensation, so available
    // must be looked at before any of them is read. A slope list absent from the file is shown as
    // a length of 0.
    if (cal.TempCompAvailable()) {
        c["temperature_compensation"]["thermistor"] = cal.Thermistor();
        c["temperature_compensation"]["bias_slopes"] =
            file.biasSlopes ? file.biasSlopes->items.size() : 0;
        c["temperature_compensation"]["gain_slopes"] =
            file.gainSlopes ? file.gainSlopes->items.size() : 0;
    }
    // Made an array from the start, so that a calibration without built-in transforms shows an
    // empty list and not null.
    ordered_json transforms = ordered_json::array();
    for (const veltrox::BasicTransformDescription& t : file.basicTransforms) {
        if (t.builtIn()) {
            transforms.push_back({{"axis", t.axis}, {"value", t.value.value}, {"units", t.units}});
        }
    }
    c["built_in_transforms"] = transforms;
    return c;
}

// Describes the sensor and, in their order in the collection, its calibrations. The collection
// counts from 1. The gauges are one fewer than the channels, so 7 channels give 6 gauges.
ordered_json describeSensor(veltrox::FTSensor& sensor) {
    ordered_json j;
    j["file"] = sensor.CalFilePath();
    j["serial"] = sensor.Serial();
    j["body_style"] = sensor.BodyStyle();
    j["family"] = sensor.Family();
    j["channels"] = sensor.NumChannels();
    ordered_json list = ordered_json::array();
    const auto calibrations = sensor.Calibrations();
    for (std::int32_t i = 1; i <= static_cast<std::int32_t>(calibrations->Count()); ++i) {
        list.push_back(describeCalibration(*calibrations->Item(i), sensor.NumChannels() - 1));
    }
    j["calibrations"] = list;
    return j;
}

// One value as plain text. A string is taken out as it is because dump would put quotes around it,
// and a float goes through numberText so that it reads as numbers do elsewhere in the tool. What
// remains, such as the whole number 6, is dumped as JSON writes it.
std::string text(const ordered_json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    if (v.is_number_float()) {
        return numberText(v.get<double>());
    }
    if (v.is_boolean()) {
        return v.get<bool>() ? "yes" : "no";
    }
    return v.dump();
}

// Units and part numbers can be empty; the placeholder keeps a line such as "force (none), torque"
// readable.
std::string orNone(const ordered_json& v) {
    const std::string s = text(v);
    return s.empty() ? "(none)" : s;
}

// Writes the description for a person to read. The object is const, so looking up a key does not
// add it, and looking up one that is absent is undefined behaviour: each key used here must be set
// by the describing functions above, or guarded as the thermistor is.
void printText(const ordered_json& j) {
    std::cout << "Sensor " << text(j["serial"]) << "\n"
              << "  body style  " << text(j["body_style"]) << "\n"
              << "  family      " << text(j["family"]) << "\n"
              << "  channels    " << text(j["channels"]) << "\n";
    for (const ordered_json& c : j["calibrations"]) {
        std::cout << "\nCalibration " << text(c["position"]) << ": " << orNone(c["part_number"])
                  << "\n"
                  << "  date             " << text(c["date"]) << "\n"
                  << "  units            force " << orNone(c["force_units"]) << ", torque "
                  << orNone(c["torque_units"]) << ", distance " << orNone(c["distance_units"])
                  << ", angle " << orNone(c["angle_units"]) << "\n"
                  << "  output           " << text(c["output_mode"]) << ", range "
                  << text(c["output_range"]) << " V, "
                  << (c["output_bipolar"].get<bool>() ? "bipolar" : "unipolar") << "\n"
                  << "  gauges           " << text(c["gauges"]) << "\n"
                  << "  axes (rated load)";
        for (const ordered_json& a : c["axes"]) {
            std::cout << " " << text(a["name"]) << " " << text(a["rated_load"]);
            // An axis without units shows just its name and load, with no stray blank before the
            // semicolon.
            if (!a["units"].get<std::string>().empty()) {
                std::cout << " " << text(a["units"]);
            }
            std::cout << ";";
        }
        const ordered_json& tc = c["temperature_compensation"];
        // The thermistor is looked up only in the branch where available is true, the one case in
        // which its key exists.
        std::cout << "\n  temperature compensation "
                  << (tc["available"].get<bool>()
                          ? std::string("available, ") +
                                (tc["enabled"].get<bool>() ? "on" : "off") +
                                " by default, thermistor reference " + text(tc["thermistor"])
                          : std::string("not available"))
                  << "\n  built-in transforms";
        if (c["built_in_transforms"].empty()) {
            std::cout << " none";
        }
        for (const ordered_json& t : c["built_in_transforms"]) {
            // Value and unit are joined without a blank, since blanks separate the transforms: 25
            // mm along Dz prints as Dz=25mm.
            std::cout << " " << text(t["axis"]) << "=" << text(t["value"]) << text(t["units"]);
        }
        std::cout << "\n";
    }
}

} // namespace

void addInfoCommand(CLI::App& app, int& status) {
    struct Options {
        std::string file;
        bool json = false;
    };
    // Shared with the callback, because the parser fills these fields and runs the callback only
    // after this function has returned.
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "info", "Show the sensor and each calibration that a calibration file describes");
    cmd->add_option("calibration-file", o->file, "The sensor's calibration file (XML)")
        ->required()
        ->check(CLI::ExistingFile);
    cmd->add_flag("--json", o->json, "Write JSON instead of text");
    cmd->callback([o, &status] {
        auto sensor = loadSensor(o->file);
        // The whole description is complete before the first character is written, so an error
        // from the library while reading leaves no half-printed output.
        const ordered_json j = describeSensor(*sensor);
        if (o->json) {
            std::cout << j.dump(2) << "\n";
        } else {
            printText(j);
        }
        // The flush comes before the test: text still in the buffer has not failed yet, and a full
        // disk or a closed pipe would otherwise end with status 0.
        std::cout.flush();
        status = std::cout ? 0 : 1;
    });
}

} // namespace veltrox_cli
