// Speed of the conversion path, measured in one process so that the ratios
// that bench/run.sh prints compare like with like:
//   - per-sample native conversion (span in, span out) with a valid cache;
//   - per-sample conversion through IDispatch::Invoke with a VARIANT array of
//     VT_R8 passed by reference, as a late-bound host calls it;
//   - the same through the dual interface's function table, as an early-bound
//     host calls it;
//   - a batch of 10 million samples on one core, and a memcpy of the same
//     input bytes as the bandwidth baseline;
//   - the same batch on eight threads, and eight threads copying the same
//     bytes as its baseline;
//   - for diagnosis, a batch small enough to stay in the caches (the cost of
//     the arithmetic per sample without the memory traffic);
//   - the same per-sample conversion and batches through a prepared
//     conversion, against the calibration's own.
// The calibration is the shipped six-gauge, six-axis example (SI units), and
// its temperature-compensated sibling for the compensated cases.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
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
#include <veltrox/veltrox.h>

namespace {

constexpr DISPID kConvertToFT = 0x60030040;
constexpr std::size_t kBatchSamples = 10'000'000;

std::string examplePath(const char* name) {
    const char* root = std::getenv("VELTROX_EXAMPLES");
    return std::string(root ? root : VELTROX_EXAMPLES_DIR) + "/calibrations/" + name;
}

automation::ComPtr<veltrox::Calibration> load(const char* name) {
    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(examplePath(name));
    return sensor->Calibrations()->Item(std::int32_t{1});
}

// Plausible gauge voltages (and a thermistor reading as the last channel when
// there are seven).
std::vector<double> samples(std::size_t count, std::size_t channels) {
    std::mt19937_64 engine(2024);
    std::uniform_real_distribution<double> volts(-2.0, 2.0);
    std::vector<double> v(count * channels);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = (i % channels == 6) ? 2.5 + volts(engine) * 0.1 : volts(engine);
    }
    return v;
}

// A calibration ready for conversion: bias stored from a reading, cache built.
automation::ComPtr<veltrox::Calibration> prepared(bool compensated, std::size_t channels) {
    auto cal = load(compensated ? "ft-sensor-tempcomp.xml" : "ft-sensor-6axis.xml");
    const std::vector<double> bias = samples(1, channels);
    automation::SafeArray a = automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(channels));
    std::memcpy(a.dataAs<double>(), bias.data(), channels * sizeof(double));
    cal->Bias(automation::Variant::fromArray(std::move(a)));
    std::vector<double> out(6);
    cal->ConvertToFT(bias, out);
    return cal;
}

void nativePerSample(benchmark::State& state, bool compensated) {
    const std::size_t channels = compensated ? 7 : 6;
    auto cal = prepared(compensated, channels);
    const std::vector<double> in = samples(1024, channels);
    double out[6];
    std::size_t i = 0;
    for (auto _ : state) {
        cal->ConvertToFT(std::span<const double>(in.data() + i * channels, channels), out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_NativePerSample(benchmark::State& state) {
    nativePerSample(state, false);
}
void BM_NativePerSampleCompensated(benchmark::State& state) {
    nativePerSample(state, true);
}

// Through the binary interface: one VARIANT holding a VT_R8 array, passed as
// VT_BYREF | VT_VARIANT, no unit arguments; the result is cleared each time.
void BM_InvokePerSample(benchmark::State& state) {
    auto cal = prepared(false, 6);
    const std::vector<double> in = samples(1, 6);
    automation::SafeArray a = automation::SafeArray::vector(VT_R8, 0, 6);
    std::memcpy(a.dataAs<double>(), in.data(), 6 * sizeof(double));
    automation::Variant voltages = automation::Variant::fromArray(std::move(a));
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BYREF | VT_VARIANT;
    arg.pvarVal = const_cast<VARIANT*>(&voltages.raw());
    DISPPARAMS params{&arg, nullptr, 1, 0};
    IDispatch* dispatch = cal->dispatch();
    VARIANT result;
    VariantInit(&result);
    for (auto _ : state) {
        EXCEPINFO info{};
        const HRESULT hr = dispatch->Invoke(kConvertToFT, IID_NULL, 0x409, DISPATCH_METHOD, &params,
                                            &result, &info, nullptr);
        if (hr != S_OK) {
            state.SkipWithError("Invoke failed");
            break;
        }
        benchmark::DoNotOptimize(result.parray);
        VariantClear(&result);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Through the function table: the same array and arguments left out, the
// result cleared each time.
void BM_EarlyBoundPerSample(benchmark::State& state) {
    auto cal = prepared(false, 6);
    const std::vector<double> in = samples(1, 6);
    automation::SafeArray a = automation::SafeArray::vector(VT_R8, 0, 6);
    std::memcpy(a.dataAs<double>(), in.data(), 6 * sizeof(double));
    automation::Variant voltages = automation::Variant::fromArray(std::move(a));
    VELTROX_Calibration* early = nullptr;
    if (cal->dispatch()->QueryInterface(IID_VELTROX_Calibration,
                                        reinterpret_cast<void**>(&early)) != S_OK) {
        state.SkipWithError("no dual interface");
        return;
    }
    VARIANT missing;
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    VARIANT result;
    VariantInit(&result);
    for (auto _ : state) {
        const HRESULT hr =
            early->ConvertToFT(const_cast<VARIANT*>(&voltages.raw()), missing, missing, &result);
        if (hr != S_OK) {
            state.SkipWithError("ConvertToFT failed");
            break;
        }
        benchmark::DoNotOptimize(result.parray);
        VariantClear(&result);
    }
    early->Release();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

struct BatchData {
    std::vector<double> in = samples(kBatchSamples, 6);
    std::vector<double> out = std::vector<double>(kBatchSamples * 6);
};

BatchData& batchData() {
    static BatchData data;
    return data;
}

// Ten million six-channel samples, row by row, on one core.
void BM_Batch10M(benchmark::State& state) {
    auto cal = prepared(false, 6);
    BatchData& d = batchData();
    for (auto _ : state) {
        cal->ConvertBatch(d.in, 6, d.out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatchSamples));
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * d.in.size() * sizeof(double)));
}

// The batch's arithmetic alone: 4096 samples, input and results in the caches.
void BM_BatchInCache(benchmark::State& state) {
    auto cal = prepared(false, 6);
    const std::vector<double> in = samples(4096, 6);
    std::vector<double> out(in.size());
    for (auto _ : state) {
        cal->ConvertBatch(in, 6, out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 4096));
}

// The baseline: copying the same input bytes into a buffer of the same size.
void BM_Memcpy10M(benchmark::State& state) {
    BatchData& d = batchData();
    for (auto _ : state) {
        std::memcpy(d.out.data(), d.in.data(), d.in.size() * sizeof(double));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * d.in.size() * sizeof(double)));
}

// The same batch on eight threads, each converting a run of rows.
void BM_Batch10MThreads8(benchmark::State& state) {
    auto cal = prepared(false, 6);
    BatchData& d = batchData();
    for (auto _ : state) {
        cal->ConvertBatch(d.in, 6, d.out, {}, {}, 8);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatchSamples));
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * d.in.size() * sizeof(double)));
}

// Its baseline: eight threads, started for each copy as the batch starts
// its own, each copying an eighth of the same input bytes.
void BM_Memcpy10MThreads8(benchmark::State& state) {
    BatchData& d = batchData();
    constexpr std::size_t kThreads = 8;
    const std::size_t share = d.in.size() / kThreads;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < kThreads; ++t) {
            const std::size_t first = t * share;
            const std::size_t count = t + 1 == kThreads ? d.in.size() - first : share;
            threads.emplace_back([&d, first, count] {
                std::memcpy(d.out.data() + first, d.in.data() + first, count * sizeof(double));
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * d.in.size() * sizeof(double)));
}

// ---- Through a prepared conversion --------------------------------------------

void BM_PreparedPerSample(benchmark::State& state) {
    const auto snapshot = prepared(false, 6)->Prepare();
    const std::vector<double> in = samples(1024, 6);
    double out[6];
    std::size_t i = 0;
    for (auto _ : state) {
        snapshot->Convert(std::span<const double>(in.data() + i * 6, 6), out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void preparedBatch(benchmark::State& state, unsigned threads) {
    const auto snapshot = prepared(false, 6)->Prepare();
    BatchData& d = batchData();
    for (auto _ : state) {
        snapshot->ConvertBatch(d.in, 6, d.out, threads);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatchSamples));
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * d.in.size() * sizeof(double)));
}

void BM_PreparedBatch10M(benchmark::State& state) {
    preparedBatch(state, 1);
}
void BM_PreparedBatch10MThreads8(benchmark::State& state) {
    preparedBatch(state, 8);
}

} // namespace

BENCHMARK(BM_Batch10MThreads8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy10MThreads8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NativePerSample);
BENCHMARK(BM_NativePerSampleCompensated);
BENCHMARK(BM_InvokePerSample);
BENCHMARK(BM_EarlyBoundPerSample);
BENCHMARK(BM_Batch10M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchInCache);
BENCHMARK(BM_Memcpy10M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreparedBatch10MThreads8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreparedPerSample);
BENCHMARK(BM_PreparedBatch10M)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
