// Shared helpers of the conversion tests: calibration files written to a
// temporary folder and loaded through FTSensor, host arrays, and an
// independent dense computation of what a conversion must give.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>

#include "calibration_internals.hpp"

namespace conversion_testing {

// ---- Calibration files --------------------------------------------------------

struct AxisRow {
    std::string name;
    std::vector<double> values;
    double scale = 1.0;
    double max = 100.0;
};

// One calibration of a file; nullopt units are left out of the file.
struct CalibrationFile {
    int gauges = 6;
    std::optional<std::string> forceUnits = "lb";
    std::optional<std::string> torqueUnits = "in-lb";
    std::optional<std::string> distUnits = "in";
    std::optional<std::string> angleUnits = "degrees";
    std::vector<AxisRow> axes;
    std::string basicTransform; // attributes of one BasicTransform element, or empty for none
    std::optional<std::vector<double>> biasSlopes;
    std::optional<std::vector<double>> gainSlopes;
    std::optional<double> thermistor;
};

inline std::string number(double x) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

inline std::string list(const std::vector<double>& values) {
    std::string out;
    for (double v : values) {
        out += (out.empty() ? "" : " ") + number(v);
    }
    return out;
}

inline std::string toXml(const CalibrationFile& file) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<FTSensor Serial=\"T1\" BodyStyle=\"Test\" Family=\"Analog\" NumGages=\"" << file.gauges
        << "\">\n  <Calibration PartNumber=\"CAL\" CalDate=\"2024-01-15\"";
    auto unit = [&](const char* name, const std::optional<std::string>& value) {
        if (value) {
            xml << " " << name << "=\"" << *value << "\"";
        }
    };
    unit("ForceUnits", file.forceUnits);
    unit("TorqueUnits", file.torqueUnits);
    unit("DistUnits", file.distUnits);
    unit("AngleUnits", file.angleUnits);
    xml << ">\n";
    for (const AxisRow& a : file.axes) {
        xml << "    <Axis Name=\"" << a.name << "\" values=\"" << list(a.values) << "\" max=\""
            << number(a.max) << "\" scale=\"" << number(a.scale) << "\"/>\n";
    }
    if (!file.basicTransform.empty()) {
        xml << "    <BasicTransform " << file.basicTransform << "/>\n";
    }
    if (file.biasSlopes) {
        xml << "    <BiasSlope values=\"" << list(*file.biasSlopes) << "\"/>\n";
    }
    if (file.gainSlopes) {
        xml << "    <GainSlope values=\"" << list(*file.gainSlopes) << "\"/>\n";
    }
    if (file.thermistor) {
        xml << "    <Thermistor value=\"" << number(*file.thermistor) << "\"/>\n";
    }
    xml << "  </Calibration>\n</FTSensor>\n";
    return xml.str();
}

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps apart the same test run by several builds at once.
        std::string name = "veltrox-conversion-" + std::to_string(::getpid()) + "-";
        name += info ? std::string(info->test_suite_name()) + "-" + info->name() : "shared";
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string write(const std::string& fileName, const std::string& text) const {
        const std::filesystem::path p = path_ / fileName;
        std::ofstream(p) << text;
        return p.string();
    }

private:
    std::filesystem::path path_;
};

// The first calibration of the file at path, loaded through a sensor.
inline automation::ComPtr<veltrox::Calibration> loadCalibration(const std::string& path) {
    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(path);
    return sensor->Calibrations()->Item(std::int32_t{1});
}

inline automation::ComPtr<veltrox::Calibration> loadCalibration(const TempFolder& folder,
                                                                const CalibrationFile& file) {
    return loadCalibration(folder.write("calibration.xml", toXml(file)));
}

inline std::string examplePath(const std::string& relative) {
    const char* root = std::getenv("VELTROX_EXAMPLES");
    return std::string(root ? root : "examples") + "/" + relative;
}

// A six-axis calibration with distinct, exactly representable coefficients.
inline std::vector<AxisRow> sixAxes() {
    return {
        {"Fx", {0.5, -1.25, 2.0, 0.75, -0.5, 1.5}, 2.0, 100.0},
        {"Fy", {1.0, 0.25, -0.5, 1.75, 0.125, -2.0}, 1.0, 100.0},
        {"Fz", {-0.75, 3.0, 0.5, -1.0, 2.5, 0.25}, 4.0, 200.0},
        {"Tx", {0.0625, -0.125, 0.25, 0.5, -0.375, 0.75}, 1.0, 10.0},
        {"Ty", {-0.25, 0.5, 0.875, -0.0625, 0.125, -0.5}, 0.5, 10.0},
        {"Tz", {1.5, -0.75, 0.375, 0.25, -1.125, 0.625}, 1.0, 12.0},
    };
}

// ---- Host arrays --------------------------------------------------------------

// A one-dimensional array of VT_R8 with the given lower bound.
inline automation::Variant doubles(const std::vector<double>& values, LONG lower = 0) {
    automation::SafeArray a =
        automation::SafeArray::vector(VT_R8, lower, static_cast<ULONG>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        a.dataAs<double>()[i] = values[i];
    }
    return automation::Variant::fromArray(std::move(a));
}

// A one-dimensional array of VT_VARIANT holding the given values.
inline automation::Variant variants(const std::vector<automation::Variant>& values,
                                    LONG lower = 0) {
    automation::SafeArray a =
        automation::SafeArray::vector(VT_VARIANT, lower, static_cast<ULONG>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const LONG index = lower + static_cast<LONG>(i);
        a.put(std::span<const LONG>(&index, 1), values[i]);
    }
    return automation::Variant::fromArray(std::move(a));
}

// The doubles of a one-dimensional VT_R8 result; fails the test for anything else.
inline std::vector<double> resultValues(const automation::Variant& result) {
    std::vector<double> out;
    EXPECT_EQ(result.type(), VT_ARRAY | VT_R8);
    const automation::SafeArrayView a = result.array();
    if (!a || a.dims() != 1) {
        ADD_FAILURE() << "not a one-dimensional array";
        return out;
    }
    EXPECT_EQ(a.lowerBound(1), 0);
    out.assign(a.dataAs<double>(), a.dataAs<double>() + a.count(1));
    return out;
}

// ---- Independent computation --------------------------------------------------

using Dense = std::vector<std::vector<double>>;

inline Dense identity6() {
    Dense m(6, std::vector<double>(6, 0.0));
    for (int i = 0; i < 6; ++i) {
        m[i][i] = 1.0;
    }
    return m;
}

inline Dense multiply(const Dense& a, const Dense& b) {
    Dense c(a.size(), std::vector<double>(b[0].size(), 0.0));
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b[0].size(); ++j) {
            long double s = 0.0L;
            for (std::size_t k = 0; k < b.size(); ++k) {
                s += static_cast<long double>(a[i][k]) * b[k][j];
            }
            c[i][j] = static_cast<double>(s);
        }
    }
    return c;
}

inline std::vector<double> multiply(const Dense& a, const std::vector<double>& x) {
    std::vector<double> y(a.size(), 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        long double s = 0.0L;
        for (std::size_t j = 0; j < x.size(); ++j) {
            s += static_cast<long double>(a[i][j]) * x[j];
        }
        y[i] = static_cast<double>(s);
    }
    return y;
}

// T' = T − d × F for a frame moved by d; forces unchanged.
inline Dense translation(double dx, double dy, double dz) {
    Dense t = identity6();
    t[3][1] = dz;
    t[3][2] = -dy;
    t[4][0] = -dz;
    t[4][2] = dx;
    t[5][0] = dy;
    t[5][1] = -dx;
    return t;
}

// Components in a frame turned by the angle (degrees) about one axis (0 x, 1 y, 2 z),
// by the right-hand rule, for forces and torques alike.
inline Dense rotation(int axis, double degrees) {
    const double a = degrees * (3.14159265358979 / 180.0);
    const double c = std::cos(a);
    const double s = std::sin(a);
    double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int p = (axis + 1) % 3;
    const int q = (axis + 2) % 3;
    r[p][p] = c;
    r[p][q] = s;
    r[q][p] = -s;
    r[q][q] = c;
    Dense t(6, std::vector<double>(6, 0.0));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            t[i][j] = r[i][j];
            t[i + 3][j + 3] = r[i][j];
        }
    }
    return t;
}

// (d × bs + v) / (1 − d × gs) for every value before the last.
inline std::vector<double> compensate(std::vector<double> v, double reference,
                                      const std::vector<double>& bs,
                                      const std::vector<double>& gs) {
    const double d = v.back() - reference;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        v[i] = (d * bs[i] + v[i]) / (1.0 - d * gs[i]);
    }
    return v;
}

// Every element of actual within 1e-12 of expected, relative to the largest
// magnitude of expected (components that cancel to nearly 0 are held to the
// scale of the whole result).
inline ::testing::AssertionResult closeTo(const std::vector<double>& actual,
                                          const std::vector<double>& expected,
                                          double relative = 1e-12) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "size " << actual.size() << " instead of " << expected.size();
    }
    double scale = 0.0;
    for (double e : expected) {
        scale = std::max(scale, std::abs(e));
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (!(std::abs(actual[i] - expected[i]) <= relative * scale)) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << number(actual[i]) << " instead of "
                   << number(expected[i]) << " (scale " << scale << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Rows of random gauge voltages, the last channel a thermistor reading.
inline std::vector<double> randomSamples(std::size_t rows, std::size_t channels, unsigned seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> volts(-5.0, 5.0);
    std::uniform_real_distribution<double> thermistor(1.5, 3.5);
    std::vector<double> v(rows * channels);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < channels; ++c) {
            v[r * channels + c] = c + 1 == channels ? thermistor(engine) : volts(engine);
        }
    }
    return v;
}

inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// What ConvertToFT gives for each row, one sample at a time.
inline std::vector<double> perSample(veltrox::Calibration& cal, const std::vector<double>& in,
                                     std::size_t channels, const std::string& force,
                                     const std::string& torque) {
    const std::size_t rows = in.size() / channels;
    std::vector<double> out(rows * 6);
    for (std::size_t r = 0; r < rows; ++r) {
        cal.ConvertToFT(std::span<const double>(in.data() + r * channels, channels),
                        std::span<double>(out.data() + r * 6, 6), force, torque);
    }
    return out;
}

} // namespace conversion_testing
