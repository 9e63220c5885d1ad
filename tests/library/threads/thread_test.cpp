// Eight threads, each with a sensor of its own, load calibration files,
// bias, convert (in C++ and through Invoke), save and replay scripts and
// provoke errors, all at once.  Every result and every error is the thread's
// own: no value, message or state of one thread shows in another.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/tool_transforms.hpp>
#include <veltrox/veltrox.h>

#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"

using automation::ComPtr;
using automation::Variant;
using namespace veltrox;
namespace fs = std::filesystem;

namespace {

// Everything is prepared serially: for each thread the test writes a calibration file into a
// separate folder, loads it with a single sensor and keeps the converted sample as the expected
// result. The workers then repeat their rounds in parallel, each reading and writing only its own
// folder and its own Work record. Failed checks are collected as text in that record and become
// test failures once all the threads have been joined. The process-wide umask is set before the
// first thread starts and is checked and restored after the last one ends.
constexpr int kThreads = 8;
constexpr int kRounds = 15;

// Thread t's calibration: six axes whose coefficients are multiples of t + 1,
// so that every thread's results differ from every other's.
std::string calibrationFile(int t) {
    std::string axes;
    const char* names[] = {"Fx", "Fy", "Fz", "Tx", "Ty", "Tz"};
    for (int r = 0; r < 6; ++r) {
        axes += std::string("<Axis Name=\"") + names[r] + "\" max=\"100\" values=\"";
        for (int g = 0; g < 6; ++g) {
            // Diagonal coefficients are ten times the others: for t = 2 the first axis reads "30 3
            // 3 3 3 3". The last value gets no trailing space.
            axes += std::to_string((t + 1) * (r == g ? 10 : 1)) + (g < 5 ? " " : "");
        }
        axes += "\"/>";
    }
    return "<?xml version=\"1.0\"?><FTSensor Serial=\"T" + std::to_string(t) +
           "\" BodyStyle=\"B\" Family=\"Analog\" NumGages=\"6\"><Calibration PartNumber=\"P" +
           std::to_string(t) +
           "\" CalDate=\"2026-01-01\" ForceUnits=\"N\" TorqueUnits=\"Nm\" DistUnits=\"mm\">" +
           axes + "</Calibration></FTSensor>";
}

// The array is one-dimensional, starts at index 0 and is moved into the returned Variant.
Variant voltages(const std::vector<double>& values) {
    automation::SafeArray a =
        automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        a.dataAs<double>()[i] = values[i];
    }
    return Variant::fromArray(std::move(a));
}

// Copies the doubles out, so the returned vector doesn't depend on the Variant. The Variant must
// hold an array of doubles, and count(1) is the length of its first dimension.
std::vector<double> results(const Variant& v) {
    const automation::SafeArrayView a = v.array();
    return {a.dataAs<double>(), a.dataAs<double>() + a.count(1)};
}

// What thread t converts, and what it gets alone (computed before the threads run).
const std::vector<double> kSample{0.1, -0.2, 0.3, -0.4, 0.5, -0.6, 2.5};

// One thread's input and findings. Between start and join only that thread touches its record, so
// failures needs no lock.
struct Work {
    int t;
    fs::path dir;
    std::vector<double> expected;
    std::vector<std::string> failures;

    void check(bool ok, const std::string& what) {
        if (!ok) {
            failures.push_back(what);
        }
    }
    // Takes the matchers' results, whose message says what differed. Like the other overload it
    // only records, so a failed check doesn't end the round.
    void check(const ::testing::AssertionResult& r, const std::string& what) {
        if (!r) {
            failures.push_back(what + ": " + r.message());
        }
    }

    void run() {
        const std::string own = "T" + std::to_string(t);
        const std::string path = (dir / "cal.xml").string();
        for (int round = 0; round < kRounds; ++round) {
            // A new sensor each round, so loading and releasing also overlap with the other
            // threads' work.
            ComPtr<FTSensor> sensor = automation::make<FTSensor>();
            sensor->LetCalFilePath(path);
            check(sensor->Serial() == own, "serial");
            ComPtr<Calibration> cal = sensor->Calibrations()->Item(std::int32_t{1});
            // Compared exactly, without a tolerance: the same file and sample must give the same
            // doubles as when the sensor ran alone.
            check(results(cal->ConvertToFT(voltages(kSample))) == expected, "conversion");

            // Errors that name what this thread did wrong.
            const std::string units = "bogus" + std::to_string(t);
            // The text holds the thread number, so a message from another thread, say "bogus5"
            // seen in thread 3, fails the check.
            check(testing_support::raises([&] { cal->LetForceUnits(units); }, errBadUnits,
                                          "Unknown force units: " + units),
                  "bad units");
            // The "-invoke" suffix sets this message apart from the one just raised, so a leftover
            // of the direct call can't pass for it.
            check(testing_support::failedWith(
                      testing_support::put(cal->dispatch(), VELTROX_DISPID_CALIBRATION_FORCEUNITS,
                                           testing_support::str(units + "-invoke")),
                      errBadUnits, "Unknown force units: " + units + "-invoke"),
                  "bad units through Invoke");
            // Passes a string where the voltages array belongs.
            check(testing_support::failedWith(
                      testing_support::call(cal->dispatch(), VELTROX_DISPID_CALIBRATION_CONVERTTOFT,
                                            {testing_support::str(own)}),
                      errUnknown, "Internal error: Type mismatch", 1312),
                  "bad voltages through Invoke");
            const std::string missing = (dir / ("missing-" + std::to_string(round))).string();
            check(testing_support::raises([&] { sensor->LetCalFilePath(missing); }, errLoadCalFile,
                                          "Cannot open the specified calibration file.", 1307),
                  "missing file");
            // A failed load must leave the earlier path and serial in place; the rest of the round
            // goes on using this calibration.
            check(sensor->CalFilePath() == path && sensor->Serial() == own, "kept after failure");

            // Bias with the sample itself: the same sample then converts to zero.
            cal->Bias(voltages(kSample));
            // Needs a name because it is passed by reference and has to outlive the call.
            Variant sample = voltages(kSample);
            const auto converted =
                testing_support::call(cal->dispatch(), VELTROX_DISPID_CALIBRATION_CONVERTTOFT,
                                      {testing_support::byRef(sample)});
            // The HRESULT is tested first, so the value is read as an array only after a
            // successful call.
            check(converted.hr == S_OK && results(converted.value) == std::vector<double>(6, 0.0),
                  "biased conversion through Invoke");
            // Without this, the conversions compared at the end of the round would still be taken
            // against the bias.
            cal->ClearBias();

            // A set-up saved and replayed into a second sensor.
            cal->ToolTransforms()->Add("Dz", t + 1, "mm");
            // Each round writes the same name, and the last one's file remains for the permission
            // check after the join.
            const std::string script = (dir / "setup.xml").string();
            sensor->SaveScript(script);
            ComPtr<FTSensor> replayed = automation::make<FTSensor>();
            replayed->LoadScript(script);
            ComPtr<Calibration> again = replayed->Calibrations()->Item(std::int32_t{1});
            check(replayed->Serial() == own && again->ToolTransforms()->Count() == 1 &&
                      again->ToolTransforms()->Item(Variant::fromInt32(1))->Value() == t + 1,
                  "replayed script");
            // Compared with the first sensor rather than with expected, which was computed without
            // the tool transform.
            check(results(again->ConvertToFT(voltages(kSample))) ==
                      results(cal->ConvertToFT(voltages(kSample))),
                  "replayed conversion");
        }
    }
};

TEST(Threads, EightSensorsAtOnceKeepToThemselves) {
    // The process id keeps test processes running at the same time apart; remove_all clears what
    // an earlier run with the same id may have left.
    const fs::path root =
        fs::temp_directory_path() / ("veltrox-threads-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Fixes the mask so that the permissions expected below don't depend on the caller's
    // environment.
    const mode_t mask = ::umask(022);
    std::vector<Work> work;
    for (int t = 0; t < kThreads; ++t) {
        const fs::path dir = root / std::to_string(t);
        fs::create_directories(dir);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the sensor loads it.
        std::ofstream(dir / "cal.xml") << calibrationFile(t);
        ComPtr<FTSensor> alone = automation::make<FTSensor>();
        alone->LetCalFilePath((dir / "cal.xml").string());
        work.push_back(
            {t,
             dir,
             results(alone->Calibrations()->Item(std::int32_t{1})->ConvertToFT(voltages(kSample))),
             {}});
    }
    // If two threads expected the same numbers, a mix-up between them would go unnoticed.
    ASSERT_NE(work[0].expected, work[1].expected);

    // Started only once work is complete: the threads hold references to its elements, which a
    // later push_back could invalidate.
    std::vector<std::thread> threads;
    for (Work& w : work) {
        threads.emplace_back([&w] {
            // An exception that leaves a thread's function ends the whole process, so a raised
            // Error is recorded as a failure instead.
            try {
                w.run();
            } catch (const automation::Error& e) {
                w.failures.push_back("raised " + e.description());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const Work& w : work) {
        for (const std::string& failure : w.failures) {
            ADD_FAILURE() << "thread " << w.t << ": " << failure;
        }
        struct stat st {};
        ASSERT_EQ(::stat((w.dir / "setup.xml").c_str(), &st), 0);
        // The mask 07777 drops the file type bits. A file created with 0666 under umask 022 ends
        // up as 0644.
        EXPECT_EQ(st.st_mode & 07777, 0644u) << "thread " << w.t;
    }
    // umask returns the mask it replaces, so one call both restores the old mask and shows that
    // 022 was still in force.
    EXPECT_EQ(::umask(mask), 022u);
    fs::remove_all(root);
}

} // namespace
