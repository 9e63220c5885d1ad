// veltrox matrix: the working matrix that conversions use, after the units
// and tool transforms given: one line per axis, its name (and units) first,
// then its coefficients per gauge.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.hpp"
#include "loose_numbers.hpp"
#include "number_text.hpp"
#include "sensor_setup.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>

namespace veltrox_cli {

void addMatrixCommand(CLI::App& app, int& status) {
    struct Options {
        std::string file;
        CalibrationChoice choice;
    };
    auto o = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "matrix", "Print the working matrix: one line per axis, its coefficient per gauge");
    cmd->add_option("calibration-file", o->file, "The sensor's calibration file (XML)")
        ->required()
        ->check(CLI::ExistingFile);
    addChoiceOptions(*cmd, o->choice, false);
    cmd->callback([o, &status] {
        auto sensor = loadSensor(o->file);
        auto cal = chooseCalibration(*sensor, o->choice.calibration);
        applyChoice(*cal, o->choice);
        // The matrix does not use the compensation's numbers.
        refuseLooseNumbers(*sensor, *cal, false, o->choice.acceptLooseNumbers);
        const automation::Variant m = cal->GetMatrix();
        const automation::SafeArrayView a = m.array();
        const std::size_t rows = a.count(1);
        const std::size_t columns = a.dims() == 2 ? a.count(2) : 0;
        const std::vector<std::string> titles = axisTitles(*cal);

        // Text of every cell first, so the columns can be aligned.
        std::vector<std::vector<std::string>> cells(rows + 1);
        cells[0].push_back("");
        for (std::size_t j = 0; j < columns; ++j) {
            cells[0].push_back("G" + std::to_string(j));
        }
        for (std::size_t i = 0; i < rows; ++i) {
            cells[i + 1].push_back(i < titles.size() ? titles[i] : std::to_string(i));
            for (std::size_t j = 0; j < columns; ++j) {
                // Element (i, j) of the rows-by-columns array of doubles.
                cells[i + 1].push_back(numberText(a.dataAs<double>()[i + j * rows]));
            }
        }
        std::vector<std::size_t> width(columns + 1, 0);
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
            std::cout << line << "\n";
        }
        std::cout.flush();
        status = std::cout ? 0 : 1;
    });
}

} // namespace veltrox_cli
