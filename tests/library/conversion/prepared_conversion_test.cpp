// Prepared conversions: bit-identical to ConvertToFT over every set-up, the
// width of a sample, errors naming their row, the errors of Prepare being
// those of ConvertToFT, a snapshot that later changes to the calibration do
// not reach, and the C functions.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <automation/text.hpp>
#include <veltrox/prepared_conversion.hpp>
#include <veltrox/veltrox_batch.h>

#include "conversion_fixture.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"

namespace {

using namespace conversion_testing;
using testing_support::raises;

// The text that errUnknown carries for unusable arguments or values. The tests append a detail in
// brackets, such as " (row 7)" or the lengths that clash; a bad value in a single-sample Convert
// gets the bare text.
const std::string kInvalidCall = "Internal error: Invalid procedure call or argument";

// Some address that is not a prepared conversion, to see that a failed
// veltrox_prepare overwrites its out-parameter.
veltrox_prepared* notAPreparedConversion() {
    // Being static, the byte keeps a valid, non-null address after the function returns. The
    // pointer is only compared with null, never dereferenced or released.
    static char place;
    return reinterpret_cast<veltrox_prepared*>(&place);
}

// A six-axis calibration with temperature compensation; with gauges other
// than 6 every axis gets further values (the general path of the kernel).
CalibrationFile preparedFile(int gauges = 6) {
    CalibrationFile file;
    file.gauges = gauges;
    file.forceUnits = "N";
    file.torqueUnits = "Nm";
    file.distUnits = "mm";
    file.axes = sixAxes();
    // Pads the axes to the gauge count: with 8 gauges, a row of six values gains two of 0.375.
    // Without this the rows would be shorter than the gauges.
    for (AxisRow& axis : file.axes) {
        axis.values.resize(static_cast<std::size_t>(gauges), 0.375);
    }
    // A shift and a rotation together, so the working matrix differs from the plain calibration
    // matrix even when a set-up adds no tool transforms.
    file.basicTransform = R"(Dz="12.5" Ry="-15")";
    file.biasSlopes = std::vector<double>{0.0041, -0.0039, 0.0052, -0.0029, 0.0046, -0.0035};
    // The fourth slope, 0.0010, is relied on by ErrorsNameTheFirstOffendingRow, where a
    // temperature difference of 1000 has to make the divisor of channel 3 exactly zero.
    file.gainSlopes = std::vector<double>{0.0012, 0.0011, 0.0013, 0.0010, 0.0012, 0.0013};
    // Slopes go by gauge, so these lists grow with the gauge count too: with 8 gauges, channels 6
    // and 7 get 0.003 here and 0.0011 below.
    file.biasSlopes->resize(static_cast<std::size_t>(gauges), 0.003);
    file.gainSlopes->resize(static_cast<std::size_t>(gauges), 0.0011);
    file.thermistor = 2.4837;
    return file;
}

// One set-up of the comparison. channels is the width of the samples passed in, which may be one
// more than the gauges even without compensation; an empty unit name stands for the calibration's
// own unit.
struct Configuration {
    const char* what;
    int gauges;
    bool compensation;
    bool bias;
    bool tools;
    std::size_t channels;
    std::string force, torque;
};

// TheSnapshotKeepsTheCalibrationAsItWas takes entry 4 by index and relies on its 7 channels,
// compensation, bias and tools, so new entries belong after it.
const Configuration kConfigurations[] = {
    {"plain", 6, false, false, false, 6, "", ""},
    {"plain, thermistor channel ignored", 6, false, false, false, 7, "", ""},
    {"biased, other units", 6, false, true, false, 6, "lbf", "in-lb"},
    {"compensated", 6, true, false, false, 7, "", ""},
    {"compensated and biased with tools", 6, true, true, true, 7, "kN", "Nmm"},
    {"biased with tools, mixed units", 6, false, true, true, 7, "g", "kgcm"},
    {"eight gauges", 8, false, true, true, 8, "lb", "Nm"},
    {"eight gauges, compensated and biased", 8, true, true, false, 9, "N", "in-lb"},
    {"seventy gauges (working space off the stack)", 70, true, true, false, 71, "lb", ""},
};

// The calibration of a set-up, with bias and transforms as it says.
automation::ComPtr<veltrox::Calibration>
calibrationFor(const TempFolder& folder, const Configuration& s, const std::vector<double>& in) {
    auto cal = loadCalibration(folder, preparedFile(s.gauges));
    cal->LetTempCompEnabled(s.compensation);
    if (s.tools) {
        auto tools = cal->ToolTransforms();
        tools->Add("Dx", 7.5, "mm");
        tools->Add("Rz", 33, "degrees");
    }
    if (s.bias) {
        // The bias is row 3 of the samples, so the input needs at least four rows. With 7 channels
        // that is values 21 to 27, the thermistor reading included.
        cal->Bias(
            doubles(std::vector<double>(in.begin() + 3 * s.channels, in.begin() + 4 * s.channels)));
    }
    return cal;
}

// GoogleTest builds a new fixture for every test, so no two tests share a folder.
class PreparedConversionTest : public ::testing::Test {
protected:
    TempFolder folder;
};

// Every row, through Convert, through ConvertBatch on one thread and on
// several, and through the C function, has the bits of ConvertToFT.
TEST_F(PreparedConversionTest, EveryPathHasTheBitsOfConvertToFT) {
    const std::size_t rows = 9'001; // enough for two threads
    for (const Configuration& s : kConfigurations) {
        SCOPED_TRACE(s.what);
        const std::vector<double> in = randomSamples(rows, s.channels, 42);
        auto cal = calibrationFor(folder, s, in);
        // Prepared before perSample runs ConvertToFT, so the snapshot cannot lean on a matrix
        // which that baseline has cached.
        const auto prepared = cal->Prepare(s.force, s.torque);
        const std::vector<double> expected = perSample(*cal, in, s.channels, s.force, s.torque);

        EXPECT_EQ(prepared->Axes(), 6u);
        EXPECT_EQ(prepared->Gauges(), static_cast<std::size_t>(s.gauges));
        EXPECT_EQ(prepared->TempCompEnabled(), s.compensation);
        // This is the width a sample must have, not the width passed in: the set-up that ignores
        // its thermistor channel passes 7 and still reports 6, while eight gauges with
        // compensation report 9.
        EXPECT_EQ(prepared->ChannelsPerSample(), s.gauges + (s.compensation ? 1u : 0u));
        // An empty request is reported as the unit it stood for, here the "N" and "Nm" that
        // preparedFile sets.
        EXPECT_EQ(prepared->ForceUnits(), s.force.empty() ? "N" : s.force);
        EXPECT_EQ(prepared->TorqueUnits(), s.torque.empty() ? "Nm" : s.torque);

        std::vector<double> one(rows * 6);
        for (std::size_t r = 0; r < rows; ++r) {
            // Input and output advance by different widths: with 7 channels, row 2 reads from
            // value 14 and writes from result 12.
            prepared->Convert(std::span<const double>(in.data() + r * s.channels, s.channels),
                              std::span<double>(one.data() + r * 6, 6));
        }
        EXPECT_TRUE(sameBits(one, expected));
        // The number of threads may change how the rows are shared out, but not a single bit of
        // the results.
        for (unsigned threads : {1u, 2u, 0u}) {
            SCOPED_TRACE(threads);
            // Filled with -1 so that a result the batch never wrote shows up as a difference.
            std::vector<double> batch(rows * 6, -1.0);
            prepared->ConvertBatch(in, s.channels, batch, threads);
            EXPECT_TRUE(sameBits(batch, expected));
        }
        std::vector<double> viaC(rows * 6, -1.0);
        veltrox_prepared* handle = nullptr;
        // Stops the test on failure, because the calls below need a real handle. The null last
        // argument says that no error details are wanted.
        ASSERT_EQ(
            veltrox_prepare(cal->dispatch(), s.force.c_str(), s.torque.c_str(), &handle, nullptr),
            S_OK);
        EXPECT_EQ(veltrox_prepared_axes(handle), 6u);
        EXPECT_EQ(veltrox_prepared_channels(handle), prepared->ChannelsPerSample());
        // The output length counts doubles, rows × 6, not rows; the 2 after it is the thread
        // count.
        EXPECT_EQ(veltrox_prepared_convert(handle, in.data(), rows, s.channels, viaC.data(),
                                           viaC.size(), 2, nullptr),
                  S_OK);
        // The handle can go before the comparison, since the results are in the test's own buffer.
        veltrox_prepared_release(handle);
        EXPECT_TRUE(sameBits(viaC, expected));
    }
}

// Prepare only reads: a stale cache stays stale, a dirty one dirty, and the
// snapshot multiplies by whatever matrix ConvertToFT would multiply by.
TEST_F(PreparedConversionTest, PrepareReadsTheCalibrationAndChangesNothing) {
    auto cal = loadCalibration(folder, preparedFile());
    // With compensation on, the six-channel samples of this test would be refused for lacking the
    // thermistor reading.
    cal->LetTempCompEnabled(false);
    const std::vector<double> in = randomSamples(8, 6, 3);
    const auto first = cal->Prepare("lb");
    // No ConvertToFT has run yet, so a clean flag here would mean that Prepare had filled the
    // cache itself.
    EXPECT_TRUE(internalsOf(cal).MatrixDirty());

    // A held reference to the transforms changes them without marking the
    // cache stale: ConvertToFT keeps using the cached matrix, and so does a
    // conversion prepared for the same units.
    auto tools = cal->ToolTransforms();
    // Builds the cache, and has to come after the transforms were fetched, because reading
    // ToolTransforms marks the cache dirty.
    const std::vector<double> before = perSample(*cal, in, 6, "", "");
    tools->Add("Dz", 40, "mm");
    const std::vector<double> cached = perSample(*cal, in, 6, "", "");
    EXPECT_TRUE(sameBits(cached, before));
    std::vector<double> out(in.size());
    // Empty units are the key of the cached matrix, so this snapshot also lacks the 40 mm shift.
    cal->Prepare()->ConvertBatch(in, 6, out);
    EXPECT_TRUE(sameBits(out, cached));
    // Other units are built afresh, with the transform, and leave the cache alone.
    cal->Prepare("lb")->ConvertBatch(in, 6, out);
    // Checked before the "lb" comparison at the end, which makes ConvertToFT itself build for
    // another key and so would hide a change made by Prepare.
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());
    EXPECT_TRUE(sameBits(perSample(*cal, in, 6, "", ""), cached));
    EXPECT_TRUE(sameBits(out, perSample(*cal, in, 6, "lb", "")));
}

// Changes to the calibration after Prepare do not reach the snapshot, which
// outlives the calibration and its sensor.
TEST_F(PreparedConversionTest, TheSnapshotKeepsTheCalibrationAsItWas) {
    const std::vector<double> in = randomSamples(50, 7, 5);
    automation::ComPtr<veltrox::PreparedConversion> prepared;
    std::vector<double> expected;
    {
        // The calibration lives only in this block, so the conversion after it runs when the test
        // has let go of its reference.
        auto cal = calibrationFor(folder, kConfigurations[4], in);
        prepared = cal->Prepare("kN", "Nmm");
        // Taken before the changes below; this is what the snapshot must still give afterwards.
        expected = perSample(*cal, in, 7, "kN", "Nmm");

        cal->ClearBias();
        // Row 0 replaces row 3 as the bias, so the offsets really differ from those in the
        // snapshot.
        cal->Bias(doubles(std::vector<double>(in.begin(), in.begin() + 7)));
        cal->ToolTransforms()->Add("Rx", 90, "degrees");
        cal->LetForceUnits("lb");
        cal->LetTempCompEnabled(false);
        cal->ResetDefaults();
        // A control: the changes do alter ConvertToFT. Without it the test could pass with changes
        // that have no effect.
        EXPECT_FALSE(sameBits(perSample(*cal, in, 7, "kN", "Nmm"), expected));
    }
    std::vector<double> out(50 * 6);
    prepared->ConvertBatch(in, 7, out);
    EXPECT_TRUE(sameBits(out, expected));
    EXPECT_TRUE(prepared->TempCompEnabled());
    EXPECT_EQ(prepared->ForceUnits(), "kN");
}

// A sample holds the gauges, and the thermistor reading last: required while
// compensation is on, allowed while it is off.  Any other width is refused as
// a whole, naming no row.
TEST_F(PreparedConversionTest, TheWidthOfASampleIsTheGaugesAndTheThermistor) {
    // The message gives the required width, gauges plus one while compensation is on. With it off,
    // the message names the gauges alone although one channel more is accepted, so for 6 gauges
    // the first excess width is 8.
    struct Case {
        int gauges;
        bool compensation;
        std::size_t channels;
        std::string message;
    };
    const Case cases[] = {
        {6, false, 5, "6 voltage channels expected."},
        {6, false, 8, "6 voltage channels expected."},
        {6, false, 0, "6 voltage channels expected."},
        {6, true, 6, "7 voltage channels expected."},
        {6, true, 8, "7 voltage channels expected."},
        {8, false, 6, "8 voltage channels expected."},
        {8, true, 8, "9 voltage channels expected."},
        {8, true, 7, "9 voltage channels expected."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.gauges) + " gauges, " + std::to_string(k.channels) +
                     " channels, compensation " + (k.compensation ? "on" : "off"));
        auto cal = loadCalibration(folder, preparedFile(k.gauges));
        cal->LetTempCompEnabled(k.compensation);
        const auto prepared = cal->Prepare();
        // Three whole rows, matching the 18 results, so that the width is the only thing wrong.
        // For width 0 the input is empty, and the width must still be refused before a row count
        // is worked out from it.
        const std::vector<double> in(k.channels * 3, 0.5);
        std::vector<double> out(18);
        EXPECT_TRUE(raises([&] { prepared->ConvertBatch(in, k.channels, out); },
                           veltrox::errBadVoltages, k.message, 1306));
        EXPECT_TRUE(raises(
            [&] {
                prepared->Convert(std::span<const double>(in.data(), k.channels), {out.data(), 6});
            },
            veltrox::errBadVoltages, k.message, 1306));
    }
}

// Buffers that do not fit the layout are refused with their lengths.
TEST_F(PreparedConversionTest, TheLayoutMustFit) {
    auto cal = loadCalibration(folder, preparedFile());
    const auto prepared = cal->Prepare();
    const std::vector<double> in = randomSamples(4, 7, 8);
    std::vector<double> out(24);
    struct Case {
        const char* what;
        std::size_t voltages, channels, results;
        std::string detail;
    };
    // 27 voltages make three rows of 7 with 6 left over. 28 make four rows, which need 4 × 6 = 24
    // results, so 23 is one short.
    const Case cases[] = {
        {"voltages not whole rows", 27, 7, 24,
         "27 voltages are not a whole number of samples of 7 channels"},
        {"out one short", 28, 7, 23, "23 results for 4 samples of 6 axes: 24 expected"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(raises(
            [&] {
                // The spans are shortened views of larger buffers: the lengths are wrong, but the
                // memory behind them exists.
                prepared->ConvertBatch(std::span<const double>(in.data(), k.voltages), k.channels,
                                       {out.data(), k.results});
            },
            veltrox::errUnknown, kInvalidCall + " (" + k.detail + ")", 1312));
    }
    EXPECT_TRUE(raises(
        [&] {
            prepared->Convert(std::span<const double>(in.data(), 7), {out.data(), 5});
        },
        veltrox::errUnknown, kInvalidCall + " (5 results for 1 sample of 6 axes: 6 expected)",
        1312));
    // An empty batch of the right width is valid, and an exception here would fail the test.
    prepared->ConvertBatch(std::span<const double>(), 7, std::span<double>()); // no rows
}

// An error of a row's values names the first such row, on one thread or
// several; the rows before it hold their results.  One sample names none.
TEST_F(PreparedConversionTest, ErrorsNameTheFirstOffendingRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        bool compensation;
        std::size_t channels;
        std::vector<std::size_t> badRows;
        std::size_t named;
    };
    // The lowest bad row must be named, whatever the order in which they are listed or met: {12,
    // 2} names 2, and of 12,000 and 19,000 the first is named even if another thread reaches the
    // second earlier.
    const Case cases[] = {
        {"row 0 alone", false, 6, {0}, 0},
        {"a later row", false, 6, {7, 30}, 7},
        {"compensated", true, 7, {12, 2}, 2},
        {"in the second thread's run", false, 6, {12'000, 19'000}, 12'000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto cal = loadCalibration(folder, preparedFile());
        cal->LetTempCompEnabled(k.compensation);
        // Only the case about a second thread needs a large batch; 40 rows cover the others.
        const std::size_t rows = k.named >= 1000 ? 20'000 : 40;
        std::vector<double> in = randomSamples(rows, k.channels, 9);
        const auto prepared = cal->Prepare();
        std::vector<double> good(rows * 6);
        // The reference results are computed before the NaNs go in, from the same prepared object
        // that later fails.
        prepared->ConvertBatch(in, k.channels, good);
        for (std::size_t r : k.badRows) {
            // Spoils channel 1, a gauge and never the thermistor: row 7 of 6 channels is value 43,
            // row 2 of 7 channels is value 15.
            in[r * k.channels + 1] = nan;
        }
        for (unsigned threads : {1u, 4u}) {
            std::vector<double> out(rows * 6, 0.0);
            EXPECT_TRUE(raises([&] { prepared->ConvertBatch(in, k.channels, out, threads); },
                               veltrox::errUnknown,
                               kInvalidCall + " (row " + std::to_string(k.named) + ")", 1312));
            // Compares named × 6 results, 42 for row 7 and none for row 0. What the rows from the
            // bad one on hold is left open.
            EXPECT_TRUE(sameBits(std::vector<double>(out.begin(), out.begin() + k.named * 6),
                                 std::vector<double>(good.begin(), good.begin() + k.named * 6)));
        }
        EXPECT_TRUE(raises(
            [&] {
                // The same bad sample converted alone gives the text without a row. The reference
                // results are no longer needed, so their buffer serves as the output.
                prepared->Convert(
                    std::span<const double>(in.data() + k.named * k.channels, k.channels),
                    {good.data(), 6});
            },
            veltrox::errUnknown, kInvalidCall, 1312));
    }

    // A zero denominator of the compensation: with the reference 2.5 and a
    // reading of 1002.5, d = 1000 and channel 3 divides by 1 − 1000 × 0.0010.
    CalibrationFile exact = preparedFile();
    // 2.5 and 1002.5 are exact in binary, so their difference is exactly 1000; the usual 2.4837
    // would not give an exact zero divisor.
    exact.thermistor = 2.5;
    auto cal = loadCalibration(folder, exact);
    std::vector<double> zero = randomSamples(3, 7, 4);
    // Value 20 is the last channel of the third row, its thermistor reading.
    zero[2 * 7 + 6] = 1002.5;
    std::vector<double> out(18);
    EXPECT_TRUE(raises([&] { cal->Prepare()->ConvertBatch(zero, 7, out); }, veltrox::errUnknown,
                       "Internal error: Division by zero (row 2)", 1312));
}

// Prepare raises what ConvertToFT raises for the steps all samples share.
TEST_F(PreparedConversionTest, PrepareRaisesTheErrorsOfConvertToFT) {
    struct Case {
        const char* what;
        std::string force, torque;
        bool infiniteBias;
        bool zeroScale;
    };
    const Case cases[] = {
        {"unknown force units", "Newton", "", false, false},
        {"unknown torque units", "", "Newton-metre", false, false},
        {"a bias that compensation cannot correct", "", "", true, false},
        {"a scale of zero", "", "", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CalibrationFile file = preparedFile();
        if (k.zeroScale) {
            // Coefficients are divided by the scale of their axis, so the failure belongs to
            // building the matrix, before a sample is looked at.
            file.axes[2].scale = 0.0;
        }
        auto cal = loadCalibration(folder, file);
        if (k.infiniteBias) {
            // Seven values, as compensation is on: six gauges and the thermistor reading 2.0. Bias
            // itself must accept the infinity, since this call stands outside the checks; the
            // error is due only at conversion.
            cal->Bias(doubles({0, std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 2.0}));
        }
        const std::vector<double> sample = randomSamples(1, 7, 1);
        double out[6];
        automation::ErrorRecord expected;
        // The expected error is recorded from ConvertToFT rather than written out, so the two
        // functions are held to the same number, text and help context.
        try {
            cal->ConvertToFT(sample, out, k.force, k.torque);
            // FAIL returns from the test body, so the remaining cases are not run with an empty
            // record.
            FAIL() << "ConvertToFT raised nothing";
        } catch (const automation::Error& e) {
            expected = e.record();
        }
        EXPECT_TRUE(raises([&] { cal->Prepare(k.force, k.torque); }, expected.number,
                           expected.description, expected.helpContext));
        // Starts as a non-null address, so the null check below proves that the failed call wrote
        // to it.
        veltrox_prepared* handle = notAPreparedConversion();
        // Zeroed, so that the three strings are null if the call does not fill them; SysFreeString
        // accepts null.
        EXCEPINFO error{};
        EXPECT_EQ(
            veltrox_prepare(cal->dispatch(), k.force.c_str(), k.torque.c_str(), &handle, &error),
            expected.number);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(automation::bstrToUtf8(error.bstrDescription), expected.description);
        // The strings of a filled EXCEPINFO belong to the caller, who frees them once they have
        // been read.
        SysFreeString(error.bstrSource);
        SysFreeString(error.bstrDescription);
        SysFreeString(error.bstrHelpFile);
    }
}

// ---- The C functions --------------------------------------------------------------

TEST_F(PreparedConversionTest, CFunctionsCheckTheirArguments) {
    auto cal = loadCalibration(folder, preparedFile());
    std::vector<double> in = randomSamples(2, 7, 10);
    std::vector<double> out(12);
    veltrox_prepared* handle = nullptr;
    EXPECT_EQ(veltrox_prepare(nullptr, nullptr, nullptr, &handle, nullptr), E_POINTER);
    EXPECT_EQ(veltrox_prepare(cal->dispatch(), nullptr, nullptr, nullptr, nullptr), E_POINTER);
    auto sensor = automation::make<veltrox::FTSensor>();
    // A valid IDispatch of the library that is not a Calibration gives E_NOINTERFACE, as distinct
    // from E_POINTER for a null argument.
    EXPECT_EQ(veltrox_prepare(sensor->dispatch(), nullptr, nullptr, &handle, nullptr),
              E_NOINTERFACE);
    EXPECT_EQ(handle, nullptr);

    // An empty string and a null pointer both stand for the calibration's own unit.
    ASSERT_EQ(veltrox_prepare(cal->dispatch(), "", nullptr, &handle, nullptr), S_OK);
    EXPECT_EQ(veltrox_prepared_convert(nullptr, in.data(), 2, 7, out.data(), 12, 1, nullptr),
              E_POINTER);
    EXPECT_EQ(veltrox_prepared_convert(handle, nullptr, 2, 7, out.data(), 12, 1, nullptr),
              E_POINTER);
    EXPECT_EQ(veltrox_prepared_convert(handle, in.data(), 2, 7, nullptr, 12, 1, nullptr),
              E_POINTER);
    // Null buffers are accepted when there are no rows, in contrast to the calls above.
    EXPECT_EQ(veltrox_prepared_convert(handle, nullptr, 0, 7, nullptr, 0, 1, nullptr), S_OK);
    // The largest row count times 7 does not fit in size_t. The call must report an error and not
    // work with a wrapped product, as the buffer holds just two rows.
    EXPECT_EQ(veltrox_prepared_convert(handle, in.data(), std::numeric_limits<size_t>::max(), 7,
                                       out.data(), 12, 1, nullptr),
              veltrox::errUnknown);

    EXCEPINFO error{};
    // The buffers are large enough for two rows; only the width of 6 is wrong, because
    // compensation requires the seventh channel.
    EXPECT_EQ(veltrox_prepared_convert(handle, in.data(), 2, 6, out.data(), 12, 1, &error),
              veltrox::errBadVoltages);
    EXPECT_EQ(automation::bstrToUtf8(error.bstrSource), "F/T Module");
    EXPECT_EQ(automation::bstrToUtf8(error.bstrDescription), "7 voltage channels expected.");
    EXPECT_EQ(error.dwHelpContext, 1306u);
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrHelpFile);

    // Value 13 is the thermistor reading of row 1, so the width passes and the error is one of a
    // row's values.
    in[1 * 7 + 6] = std::numeric_limits<double>::infinity();
    // A second structure, because the strings of the first have been freed and its pointers are
    // stale.
    EXCEPINFO rowError{};
    EXPECT_EQ(veltrox_prepared_convert(handle, in.data(), 2, 7, out.data(), 12, 1, &rowError),
              veltrox::errUnknown);
    EXPECT_EQ(automation::bstrToUtf8(rowError.bstrDescription), kInvalidCall + " (row 1)");
    EXPECT_EQ(rowError.dwHelpContext, 1312u);
    SysFreeString(rowError.bstrSource);
    SysFreeString(rowError.bstrDescription);
    SysFreeString(rowError.bstrHelpFile);

    // References: one more kept past the first release, then the last given back.
    veltrox_prepared_addref(handle);
    veltrox_prepared_release(handle);
    // Puts a finite reading back, so that the next call fails only if the handle did not survive
    // the first release.
    in[1 * 7 + 6] = 2.5;
    EXPECT_EQ(veltrox_prepared_convert(handle, in.data(), 2, 7, out.data(), 12, 1, nullptr), S_OK);
    // Gives back the last reference held here; the handle must not be used after this.
    veltrox_prepared_release(handle);

    // A null handle is tolerated by these four functions: the two queries answer 0, and addref and
    // release just have to return.
    EXPECT_EQ(veltrox_prepared_axes(nullptr), 0u);
    EXPECT_EQ(veltrox_prepared_channels(nullptr), 0u);
    veltrox_prepared_addref(nullptr);
    veltrox_prepared_release(nullptr);
}

} // namespace
