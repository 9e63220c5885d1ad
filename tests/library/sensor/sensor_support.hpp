// Helpers of the sensor tests: calibration files written to a temporary
// folder, the example files, and the user's locale pinned for a test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <veltrox/ft_sensor.hpp>

namespace sensor_support {

// The folder of the example files (set by the test runner).
inline std::filesystem::path examples() {
    const char* dir = std::getenv("VELTROX_EXAMPLES");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(VELTROX_SOURCE_EXAMPLES);
}
inline std::string example(const std::string& relative) {
    return (examples() / "calibrations" / relative).string();
}

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltrox-sensor-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    // Writes text to a file of this folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out << text;
        return file.string();
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Six axes Fx..Tz with simple, distinct coefficients (row r, gauge g: r*10+g+1).
inline std::string sixAxes() {
    static const std::array<const char*, 6> names{"Fx", "Fy", "Fz", "Tx", "Ty", "Tz"};
    std::string axes;
    for (int r = 0; r < 6; ++r) {
        axes += "<Axis Name=\"" + std::string(names[static_cast<std::size_t>(r)]) +
                "\" scale=\"1\" max=\"" + std::to_string(100 * (r + 1)) + "\" values=\"";
        for (int g = 0; g < 6; ++g) {
            axes += std::to_string(r * 10 + g + 1) + (g < 5 ? " " : "");
        }
        axes += "\"/>";
    }
    return axes;
}

// A document whose root FTSensor element carries rootAttributes and holds body.
inline std::string
sensorDocument(const std::string& body,
               const std::string& rootAttributes =
                   "Serial=\"S1\" BodyStyle=\"B1\" Family=\"Analog\" NumGages=\"6\"") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FTSensor " + rootAttributes + ">" + body +
           "</FTSensor>\n";
}

// One Calibration element with the given attributes and children.
inline std::string calibrationElement(const std::string& attributes,
                                      const std::string& children = "") {
    return "<Calibration " + attributes + ">" + children + "</Calibration>";
}

inline automation::ComPtr<veltrox::FTSensor> loadSensor(const std::string& path) {
    automation::ComPtr<veltrox::FTSensor> sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(path);
    return sensor;
}

// Whether the system has the named locale.
inline bool localeInstalled(const char* name) {
    locale_t locale = newlocale(LC_ALL_MASK, name, locale_t{});
    if (locale == locale_t{}) {
        return false;
    }
    freelocale(locale);
    return true;
}

// Pins the user's locale (LC_ALL only) and puts the environment back afterwards.
class LocaleScope {
public:
    explicit LocaleScope(const std::string& name) {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (const char* value = std::getenv(kVariables[i])) {
                saved_[i] = value;
            }
            unsetenv(kVariables[i]);
        }
        setenv("LC_ALL", name.c_str(), 1);
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    ~LocaleScope() {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (saved_[i]) {
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kVariables[i]);
            }
        }
    }

private:
    static constexpr std::array<const char*, 4> kVariables{"LC_ALL", "LC_NUMERIC", "LC_TIME",
                                                           "LANG"};
    std::array<std::optional<std::string>, 4> saved_;
};

} // namespace sensor_support

namespace sensor_support {

// A one-dimensional VT_R8 array with lower bound 0, as a host passes voltages.
inline automation::Variant doubles(const std::vector<double>& values) {
    automation::SafeArray array =
        automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        array.dataAs<double>()[i] = values[i];
    }
    return automation::Variant::fromArray(std::move(array));
}

} // namespace sensor_support
