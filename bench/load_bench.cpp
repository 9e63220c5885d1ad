// Loading a calibration file: the cost per axis of a file with 1,000 axes and
// of one with 100,000, whose ratio bench/run.sh prints (a key lookup that grew
// with the count of axes would make it grow with the file).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <automation/com_ptr.hpp>
#include <veltrox/ft_sensor.hpp>

namespace {

std::string calibrationWithAxes(int axes) {
    std::string xml = R"(<?xml version="1.0"?><FTSensor Serial="B" BodyStyle="B" )"
                      R"(Family="Analog" NumGages="6"><Calibration PartNumber="P" )"
                      R"(CalDate="2026-01-01" ForceUnits="N" TorqueUnits="Nm">)";
    for (int i = 0; i < axes; ++i) {
        xml += "<Axis Name=\"A" + std::to_string(i) + R"(" max="1" values="1 0 0 0 0 0"/>)";
    }
    return xml + "</Calibration></FTSensor>";
}

void BM_LoadAxes(benchmark::State& state) {
    const auto axes = static_cast<int>(state.range(0));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("veltrox-bench-axes-" + std::to_string(::getpid()) + "-" + std::to_string(axes) + ".xml");
    std::ofstream(path) << calibrationWithAxes(axes);
    for (auto _ : state) {
        auto sensor = automation::make<veltrox::FTSensor>();
        sensor->LetCalFilePath(path.string());
        benchmark::DoNotOptimize(sensor.get());
    }
    state.SetItemsProcessed(state.iterations() * axes);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadAxes)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
