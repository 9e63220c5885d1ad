// The fixture of the script tests: a folder of its own per test, a calibration
// file with three kinds of calibration, and helpers to write and read files.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <veltrox/ft_sensor.hpp>

#include "errors.hpp"

namespace script_testing {

using automation::ComPtr;
using automation::Variant;
using namespace veltrox;
namespace fs = std::filesystem;

// A six-axis calibration in N, Nm, mm, degrees; the second one lacks temperature
// compensation and the third has only two axes (no tool transforms allowed).
inline std::string calibrationFile(bool withSecondCalibration = true,
                                   bool withThirdCalibration = false) {
    std::string axes;
    for (const char* name : {"Fx", "Fy", "Fz", "Tx", "Ty", "Tz"}) {
        axes += std::string("<Axis Name=\"") + name + "\" max=\"100\" values=\"1 0 0 0 0 0\"/>";
    }
    std::string xml =
        R"(<?xml version="1.0"?><FTSensor Serial="S1" BodyStyle="B" Family="Analog" NumGages="6">)";
    xml +=
        R"(<Calibration PartNumber="P1" CalDate="2026-01-15" ForceUnits="N" TorqueUnits="Nm" DistUnits="mm" AngleUnits="degrees">)" +
        axes + R"(<GainSlope values="0 0 0 0 0 0"/></Calibration>)";
    if (withSecondCalibration) {
        xml +=
            R"(<Calibration PartNumber="P2" CalDate="2026-01-15" ForceUnits="lb" TorqueUnits="in-lb" DistUnits="in">)" +
            axes + "</Calibration>";
    }
    if (withThirdCalibration) {
        xml +=
            R"(<Calibration PartNumber="P3" CalDate="2026-01-15" ForceUnits="N" TorqueUnits="Nm"><Axis Name="Fx" max="1" values="1"/></Calibration>)";
    }
    return xml + "</FTSensor>";
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        dir = fs::temp_directory_path() /
              ("veltrox-script-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        calPath = write("cal.xml", calibrationFile());
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    ComPtr<FTSensor> loadedSensor() {
        ComPtr<FTSensor> s = automation::make<FTSensor>();
        s->LetCalFilePath(calPath);
        return s;
    }
    static ComPtr<Calibration> calibration(const ComPtr<FTSensor>& s, int i) {
        return s->Calibrations()->Item(Variant::fromInt16(static_cast<std::int16_t>(i)));
    }
    // A script around the given FTScript content.
    std::string script(const std::string& body, const std::string& name = "s.xml") {
        return write(name, "<?xml version=\"1.0\"?><FTScript>" + body + "</FTScript>");
    }

    fs::path dir;
    std::string calPath;
};

} // namespace script_testing
