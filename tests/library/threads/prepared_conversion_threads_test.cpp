// Sixteen threads convert through one shared prepared conversion and through
// conversions of their own, prepared at the same time from the same
// calibration in mixed units; a calibration's threaded batch runs its rows
// through a snapshot.  Every row is the row ConvertToFT gives, on every
// thread.  CI runs these under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/prepared_conversion.hpp>
#include <veltrox/tool_transforms.hpp>
#include <veltrox/veltrox_batch.h>

using automation::ComPtr;
using namespace veltrox;
namespace fs = std::filesystem;

namespace {

// Checks that converted rows are the same bit for bit whichever route and thread produced them.
// Reference rows are first computed on one thread; the threads then repeat the work on the same
// input and compare whole buffers with the reference. LoadedCalibration supplies the calibration
// from a temporary file and has to outlive the threads that use it. Worker threads share the
// input, the references and the conversions, but write only to buffers and failure lists of their
// own, which the main thread reports after joining them.
constexpr int kThreads = 16;
constexpr int kRounds = 20;
// With seven channels the input holds 300 * 7 = 2100 values and the output 300 * 6 = 1800.
constexpr std::size_t kRows = 300;
constexpr std::size_t kChannels = 7; // six gauges and the thermistor

// A compensated six-axis calibration with a built-in transform.
const char* const kCalibration =
    R"(<?xml version="1.0"?><FTSensor Serial="P1" BodyStyle="B" Family="Analog" NumGages="6">)"
    R"(<Calibration PartNumber="P" CalDate="2026-01-01" ForceUnits="N" TorqueUnits="Nm" )"
    R"(DistUnits="mm" AngleUnits="degrees">)"
    R"(<Axis Name="Fx" values="0.5 -1.25 2 0.75 -0.5 1.5" max="100" scale="2"/>)"
    R"(<Axis Name="Fy" values="1 0.25 -0.5 1.75 0.125 -2" max="100" scale="1"/>)"
    R"(<Axis Name="Fz" values="-0.75 3 0.5 -1 2.5 0.25" max="200" scale="4"/>)"
    R"(<Axis Name="Tx" values="0.0625 -0.125 0.25 0.5 -0.375 0.75" max="10" scale="1"/>)"
    R"(<Axis Name="Ty" values="-0.25 0.5 0.875 -0.0625 0.125 -0.5" max="10" scale="0.5"/>)"
    R"(<Axis Name="Tz" values="1.5 -0.75 0.375 0.25 -1.125 0.625" max="12" scale="1"/>)"
    R"(<BasicTransform Dz="12.5" Ry="-15"/>)"
    R"(<BiasSlope values="0.0041 -0.0039 0.0052 -0.0029 0.0046 -0.0035"/>)"
    R"(<GainSlope values="0.0012 0.0011 0.0013 0.0010 0.0012 0.0013"/>)"
    R"(<Thermistor value="2.4837"/></Calibration></FTSensor>)";

struct Units {
    const char* force;
    const char* torque;
};
// The order matters: expected results are stored in this order, and the shared conversion is
// compared with index 0 (N, Nm) and the C handle with index 1 (lbf, in-lb).
const Units kUnits[] = {{"N", "Nm"}, {"lbf", "in-lb"}, {"kN", "Nmm"}, {"g", "kgcm"}};

// Rows lie one after another, so the thermistor is the value at index 6, 13, 20 and so on. The
// fixed seed repeats the same input on each run of the same build.
std::vector<double> randomSamples(std::size_t rows, unsigned seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> volts(-5.0, 5.0);
    std::uniform_real_distribution<double> thermistor(1.5, 3.5);
    std::vector<double> v(rows * kChannels);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = i % kChannels == kChannels - 1 ? thermistor(engine) : volts(engine);
    }
    return v;
}

// Compares bytes and not values, so 0.0 and -0.0 count as different and no rounding difference
// passes. The size check comes first and keeps memcmp within both buffers.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Makes the reference by converting one row per call. Row 2, for example, reads in[14] to in[20]
// and writes out[12] to out[17].
std::vector<double> perSample(Calibration& cal, const std::vector<double>& in, const Units& u) {
    std::vector<double> out(in.size() / kChannels * 6);
    for (std::size_t r = 0; r < in.size() / kChannels; ++r) {
        cal.ConvertToFT(std::span<const double>(in.data() + r * kChannels, kChannels),
                        std::span<double>(out.data() + r * 6, 6), u.force, u.torque);
    }
    return out;
}

// The calibration, loaded from a file of its own, with two tool transforms.
class LoadedCalibration {
public:
    // The process id in the folder name keeps test processes that run side by side apart. The
    // unnamed stream is closed at the end of its statement, so the file is complete before the
    // sensor loads it.
    LoadedCalibration()
        : root_(fs::temp_directory_path() /
                ("veltrox-prepared-threads-" + std::to_string(::getpid()))) {
        fs::create_directories(root_);
        std::ofstream(root_ / "cal.xml") << kCalibration;
        sensor_ = automation::make<FTSensor>();
        sensor_->LetCalFilePath((root_ / "cal.xml").string());
        cal = sensor_->Calibrations()->Item(std::int32_t{1});
        cal->ToolTransforms()->Add("Dx", 7.5, "mm");
        cal->ToolTransforms()->Add("Rz", 33, "degrees");
    }
    ~LoadedCalibration() { fs::remove_all(root_); }
    LoadedCalibration(const LoadedCalibration&) = delete;
    LoadedCalibration& operator=(const LoadedCalibration&) = delete;

    ComPtr<Calibration> cal;

private:
    fs::path root_;
    ComPtr<FTSensor> sensor_;
};

TEST(Threads, SixteenThreadsShareOnePreparedConversion) {
    const LoadedCalibration loaded;
    Calibration* cal = loaded.cal.get();
    const std::vector<double> in = randomSamples(kRows, 17);
    // Row 5 of the input, values 35 to 41, becomes the bias. This has to happen before the
    // references are computed, as they must contain the same bias as the later conversions.
    cal->Bias(automation::Variant::fromArray([&] {
        automation::SafeArray a = automation::SafeArray::vector(VT_R8, 0, kChannels);
        std::memcpy(a.dataAs<double>(), in.data() + 5 * kChannels, kChannels * sizeof(double));
        return a;
    }()));
    std::vector<std::vector<double>> expected;
    for (const Units& u : kUnits) {
        expected.push_back(perSample(*cal, in, u));
    }
    cal->LetForceUnits("lb"); // leaves the cache stale: every Prepare below builds its matrix
    cal->LetForceUnits("N");
    // Prepared without units and compared with expected[0], so the force unit must be back at N by
    // now.
    const ComPtr<PreparedConversion> shared = cal->Prepare();
    veltrox_prepared* handle = nullptr;
    // A fatal assertion leaves the test at once, so it stands before the first thread starts:
    // destroying a std::thread that is still joinable ends the process.
    ASSERT_EQ(veltrox_prepare(cal->dispatch(), "lbf", "in-lb", &handle, nullptr), S_OK);

    // One list per thread, sized before the threads start, so no lock is needed and no list moves
    // while a thread holds a reference to it.
    std::vector<std::vector<std::string>> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable t is captured by value because it changes while the threads run; the
        // other locals may be captured by reference because the joins below come before they go
        // out of scope.
        threads.emplace_back([&, t] {
            std::vector<std::string>& failed = failures[static_cast<std::size_t>(t)];
            // An exception that left the thread function would end the process, so a raised
            // automation::Error is recorded as a failure and ends this thread's rounds.
            try {
                // Four threads share each pair of units: threads 2, 6, 10 and 14 take index 2, kN
                // and Nmm.
                const std::size_t mine = static_cast<std::size_t>(t) % std::size(kUnits);
                std::vector<double> out(kRows * 6);
                for (int round = 0; round < kRounds; ++round) {
                    // Its own conversion, prepared while the others prepare theirs.
                    const ComPtr<PreparedConversion> own =
                        cal->Prepare(kUnits[mine].force, kUnits[mine].torque);
                    for (std::size_t r = 0; r < kRows; ++r) {
                        own->Convert(std::span<const double>(in.data() + r * kChannels, kChannels),
                                     std::span<double>(out.data() + r * 6, 6));
                    }
                    if (!sameBits(out, expected[mine])) {
                        failed.push_back("own conversion, round " + std::to_string(round));
                    }
                    // Rounds 0, 4, 8, 12 and 16 ask for two threads and the others for one, so
                    // batches of both kinds overlap on the shared conversion.
                    shared->ConvertBatch(in, kChannels, out, round % 4 == 0 ? 2 : 1);
                    if (!sameBits(out, expected[0])) {
                        failed.push_back("shared batch, round " + std::to_string(round));
                    }
                    // Taking and dropping a reference in each round makes the threads change the
                    // count at the same time. The main thread's own reference keeps the handle
                    // alive until after the joins.
                    veltrox_prepared_addref(handle);
                    const HRESULT hr = veltrox_prepared_convert(handle, in.data(), kRows, kChannels,
                                                                out.data(), out.size(), 1, nullptr);
                    veltrox_prepared_release(handle);
                    if (hr != S_OK || !sameBits(out, expected[1])) {
                        failed.push_back("shared C handle, round " + std::to_string(round));
                    }
                }
            } catch (const automation::Error& e) {
                failed.push_back("raised " + e.description());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    veltrox_prepared_release(handle);
    for (int t = 0; t < kThreads; ++t) {
        for (const std::string& failure : failures[static_cast<std::size_t>(t)]) {
            ADD_FAILURE() << "thread " << t << ": " << failure;
        }
    }
}

// A calibration's batch on several threads: the first row on the calling
// thread (it builds the matrix), the others through a snapshot.
TEST(Threads, ACalibrationsThreadedBatchGivesTheBitsOfOneThread) {
    const LoadedCalibration loaded;
    Calibration* cal = loaded.cal.get();
    const std::size_t rows = 20'000;
    const std::vector<double> in = randomSamples(rows, 23);
    std::vector<double> one(rows * 6);
    // The reference run passes no thread count; both runs below must match its bits.
    cal->ConvertBatch(in, kChannels, one, "kN", "Nmm");
    for (unsigned threads : {4u, 0u}) {
        cal->LetForceUnits("N"); // stale again
        // Prefilled with -1 so that a row the batch failed to write would stand out in the
        // comparison.
        std::vector<double> many(rows * 6, -1.0);
        cal->ConvertBatch(in, kChannels, many, "kN", "Nmm", threads);
        EXPECT_TRUE(sameBits(one, many)) << threads << " threads";
    }
}

} // namespace
