// veltrox matrix: the working matrix that conversions use, after the units
// and tool transforms given: one line per axis, its name (and units) first,
// then its coefficients per gauge.  As an aligned table for people, or as
// CSV or JSON for programs (numpy.loadtxt, pandas, json), every coefficient
// in the shortest text that reads back to the same double.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "loose_numbers.hpp"
#include "number_text.hpp"
#include "sensor_setup.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>

namespace veltrox_cli {
namespace {

struct WorkingMatrix {
    std::vector<std::string> axes;   // "Fx", ...
    std::vector<std::string> units;  // "N", ... (empty when the calibration names none)
    std::vector<std::string> titles; // "Fx [N]", ...
    std::size_t gauges = 0;
    std::vector<std::vector<double>> rows; // rows[axis][gauge]
};

WorkingMatrix workingMatrix(veltrox::Calibration& cal) {
    WorkingMatrix w;
    const automation::Variant m = cal.GetMatrix();
    const automation::SafeArrayView a = m.array();
    const std::size_t rows = a.count(1);
    w.gauges = a.dims() == 2 ? a.count(2) : 0;
    w.titles = axisTitles(cal);
    for (std::size_t i = 0; i < rows; ++i) {
        std::string name = std::to_string(i);
        std::string units;
        if (i < w.titles.size()) {
            name = cal.AxisName(automation::Variant::fromInt32(static_cast<std::int32_t>(i + 1)));
            const bool force = !name.empty() && name.front() == 'F';
            units = force ? cal.ForceUnits() : cal.TorqueUnits();
        } else {
            w.titles.push_back(name);
        }
        w.axes.push_back(name);
        w.units.push_back(units);
        std::vector<double> row;
        for (std::size_t j = 0; j < w.gauges; ++j) {
            // Element (i, j) of the rows-by-columns array of doubles.
            row.push_back(a.dataAs<double>()[i + j * rows]);
        }
        w.rows.push_back(std::move(row));
    }
    return w;
}

std::string gaugeName(std::size_t j) {
    return "G" + std::to_string(j);
}

void writeTable(const WorkingMatrix& w, std::ostream& out) {
    // Text of every cell first, so the columns can be aligned.
    std::vector<std::vector<std::string>> cells(w.rows.size() + 1);
    cells[0].push_back("");
    for (std::size_t j = 0; j < w.gauges; ++j) {
        cells[0].push_back(gaugeName(j));
    }
    for (std::size_t i = 0; i < w.rows.size(); ++i) {
        cells[i + 1].push_back(w.titles[i]);
        for (double value : w.rows[i]) {
            cells[i + 1].push_back(numberText(value));
        }
    }
    std::vector<std::size_t> width(w.gauges + 1, 0);
    for (const auto& row : cells) {
        for (std::size_t j = 0; j < row.size(); ++j) {
            width[j] = std::max(width[j], row[j].size());
        }
    }
    for (const auto& row : cells) {
        std::string line;
        for (std::size_t j = 0; j < row.size(); ++j) {
            const std::string pad(width[j] - row[j].size(), ' ');
            // Names to the left, numbers to the right.
            line += j == 0 ? row[j] + pad : "  " + pad + row[j];
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << "\n";
    }
}

// A CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote or a line end.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// axis,unit,G0,...: a header, then one row per axis.
void writeCsv(const WorkingMatrix& w, std::ostream& out) {
    std::string line = "axis,unit";
    for (std::size_t j = 0; j < w.gauges; ++j) {
        line += "," + gaugeName(j);
    }
    out << line << "\n";
    for (std::size_t i = 0; i < w.rows.size(); ++i) {
        line = csvField(w.axes[i]) + "," + csvField(w.units[i]);
        for (double value : w.rows[i]) {
            line += ",";
            appendNumber(line, value);
        }
        out << line << "\n";
    }
}

void writeJson(const WorkingMatrix& w, veltrox::Calibration& cal, std::ostream& out) {
    nlohmann::ordered_json j;
    j["force_units"] = cal.ForceUnits();
    j["torque_units"] = cal.TorqueUnits();
    j["axes"] = w.axes;
    j["units"] = w.units;
    std::vector<std::string> gauges;
    for (std::size_t g = 0; g < w.gauges; ++g) {
        gauges.push_back(gaugeName(g));
    }
    j["gauges"] = gauges;
    j["matrix"] = w.rows;
    out << j.dump(2) << "\n";
}

} // namespace

void addMatrixCommand(CLI::App& app, int& status) {
    struct Options {
        std::string file;
        CalibrationChoice choice;
        std::string format = "text";
    };
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "matrix", "Print the working matrix: one line per axis, its coefficient per gauge");
    cmd->add_option("calibration-file", o->file, "The sensor's calibration file (XML)")
        ->required()
        ->check(CLI::ExistingFile);
    addChoiceOptions(*cmd, o->choice, false);
    cmd->add_option("--format", o->format,
                    "text (an aligned table), csv (axis,unit,G0,... then a row per axis) or json "
                    "(force_units, torque_units, axes, units, gauges, matrix: a list of rows)")
        ->check(CLI::IsMember({"text", "csv", "json"}))
        ->capture_default_str();
    cmd->callback([o, &status] {
        auto sensor = loadSensor(o->file);
        auto cal = chooseCalibration(*sensor, o->choice.calibration);
        applyChoice(*cal, o->choice);
        // The matrix does not use the compensation's numbers.
        refuseLooseNumbers(*sensor, *cal, false, o->choice.acceptLooseNumbers);
        const WorkingMatrix w = workingMatrix(*cal);
        if (o->format == "csv") {
            writeCsv(w, std::cout);
        } else if (o->format == "json") {
            writeJson(w, *cal, std::cout);
        } else {
            writeTable(w, std::cout);
        }
        std::cout.flush();
        status = std::cout ? 0 : 1;
    });
}

} // namespace veltrox_cli
