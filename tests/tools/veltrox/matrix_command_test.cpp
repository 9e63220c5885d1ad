// veltrox matrix in its three forms, run as a user runs it: the table, CSV
// and JSON hold the very same doubles for every set-up, NumPy's loadtxt and
// Python's json read the machine forms back to those doubles, and a format
// that does not exist is a command line that cannot be used.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_runner.hpp"

namespace {

using command_testing::example;
using command_testing::Result;
using command_testing::run;
using command_testing::TempFolder;
using command_testing::writeFile;

using Matrix = std::vector<std::vector<double>>;

// Empty fields in the middle are kept, but one after a trailing separator is dropped: "a,,b,"
// gives a, an empty field and b. An empty line gives no fields at all, so at(0) in fromCsv would
// throw on one.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) {
        fields.push_back(field);
    }
    return fields;
}

// The table's numbers: every word after the axis title ("Fx [N]").
Matrix fromTable(const std::string& text) {
    Matrix m;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line); // G0 G1 ...
    while (std::getline(in, line)) {
        // The axis title itself holds a space, so words are taken only from behind its bracket. In
        // a line with no bracket, npos + 1 wraps to 0 and the title goes to stod, which throws.
        std::istringstream words(line.substr(line.find(']') + 1));
        std::vector<double> row;
        for (std::string word; words >> word;) {
            row.push_back(std::stod(word));
        }
        m.push_back(row);
    }
    return m;
}

Matrix fromCsv(const std::string& text, std::vector<std::string>& axes,
               std::vector<std::string>& units) {
    Matrix m;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    // rfind with position 0 can match only at the start of the line, so a result of 0 means that
    // the header begins with these three columns.
    EXPECT_EQ(line.rfind("axis,unit,G0,", 0), 0u) << line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = split(line, ',');
        // Both vectors are appended to, one entry per data row, so the caller passes them in
        // empty; their indices then match the rows of the matrix.
        axes.push_back(fields.at(0));
        units.push_back(fields.at(1));
        std::vector<double> row;
        for (std::size_t j = 2; j < fields.size(); ++j) {
            row.push_back(std::stod(fields[j]));
        }
        m.push_back(row);
    }
    return m;
}

// The script reaches the shell in single quotes and the path in none, so the script may use only
// double quotes and the path must hold no spaces or shell characters.
std::string pythonOutput(const std::string& script, const std::string& file) {
    const std::string command = "/usr/bin/python3 -c '" + script + "' " + file;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return out;
}

// Each coefficient as Python's float.hex, one row per line.
std::string hexRows(const Matrix& m) {
    std::string text;
    for (const auto& row : m) {
        for (std::size_t j = 0; j < row.size(); ++j) {
            char hex[64];
            std::snprintf(hex, sizeof hex, "%a", row[j]);
            text += (j ? " " : "") + std::string(hex);
        }
        text += "\n";
    }
    return text;
}

// The name becomes the last part of the test's name, so it must be unique among the set-ups and
// made of letters, digits or underscores.
struct MatrixSetUp {
    const char* name;
    std::vector<std::string> arguments; // after the calibration file
    const char* file = "calibrations/ft-sensor-6axis.xml";
};

class VeltroxMatrixFormats : public ::testing::TestWithParam<MatrixSetUp> {};

TEST_P(VeltroxMatrixFormats, TableCsvAndJsonHoldTheSameDoubles) {
    const MatrixSetUp& s = GetParam();
    auto command = [&](const std::string& format) {
        std::vector<std::string> args{"matrix", example(s.file)};
        args.insert(args.end(), s.arguments.begin(), s.arguments.end());
        if (!format.empty()) {
            args.insert(args.end(), {"--format", format});
        }
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    };
    const Matrix table = fromTable(command(""));
    EXPECT_EQ(command("text"), command(""));
    std::vector<std::string> axes, units;
    const Matrix csv = fromCsv(command("csv"), axes, units);
    const nlohmann::json json = nlohmann::json::parse(command("json"));
    const Matrix fromJson = json.at("matrix").get<Matrix>();

    // An ASSERT, since table.at(0) and table[0] below need at least one row. The comparisons after
    // it are exact, with no tolerance: they hold only if each form prints enough digits to give
    // back the same double.
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(csv, table);
    EXPECT_EQ(fromJson, table);
    EXPECT_EQ(json.at("axes").get<std::vector<std::string>>(), axes);
    EXPECT_EQ(json.at("units").get<std::vector<std::string>>(), units);
    EXPECT_EQ(json.at("gauges").size(), table.at(0).size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::string& expected = axes[i][0] == 'F'
                                          ? json.at("force_units").get_ref<const std::string&>()
                                          : json.at("torque_units").get_ref<const std::string&>();
        EXPECT_EQ(units[i], expected) << axes[i];
    }

    // NumPy and Python's json read the machine forms back to the same doubles.
    TempFolder folder;
    writeFile(folder.path("m.csv"), command("csv"));
    writeFile(folder.path("m.json"), command("json"));
    // float.hex writes a double without rounding, so the outputs of the two scripts can be
    // compared as text.
    const std::string printHex = "print(\"\\n\".join(\" \".join(float(v).hex() for v in row) "
                                 "for row in m))";
    // The header line and the two text columns are left out: with 6 gauges the columns are
    // range(2, 8). ndmin=2 keeps the result two-dimensional, so that looping over it gives rows.
    const std::string viaNumpy = pythonOutput(
        "import sys, numpy; m = numpy.loadtxt(sys.argv[1], delimiter=\",\", skiprows=1, "
        "usecols=range(2, " +
            std::to_string(2 + table[0].size()) + "), ndmin=2); " + printHex,
        folder.path("m.csv"));
    const std::string viaJson =
        pythonOutput("import sys, json; m = json.load(open(sys.argv[1]))[\"matrix\"]; " + printHex,
                     folder.path("m.json"));
    EXPECT_EQ(viaNumpy, viaJson);
    Matrix parsed;
    std::istringstream in(viaNumpy);
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        for (const std::string& word : split(line, ' ')) {
            // strtod accepts hexadecimal floats and gives back the exact double. Comparing the
            // result with the table ties both scripts to it, since their outputs have already been
            // compared with each other.
            row.push_back(std::strtod(word.c_str(), nullptr));
        }
        parsed.push_back(row);
    }
    EXPECT_EQ(parsed, table) << hexRows(table);
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, VeltroxMatrixFormats,
    ::testing::Values(
        MatrixSetUp{"CalibrationsOwnUnits", {}},
        MatrixSetUp{"PoundsAndInchPounds", {"--force-units", "lb", "--torque-units", "in-lb"}},
        MatrixSetUp{"ToolTransforms", {"--transform", "Dz=25mm", "--transform", "Rx=30degrees"}},
        MatrixSetUp{"SecondCalibrationByPartNumber",
                    {"--calibration", "NX45-65-220"},
                    "calibrations/ft-sensor-two-calibrations.xml"}),
    [](const auto& p) { return std::string(p.param.name); });

// This plain TEST shares its name with the fixture above but does not use it; the parameterised
// tests run under the prefix SetUps/. The values include an empty name, a valid one in the wrong
// case and two valid ones joined by a comma.
TEST(VeltroxMatrixFormats, AFormatThatDoesNotExistIsRefusedAsACommandLine) {
    for (const char* format : {"xml", "", "CSV", "csv,json", "tsv"}) {
        const Result r =
            run({"matrix", example("calibrations/ft-sensor-6axis.xml"), "--format", format});
        EXPECT_EQ(r.status, 2) << format;
        EXPECT_EQ(r.out, "") << format;
        EXPECT_NE(r.err.find("--format"), std::string::npos) << r.err;
    }
}

} // namespace
