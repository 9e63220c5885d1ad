// Temperature compensation: availability and switching, the slope and
// thermistor properties, and the correction itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <veltrox/veltrox.h>

#include "conversion_fixture.hpp"
#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"

namespace {

using namespace conversion_testing;
using testing_support::failedWith;
using testing_support::raises;

constexpr DISPID kTempCompAvailable = VELTROX_DISPID_CALIBRATION_TEMPCOMPAVAILABLE;
constexpr DISPID kTempCompEnabled = VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED;
constexpr DISPID kBiasSlopesId = VELTROX_DISPID_CALIBRATION_BIASSLOPES;
constexpr DISPID kGainSlopesId = VELTROX_DISPID_CALIBRATION_GAINSLOPES;
constexpr DISPID kThermistor = VELTROX_DISPID_CALIBRATION_THERMISTOR;

// Each channel has a value of its own, with mixed signs, so a slope read from the wrong channel or
// array shows up as a difference. The failure tests below also rely on particular entries, such as
// gain 0.002 for channel 1 and bias 0.01 for channel 0.
const std::vector<double> kBiasSlopes{0.01, -0.02, 0.03, -0.04, 0.05, -0.06};
const std::vector<double> kGainSlopes{0.001, 0.002, -0.003, 0.004, -0.005, 0.006};
constexpr double kReference = 2.5;
const std::string kNotAvailable = "Temperature compensation is not available on this calibration.";

// Builds a six-axis calibration file with the chosen slopes. The thermistor reference is set even
// when both slopes are left out, so a caller that wants no temperature data has to reset it.
CalibrationFile compensated(bool bias = true, bool gain = true) {
    CalibrationFile file;
    file.axes = sixAxes();
    if (bias) {
        file.biasSlopes = kBiasSlopes;
    }
    if (gain) {
        file.gainSlopes = kGainSlopes;
    }
    file.thermistor = kReference;
    return file;
}

class TemperatureTest : public ::testing::Test {
protected:
    TempFolder folder;
};

// Either slope element makes compensation available, but the default for enabled follows the bias
// slopes alone: a file with only gain slopes is available and yet starts switched off.
TEST_F(TemperatureTest, AvailabilityAndDefaultFollowTheSlopeElements) {
    struct Case {
        const char* what;
        bool bias, gain, available, enabled;
    };
    const Case cases[] = {
        {"both slopes", true, true, true, true},
        {"bias slopes only", true, false, true, true},
        {"gain slopes only", false, true, true, false},
        {"no slopes", false, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CalibrationFile file = compensated(k.bias, k.gain);
        // `compensated` has set the thermistor value regardless of the slopes; removing it leaves
        // this case without temperature data of any kind.
        if (!k.bias && !k.gain) {
            file.thermistor.reset();
        }
        auto cal = loadCalibration(folder, file);
        EXPECT_EQ(cal->TempCompAvailable(), k.available);
        EXPECT_EQ(cal->TempCompEnabled(), k.enabled);
        auto available = testing_support::get(cal->dispatch(), kTempCompAvailable);
        ASSERT_EQ(available.value.type(), VT_BOOL);
        // VARIANT_TRUE is -1, not 1, so the raw field is compared with the named constants rather
        // than with a C++ bool.
        EXPECT_EQ(available.value.raw().boolVal, k.available ? VARIANT_TRUE : VARIANT_FALSE);
        auto enabled = testing_support::get(cal->dispatch(), kTempCompEnabled);
        ASSERT_EQ(enabled.value.type(), VT_BOOL);
        EXPECT_EQ(enabled.value.raw().boolVal, k.enabled ? VARIANT_TRUE : VARIANT_FALSE);
    }
}

TEST_F(TemperatureTest, WithoutDataCompensationCanOnlyBeSwitchedOff) {
    CalibrationFile file;
    file.axes = sixAxes();
    auto cal = loadCalibration(folder, file);
    cal->GetMatrix();
    // ConvertToFT is the call that fills the cache and clears the dirty mark; GetMatrix alone does
    // not touch it. Six values are enough because no compensation applies and so no thermistor
    // reading is needed.
    cal->ConvertToFT(doubles({0, 0, 0, 0, 0, 0}));
    ASSERT_FALSE(internalsOf(cal).MatrixDirty());

    // Compensation is already off here, yet switching it off is accepted and still marks the cache
    // dirty.
    cal->LetTempCompEnabled(false);
    EXPECT_TRUE(internalsOf(cal).MatrixDirty());
    EXPECT_FALSE(cal->TempCompEnabled());

    // Converting again cleans the cache, so the check after the refused switch can tell that the
    // refusal changed neither the setting nor the dirty mark.
    cal->ConvertToFT(doubles({0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(raises([&] { cal->LetTempCompEnabled(true); }, veltrox::errNoTCAllowed,
                       kNotAvailable, 1309));
    EXPECT_FALSE(cal->TempCompEnabled());
    EXPECT_FALSE(internalsOf(cal).MatrixDirty());

    auto r = testing_support::put(cal->dispatch(), kTempCompEnabled,
                                  automation::Variant::fromBool(true));
    EXPECT_TRUE(failedWith(r, veltrox::errNoTCAllowed, kNotAvailable, 1309));
    r = testing_support::put(cal->dispatch(), kTempCompEnabled,
                             automation::Variant::fromBool(false));
    EXPECT_EQ(r.hr, S_OK);
}

TEST_F(TemperatureTest, SwitchingMarksTheCacheDirtyEitherWay) {
    auto cal = loadCalibration(folder, compensated());
    // The second `true` repeats the current setting: assigning an unchanged value marks the cache
    // dirty as well.
    for (bool value : {false, true, true}) {
        // With compensation available the sample has a seventh value, the thermistor reading. The
        // conversion cleans the cache before each switch, so the dirty mark seen afterwards comes
        // from that switch.
        cal->ConvertToFT(doubles({0, 0, 0, 0, 0, 0, kReference}));
        ASSERT_FALSE(internalsOf(cal).MatrixDirty());
        auto r = testing_support::put(cal->dispatch(), kTempCompEnabled,
                                      automation::Variant::fromBool(value));
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(cal->TempCompEnabled(), value);
        EXPECT_TRUE(internalsOf(cal).MatrixDirty());
    }
}

// The availability check comes before the channel check.
TEST_F(TemperatureTest, PropertiesWithoutDataRaiseNotAvailable) {
    CalibrationFile file;
    file.axes = sixAxes();
    auto cal = loadCalibration(folder, file);
    // Indexes 6 and -1 would raise errBadChannel on a calibration with slopes. Getting
    // errNoTCAllowed for them here proves which check runs first.
    for (std::int16_t index :
         {std::int16_t{0}, std::int16_t{5}, std::int16_t{6}, std::int16_t{-1}}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(
            raises([&] { cal->BiasSlopes(index); }, veltrox::errNoTCAllowed, kNotAvailable, 1309));
        EXPECT_TRUE(
            raises([&] { cal->GainSlopes(index); }, veltrox::errNoTCAllowed, kNotAvailable, 1309));
        EXPECT_TRUE(failedWith(
            testing_support::get(cal->dispatch(), kBiasSlopesId, {testing_support::i2(index)}),
            veltrox::errNoTCAllowed, kNotAvailable, 1309));
    }
    EXPECT_TRUE(raises([&] { cal->Thermistor(); }, veltrox::errNoTCAllowed, kNotAvailable, 1309));
    EXPECT_TRUE(failedWith(testing_support::get(cal->dispatch(), kThermistor),
                           veltrox::errNoTCAllowed, kNotAvailable, 1309));
}

TEST_F(TemperatureTest, SlopesAndThermistorByChannel) {
    auto cal = loadCalibration(folder, compensated());
    for (std::int16_t i = 0; i < 6; ++i) {
        EXPECT_EQ(cal->BiasSlopes(i), kBiasSlopes[i]);
        EXPECT_EQ(cal->GainSlopes(i), kGainSlopes[i]);
    }
    auto bias5 = testing_support::get(cal->dispatch(), kBiasSlopesId, {testing_support::i2(5)});
    ASSERT_EQ(bias5.value.type(), VT_R8);
    EXPECT_EQ(bias5.value.doubleValue(), kBiasSlopes[5]);
    // An index given as text is coerced as hosts expect.
    auto gain2 = testing_support::get(cal->dispatch(), kGainSlopesId, {testing_support::str("2")});
    ASSERT_EQ(gain2.value.type(), VT_R8);
    EXPECT_EQ(gain2.value.doubleValue(), kGainSlopes[2]);

    EXPECT_EQ(cal->Thermistor(), kReference);
    auto t = testing_support::get(cal->dispatch(), kThermistor);
    ASSERT_EQ(t.value.type(), VT_R8);
    EXPECT_EQ(t.value.doubleValue(), kReference);
}

TEST_F(TemperatureTest, ChannelOutsideTheGaugesRaisesBadChannel) {
    auto cal = loadCalibration(folder, compensated());
    const std::string message = "Channel index must be 0 to 5.";
    // 6 and -1 lie just outside the range, the other two are the limits of a 16-bit index. Index 6
    // matters most: the slope arrays do have a trailing element there, but the properties must not
    // expose it.
    for (std::int16_t index :
         {std::int16_t{6}, std::int16_t{-1}, std::int16_t{32767}, std::int16_t{-32768}}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(raises([&] { cal->BiasSlopes(index); }, veltrox::errBadChannel, message, 1316));
        EXPECT_TRUE(raises([&] { cal->GainSlopes(index); }, veltrox::errBadChannel, message, 1316));
        EXPECT_TRUE(failedWith(
            testing_support::get(cal->dispatch(), kGainSlopesId, {testing_support::i2(index)}),
            veltrox::errBadChannel, message, 1316));
    }
}

// Only gain slopes in the file: the bias slopes are absent, and reading one is
// the run time's Subscript out of range, unchanged.
TEST_F(TemperatureTest, MissingSlopeArrayIsSubscriptOutOfRange) {
    // Gain slopes alone make compensation available and channel 0 is in range, so both of the
    // members' own checks pass and the failure comes from reading the absent array.
    auto cal = loadCalibration(folder, compensated(false, true));
    EXPECT_TRUE(raises([&] { cal->BiasSlopes(0); }, 9, "Subscript out of range", std::nullopt,
                       "Automation"));
    EXPECT_EQ(cal->GainSlopes(0), kGainSlopes[0]);
}

// ---- CompensateTemperature -----------------------------------------------------

TEST_F(TemperatureTest, CompensationFollowsTheFormula) {
    auto cal = loadCalibration(folder, compensated());
    const std::vector<double> raw{0.5, -1.0, 2.0, 0.25, -0.75, 1.5};
    // With d = reading - 2.5 and a denominator of 1 - d * gain, none of these readings comes near
    // a division by zero. The smallest denominator is at reading 100 on channel 5: 1 - 97.5 *
    // 0.006 = 0.415.
    for (double reading : {kReference, 3.0, 1.0, -4.0, 100.0}) {
        SCOPED_TRACE(reading);
        std::vector<double> v = raw;
        // The thermistor reading travels as the last element of the array; the values before it
        // are the channels.
        v.push_back(reading);
        std::vector<double> actual = v;
        internalsOf(cal).CompensateTemperature(actual);
        const std::vector<double> expected = compensate(v, kReference, kBiasSlopes, kGainSlopes);
        // The doubles are compared exactly, so `compensate` has to round as the library does;
        // reordering its arithmetic could break this check.
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(actual.back(), reading);
        // At the reference d is 0, so nothing is added and the divisor is 1: the values must come
        // back exactly.
        if (reading == kReference) {
            EXPECT_EQ(actual, v);
        }
    }
}

// Zero slopes add 0 and divide by 1 whatever the reading, so even a reading of 1e6 must leave no
// rounding behind.
TEST_F(TemperatureTest, ZeroSlopesAreTheIdentity) {
    CalibrationFile file = compensated();
    file.biasSlopes = std::vector<double>(6, 0.0);
    file.gainSlopes = std::vector<double>(6, 0.0);
    auto cal = loadCalibration(folder, file);
    for (double reading : {-50.0, 0.0, 7.25, 1e6}) {
        std::vector<double> v{0.5, -1.0, 2.0, 0.25, -0.75, 1.5, reading};
        const std::vector<double> before = v;
        internalsOf(cal).CompensateTemperature(v);
        EXPECT_EQ(v, before) << reading;
    }
}

// A denominator of 0 or a value beyond the slopes is the run time's error,
// raised unchanged by this unguarded operation; the array is then partly
// corrected at most, never holding an infinity.
TEST_F(TemperatureTest, CompensationFailuresAreRunTimeErrors) {
    auto cal = loadCalibration(folder, compensated());
    // d = 1000 - 2.5 = 997.5; 1 - d * 0.002 is not 0, but with a reading of
    // 502.5, d = 500 and 1 - 500 * 0.002 = 0 for channel 1.
    std::vector<double> zeroDenominator{1, 1, 1, 1, 1, 1, 502.5};
    // Only channel 1 has a zero denominator; channel 0, for instance, has 1 - 500 * 0.001 = 0.5.
    EXPECT_TRUE(raises([&] { internalsOf(cal).CompensateTemperature(zeroDenominator); }, 11,
                       "Division by zero", std::nullopt, "Automation"));

    std::vector<double> beyondSlopes(9, 0.5); // channels 0..7: slopes hold 7 elements
    // The reading of 0.5 gives d = -2, which makes no denominator 0, so the missing slope of
    // channel 7 is what fails.
    EXPECT_TRUE(raises([&] { internalsOf(cal).CompensateTemperature(beyondSlopes); }, 9,
                       "Subscript out of range", std::nullopt, "Automation"));

    std::vector<double> overflow{1.79e308, 0, 0, 0, 0, 0, 1e308}; // 1e306 + 1.79e308
    // The sum is about 1.80e308, just above the largest double of about 1.797e308. The denominator
    // is near -1e305 and would bring the quotient back into range, so the error has to be raised
    // at the addition.
    EXPECT_TRUE(raises([&] { internalsOf(cal).CompensateTemperature(overflow); }, 6, "Overflow",
                       std::nullopt, "Automation"));

    std::vector<double> empty;
    // An empty array has no last element to take the reading from.
    EXPECT_TRUE(raises([&] { internalsOf(cal).CompensateTemperature(empty); }, 9,
                       "Subscript out of range", std::nullopt, "Automation"));
}

// The slopes carry one trailing 0.0 beyond the file's numbers, so an array of
// eight values (seven channels) is still compensated, the seventh with slopes 0.
TEST_F(TemperatureTest, SeventhChannelUsesTheTrailingZeroSlopes) {
    auto cal = loadCalibration(folder, compensated());
    std::vector<double> v{0.5, -1.0, 2.0, 0.25, -0.75, 1.5, 0.125, 4.0};
    std::vector<double> bs = kBiasSlopes;
    std::vector<double> gs = kGainSlopes;
    // The expected values need the same trailing zeros, since `v` holds a seventh channel before
    // its reading of 4.0.
    bs.push_back(0.0);
    gs.push_back(0.0);
    const std::vector<double> expected = compensate(v, kReference, bs, gs);
    internalsOf(cal).CompensateTemperature(v);
    EXPECT_EQ(v, expected);
    // Here d is 1.5, but slopes of 0 give (0.125 + 0) / 1, so the seventh channel keeps its exact
    // value.
    EXPECT_EQ(v[6], 0.125);
}

} // namespace
