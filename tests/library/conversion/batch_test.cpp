// Batch conversion: bit-identical to the per-sample conversion on every path,
// errors naming the first offending row, and the plain C function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <automation/text.hpp>
#include <veltrox/veltrox_batch.h>

#include "conversion_fixture.hpp"
#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"

namespace {

using namespace conversion_testing;
using testing_support::raises;

const std::vector<double> kBiasSlopes{0.0041, -0.0039, 0.0052, -0.0029, 0.0046, -0.0035};
// ErrorsNameTheFirstOffendingRow relies on channel 3 being exactly 0.0010 here: a temperature
// difference of 1000 then makes its denominator 0. The other channels stay clear of 0, such as 1 -
// 1000 * 0.0012 = -0.2.
const std::vector<double> kGainSlopes{0.0012, 0.0011, 0.0013, 0.0010, 0.0012, 0.0013};

// The calibration shared by the tests below: six gauges with bias and gain slopes, a basic
// transform and a thermistor reference. With compensation on, a sample needs seven channels, the
// thermistor reading coming last; tests that use rows of six switch compensation off first, unless
// they want the count error.
CalibrationFile batchFile() {
    CalibrationFile file;
    file.forceUnits = "N";
    file.torqueUnits = "Nm";
    file.distUnits = "mm";
    file.axes = sixAxes();
    file.basicTransform = R"(Dz="12.5" Ry="-15")";
    file.biasSlopes = kBiasSlopes;
    file.gainSlopes = kGainSlopes;
    file.thermistor = 2.4837;
    return file;
}

// One way to set up a calibration and call it. The channels field is the width of an input row,
// which may exceed what the conversion needs: rows of 9 without compensation carry three extra
// values. Results are six per row whatever the width.
struct Setting {
    const char* what;
    bool compensation;
    bool bias;
    bool tools;
    std::size_t channels;
    std::string force, torque;
};

class BatchTest : public ::testing::Test {
protected:
    TempFolder folder;
};

// Every row of a batch equals, bit for bit, the same sample converted on its
// own through the native overload, through a VARIANT array and through the C
// function, whatever the settings.
TEST_F(BatchTest, BatchAndPerSampleAreBitIdentical) {
    const Setting settings[] = {
        {"plain", false, false, false, 6, "", ""},
        {"biased", false, true, false, 6, "lbf", "in-lb"},
        {"compensated", true, false, false, 7, "", ""},
        {"compensated and biased with tools", true, true, true, 7, "kN", "Nmm"},
        {"extra channels", false, true, true, 9, "g", "kgcm"},
        {"compensated, extra channel", true, true, false, 8, "N", "Nm"},
    };
    // 257 is 64 groups of four and one row over, so the rows cannot all fall into full groups of
    // four.
    const std::size_t rows = 257;
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.what);
        auto cal = loadCalibration(folder, batchFile());
        cal->LetTempCompEnabled(s.compensation);
        if (s.tools) {
            auto tools = cal->ToolTransforms();
            tools->Add("Dx", 7.5, "mm");
            tools->Add("Rz", 33, "degrees");
        }
        const std::vector<double> in = randomSamples(rows, s.channels, 42);
        if (s.bias) {
            // The bias is the first input row, which makes the six results of that row exactly 0;
            // this is checked at the end of the loop.
            cal->Bias(doubles(std::vector<double>(in.begin(), in.begin() + s.channels)));
        }

        // The batch runs first on the newly loaded calibration, so it has to build the matrix
        // itself. The conversions after it can use the cache it leaves.
        std::vector<double> batch(rows * 6);
        cal->ConvertBatch(in, s.channels, batch, s.force, s.torque);

        std::vector<double> native(rows * 6);
        std::vector<double> viaVariant;
        for (std::size_t r = 0; r < rows; ++r) {
            // Input and output advance by different steps: with 9 channels, row 2 starts at
            // voltage 18 but at result 12.
            const std::span<const double> sample(in.data() + r * s.channels, s.channels);
            cal->ConvertToFT(sample, std::span<double>(native.data() + r * 6, 6), s.force,
                             s.torque);
            const std::vector<double> one = resultValues(
                cal->ConvertToFT(doubles({sample.begin(), sample.end()}, 1), s.force, s.torque));
            viaVariant.insert(viaVariant.end(), one.begin(), one.end());
        }

        std::vector<double> viaC(rows * 6);
        EXCEPINFO error{};
        // ASSERT rather than EXPECT: after a failure viaC would not hold a full set of results,
        // and comparing it would only add noise.
        ASSERT_EQ(veltrox_convert_batch(cal->dispatch(), in.data(), rows, s.channels, viaC.data(),
                                        viaC.size(), s.force.c_str(), s.torque.c_str(), &error),
                  S_OK);

        // The comparison is of bits because == would accept -0.0 for 0.0 and so miss a path that
        // computes in another order.
        EXPECT_TRUE(sameBits(batch, native));
        EXPECT_TRUE(sameBits(batch, viaVariant));
        EXPECT_TRUE(sameBits(batch, viaC));
        if (s.bias) {
            for (std::size_t i = 0; i < 6; ++i) {
                EXPECT_EQ(batch[i], 0.0) << i; // the first row is the bias itself
            }
        }
    }
}

// A batch that follows a settings change rebuilds the matrix just as a
// single conversion does, and the cache it leaves serves later conversions.
TEST_F(BatchTest, BatchUsesAndUpdatesTheCache) {
    auto cal = loadCalibration(folder, batchFile());
    // The rows here are six wide; with compensation on they would be refused for lacking the
    // seventh channel.
    cal->LetTempCompEnabled(false);
    const std::vector<double> in = randomSamples(10, 6, 7);
    std::vector<double> out(60);
    cal->ConvertBatch(in, 6, out, "lb", "");
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());
    std::vector<double> one(6);
    // Names the same force unit as the batch, so this single conversion can be served by the
    // matrix the batch left. It must reproduce the first six of the 60 results.
    cal->ConvertToFT(std::span<const double>(in.data(), 6), one, "lb");
    EXPECT_TRUE(sameBits(one, std::vector<double>(out.begin(), out.begin() + 6)));
}

TEST_F(BatchTest, ErrorsNameTheFirstOffendingRow) {
    auto cal = loadCalibration(folder, batchFile());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> in = randomSamples(20, 7, 3);
    // Two rows are spoiled, 5 and 9, and the error must name the lower one. Row 5 is hit at
    // element 37, its third channel.
    in[5 * 7 + 2] = nan;
    in[9 * 7 + 0] = nan;
    std::vector<double> out(20 * 6, -1.0);
    EXPECT_TRUE(raises([&] { cal->ConvertBatch(in, 7, out); }, veltrox::errUnknown,
                       "Internal error: Invalid procedure call or argument (row 5)", 1312));
    // The rows before the offending one hold their results.
    std::vector<double> first(6);
    // Row 4 is the last one before the failure. Its input is untouched, so converting it alone
    // must give results 24 to 29 of the batch.
    cal->ConvertToFT(std::span<const double>(in.data() + 4 * 7, 7), first);
    EXPECT_TRUE(sameBits(first, std::vector<double>(out.begin() + 4 * 6, out.begin() + 5 * 6)));

    // A zero denominator in row 0 (the row converted before the shared steps).
    // With the reference 2.5 and a reading of 1002.5, d = 1000 and channel 3
    // divides by 1 - 1000 * 0.0010 = 0.
    std::vector<double> zero = randomSamples(3, 7, 4);
    // Element 6 is the thermistor reading of row 0.
    zero[6] = 1002.5;
    CalibrationFile exact = batchFile();
    // The usual reference of 2.4837 would give a difference of 1000.0163, and the denominator
    // would miss 0.
    exact.thermistor = 2.5;
    auto exactCal = loadCalibration(folder, exact);
    std::vector<double> out3(18);
    EXPECT_TRUE(raises([&] { exactCal->ConvertBatch(zero, 7, out3); }, veltrox::errUnknown,
                       "Internal error: Division by zero (row 0)", 1312));

    // The count of each row.
    std::vector<double> six = randomSamples(4, 6, 5);
    std::vector<double> out4(24);
    EXPECT_TRUE(raises([&] { cal->ConvertBatch(six, 6, out4); }, veltrox::errBadVoltages,
                       "7 voltage channels expected. (row 0)", 1306));
}

// Uncompensated six-channel batches go through the path that converts four
// samples at a time; a failing group is redone sample by sample, so the error
// still names the first offending row and the rows before it hold results.
TEST_F(BatchTest, ErrorsInsideFourSampleGroupsNameTheirRow) {
    struct Case {
        const char* what;
        std::size_t row;
        double value;
        std::string description;
    };
    // Counted in groups of four from row 0, the bad rows sit at different places: 13 is second in
    // 12 to 15, 40 is first in 40 to 43, and 22 is third in 20 to 23. The value 1e308 is itself a
    // finite double, so the overflow has to arise during the calculation.
    const Case cases[] = {
        {"a NaN", 13, std::numeric_limits<double>::quiet_NaN(),
         "Internal error: Invalid procedure call or argument (row 13)"},
        {"an infinity", 40, -std::numeric_limits<double>::infinity(),
         "Internal error: Invalid procedure call or argument (row 40)"},
        {"an overflow", 22, 1e308, "Internal error: Overflow (row 22)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto cal = loadCalibration(folder, batchFile());
        cal->LetTempCompEnabled(false);
        std::vector<double> in = randomSamples(64, 6, 11);
        cal->Bias(doubles(std::vector<double>(in.begin(), in.begin() + 6)));
        std::vector<double> out(64 * 6);
        cal->ConvertBatch(in, 6, out); // builds the cache: the next call starts with four at a time
        // Results of the clean input, kept to compare the rows that precede the failure.
        const std::vector<double> good = out;
        // Overwrites the whole row, with the sign alternating from channel to channel: for 1e308
        // the row reads 1e308, -1e308, 1e308 and so on.
        for (std::size_t c = 0; c < 6; ++c) {
            in[k.row * 6 + c] = c % 2 == 0 ? k.value : -k.value;
        }
        // Without clearing, results left by the first call would satisfy the comparison below even
        // if the failing call wrote nothing.
        std::fill(out.begin(), out.end(), 0.0);
        EXPECT_TRUE(raises([&] { cal->ConvertBatch(in, 6, out); }, veltrox::errUnknown,
                           k.description, 1312));
        // For row 13 this compares the first 78 results, including row 12, which shares a group
        // with the failing row.
        EXPECT_TRUE(sameBits(std::vector<double>(out.begin(), out.begin() + k.row * 6),
                             std::vector<double>(good.begin(), good.begin() + k.row * 6)));
    }
}

// Errors of the steps all rows share name no row.
TEST_F(BatchTest, SharedStepErrorsNameNoRow) {
    auto cal = loadCalibration(folder, batchFile());
    std::vector<double> in = randomSamples(4, 7, 6);
    std::vector<double> out(24);
    // The units apply to the whole call, so a bad name is reported without a row.
    EXPECT_TRUE(raises([&] { cal->ConvertBatch(in, 7, out, "Newton"); }, veltrox::errBadUnits,
                       "Unknown force units: Newton"));
    // Bias accepts the infinite reading; the error appears only when a conversion uses it. The
    // bias belongs to all rows, so again no row is named although the input itself is fine.
    cal->Bias(doubles({0, std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 2.0}));
    EXPECT_TRUE(raises([&] { cal->ConvertBatch(in, 7, out); }, veltrox::errUnknown,
                       "Internal error: Invalid procedure call or argument", 1312));
}

// Buffers that do not fit the layout are refused with their lengths.
TEST_F(BatchTest, LayoutMustFit) {
    auto cal = loadCalibration(folder, batchFile());
    const std::string invalid = "Internal error: Invalid procedure call or argument";
    // 28 voltages and room for 24 results fit exactly one layout, 4 samples of 7 channels. Each
    // case below changes one number of it.
    std::vector<double> in = randomSamples(4, 7, 8);
    std::vector<double> out(24);
    struct Case {
        const char* what;
        std::size_t channels, results;
        std::string detail;
    };
    // The expected texts follow from the lengths: 28 is not divisible by 5, while 28 / 14 gives 2
    // samples and therefore 12 results.
    const Case cases[] = {
        {"no channels", 0, 24, "0 channels per sample"},
        {"not whole rows", 5, 24, "28 voltages are not a whole number of samples of 5 channels"},
        {"out one short", 7, 23, "23 results for 4 samples of 6 axes: 24 expected"},
        // Rows of 7 read as rows of 14: half as many samples.
        {"rows read too wide", 14, 24, "24 results for 2 samples of 6 axes: 12 expected"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(raises(
            [&] {
                // The output span is cut to the length of the case, which never exceeds the 24
                // elements the vector has.
                cal->ConvertBatch(in, k.channels, {out.data(), k.results});
            },
            veltrox::errUnknown, invalid + " (" + k.detail + ")", 1312));
    }
    // No samples: nothing to do, not even the matrix.
    cal->ConvertBatch(std::span<const double>(), 7, std::span<double>(), "bogus");
    // The matrix is still unbuilt after every call in this test, so the refused layouts above were
    // also turned down before any matrix work. The empty batch did not even look at its unknown
    // unit.
    EXPECT_TRUE(internalsOf(cal).MatrixDirty());
}

// The functions that see both buffers refuse a voltages buffer of another
// length, naming it, where the older ones read it with the width given.
TEST_F(BatchTest, CFunctionsOfBothLengthsRefuseABufferOfAnotherLayout) {
    auto cal = loadCalibration(folder, batchFile());
    const std::vector<double> in = randomSamples(10, 7, 11);
    std::vector<double> out(60);
    std::vector<double> expected(60);
    // The reference for the one case that succeeds.
    cal->ConvertBatch(in, 7, expected);

    veltrox_prepared* prepared = nullptr;
    // The handle belongs to the test until veltrox_prepared_release at the end. Without it the
    // prepared half of the loop has nothing to call, hence ASSERT.
    ASSERT_EQ(veltrox_prepare(cal->dispatch(), nullptr, nullptr, &prepared, nullptr), S_OK);
    // The lengths are what the functions are told; the real buffers keep 70 voltages and 60
    // results throughout. No case claims a buffer longer than it is, apart from the sample count
    // that has to be refused.
    struct Case {
        const char* what;
        std::size_t voltages, samples, channels, results;
        HRESULT hr;
        std::string description;
    };
    const std::string invalid = "Internal error: Invalid procedure call or argument";
    // The product of samples and channels is checked against the stated voltages. In the case of
    // half the size_t range, that product would wrap round, so the message gives no expected
    // number.
    const Case cases[] = {
        {"rows of 7 given as rows of 6", 70, 10, 6, 60, veltrox::errUnknown,
         invalid + " (70 voltages for 10 samples of 6 channels: 60 expected)"},
        {"one sample short", 63, 10, 7, 60, veltrox::errUnknown,
         invalid + " (63 voltages for 10 samples of 7 channels: 70 expected)"},
        {"out one short", 70, 10, 7, 59, veltrox::errUnknown,
         invalid + " (59 results for 10 samples of 6 axes: 60 expected)"},
        {"more values than any buffer holds", 70, std::numeric_limits<size_t>::max() / 2, 7, 60,
         veltrox::errUnknown,
         invalid + " (70 voltages for " + std::to_string(std::numeric_limits<size_t>::max() / 2) +
             " samples of 7 channels: more than any buffer holds)"},
        {"the gauges and the thermistor", 70, 10, 7, 60, S_OK, ""},
    };
    for (const Case& k : cases) {
        // Both functions get the same lengths and must return the same code and the same text,
        // whether they start from the calibration or from the prepared handle.
        for (const bool viaPrepared : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (viaPrepared ? ", prepared" : ", calibration"));
            // Clears the results of the previous pass, so the successful case cannot match through
            // old values.
            std::fill(out.begin(), out.end(), 0.0);
            // Zeroed for each pass, so the strings are null unless the call fills them in.
            EXCEPINFO error{};
            const HRESULT hr =
                viaPrepared
                    ? veltrox_prepared_convert_rows(prepared, in.data(), k.voltages, k.samples,
                                                    k.channels, out.data(), k.results, 2, &error)
                    : veltrox_convert_rows(cal->dispatch(), in.data(), k.voltages, k.samples,
                                           k.channels, out.data(), k.results, nullptr, nullptr, 2,
                                           &error);
            EXPECT_EQ(hr, k.hr);
            EXPECT_EQ(automation::bstrToUtf8(error.bstrDescription), k.description);
            if (k.hr == S_OK) {
                EXPECT_EQ(std::memcmp(out.data(), expected.data(), 60 * sizeof(double)), 0);
            } else {
                // The error is reported twice, as return value and in scode, and the two must
                // agree.
                EXPECT_EQ(error.scode, k.hr);
                EXPECT_EQ(automation::bstrToUtf8(error.bstrSource), "F/T Module");
                EXPECT_EQ(error.dwHelpContext, 1312u);
            }
            // The caller owns the strings in EXCEPINFO and frees them after each pass.
            // SysFreeString does nothing for null, so this also holds after a success.
            SysFreeString(error.bstrSource);
            SysFreeString(error.bstrDescription);
            SysFreeString(error.bstrHelpFile);
        }
    }
    // Null buffers are refused unless their length is 0.
    EXPECT_EQ(veltrox_convert_rows(cal->dispatch(), nullptr, 7, 1, 7, out.data(), 6, nullptr,
                                   nullptr, 1, nullptr),
              E_POINTER);
    EXPECT_EQ(veltrox_prepared_convert_rows(prepared, in.data(), 7, 1, 7, nullptr, 6, 1, nullptr),
              E_POINTER);
    // A null handle or a null calibration is refused with the same code as a null buffer.
    EXPECT_EQ(veltrox_prepared_convert_rows(nullptr, in.data(), 7, 1, 7, out.data(), 6, 1, nullptr),
              E_POINTER);
    EXPECT_EQ(veltrox_convert_rows(nullptr, in.data(), 7, 1, 7, out.data(), 6, nullptr, nullptr, 1,
                                   nullptr),
              E_POINTER);
    EXPECT_EQ(veltrox_convert_rows(cal->dispatch(), nullptr, 0, 0, 7, nullptr, 0, nullptr, nullptr,
                                   1, nullptr),
              S_OK);
    EXPECT_EQ(veltrox_prepared_convert_rows(prepared, nullptr, 0, 0, 7, nullptr, 0, 1, nullptr),
              S_OK);
    // A width the snapshot does not take keeps its own error.
    EXCEPINFO widthError{};
    // 50 voltages are 10 samples of 5 channels, so the lengths agree and the layout check has
    // nothing to refuse. The width error that follows carries no row, unlike that of the batch
    // functions.
    EXPECT_EQ(veltrox_prepared_convert_rows(prepared, in.data(), 50, 10, 5, out.data(), 60, 1,
                                            &widthError),
              veltrox::errBadVoltages);
    EXPECT_EQ(automation::bstrToUtf8(widthError.bstrDescription), "7 voltage channels expected.");
    SysFreeString(widthError.bstrSource);
    SysFreeString(widthError.bstrDescription);
    // Released only after the last call that uses the handle.
    veltrox_prepared_release(prepared);
}

// ---- Threads ---------------------------------------------------------------------

// On any number of threads every row gets the bits of one thread, through the
// C++ member and the C function alike, on the six-by-six paths and the
// general one, whether or not the first call builds the matrix.
TEST_F(BatchTest, ThreadsGiveTheBitsOfOneThread) {
    const Setting settings[] = {
        {"plain, packed", false, false, false, 6, "", ""},
        {"biased with tools", false, true, true, 6, "lbf", "in-lb"},
        {"compensated and biased", true, true, false, 7, "kN", "Nmm"},
        {"extra channels", false, false, false, 9, "", ""},
    };
    // None of the thread counts above 1 divides the rows evenly: 50,003 leaves 1 over for 2
    // threads, 2 for 3, 3 for 8 and 19 for 64. Some run must therefore differ in length or the
    // remainder be handled apart.
    const std::size_t rows = 50'003; // enough rows for eight threads, not a multiple of them
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.what);
        const std::vector<double> in = randomSamples(rows, s.channels, 77);
        std::vector<double> one(rows * 6);
        {
            // The reference comes from a calibration of its own, converted without naming a thread
            // count and gone before the threaded calls begin.
            auto cal = loadCalibration(folder, batchFile());
            cal->LetTempCompEnabled(s.compensation);
            if (s.tools) {
                cal->ToolTransforms()->Add("Rx", 20, "degrees");
            }
            if (s.bias) {
                cal->Bias(doubles(std::vector<double>(in.begin(), in.begin() + s.channels)));
            }
            cal->ConvertBatch(in, s.channels, one, s.force, s.torque);
        }
        // Covers 0 as well as counts far apart; the result may not depend on which one is passed.
        for (unsigned threads : {0u, 2u, 3u, 8u, 64u}) {
            SCOPED_TRACE(threads);
            // A new calibration for each count makes the first call below build the matrix. Its
            // settings must repeat those of the reference exactly, or the bits would differ for
            // reasons unrelated to threads.
            auto cal = loadCalibration(folder, batchFile());
            cal->LetTempCompEnabled(s.compensation);
            if (s.tools) {
                cal->ToolTransforms()->Add("Rx", 20, "degrees");
            }
            if (s.bias) {
                cal->Bias(doubles(std::vector<double>(in.begin(), in.begin() + s.channels)));
            }
            // The fill of -1 shows up any row that no thread has written.
            std::vector<double> many(rows * 6, -1.0);
            cal->ConvertBatch(in, s.channels, many, s.force, s.torque,
                              threads); // builds the matrix
            EXPECT_TRUE(sameBits(one, many));
            std::fill(many.begin(), many.end(), -1.0);
            // The second call finds the matrix already built and goes through the C function, so
            // this loop covers both the cold and the warm start.
            ASSERT_EQ(veltrox_convert_batch_threads(cal->dispatch(), in.data(), rows, s.channels,
                                                    many.data(), many.size(), s.force.c_str(),
                                                    s.torque.c_str(), threads, nullptr),
                      S_OK);
            EXPECT_TRUE(sameBits(one, many));
        }
    }
}

// The error of the first failing row wins, whichever thread meets it first,
// and every row before it holds its result.
TEST_F(BatchTest, ThreadsNameTheFirstFailingRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        // The rows to spoil, not necessarily in ascending order; named is the lowest of them.
        std::vector<std::size_t> badRows;
        std::size_t named;
    };
    // An even split among 8 threads would give runs of 5,000 rows. Row 5,001 would then lie in the
    // second run, 17,000 in the fourth, 31,000 in the seventh and 39,999 in the eighth, so a later
    // run may well fail first.
    const std::size_t rows = 40'000;
    const Case cases[] = {
        {"one bad row in the last run", {39'999}, 39'999},
        {"bad rows in several runs", {31'000, 5'001, 17'000}, 5'001},
        {"row 0, converted before the others", {0, 20'000}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (bool warm : {false, true}) {
            SCOPED_TRACE(warm ? "matrix cached" : "matrix built by the call");
            auto cal = loadCalibration(folder, batchFile());
            cal->LetTempCompEnabled(false);
            std::vector<double> in = randomSamples(rows, 6, 5);
            std::vector<double> good(rows * 6);
            // Provides the clean results and also leaves the matrix cached, which is the warm
            // case.
            cal->ConvertBatch(in, 6, good);
            if (!warm) {
                // Changing the unit and changing it back restores the same settings but drops the
                // cached matrix. The next call has to rebuild it, and its results remain
                // comparable with good.
                cal->LetForceUnits("lb");
                cal->LetForceUnits("N");
            }
            for (std::size_t r : k.badRows) {
                in[r * 6 + 1] = nan;
            }
            std::vector<double> out(rows * 6, 0.0);
            EXPECT_TRUE(raises([&] { cal->ConvertBatch(in, 6, out, "", "", 8); },
                               veltrox::errUnknown,
                               "Internal error: Invalid procedure call or argument (row " +
                                   std::to_string(k.named) + ")",
                               1312));
            // Covers all rows before the named one, whichever thread had them: 239,994 values for
            // row 39,999. For row 0 both ranges are empty and the error text alone is tested.
            EXPECT_TRUE(sameBits(std::vector<double>(out.begin(), out.begin() + k.named * 6),
                                 std::vector<double>(good.begin(), good.begin() + k.named * 6)));
        }
    }
}

// ---- The C function -------------------------------------------------------------

TEST_F(BatchTest, CFunctionReportsErrorsAsInvokeDoes) {
    auto cal = loadCalibration(folder, batchFile());
    std::vector<double> in = randomSamples(3, 7, 9);
    // The thermistor reading of row 2, the last value of the input. Rows 0 and 1 are valid, so the
    // error must name row 2.
    in[2 * 7 + 6] = std::numeric_limits<double>::infinity();
    std::vector<double> out(18);
    EXCEPINFO error{};
    const HRESULT hr = veltrox_convert_batch(cal->dispatch(), in.data(), 3, 7, out.data(),
                                             out.size(), nullptr, "", &error);
    EXPECT_EQ(hr, veltrox::errUnknown);
    EXPECT_EQ(error.scode, veltrox::errUnknown);
    EXPECT_EQ(automation::bstrToUtf8(error.bstrSource), "F/T Module");
    EXPECT_EQ(automation::bstrToUtf8(error.bstrDescription),
              "Internal error: Invalid procedure call or argument (row 2)");
    EXPECT_EQ(error.dwHelpContext, 1312u);
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrHelpFile);

    // A null EXCEPINFO pointer is allowed; the error then arrives through the return value alone.
    EXPECT_EQ(veltrox_convert_batch(cal->dispatch(), in.data(), 3, 7, out.data(), out.size(),
                                    "bogus", nullptr, nullptr),
              veltrox::errBadUnits);
    // Rows of six against a calibration that expects seven channels. The values do not matter,
    // since the count is refused first.
    std::vector<double> six(18);
    EXCEPINFO countError{};
    EXPECT_EQ(veltrox_convert_batch(cal->dispatch(), six.data(), 3, 6, out.data(), out.size(),
                                    nullptr, nullptr, &countError),
              veltrox::errBadVoltages);
    EXPECT_EQ(automation::bstrToUtf8(countError.bstrDescription),
              "7 voltage channels expected. (row 0)");
    EXPECT_EQ(countError.dwHelpContext, 1306u);
    SysFreeString(countError.bstrSource);
    SysFreeString(countError.bstrDescription);
}

TEST_F(BatchTest, CFunctionChecksItsArguments) {
    auto cal = loadCalibration(folder, batchFile());
    std::vector<double> in = randomSamples(2, 7, 10);
    std::vector<double> out(12);
    EXPECT_EQ(
        veltrox_convert_batch(nullptr, in.data(), 2, 7, out.data(), 12, nullptr, nullptr, nullptr),
        E_POINTER);
    EXPECT_EQ(veltrox_convert_batch(cal->dispatch(), nullptr, 2, 7, out.data(), 12, nullptr,
                                    nullptr, nullptr),
              E_POINTER);
    EXPECT_EQ(veltrox_convert_batch(cal->dispatch(), in.data(), 2, 7, nullptr, 12, nullptr, nullptr,
                                    nullptr),
              E_POINTER);
    // With no samples and no room for results, null buffers are accepted.
    EXPECT_EQ(veltrox_convert_batch(cal->dispatch(), nullptr, 0, 7, nullptr, 0, nullptr, nullptr,
                                    nullptr),
              S_OK);

    // Another of the library's objects is not a Calibration.
    auto sensor = automation::make<veltrox::FTSensor>();
    EXPECT_EQ(veltrox_convert_batch(sensor->dispatch(), in.data(), 2, 7, out.data(), 12, nullptr,
                                    nullptr, nullptr),
              E_NOINTERFACE);

    // An object of the host's that answers every identifier, ours included, is
    // still not one of our Calibrations.
    struct Impostor final : IDispatch {
        // Succeeds for whatever identifier is asked and returns the object itself, so a successful
        // QueryInterface proves nothing about the type.
        HRESULT QueryInterface(REFIID, void** object) override {
            *object = this;
            return S_OK;
        }
        // The object lives on the stack, so the counts are constants and Release never destroys
        // it.
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                       UINT*) override {
            return E_NOTIMPL;
        }
        // Stands where a real Calibration would keep members. Were the pointer cast to the
        // library's class, it would read these bytes, filled with 0x41 below so that they do not
        // pass for null pointers or zeros.
        char garbage[64];
    } impostor;
    std::memset(impostor.garbage, 0x41, sizeof impostor.garbage);
    EXPECT_EQ(veltrox_convert_batch(&impostor, in.data(), 2, 7, out.data(), 12, nullptr, nullptr,
                                    nullptr),
              E_NOINTERFACE);

    // A count of samples whose values no buffer could hold.
    EXCEPINFO error{};
    // Half the size_t range times 7 channels does not fit in size_t, so the call must fail before
    // it touches the small buffers. This function reports plain Overflow, where
    // veltrox_convert_rows describes the lengths.
    EXPECT_EQ(veltrox_convert_batch(cal->dispatch(), in.data(),
                                    std::numeric_limits<size_t>::max() / 2, 7, out.data(), 12,
                                    nullptr, nullptr, &error),
              veltrox::errUnknown);
    EXPECT_EQ(automation::bstrToUtf8(error.bstrDescription), "Internal error: Overflow");
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrDescription);
}

} // namespace
