// The per-sample conversion with a valid cache allocates nothing: this
// executable replaces the global allocation functions to count every call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "conversion_fixture.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define VELTROX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTROX_UNDER_ASAN 1
#endif
#endif

namespace {

// Total calls to the replaced operator new forms. Tests load it before and after a stretch of code
// and compare the difference, so what gtest or the setup allocated earlier does not matter. It is
// atomic because operator new may run on any thread.
std::atomic<long> allocations{0};
std::atomic<std::size_t> largestAllocation{0};

// Raises the maximum without a lock. When the exchange fails, compare_exchange_weak reloads seen,
// so the loop ends once size is stored or another thread has stored at least as much: with size 64
// and seen 16, a concurrent 128 ends it. A build under AddressSanitizer has no caller, hence
// maybe_unused.
[[maybe_unused]] void noteSize(std::size_t size) {
    std::size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
}

} // namespace

#if !defined(VELTROX_UNDER_ASAN)
// The sanitizer brings its own allocation functions; replacing them there
// would hide the errors it looks for, so the counting is built only without it.
namespace {

void* counted(std::size_t size) {
    ++allocations;
    noteSize(size);
    // malloc(0) may return null, which would pass for exhausted memory, while operator new must
    // return a real pointer even for size 0. One byte is requested instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
// The nothrow forms report failure by returning null. They do not go through counted(), whose
// bad_alloc would end the program on leaving a noexcept function.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
// Memory from the forms above comes from malloc, so every replaced delete has to hand it to free.
// Replacing only one side would mix two allocators.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#endif

namespace {

using namespace conversion_testing;

class AllocationTest : public ::testing::Test {
protected:
    // Skipping here keeps the test bodies from running. Under AddressSanitizer the counter would
    // stay at 0, and the tests that expect no allocations would pass without having measured
    // anything.
    void SetUp() override {
#if defined(VELTROX_UNDER_ASAN)
        GTEST_SKIP() << "allocation counting replaces operator new, which AddressSanitizer "
                        "provides itself; run this suite in a build without sanitizers";
#endif
    }
    TempFolder folder;
};

// One combination of conversion steps: whether temperature compensation is on, whether a bias is
// taken, and whether a tool transform is added.
struct Setting {
    const char* what;
    bool compensation;
    bool bias;
    bool tools;
};

const Setting kSettings[] = {
    {"plain", false, false, false},
    {"biased", false, true, false},
    {"compensated and biased", true, true, false},
    {"compensated, biased, with tool transforms", true, true, true},
};

CalibrationFile fixtureFile() {
    CalibrationFile s;
    s.forceUnits = "N";
    s.torqueUnits = "Nm";
    s.distUnits = "mm";
    s.axes = sixAxes();
    s.biasSlopes = std::vector<double>{0.004, -0.004, 0.005, -0.003, 0.005, -0.003};
    s.gainSlopes = std::vector<double>{0.001, 0.001, 0.001, 0.001, 0.001, 0.001};
    s.thermistor = 2.5;
    return s;
}

TEST_F(AllocationTest, NativeConversionWithValidCacheAllocatesNothing) {
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.what);
        auto cal = loadCalibration(folder, fixtureFile());
        cal->LetTempCompEnabled(s.compensation);
        if (s.tools) {
            cal->ToolTransforms()->Add("Dz", 20.0, "mm");
        }
        // Six gauge voltages, then the thermistor reading. 2.7 differs from the file's reference
        // of 2.5, so compensation has a real temperature difference to work on.
        const std::vector<double> sample{0.1, -0.2, 0.3, -0.4, 0.5, -0.6, 2.7};
        if (s.bias) {
            cal->Bias(doubles(sample));
        }
        double out[6];
        cal->ConvertToFT(sample, out, "lbf", "Nm"); // builds the cache

        const long before = allocations.load();
        // The units must be those of the warm-up call above; the test measures the case where the
        // cache already fits the request.
        for (int i = 0; i < 1000; ++i) {
            cal->ConvertToFT(sample, out, "lbf", "Nm");
        }
        EXPECT_EQ(allocations.load() - before, 0);
    }
}

TEST_F(AllocationTest, BatchWithValidCacheAllocatesNothing) {
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.what);
        auto cal = loadCalibration(folder, fixtureFile());
        cal->LetTempCompEnabled(s.compensation);
        // 100 rows of seven channels, all 0.25. The bias below is the first row.
        const std::vector<double> in(7 * 100, 0.25);
        if (s.bias) {
            cal->Bias(doubles(std::vector<double>(in.begin(), in.begin() + 7)));
        }
        std::vector<double> out(6 * 100);
        cal->ConvertBatch(in, 7, out);

        const long before = allocations.load();
        for (int i = 0; i < 10; ++i) {
            cal->ConvertBatch(in, 7, out);
        }
        EXPECT_EQ(allocations.load() - before, 0);
    }
}

// A prepared conversion allocates nothing per call, one sample or a batch on
// one thread, on the six-by-six paths and the general one (eight gauges).
TEST_F(AllocationTest, PreparedConversionAllocatesNothing) {
    for (const bool eightGauges : {false, true}) {
        for (const Setting& s : kSettings) {
            SCOPED_TRACE(s.what);
            SCOPED_TRACE(eightGauges ? "eight gauges" : "six gauges");
            CalibrationFile file = fixtureFile();
            // Each gauge needs a value in every axis row and an entry in both slope lists, so all
            // of them grow from six to eight along with the gauge count.
            if (eightGauges) {
                file.gauges = 8;
                for (AxisRow& axis : file.axes) {
                    axis.values.push_back(0.5);
                    axis.values.push_back(-0.25);
                }
                file.biasSlopes->resize(8, 0.002);
                file.gainSlopes->resize(8, 0.001);
            }
            auto cal = loadCalibration(folder, file);
            cal->LetTempCompEnabled(s.compensation);
            if (s.tools) {
                cal->ToolTransforms()->Add("Dz", 20.0, "mm");
            }
            // The gauges plus the thermistor: nine channels for eight gauges, so the input holds
            // 900 values.
            const std::size_t channels = file.gauges + 1;
            const std::vector<double> in(channels * 100, 0.25);
            if (s.bias) {
                cal->Bias(doubles(std::vector<double>(in.begin(), in.begin() + channels)));
            }
            // Preparing comes after all settings are made and before the count is read, so only
            // the conversions themselves are measured.
            const auto prepared = cal->Prepare("lbf", "Nm");
            std::vector<double> out(6 * 100);
            const std::span<const double> sample(in.data(), channels);

            const long before = allocations.load();
            for (int i = 0; i < 100; ++i) {
                prepared->Convert(sample, std::span<double>(out.data(), 6));
                prepared->ConvertBatch(in, channels, out);
            }
            EXPECT_EQ(allocations.load() - before, 0);
        }
    }
}

// A file may declare far more gauges than its value lists hold: the first
// conversion fails as a short list does, without first allocating a matrix
// of axes × NumGages elements (here 200 × 32767 doubles, 52 MB).
TEST_F(AllocationTest, ShortValueListsFailBeforeTheMatrixIsAllocated) {
    CalibrationFile file = fixtureFile();
    file.gauges = 32767;
    file.biasSlopes.reset();
    file.gainSlopes.reset();
    file.thermistor.reset();
    file.axes.clear();
    for (int i = 0; i < 200; ++i) {
        // The index makes each name unique: F0, T1, F2 and so on to T199. Each axis brings six
        // values against 32767 declared gauges.
        file.axes.push_back({(i % 2 ? "T" : "F") + std::to_string(i), {1, 0, 0, 0, 0, 0}});
    }
    auto cal = loadCalibration(folder, file);
    const std::vector<double> sample(7, 0.5);
    double out[200];
    // Cleared after loading, so the maximum covers only the two failing calls below.
    largestAllocation = 0;
    const std::string message = "Internal error: Subscript out of range";
    EXPECT_TRUE(testing_support::raises([&] { cal->ConvertToFT(sample, out, "", ""); },
                                        veltrox::errUnknown, message, 1312));
    // Asking for the matrix directly after the failed conversion has to fail in the same way.
    EXPECT_TRUE(testing_support::raises([&] { cal->GetMatrix("", ""); }, veltrox::errUnknown,
                                        message, 1312));
    // The limit of 1 MiB leaves room for small allocations such as error texts, yet lies far below
    // the 52 MB matrix.
    EXPECT_LT(largestAllocation.load(), std::size_t{1} << 20);
}

// The counter sees allocations at all (so that the zeros above mean something).
TEST_F(AllocationTest, CounterCountsAllocations) {
    const long before = allocations.load();
    auto* p = new std::vector<double>(16);
    delete p;
    // One allocation is the vector object, the other its 16 elements. More are tolerated, since a
    // library may add its own.
    EXPECT_GE(allocations.load() - before, 2);
}

} // namespace
