// ConvertToFT, Bias and ClearBias through C++ and through IDispatch::Invoke,
// and an end-to-end comparison with an independent dense computation.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <veltrox/veltrox.h>

#include "conversion_fixture.hpp"
#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"

namespace {

using namespace conversion_testing;
using automation::Variant;
using testing_support::byRef;
using testing_support::failedWith;
using testing_support::missing;
using testing_support::raises;
using testing_support::str;

// Each test drives ConvertToFT, Bias and ClearBias both as C++ methods and by these ids through
// dispatch(), so both routes are held to the same error code and text.
constexpr DISPID kConvertToFT = VELTROX_DISPID_CALIBRATION_CONVERTTOFT;
constexpr DISPID kBias = VELTROX_DISPID_CALIBRATION_BIAS;
constexpr DISPID kClearBias = VELTROX_DISPID_CALIBRATION_CLEARBIAS;

const std::vector<double> kBiasSlopes{0.0041, -0.0039, 0.0052, -0.0029, 0.0046, -0.0035};
// The entry at index 3 has to stay 0.0010: ArithmeticFailuresAreInternalErrors picks a reading
// 1000 above kReference so that 1 - 1000 * 0.0010 is exactly 0. A new value here needs a new
// reading there.
const std::vector<double> kGainSlopes{0.0012, 0.0011, 0.0013, 0.0010, 0.0012, 0.0013};
constexpr double kReference = 2.5;
// The values are all different, so a swapped channel shows in the result, and each is an exact
// binary fraction, so none is rounded before the conversion starts.
const std::vector<double> kSample{0.25, -0.5, 1.0, 0.75, -1.25, 2.0};

// Takes the vector by value, so appending a reading to kSample leaves the shared constant alone.
// Calls nest to append several values in order: with(with(kSample, 99.0), -3.0) ends in 99.0,
// -3.0.
std::vector<double> with(std::vector<double> v, double last) {
    v.push_back(last);
    return v;
}

CalibrationFile plainFile() {
    CalibrationFile file;
    file.axes = sixAxes();
    return file;
}

// A calibration loaded from this file starts with compensation on and so asks for seven values.
// Tests that want the uncompensated path must call LetTempCompEnabled(false) first.
CalibrationFile compensatedFile() {
    CalibrationFile file = plainFile();
    file.biasSlopes = kBiasSlopes;
    file.gainSlopes = kGainSlopes;
    file.thermistor = kReference;
    return file;
}

// W × x for the matrix that GetMatrix gives in the current units.
std::vector<double> expectedFor(veltrox::Calibration& cal, const std::vector<double>& x) {
    // The matrix comes from the calibration under test, so a comparison with this result checks
    // how voltages are prepared and multiplied, not whether the matrix itself is right.
    // ConversionEqualsAnIndependentComputation covers the matrix.
    const Variant m = cal.GetMatrix();
    const automation::SafeArrayView a = m.array();
    const ULONG rows = a.count(1);
    const ULONG columns = a.count(2);
    std::vector<double> r(rows, 0.0);
    for (ULONG i = 0; i < rows; ++i) {
        for (ULONG j = 0; j < columns; ++j) {
            // The array is stored column by column: with 6 rows, row 2 of column 1 is element 2 +
            // 1 * 6 = 8. Columns beyond the end of x count as 0. Callers compare with EXPECT_EQ,
            // so the order of summation matters: another order could round differently in the last
            // bit.
            r[i] = a.dataAs<double>()[i + j * rows] * (j < x.size() ? x[j] : 0.0) + r[i];
        }
    }
    return r;
}

class ConversionTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so calibration files written here are
    // shared within one test but not between tests.
    TempFolder folder;
};

// ---- Channel counts and element types -------------------------------------------

TEST_F(ConversionTest, ChannelCountsUseTheConstantsSixAndSeven) {
    auto plain = loadCalibration(folder, plainFile());
    auto tc = loadCalibration(folder.write("tc.xml", toXml(compensatedFile())));
    const std::string six = "6 voltage channels expected.";
    const std::string seven = "7 voltage channels expected.";

    // raises runs the lambda and checks the error it throws, while failedWith checks the outcome
    // that a dispatch call returns. Both get the same expected code, text and 1306.
    EXPECT_TRUE(raises(
        [&] {
            plain->ConvertToFT(doubles({1, 2, 3, 4, 5}));
        },
        veltrox::errBadVoltages, six, 1306));
    // The six values of kSample are enough without compensation but one short here, because the
    // thermistor reading has to be supplied as well.
    EXPECT_TRUE(
        raises([&] { tc->ConvertToFT(doubles(kSample)); }, veltrox::errBadVoltages, seven, 1306));
    // Left uninitialised on purpose: both calls that receive it must fail, and nothing reads it
    // afterwards.
    double out[6];
    const double five[] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(raises([&] { plain->ConvertToFT(five, out); }, veltrox::errBadVoltages, six, 1306));
    EXPECT_TRUE(
        raises([&] { tc->ConvertToFT(kSample, out); }, veltrox::errBadVoltages, seven, 1306));

    Variant shortArray = doubles({1, 2, 3, 4, 5});
    EXPECT_TRUE(
        failedWith(testing_support::call(plain->dispatch(), kConvertToFT, {byRef(shortArray)}),
                   veltrox::errBadVoltages, six, 1306));
    Variant sixValues = doubles(kSample);
    EXPECT_TRUE(failedWith(testing_support::call(tc->dispatch(), kConvertToFT, {byRef(sixValues)}),
                           veltrox::errBadVoltages, seven, 1306));
}

// Any lower bound; element k counted from it is channel k; elements after
// the sixth are ignored (compensation off).
TEST_F(ConversionTest, LowerBoundAndExtraElements) {
    auto cal = loadCalibration(folder, plainFile());
    const std::vector<double> expected = expectedFor(*cal, kSample);
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(kSample, 1))), expected);
    // With lower bound -7, channel 0 sits at index -7 and channel 5 at index -2, so code that
    // assumed indices from 0 or 1 would fail here.
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(kSample, -7))), expected);
    // Eight values at indices 1 to 8: 99.0 and -3.0 sit at 7 and 8 and must not reach the matrix.
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(with(with(kSample, 99.0), -3.0), 1))),
              expected);
    // An ignored element takes part in no arithmetic, so even a NaN there is harmless.
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(with(kSample, std::nan(""))))), expected);
}

// With compensation on, the seventh value is the thermistor reading and drops
// out after compensating; an eighth value is one more compensated channel
// that drops out too.
TEST_F(ConversionTest, ThermistorReadingIsTheLastElement) {
    auto cal = loadCalibration(folder, compensatedFile());
    // The reading is 0.6 away from kReference, so the correction really changes the voltages. A
    // reading equal to the reference would pass even if compensation did nothing.
    const double reading = 3.1;
    const std::vector<double> v = with(kSample, reading);
    std::vector<double> corrected = compensate(v, kReference, kBiasSlopes, kGainSlopes);
    // The reading must still be the last element while compensate runs, and must go before the
    // matrix product, which takes gauge values only.
    corrected.pop_back();
    const std::vector<double> expected = expectedFor(*cal, corrected);
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(v))), expected);

    // The reading is now at index 7 and 0.375 at index 6. Code that always took index 6 as the
    // reading would use 0.375 and miss the expected values, which are unchanged because the six
    // gauge values and the reading are.
    const std::vector<double> eight = with(with(kSample, 0.375), reading);
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(eight))), expected);

    cal->LetTempCompEnabled(false);
    // With compensation off, the same seven values give the result of the raw six: the reading is
    // then just an extra element to ignore.
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(v))), expectedFor(*cal, kSample));
}

// Elements of any type that the run time reads as numbers.
TEST_F(ConversionTest, ElementsAreReadAsNumbers) {
    setenv("LC_ALL", "C", 1); // text elements are read in the user's locale
    auto cal = loadCalibration(folder, plainFile());
    // These are the numbers the mixed array below must turn into: the text gives 1.5, true gives
    // -1 and not 1, and the empty element gives 0.
    const std::vector<double> expected = expectedFor(*cal, {1.5, -1.0, 0.0, 2.0, 0.0, 3.0});
    const Variant mixed =
        variants({Variant::fromString("1.5"), Variant::fromBool(true), Variant(),
                  Variant::fromInt16(2), Variant::fromDouble(0.0), Variant::fromInt32(3)},
                 1);
    EXPECT_EQ(resultValues(cal->ConvertToFT(mixed)), expected);

    // Here the array itself is typed as 16-bit integers instead of holding a variant per element,
    // so the pointer type passed to dataAs has to match VT_I2.
    automation::SafeArray shorts = automation::SafeArray::vector(VT_I2, 0, 6);
    const std::int16_t values[] = {1, -2, 3, 0, 5, 6};
    std::copy(values, values + 6, shorts.dataAs<std::int16_t>());
    // The array is moved into the Variant, so shorts must not be used after this line.
    EXPECT_EQ(resultValues(cal->ConvertToFT(Variant::fromArray(std::move(shorts)))),
              expectedFor(*cal, {1, -2, 3, 0, 5, 6}));

    const Variant doublesInVariants =
        variants({Variant::fromDouble(0.25), Variant::fromDouble(-0.5), Variant::fromDouble(1.0),
                  Variant::fromDouble(0.75), Variant::fromDouble(-1.25), Variant::fromDouble(2.0)});
    EXPECT_EQ(resultValues(cal->ConvertToFT(doublesInVariants)), expectedFor(*cal, kSample));
}

TEST_F(ConversionTest, BadHostArrays) {
    auto cal = loadCalibration(folder, plainFile());
    const std::string notNumeric = "Voltage values must be numeric.";
    // The array has the required six elements, so the count check passes and the failure can only
    // come from the text at index 1.
    const Variant text =
        variants({Variant::fromDouble(1), Variant::fromString("abc"), Variant::fromDouble(1),
                  Variant::fromDouble(1), Variant::fromDouble(1), Variant::fromDouble(1)});
    EXPECT_TRUE(raises([&] { cal->ConvertToFT(text); }, veltrox::errBadVoltages, notNumeric, 1306));
    // byRef needs a variable that can be modified, hence the copy of the const value.
    Variant textVar = text;
    EXPECT_TRUE(failedWith(testing_support::call(cal->dispatch(), kConvertToFT, {byRef(textVar)}),
                           veltrox::errBadVoltages, notNumeric, 1306));

    // No array at all: guarded, so the run time's Type mismatch becomes an internal error.
    EXPECT_TRUE(raises([&] { cal->ConvertToFT(Variant::fromDouble(1.0)); }, veltrox::errUnknown,
                       "Internal error: Type mismatch", 1312));
    Variant number = Variant::fromDouble(1.0);
    EXPECT_TRUE(failedWith(testing_support::call(cal->dispatch(), kConvertToFT, {byRef(number)}),
                           veltrox::errUnknown, "Internal error: Type mismatch", 1312));
}

// NaN and infinite inputs, overflow and a zero denominator are run-time
// failures turned into errUnknown by the guard; no result holds an infinity.
TEST_F(ConversionTest, ArithmeticFailuresAreInternalErrors) {
    auto cal = loadCalibration(folder, compensatedFile());
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With d = 1000, 1 - d * 0.0010 is 0 for channel 3.
    const double zeroReading = kReference + 1000.0;
    // One row per kind of failure: what labels the trace, v holds six voltages followed by the
    // reading, and description is the exact text expected from every entry point.
    struct Case {
        const char* what;
        std::vector<double> v;
        std::string description;
    };
    // In the overflow case the reading equals kReference, so the correction changes nothing and
    // the large voltages reach the matrix product as they are. 1e308 is itself finite, so it is
    // the arithmetic that overflows, not the input that is rejected.
    const Case cases[] = {
        {"a NaN voltage",
         {0, nan, 0, 0, 0, 0, 2.0},
         "Internal error: Invalid procedure call or argument"},
        {"an infinite voltage",
         {0, 0, 0, -inf, 0, 0, 2.0},
         "Internal error: Invalid procedure call or argument"},
        {"an infinite reading",
         {0, 0, 0, 0, 0, 0, inf},
         "Internal error: Invalid procedure call or argument"},
        {"a zero denominator", {1, 1, 1, 1, 1, 1, zeroReading}, "Internal error: Division by zero"},
        {"an overflowing product",
         {1e308, -1e308, 1e308, -1e308, 1e308, -1e308, kReference},
         "Internal error: Overflow"},
    };
    // Each case goes through the array overload, the overload with an output buffer and the
    // dispatch call, which must all report the same error.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(raises([&] { cal->ConvertToFT(doubles(k.v)); }, veltrox::errUnknown,
                           k.description, 1312));
        double out[6];
        EXPECT_TRUE(
            raises([&] { cal->ConvertToFT(k.v, out); }, veltrox::errUnknown, k.description, 1312));
        Variant v = doubles(k.v);
        EXPECT_TRUE(failedWith(testing_support::call(cal->dispatch(), kConvertToFT, {byRef(v)}),
                               veltrox::errUnknown, k.description, 1312));
    }
}

// The same failures without compensation, once the cache is built (the
// short way of a single conversion), and with a non-finite stored bias.
TEST_F(ConversionTest, UncompensatedFailuresWithAValidCache) {
    auto cal = loadCalibration(folder, plainFile());
    // The first conversion builds the cached matrix. The assertion after it stops the test if that
    // did not happen, since the cases below would then take a different path from the one meant
    // here.
    cal->ConvertToFT(doubles(kSample));
    ASSERT_FALSE(internalsOf(cal).MatrixDirty());
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string invalid = "Internal error: Invalid procedure call or argument";
    struct Case {
        const char* what;
        std::vector<double> v;
        std::string description;
    };
    const Case cases[] = {
        {"a NaN voltage", {0, 0, nan, 0, 0, 0}, invalid},
        {"an infinite voltage", {inf, 0, 0, 0, 0, 0}, invalid},
        {"an overflowing product",
         {1e308, -1e308, 1e308, -1e308, 1e308, -1e308},
         "Internal error: Overflow"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        double out[6];
        EXPECT_TRUE(
            raises([&] { cal->ConvertToFT(k.v, out); }, veltrox::errUnknown, k.description, 1312));
        EXPECT_TRUE(raises([&] { cal->ConvertToFT(doubles(k.v)); }, veltrox::errUnknown,
                           k.description, 1312));
        // A failed conversion must leave the cache valid, which also keeps the next case on the
        // cached path.
        EXPECT_FALSE(internalsOf(cal).MatrixDirty());
    }
    // Bias accepts an infinity because it is numeric. The failure appears only when a later
    // conversion uses the stored value, here with a perfectly ordinary sample.
    cal->Bias(doubles({0, 0, 0, 0, inf, 0}));
    EXPECT_TRUE(
        raises([&] { cal->ConvertToFT(doubles(kSample)); }, veltrox::errUnknown, invalid, 1312));
}

// Bias slopes but no gain slopes: compensation meets a slope array shorter
// than the values, an internal error inside ConvertToFT.
TEST_F(ConversionTest, MissingGainSlopesFailTheCompensatedConversion) {
    CalibrationFile file = compensatedFile();
    // Only the gain slopes go. Bias slopes and thermistor reference remain, and the assertion
    // below confirms that compensation is still enabled, so the conversion does reach the missing
    // slopes.
    file.gainSlopes.reset();
    auto cal = loadCalibration(folder, file);
    ASSERT_TRUE(cal->TempCompEnabled());
    // Seven values are passed so that the channel count is satisfied; with six, the test would see
    // errBadVoltages instead.
    EXPECT_TRUE(raises([&] { cal->ConvertToFT(doubles(with(kSample, 3.0))); }, veltrox::errUnknown,
                       "Internal error: Subscript out of range", 1312));
}

// ---- The caller's array and the optional units -----------------------------------

TEST_F(ConversionTest, CallersArrayIsNeverChanged) {
    // Compensation and a stored bias are both active, because these are the steps that would alter
    // the host's array if they worked in place. The array goes in by reference, so such a change
    // would be visible in host.
    auto cal = loadCalibration(folder, compensatedFile());
    const std::vector<double> v = with(kSample, 3.5);
    Variant host = doubles(v, 1);
    cal->Bias(doubles(with(kSample, 2.0)));
    auto r = testing_support::call(cal->dispatch(), kConvertToFT, {byRef(host)});
    ASSERT_EQ(r.hr, S_OK);
    const automation::SafeArrayView a = host.array();
    EXPECT_EQ(std::vector<double>(a.dataAs<double>(), a.dataAs<double>() + a.count(1)), v);
    // The lower bound is checked too: the conversion may count channels from zero internally but
    // must not rebase the caller's array.
    EXPECT_EQ(a.lowerBound(1), 1);
}

TEST_F(ConversionTest, OmittedOrEmptyUnitsMeanTheCurrentOnes) {
    auto cal = loadCalibration(folder, plainFile());
    cal->LetForceUnits("N");
    cal->LetTorqueUnits("Nm");
    Variant v = doubles(kSample);
    // The reference result names both units explicitly; leaving them out, in any of the ways
    // below, must give exactly the same numbers.
    const std::vector<double> expected = resultValues(cal->ConvertToFT(v, "N", "Nm"));
    EXPECT_EQ(resultValues(cal->ConvertToFT(v)), expected);

    // Arguments are the array, the force unit and the torque unit. An argument can be absent,
    // marked as missing or an empty string, and each of the two units can be left out on its own.
    // N-m is a second spelling of Nm, so it changes nothing.
    const std::vector<std::vector<Variant>> argumentLists = {
        {byRef(v)},
        {byRef(v), missing(), missing()},
        {byRef(v), str(""), str("")},
        {byRef(v), str("N"), missing()},
        {byRef(v), missing(), str("N-m")},
    };
    for (const auto& args : argumentLists) {
        auto r = testing_support::call(cal->dispatch(), kConvertToFT, args);
        ASSERT_EQ(r.hr, S_OK) << args.size();
        EXPECT_EQ(resultValues(r.value), expected);
    }
    auto r =
        testing_support::call(cal->dispatch(), kConvertToFT, {byRef(v), str("lb"), str("in-lb")});
    ASSERT_EQ(r.hr, S_OK);
    // Units given in the call override the current N and Nm. The expected values come from a
    // freshly loaded calibration whose units were never changed, so its matrix is still in lb and
    // in-lb.
    EXPECT_EQ(resultValues(r.value), expectedFor(*loadCalibration(folder, plainFile()), kSample));
}

TEST_F(ConversionTest, ResultHasOneElementPerAxisInFileOrder) {
    CalibrationFile file;
    // Each axis reads a different channel with a different factor, so with all inputs at 1 the
    // result is 1 for Tz, 2 for Fx and 3 for Fy. Sorting forces before torques would give 2, 3, 1.
    file.axes = {
        {"Tz", {1, 0, 0, 0, 0, 0}}, {"Fx", {0, 2, 0, 0, 0, 0}}, {"Fy", {0, 0, 3, 0, 0, 0}}};
    auto cal = loadCalibration(folder, file);
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles({1, 1, 1, 1, 1, 1}))),
              (std::vector<double>{1, 2, 3}));
    double three[3];
    cal->ConvertToFT(std::vector<double>{1, 1, 1, 1, 1, 1}, three);
    EXPECT_EQ(std::vector<double>(three, three + 3), (std::vector<double>{1, 2, 3}));
    // The output buffer must have exactly one element per axis. One that is too large is refused
    // as well, rather than partly filled.
    double six[6];
    EXPECT_TRUE(raises(
        [&] {
            cal->ConvertToFT(std::vector<double>{1, 1, 1, 1, 1, 1}, six);
        },
        veltrox::errUnknown,
        "Internal error: Invalid procedure call or argument (6 results for 1 sample of 3 axes: 3 "
        "expected)",
        1312));
}

// More gauges than six: a six-value sample is padded with zeros to NumGages.
TEST_F(ConversionTest, ShortSamplesArePaddedToTheGaugeCount) {
    // Six values satisfy the count check even with eight gauges. Fx then gives 1+2+3+4+5+6 = 21
    // and Tz 8+7+6+5+4+3 = 33, while eight ones give 36 for both.
    CalibrationFile file;
    file.gauges = 8;
    file.axes = {{"Fx", {1, 2, 3, 4, 5, 6, 7, 8}}, {"Tz", {8, 7, 6, 5, 4, 3, 2, 1}}};
    auto cal = loadCalibration(folder, file);
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles({1, 1, 1, 1, 1, 1}))),
              (std::vector<double>{21, 33}));
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles({1, 1, 1, 1, 1, 1, 1, 1}))),
              (std::vector<double>{36, 36}));
}

// ---- Bias -------------------------------------------------------------------------

TEST_F(ConversionTest, BiasedReadingConvertsToZero) {
    // The reading holds six values or seven, depending on whether compensation needs the
    // thermistor value.
    struct Case {
        const char* what;
        bool compensation;
        std::vector<double> reading;
    };
    const Case cases[] = {
        {"compensation off", false, kSample},
        {"compensation on", true, with(kSample, 3.75)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto cal = loadCalibration(folder, compensatedFile());
        cal->LetTempCompEnabled(k.compensation);
        Variant r = doubles(k.reading, 3);
        ASSERT_EQ(testing_support::call(cal->dispatch(), kBias, {byRef(r)}).hr, S_OK);
        // The stored bias is the raw input, including the thermistor reading. It is not
        // compensated when it is stored, which is why compensation can be switched between Bias
        // and a later conversion.
        EXPECT_EQ(internalsOf(cal).BiasVoltages(), k.reading);
        for (double x : resultValues(cal->ConvertToFT(r))) {
            // Exact zero is expected, with no tolerance: sample and bias are the same numbers and
            // go through the same correction, so each difference is x - x.
            EXPECT_EQ(x, 0.0);
        }
    }
}

// A bias of exactly NumGages values taken while compensation is off and used
// with compensation on: its last gauge value stands in as its thermistor reading.
TEST_F(ConversionTest, ShortBiasIsCompensatedWithItsLastValueAsReading) {
    auto cal = loadCalibration(folder, compensatedFile());
    // The order matters: the bias is stored with compensation off, then compensation is switched
    // on, so the six stored values are compensated only during the conversion.
    cal->LetTempCompEnabled(false);
    const std::vector<double> bias{0.125, 0.25, -0.375, 0.5, 0.0625, 2.75};
    cal->Bias(doubles(bias));
    cal->LetTempCompEnabled(true);

    const std::vector<double> v = with(kSample, 3.0);
    std::vector<double> cv = compensate(v, kReference, kBiasSlopes, kGainSlopes);
    // The value 2.75 is used twice, as the sixth gauge value and as the bias's own reading. The
    // bias is therefore corrected for 2.75 - 2.5 = 0.25, while the sample is corrected for 3.0 -
    // 2.5 = 0.5.
    const std::vector<double> cb = compensate(bias, kReference, kBiasSlopes, kGainSlopes);
    std::vector<double> x(6);
    // Only the six gauge values are subtracted; the seventh element of cv is the sample's reading
    // and has no counterpart in cb.
    for (std::size_t i = 0; i < 6; ++i) {
        x[i] = cv[i] - cb[i];
    }
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(v))), expectedFor(*cal, x));
    EXPECT_EQ(internalsOf(cal).BiasVoltages(), bias); // compensation works on a copy
}

TEST_F(ConversionTest, ClearBiasStopsTheSubtraction) {
    auto cal = loadCalibration(folder, plainFile());
    const std::vector<double> plain = resultValues(cal->ConvertToFT(doubles(kSample)));
    cal->Bias(doubles({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}));
    // Shows that the bias has an effect; without this, the return to plain further down would
    // prove nothing.
    EXPECT_NE(resultValues(cal->ConvertToFT(doubles(kSample))), plain);
    ASSERT_EQ(testing_support::call(cal->dispatch(), kClearBias).hr, S_OK);
    // A cleared bias is a single 0.0, neither empty nor six zeros, so code that reads the stored
    // bias must not assume one value per gauge.
    EXPECT_EQ(internalsOf(cal).BiasVoltages(), std::vector<double>{0.0});
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(kSample))), plain);
    // Clearing a bias that is already cleared must leave the same state.
    cal->ClearBias();
    EXPECT_EQ(internalsOf(cal).BiasVoltages(), std::vector<double>{0.0});
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(kSample))), plain);
}

// A failed Bias keeps the stored bias: the count is checked against NumGages
// and every element is checked before anything is stored.
TEST_F(ConversionTest, FailedBiasKeepsTheStoredBias) {
    auto cal = loadCalibration(folder, plainFile());
    const std::vector<double> stored{0.5, 0.25, 0.125, 1, 2, 3};
    cal->Bias(doubles(stored));

    // Valid values stand before the text element, so an implementation that stored while checking
    // would leave 9s in the first two places, and the comparison with stored would show it.
    const Variant notNumeric =
        variants({Variant::fromDouble(9), Variant::fromDouble(9), Variant::fromString("x"),
                  Variant::fromDouble(9), Variant::fromDouble(9), Variant::fromDouble(9)});
    EXPECT_TRUE(raises([&] { cal->Bias(notNumeric); }, veltrox::errBadVoltages,
                       "Voltage values must be numeric.", 1306));
    EXPECT_EQ(internalsOf(cal).BiasVoltages(), stored);

    // Five values fail on the count instead, and the 9s would again show if any of them had been
    // stored.
    Variant five = doubles({9, 9, 9, 9, 9});
    EXPECT_TRUE(failedWith(testing_support::call(cal->dispatch(), kBias, {byRef(five)}),
                           veltrox::errBadVoltages, "6 voltage channels expected.", 1306));
    Variant textVar = notNumeric;
    EXPECT_TRUE(failedWith(testing_support::call(cal->dispatch(), kBias, {byRef(textVar)}),
                           veltrox::errBadVoltages, "Voltage values must be numeric.", 1306));
    EXPECT_EQ(internalsOf(cal).BiasVoltages(), stored);

    // Bias is not guarded: no array is the run time's Type mismatch, unchanged.
    EXPECT_TRUE(raises([&] { cal->Bias(Variant::fromString("1")); }, 13, "Type mismatch",
                       std::nullopt, "Automation"));
    EXPECT_EQ(internalsOf(cal).BiasVoltages(), stored);
}

// Bias keeps every value given, with its lower bound dropped; a failed
// conversion leaves bias and cache as they were.
TEST_F(ConversionTest, BiasKeepsAllValuesAndFailedConversionsChangeNothing) {
    auto cal = loadCalibration(folder, compensatedFile());
    cal->Bias(doubles({1, 2, 3, 4, 5, 6, 7, 8}, -2));
    EXPECT_EQ(internalsOf(cal).BiasVoltages(), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Seven values are enough here although eight are stored as bias. The call also builds the
    // cache, so that the failures below have a valid one to preserve.
    cal->ConvertToFT(doubles(with(kSample, 7.0)));
    ASSERT_FALSE(internalsOf(cal).MatrixDirty());
    // The two failures come from different checks: too few values in the first call, an unknown
    // force unit with valid voltages in the second.
    EXPECT_THROW(cal->ConvertToFT(doubles({1, 2, 3})), automation::Error);
    EXPECT_THROW(cal->ConvertToFT(doubles(with(kSample, 3.0)), "bad"), automation::Error);
    EXPECT_EQ(internalsOf(cal).BiasVoltages(), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());
}

// A NaN stored as bias (it is a number to the run time) fails each
// conversion as an invalid operation rather than yielding NaN.
TEST_F(ConversionTest, NonFiniteBiasFailsTheConversion) {
    // Both modes are run because the bias takes a different path in each: it is compensated before
    // the subtraction in one and subtracted as stored in the other.
    for (bool compensation : {false, true}) {
        SCOPED_TRACE(compensation);
        auto cal = loadCalibration(folder, compensatedFile());
        cal->LetTempCompEnabled(compensation);
        cal->Bias(doubles({0, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 2.0}));
        EXPECT_TRUE(raises([&] { cal->ConvertToFT(doubles(with(kSample, 2.0))); },
                           veltrox::errUnknown,
                           "Internal error: Invalid procedure call or argument", 1312));
    }
}

// ---- End to end ---------------------------------------------------------------------

// The unit factors of the vocabulary, written out independently.
const std::map<std::string, double> kForce{
    {"lb", 1},          {"lbf", 1},           {"klb", 0.001},
    {"klbf", 0.001},    {"N", 4.44822161526}, {"kN", 0.00444822161526},
    {"kg", 0.45359237}, {"g", 453.59237}};
// Each table says how many of a unit make one base unit, which is lb, in-lb or in. A ratio of two
// entries converts between units, and different spellings of one unit carry the same number.
const std::map<std::string, double> kTorque{{"in-lb", 1},
                                            {"ft-lb", 0.08333333333},
                                            {"Nm", 0.112984829028},
                                            {"N-m", 0.112984829028},
                                            {"Nmm", 112.984829028},
                                            {"kgcm", 1.1521246198},
                                            {"kNm", 0.000112984829028}};
// For example, 0.5 in becomes 0.5 / 1 * 25.4 = 12.7 mm: divide by the entry of the old unit,
// multiply by that of the new one.
const std::map<std::string, double> kDist{
    {"in", 1}, {"m", 0.0254}, {"cm", 2.54}, {"mm", 25.4}, {"ft", 0.08333333333}};
const double kRadian = 3.14159265358979 / 180.0;

// The first letter of axis selects a displacement (D) or a rotation (R), the second the direction
// x, y or z.
struct Move {
    std::string axis;
    double value;
    std::string units;
};

// One transform as a 6 × 6 matrix in the calibration's units (distances in
// calDist, torques in calTorque through k, angles in degrees).
Dense moveMatrix(const Move& m, const std::string& calDist, double k) {
    if (m.axis[0] == 'D') {
        // The distance is converted to calDist and then multiplied by k, so that force times
        // distance comes out in the torque unit. For 0.5 in with mm and k = 0.001 this gives 12.7
        // * 0.001 = 0.0127. A unit that is not in kDist makes at() throw.
        const double d = m.value / kDist.at(m.units) * kDist.at(calDist) * k;
        return translation(m.axis == "Dx" ? d : 0, m.axis == "Dy" ? d : 0, m.axis == "Dz" ? d : 0);
    }
    // Only radians and rad are converted; any other unit text is taken to mean degrees.
    const double degrees = m.units == "radians" || m.units == "rad" ? m.value / kRadian : m.value;
    // Subtracting 'x' maps x, y and z to axis numbers 0, 1 and 2.
    return rotation(m.axis[1] - 'x', degrees);
}

// A bias of nullopt means that Bias is never called, which differs from a bias of zeros. Empty
// force and torque ask for the current units, which are the file's own N and Nm.
struct Scenario {
    const char* what;
    bool compensation;
    std::optional<std::vector<double>> bias;
    std::vector<Move> tools;
    std::string force, torque;
};

TEST_F(ConversionTest, ConversionEqualsAnIndependentComputation) {
    // Calibration in N, Nm and mm with a built-in move 12.5 mm along z and a
    // turn of 30 degrees about x, and temperature-compensation data.
    CalibrationFile file = compensatedFile();
    file.forceUnits = "N";
    file.torqueUnits = "N-m";
    file.distUnits = "mm";
    file.angleUnits = "deg";
    file.basicTransform = R"(Dz="12.5" Rx="30")";
    // Repeats the file's basicTransform for the independent computation. The two must agree in
    // values and order, since translation and rotation do not commute.
    const std::vector<Move> basic{{"Dz", 12.5, "mm"}, {"Rx", 30, "degrees"}};

    const Scenario scenarios[] = {
        {"compensated, biased, three tool moves, lbf and ft-lb",
         true,
         with({0.031, -0.022, 0.015, 0.042, -0.017, 0.009}, 2.61),
         {{"Dx", 5, "mm"}, {"Rz", 90, "degrees"}, {"Dy", 0.5, "in"}},
         "lbf",
         "ft-lb"},
        {"uncompensated, no bias, a turn in radians, kN and Nmm",
         false,
         std::nullopt,
         {{"Ry", 0.3, "rad"}},
         "kN",
         "Nmm"},
        {"compensated, no bias, no tool moves, g and kgcm", true, std::nullopt, {}, "g", "kgcm"},
        {"bias of six values used compensated, klbf and kNm",
         true,
         std::vector<double>{0.011, 0.012, -0.013, 0.014, 0.015, 2.2},
         {{"Rx", -45, "degrees"}, {"Dz", -0.02, "m"}},
         "klbf",
         "kNm"},
        {"the file's units, a move in cm",
         false,
         std::vector<double>{0.1, -0.1, 0.2, -0.2, 0.3, -0.3},
         {{"Dz", 3, "cm"}},
         "",
         ""},
    };
    // Every sample carries a reading as its seventh value, which uncompensated scenarios ignore.
    // The readings lie above, below and close to the reference of 2.5, so the correction changes
    // sign and also becomes very small.
    const std::vector<std::vector<double>> samples{
        {0.25, -0.5, 1.0, 0.75, -1.25, 2.0, 3.1},
        {-2.5, 1.5, 0.125, -0.875, 4.0, -3.25, 1.7},
        {0.001, 0.002, -0.003, 0.004, -0.005, 0.006, 2.4837},
    };

    // Turns N times mm into Nm: 0.112984829028 / (25.4 * 4.44822161526) is 0.001.
    const double k = kTorque.at("Nm") / (kDist.at("mm") * kForce.at("N"));
    Dense c;
    for (const AxisRow& a : file.axes) {
        std::vector<double> row;
        for (double v : a.values) {
            // The file gives each row together with a scale, and the matrix needs the values with
            // that scale divided out.
            row.push_back(v / a.scale);
        }
        c.push_back(row);
    }
    Dense tb = identity6();
    for (const Move& m : basic) {
        // Each move is multiplied on the left, so the first one listed acts first: after Dz and
        // Rx, tb is Rx times Dz.
        tb = multiply(moveMatrix(m, "mm", k), tb);
    }

    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        // A new calibration for each scenario, so that tool moves, bias and the compensation
        // setting do not carry over.
        auto cal = loadCalibration(folder, file);
        cal->LetTempCompEnabled(s.compensation);
        for (const Move& m : s.tools) {
            // Moves are added in list order, and the loop that builds tu must follow the same
            // order for the results to match.
            cal->ToolTransforms()->Add(m.axis, m.value, m.units);
        }
        if (s.bias) {
            cal->Bias(doubles(*s.bias));
        }

        Dense tu = identity6();
        for (const Move& m : s.tools) {
            tu = multiply(moveMatrix(m, "mm", k), tu);
        }
        const std::string f = s.force.empty() ? "N" : s.force;
        const std::string t = s.torque.empty() ? "Nm" : s.torque;
        Dense scale(6, std::vector<double>(6, 0.0));
        for (int i = 0; i < 6; ++i) {
            // Rows 0 to 2 are forces and rows 3 to 5 torques, each scaled from the file's unit to
            // the requested one. From N to lbf the factor is 1 / 4.44822161526, about 0.2248.
            scale[i][i] = i < 3 ? kForce.at(f) / kForce.at("N") : kTorque.at(t) / kTorque.at("Nm");
        }
        // Read from right to left: calibration matrix, built-in move, tool moves, then output
        // units. Scaling comes last because the moves were built for N and Nm.
        const Dense w = multiply(scale, multiply(tu, multiply(tb, c)));

        std::vector<double> b(6, 0.0);
        if (s.bias) {
            // The bias is compensated with its own last value as reading, not with the sample's:
            // 2.61 in the first scenario and 2.2 in the one with six values.
            b = s.compensation ? compensate(*s.bias, kReference, kBiasSlopes, kGainSlopes)
                               : *s.bias;
            // Drops the reading of a seven-value bias; a bias of six values keeps its last one,
            // which is also a gauge value.
            b.resize(6);
        }
        for (const std::vector<double>& sample : samples) {
            std::vector<double> v =
                s.compensation ? compensate(sample, kReference, kBiasSlopes, kGainSlopes) : sample;
            v.resize(6);
            for (std::size_t i = 0; i < 6; ++i) {
                // The bias comes off after both sides are compensated. Subtracting first would
                // give another result, because sample and bias have different readings.
                v[i] -= b[i];
            }
            const std::vector<double> expected = multiply(w, v);

            // Compared with a tolerance, since this computation multiplies in a different order
            // and may round differently.
            EXPECT_TRUE(closeTo(resultValues(cal->ConvertToFT(doubles(sample), s.force, s.torque)),
                                expected));
            // The dispatch route gets the same sample with lower bound 1, so the full calculation
            // is also checked for an array that does not start at 0.
            Variant host = doubles(sample, 1);
            auto r = testing_support::call(cal->dispatch(), kConvertToFT,
                                           {byRef(host), str(s.force), str(s.torque)});
            ASSERT_EQ(r.hr, S_OK);
            EXPECT_TRUE(closeTo(resultValues(r.value), expected));
        }
    }
}

// The shipped example with temperature compensation: a reading converted with
// compensation on differs from the raw one exactly by the correction.
TEST_F(ConversionTest, ShippedCompensatedExampleLoadsAndConverts) {
    auto cal = loadCalibration(examplePath("calibrations/ft-sensor-tempcomp.xml"));
    ASSERT_TRUE(cal->TempCompAvailable());
    ASSERT_TRUE(cal->TempCompEnabled());
    // Using the calibration's own reference as the reading makes the difference d zero, so the
    // correction has nothing to subtract and divides by 1.
    const std::vector<double> v = with(kSample, cal->Thermistor());
    // At the reference reading the correction is the identity.
    const std::vector<double> atReference = resultValues(cal->ConvertToFT(doubles(v)));
    cal->LetTempCompEnabled(false);
    // Exact equality holds because the correction does nothing at the reference reading, and with
    // compensation off the seventh value is ignored.
    EXPECT_EQ(resultValues(cal->ConvertToFT(doubles(v))), atReference);
}

// The shipped recording was made from known loads on the shipped six-axis
// sensor; biased with its first (unloaded) samples and converted, it gives
// those loads back within the noise that the recording carries.
TEST_F(ConversionTest, ShippedRecordingReproducesItsLoads) {
    // Returns all values in one flat vector, row after row, and reports the number of columns
    // through the second parameter. A file that cannot be read gives one column and no values, so
    // the ASSERT checks on the column counts then end the test.
    auto readCsv = [](const std::string& path, std::size_t& columns) {
        std::ifstream in(path);
        EXPECT_TRUE(in.good()) << path;
        std::string line;
        std::getline(in, line);
        // The header line is used up here and only its commas are counted: six commas mean seven
        // columns.
        columns = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
        std::vector<double> values;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string field;
            while (std::getline(fields, field, ',')) {
                values.push_back(std::stod(field));
            }
        }
        return values;
    };
    std::size_t channels = 0;
    std::size_t loadColumns = 0;
    const std::vector<double> volts =
        readCsv(examplePath("recordings/ft-sensor-6axis-recording.csv"), channels);
    const std::vector<double> loads =
        readCsv(examplePath("recordings/ft-sensor-6axis-loads.csv"), loadColumns);
    ASSERT_EQ(channels, 7u);
    ASSERT_EQ(loadColumns, 6u);
    const std::size_t samples = volts.size() / channels;
    // The comparison at the end indexes volts, ft and loads with the same sample number, so the
    // two files must describe equally many samples.
    ASSERT_EQ(loads.size(), samples * 6);
    // This also guarantees the 50 samples that the averaging loop reads without a check of its
    // own.
    ASSERT_GE(samples, 1000u);

    auto cal = loadCalibration(examplePath("calibrations/ft-sensor-6axis.xml"));
    std::vector<double> mean(channels, 0.0);
    // Averaging 50 unloaded samples reduces the noise in the bias, which would otherwise shift
    // every converted sample by the same error.
    for (std::size_t s = 0; s < 50; ++s) {
        for (std::size_t c = 0; c < channels; ++c) {
            mean[c] += volts[s * channels + c] / 50.0;
        }
    }
    cal->Bias(doubles(mean));
    // Room for six results per sample, stored sample by sample, so axis i of sample s is at s * 6
    // + i.
    std::vector<double> ft(samples * 6);
    // The flat recording can be passed as it is: the channel count of 7 tells where each sample
    // starts, and the results are requested in the units of the loads file.
    cal->ConvertBatch(volts, channels, ft, "N", "Nm");
    for (std::size_t s = 0; s < samples; ++s) {
        for (std::size_t i = 0; i < 6; ++i) {
            const double tolerance = i < 3 ? 0.5 : 0.02; // N, Nm
            // ASSERT rather than EXPECT, so a wrong conversion stops at the first bad value
            // instead of reporting thousands.
            ASSERT_NEAR(ft[s * 6 + i], loads[s * 6 + i], tolerance)
                << "sample " << s << " axis " << i;
        }
    }
}

} // namespace
