// Calibration settings: units, tool transforms, defaults, axis queries and
// the output description.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <veltrox/calibration.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/veltrox.h>

#include "calibration_internals.hpp"
#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"
#include "sensor_support.hpp"

namespace {

using automation::ComPtr;
using automation::Variant;
using sensor_support::calibrationElement;
using sensor_support::sensorDocument;
using testing_support::failedWith;
using testing_support::raises;
using veltrox::Calibration;

// These ids reach the same properties through IDispatch that the tests also read through the C++
// members. Many tests take both routes and expect the same value or the same failure, so a change
// to one route alone shows up.
constexpr DISPID kForceUnits = VELTROX_DISPID_CALIBRATION_FORCEUNITS;
constexpr DISPID kTorqueUnits = VELTROX_DISPID_CALIBRATION_TORQUEUNITS;
constexpr DISPID kDistUnits = VELTROX_DISPID_CALIBRATION_DISTUNITS;
constexpr DISPID kAngleUnits = VELTROX_DISPID_CALIBRATION_ANGLEUNITS;
constexpr DISPID kCalDate = VELTROX_DISPID_CALIBRATION_CALDATE;
constexpr DISPID kPartNumber = VELTROX_DISPID_CALIBRATION_PARTNUMBER;
constexpr DISPID kIndex = VELTROX_DISPID_CALIBRATION_INDEX;
constexpr DISPID kToolTransforms = VELTROX_DISPID_CALIBRATION_TOOLTRANSFORMS;
constexpr DISPID kResetDefaults = VELTROX_DISPID_CALIBRATION_RESETDEFAULTS;
constexpr DISPID kAxisName = VELTROX_DISPID_CALIBRATION_AXISNAME;
constexpr DISPID kNumAxes = VELTROX_DISPID_CALIBRATION_NUMAXES;
constexpr DISPID kAxisMaxLoad = VELTROX_DISPID_CALIBRATION_AXISMAXLOAD;
constexpr DISPID kOutputMode = VELTROX_DISPID_CALIBRATION_OUTPUTMODE;
constexpr DISPID kOutputRange = VELTROX_DISPID_CALIBRATION_OUTPUTRANGE;
constexpr DISPID kOutputBipolar = VELTROX_DISPID_CALIBRATION_OUTPUTBIPOLAR;

// AxisName and AxisMaxLoad share this text, along with help context 1301, because both look up the
// axis in the same way before doing anything else.
const char* const kBadAxisName = "Bad axis name or index out of range.";
const char* const kNoTT = "Tool Transform feature is not allowed on this transducer.";

// Six gauge voltages. clean() adds a seventh value for the thermistor, so the list must stay at
// six here.
const std::vector<double> kSample{0.5, -0.25, 1.0, 0.75, -1.5, 0.1};

class CalibrationTest : public ::testing::Test {
protected:
    // A calibration with its own attributes and children, loaded from a file.
    ComPtr<Calibration> load(const std::string& attributes, const std::string& children) {
        // PartNumber and CalDate come first because a calibration without either of them fails to
        // load. A second call overwrites cal.xml and replaces sensor_, while a calibration
        // returned earlier lives on through its own reference. Item(1) is the single calibration
        // in the document.
        sensor_ = sensor_support::loadSensor(dir_.write(
            "cal.xml", sensorDocument(calibrationElement(
                           "PartNumber=\"P-7\" CalDate=\"2024-05-06\" " + attributes, children))));
        return sensor_->Calibrations()->Item(1);
    }
    // Six axes in N, Nm, mm and degrees with bias slopes, loaded.
    ComPtr<Calibration> loadSix() {
        // The output attributes differ from what a file without them gives (a ground referenced
        // mode, range 10, bipolar true), so reading them back proves that they came from the file.
        return load("ForceUnits=\"N\" TorqueUnits=\"Nm\" DistUnits=\"mm\" AngleUnits=\"degrees\" "
                    "OutputMode=\"True Differential\" OutputRange=\"5\" OutputBipolar=\"False\"",
                    sensor_support::sixAxes() + "<BiasSlope values=\"0 0 0 0 0 0\"/>" +
                        "<GainSlope values=\"0 0 0 0 0 0\"/><Thermistor value=\"1\"/>");
    }
    // Converting once leaves a valid cache, so that MatrixDirty reads false.
    static void clean(Calibration& calibration) {
        // A copy is needed because the shared sample is constant and gets one more element. The
        // output takes its size from NumAxes, which lets the helper serve the calibrations with
        // five and seven axes as well as those with six.
        std::vector<double> voltages = kSample;
        voltages.push_back(1.0); // the thermistor channel
        std::vector<double> out(static_cast<std::size_t>(calibration.NumAxes()));
        calibration.ConvertToFT(voltages, out);
        // A failed ASSERT leaves this helper but not the test that called it. The test then goes
        // on with a dirty flag, and its later checks of that flag mean nothing.
        ASSERT_FALSE(internalsOf(calibration).MatrixDirty());
    }

    // Members are built in this order and destroyed in reverse, so the locale is in force before a
    // file is written or loaded and stays so until the sensor reference and the directory are
    // gone.
    sensor_support::LocaleScope locale_{"C.utf8"};
    sensor_support::TempDir dir_;
    ComPtr<veltrox::FTSensor> sensor_;
};

// ---- Units ---------------------------------------------------------------------

struct UnitProperty {
    const char* name;
    DISPID id;
    // Wraps the typed getter, so that one loop can run over all four units instead of repeating
    // the test for each.
    std::function<std::string(Calibration&)> get;
    // Wraps the typed setter, which raises errBadUnits for a name it doesn't know. The dispatch
    // route uses id instead and reports the failure in its result.
    std::function<void(Calibration&, std::string_view)> let;
};

// The order is part of the contract: force, torque, distance, angle. The case table below picks a
// property by its position here, and the prefixes and bad names of the next test are lists in the
// same order.
std::vector<UnitProperty> unitProperties() {
    return {
        {"ForceUnits", kForceUnits, [](Calibration& c) { return c.ForceUnits(); },
         [](Calibration& c, std::string_view u) { c.LetForceUnits(u); }},
        {"TorqueUnits", kTorqueUnits, [](Calibration& c) { return c.TorqueUnits(); },
         [](Calibration& c, std::string_view u) { c.LetTorqueUnits(u); }},
        {"DistUnits", kDistUnits, [](Calibration& c) { return c.DistUnits(); },
         [](Calibration& c, std::string_view u) { c.LetDistUnits(u); }},
        {"AngleUnits", kAngleUnits, [](Calibration& c) { return c.AngleUnits(); },
         [](Calibration& c, std::string_view u) { c.LetAngleUnits(u); }},
    };
}

// A setter stores the canonical spelling and marks the working matrix dirty.
TEST_F(CalibrationTest, UnitSettersStoreTheCanonicalSpelling) {
    struct Case {
        // Position in the list from unitProperties(), so 0 is force and 3 is angle.
        std::size_t property;
        std::string value;
        std::string readBack;
    };
    // Where the two texts agree the name is already canonical, and where they differ it is an
    // accepted alias: \"lbf\" reads back as \"lb\", and \"lbf-ft\" as \"ft-lb\" with its parts
    // swapped.
    const std::vector<Case> cases{
        {0, "lbf", "lb"},         {0, "klbf", "klbf"},
        {0, "kN", "kN"},          {1, "N-m", "Nm"},
        {1, "lbf-ft", "ft-lb"},   {1, "in-lb", "in-lb"},
        {2, "in", "in"},          {2, "m", "m"},
        {3, "rad", "radians"},    {3, "\xC2\xB0", "degrees"},
        {3, "degree", "degrees"},
    };
    ComPtr<Calibration> calibration = loadSix();
    const std::vector<UnitProperty> properties = unitProperties();
    for (const Case& c : cases) {
        const UnitProperty& p = properties[c.property];
        SCOPED_TRACE(std::string(p.name) + " " + c.value);
        // The flag has to be false before the setter runs, or the check after it would pass on
        // what an earlier case left behind.
        clean(*calibration);
        p.let(*calibration, c.value);
        EXPECT_EQ(p.get(*calibration), c.readBack);
        EXPECT_TRUE(internalsOf(calibration).MatrixDirty());

        // Cleaned again because the direct call has just set the flag. Without this, a dispatch
        // route that forgot to mark the matrix dirty would go unnoticed.
        clean(*calibration);
        IDispatch* host = calibration->dispatch();
        ASSERT_EQ(testing_support::put(host, p.id, Variant::fromString(c.value)).hr, S_OK);
        EXPECT_EQ(testing_support::get(host, p.id).value.stringValue(), c.readBack);
        EXPECT_TRUE(internalsOf(calibration).MatrixDirty());
    }
}

// Setting a unit to its present value still marks the matrix dirty; an unknown
// name raises errBadUnits and changes nothing at all.
TEST_F(CalibrationTest, UnknownUnitNameChangesNothing) {
    const std::vector<std::string> prefixes{"Unknown force units: ", "Unknown torque units: ",
                                            "Unknown distance units: ", "Unknown angle units: "};
    // Unit names are matched with their letter case: \"nm\" is refused although \"Nm\" is valid,
    // and \"Deg\" although \"deg\" is an alias. The lists follow the order of unitProperties().
    const std::vector<std::string> badNames{"Newton", "nm", "MM", "Deg"};
    ComPtr<Calibration> calibration = loadSix();
    const std::vector<UnitProperty> properties = unitProperties();
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const UnitProperty& p = properties[i];
        SCOPED_TRACE(p.name);
        const std::string before = p.get(*calibration);
        clean(*calibration);
        // Writing back the value just read can't change the unit, so a dirty flag afterwards shows
        // that the setter doesn't compare old and new values first.
        p.let(*calibration, before);
        EXPECT_TRUE(internalsOf(calibration).MatrixDirty());

        // For force units the names tried are \"Newton\", an empty string and \" N\". The last one
        // shows that blanks are not trimmed, and the error text repeats the name just as it was
        // passed.
        for (const std::string& name : {badNames[i], std::string(), " " + before}) {
            // The accepted write above left the flag set, so it is cleared before the refused
            // ones.
            clean(*calibration);
            EXPECT_TRUE(raises([&] { p.let(*calibration, name); }, veltrox::errBadUnits,
                               prefixes[i] + name));
            EXPECT_TRUE(failedWith(
                testing_support::put(calibration->dispatch(), p.id, Variant::fromString(name)),
                veltrox::errBadUnits, prefixes[i] + name));
            EXPECT_EQ(p.get(*calibration), before);
            // A refused name must leave the cached matrix valid. Both failed writes ran since the
            // last clean(), so one check covers the two routes.
            EXPECT_FALSE(internalsOf(calibration).MatrixDirty());
        }
    }
}

// New tool transforms take the current distance and angle units as defaults.
TEST_F(CalibrationTest, DistanceAndAngleUnitsBecomeTheToolTransformDefaults) {
    ComPtr<Calibration> calibration = loadSix();
    // Add without a units argument takes the default for the kind of axis: Dx is a translation and
    // gets the distance unit, while Rz is a rotation and gets the angle unit.
    EXPECT_EQ(calibration->ToolTransforms()->Add("Dx", 1.0)->Units(), "mm");
    EXPECT_EQ(calibration->ToolTransforms()->Add("Rz", 1.0)->Units(), "degrees");
    // The collection already exists and holds two transforms by now, so the new units have to
    // reach a living collection, not just one made later. The alias \"rad\" arrives there as
    // \"radians\".
    calibration->LetDistUnits("in");
    calibration->LetAngleUnits("rad");
    EXPECT_EQ(calibration->ToolTransforms()->Add("Dy", 1.0)->Units(), "in");
    EXPECT_EQ(calibration->ToolTransforms()->Add("Rx", 1.0)->Units(), "radians");
}

// ---- Tool transforms -----------------------------------------------------------

TEST_F(CalibrationTest, ToolTransformsNeedExactlySixAxes) {
    // A calibration that no file has filled has zero axes and is refused like any other count that
    // isn't six.
    ComPtr<Calibration> unloaded = automation::make<Calibration>();
    EXPECT_EQ(unloaded->NumAxes(), 0);
    EXPECT_TRUE(raises([&] { unloaded->ToolTransforms(); }, veltrox::errNoTTAllowed, kNoTT, 1310));

    // Five and seven lie on either side of six, so a check for \"at least six\" or \"at most six\"
    // would fail one of the two rounds.
    for (int axes : {5, 7}) {
        SCOPED_TRACE(axes);
        std::string children;
        for (int a = 0; a < axes; ++a) {
            // The names A0, A1 and so on must differ, because a duplicate axis name makes the
            // whole load fail.
            children +=
                "<Axis Name=\"A" + std::to_string(a) + "\" max=\"1\" values=\"1 2 3 4 5 6\"/>";
        }
        ComPtr<Calibration> calibration =
            load("ForceUnits=\"N\" TorqueUnits=\"Nm\" DistUnits=\"mm\"", children);
        // A successful read of ToolTransforms marks the matrix dirty. Starting from a clean flag
        // lets the last check of the loop show that a refused read does not.
        clean(*calibration);
        EXPECT_TRUE(
            raises([&] { calibration->ToolTransforms(); }, veltrox::errNoTTAllowed, kNoTT, 1310));
        EXPECT_TRUE(failedWith(testing_support::get(calibration->dispatch(), kToolTransforms),
                               veltrox::errNoTTAllowed, kNoTT, 1310));
        EXPECT_FALSE(internalsOf(calibration).MatrixDirty());
    }
}

// Every read returns the same collection and marks the matrix dirty, since the
// caller may change the collection through it.
TEST_F(CalibrationTest, EveryToolTransformsReadIsTheSameCollectionAndMarksDirty) {
    ComPtr<Calibration> calibration = loadSix();
    clean(*calibration);
    ComPtr<veltrox::ToolTransforms> first = calibration->ToolTransforms();
    EXPECT_TRUE(internalsOf(calibration).MatrixDirty());
    // The first read left the flag set, so it is cleared to show that a repeated read, which
    // creates nothing new, marks the matrix dirty too.
    clean(*calibration);
    EXPECT_EQ(calibration->ToolTransforms(), first);
    EXPECT_TRUE(internalsOf(calibration).MatrixDirty());

    clean(*calibration);
    testing_support::InvokeResult r =
        testing_support::get(calibration->dispatch(), kToolTransforms);
    ASSERT_EQ(r.value.type(), VT_DISPATCH);
    // Comparing the interface pointers shows that a host gets the very object the C++ caller holds
    // and not a copy of the collection.
    EXPECT_EQ(r.value.dispatchValue(), first->dispatch());
    EXPECT_TRUE(internalsOf(calibration).MatrixDirty());
    EXPECT_EQ(first->Count(), 0);
}

// ---- ResetDefaults -----------------------------------------------------------------

TEST_F(CalibrationTest, ResetDefaultsRestoresTheFilesSettingsAndKeepsTheBias) {
    for (bool viaDispatch : {false, true}) {
        SCOPED_TRACE(viaDispatch);
        // The calibration is loaded afresh for each route, since the first round leaves it reset.
        // The units are written as aliases, and the checks after the reset expect \"lb\", \"Nm\"
        // and \"degrees\", the canonical spellings.
        ComPtr<Calibration> calibration =
            load("ForceUnits=\"lbf\" TorqueUnits=\"N-m\" DistUnits=\"mm\" AngleUnits=\"deg\"",
                 sensor_support::sixAxes() +
                     "<GainSlope values=\"0 0 0 0 0 0\"/><BasicTransform Dz=\"3\"/>" +
                     "<BiasSlope values=\"0 0 0 0 0 0\"/>");
        // From here on each setting is moved away from the file's value, for example from \"lb\"
        // to \"N\", so that a reset which skipped one of them would be caught.
        calibration->LetForceUnits("N");
        calibration->LetTorqueUnits("Nmm");
        calibration->LetDistUnits("in");
        calibration->LetAngleUnits("rad");
        calibration->LetTempCompEnabled(false);
        calibration->ToolTransforms()->Add("Dx", 5.0);
        // Seven voltages: six for the gauges and a last one for the thermistor channel. The stored
        // result is read back straight away, because the reset is compared with what Bias kept and
        // not with what was passed in.
        calibration->Bias(sensor_support::doubles({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.0}));
        const std::vector<double> bias = internalsOf(calibration).BiasVoltages();
        // This has to follow the setters, Add and Bias, so that a dirty flag after the reset can
        // come from the reset alone.
        clean(*calibration);

        if (viaDispatch) {
            ASSERT_EQ(testing_support::call(calibration->dispatch(), kResetDefaults).hr, S_OK);
        } else {
            calibration->ResetDefaults();
        }
        EXPECT_EQ(calibration->ForceUnits(), "lb");
        EXPECT_EQ(calibration->TorqueUnits(), "Nm");
        EXPECT_EQ(calibration->DistUnits(), "mm");
        EXPECT_EQ(calibration->AngleUnits(), "degrees");
        EXPECT_TRUE(calibration->TempCompAvailable());
        EXPECT_TRUE(calibration->TempCompEnabled()); // equal to TempCompAvailable
        // This check must stay ahead of the ToolTransforms reads further down, which would set the
        // flag themselves.
        EXPECT_TRUE(internalsOf(calibration).MatrixDirty());
        EXPECT_EQ(internalsOf(calibration).BiasVoltages(), bias);
        // The basic transform comes from the file and survives the reset, while the tool transform
        // added by the caller is dropped.
        EXPECT_EQ(internalsOf(calibration).BasicTransforms().Count(), 1);
        EXPECT_EQ(calibration->ToolTransforms()->Count(), 0);
        // The defaults of new tool transforms are the file's units again.
        EXPECT_EQ(calibration->ToolTransforms()->Add("Dx", 1.0)->Units(), "mm");
    }
}

// With no slopes in the file, a reset has nothing to switch on. Units the file leaves out differ
// by kind: torque stays empty, while angle becomes \"degrees\".
TEST_F(CalibrationTest, ResetDefaultsSwitchesCompensationOffWithoutData) {
    ComPtr<Calibration> calibration = load("ForceUnits=\"N\"", "");
    calibration->ResetDefaults();
    EXPECT_FALSE(calibration->TempCompEnabled());
    EXPECT_EQ(calibration->ForceUnits(), "N");
    EXPECT_EQ(calibration->TorqueUnits(), "");
    EXPECT_EQ(calibration->AngleUnits(), "degrees");
}

// ---- Axis queries ------------------------------------------------------------------

TEST_F(CalibrationTest, AxisNameAndNumAxes) {
    ComPtr<Calibration> calibration = loadSix();
    EXPECT_EQ(calibration->NumAxes(), 6);
    testing_support::InvokeResult n = testing_support::get(calibration->dispatch(), kNumAxes);
    ASSERT_EQ(n.value.type(), VT_I2);
    EXPECT_EQ(n.value.int16Value(), 6);

    struct Case {
        // Either a position or a name; the Variant's type decides which lookup is made.
        Variant index;
        std::string name;
    };
    // Positions start at one, so 1 is Fx and 6.0 is Tz, and a double works like an integer. A name
    // is found whatever its letter case, but the answer uses the file's spelling: \"ty\" gives
    // \"Ty\".
    const std::vector<Case> found{{Variant::fromInt16(1), "Fx"},
                                  {Variant::fromDouble(6.0), "Tz"},
                                  {Variant::fromString("ty"), "Ty"}};
    for (const Case& c : found) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calibration->AxisName(c.index), c.name);
        EXPECT_EQ(
            testing_support::get(calibration->dispatch(), kAxisName, {c.index}).value.stringValue(),
            c.name);
    }
    // 0 and 7 lie just outside the positions 1 to 6. An unknown name, an empty string and an empty
    // variant end in the same error, so callers have one failure to handle for both queries.
    for (const Variant& index : {Variant::fromInt16(0), Variant::fromInt32(7),
                                 Variant::fromString("Fw"), Variant::fromString(""), Variant()}) {
        EXPECT_TRUE(raises([&] { calibration->AxisName(index); }, veltrox::errBadAxisName,
                           kBadAxisName, 1301));
        EXPECT_TRUE(raises([&] { calibration->AxisMaxLoad(index); }, veltrox::errBadAxisName,
                           kBadAxisName, 1301));
        EXPECT_TRUE(failedWith(testing_support::get(calibration->dispatch(), kAxisName, {index}),
                               veltrox::errBadAxisName, kBadAxisName, 1301));
        EXPECT_TRUE(failedWith(testing_support::get(calibration->dispatch(), kAxisMaxLoad, {index}),
                               veltrox::errBadAxisName, kBadAxisName, 1301));
    }
}

// The rated load in the current units: a × Max / b with a the current unit's
// factor and b the calibration unit's; axes starting with a capital F are force axes.
TEST_F(CalibrationTest, AxisMaxLoadInTheCurrentUnits) {
    ComPtr<Calibration> calibration = load(
        "ForceUnits=\"N\" TorqueUnits=\"Nm\"",
        "<Axis Name=\"Fx\" max=\"100\" values=\"1\"/><Axis Name=\"fz\" max=\"30\" values=\"1\"/>"
        "<Axis Name=\"Tz\" max=\"20\" values=\"1\"/>");
    // While the current units equal the calibration's units the factors cancel, so the file's
    // numbers come back exactly. Position 3 is Tz, as the axis named fz stands between the two
    // others.
    EXPECT_EQ(calibration->AxisMaxLoad(Variant::fromString("Fx")), 100.0);
    EXPECT_EQ(calibration->AxisMaxLoad(Variant::fromInt16(3)), 20.0);

    calibration->LetForceUnits("lb");
    calibration->LetTorqueUnits("Nmm");
    // 100 N divided by 4.44822161526 N per lb is about 22.48 lb. For the torque axis, 20 Nm times
    // 1000 is 20000 Nmm. The comparison allows for the last few bits, since the factors are
    // rounded.
    EXPECT_DOUBLE_EQ(calibration->AxisMaxLoad(Variant::fromString("Fx")), 100.0 / 4.44822161526);
    EXPECT_DOUBLE_EQ(calibration->AxisMaxLoad(Variant::fromString("Tz")), 20000.0);
    // A lower-case f makes a torque axis.
    EXPECT_DOUBLE_EQ(calibration->AxisMaxLoad(Variant::fromString("fz")), 30000.0);

    testing_support::InvokeResult r =
        testing_support::get(calibration->dispatch(), kAxisMaxLoad, {Variant::fromString("Tz")});
    ASSERT_EQ(r.value.type(), VT_R8);
    EXPECT_DOUBLE_EQ(r.value.doubleValue(), 20000.0);
}

// Without the calibration's own unit of the axis's kind there is no factor.
TEST_F(CalibrationTest, AxisMaxLoadWithoutCalibrationUnits) {
    ComPtr<Calibration> calibration = load(
        "TorqueUnits=\"Nm\"",
        "<Axis Name=\"Fx\" max=\"100\" values=\"1\"/><Axis Name=\"Tx\" max=\"5\" values=\"1\"/>");
    EXPECT_TRUE(raises([&] { calibration->AxisMaxLoad(Variant::fromString("Fx")); },
                       veltrox::errBadUnits, "Unknown force units: "));
    // Setting the current unit supplies the factor a, but b still has to come from the
    // calibration's own unit, which the file didn't give. The error therefore stays the same, with
    // an empty name at its end.
    calibration->LetForceUnits("N");
    EXPECT_TRUE(raises([&] { calibration->AxisMaxLoad(Variant::fromString("Fx")); },
                       veltrox::errBadUnits, "Unknown force units: "));
    EXPECT_TRUE(failedWith(
        testing_support::get(calibration->dispatch(), kAxisMaxLoad, {Variant::fromString("Fx")}),
        veltrox::errBadUnits, "Unknown force units: "));
    // The torque axis isn't affected by the lack of a force unit: both of its factors are those of
    // Nm, so 5 comes back unchanged.
    EXPECT_EQ(calibration->AxisMaxLoad(Variant::fromString("Tx")), 5.0);
}

// ---- Stored data and the output description ---------------------------------------

TEST_F(CalibrationTest, ReadOnlyPropertiesThroughBothKindsOfCall) {
    ComPtr<Calibration> calibration = loadSix();
    // Starts from a valid cache, so that the last line can show that none of these reads, direct
    // or through dispatch, disturbs it.
    clean(*calibration);
    EXPECT_EQ(calibration->PartNumber(), "P-7");
    EXPECT_EQ(calibration->Index(), 1);
    EXPECT_EQ(calibration->CalDate(), automation::makeDate(2024, 5, 6));
    EXPECT_EQ(calibration->OutputMode(), "True Differential");
    EXPECT_EQ(calibration->OutputRange(), 5.0);
    EXPECT_FALSE(calibration->OutputBipolar());

    IDispatch* host = calibration->dispatch();
    struct Case {
        DISPID id;
        VARTYPE type;
    };
    // A host depends on these types as well as on the values: the index is a 16-bit integer, the
    // date a real date and the range a double. ForceUnits can be written too, but reads as a
    // string like the others.
    for (const Case& c : {Case{kPartNumber, VT_BSTR}, Case{kIndex, VT_I2}, Case{kCalDate, VT_DATE},
                          Case{kOutputMode, VT_BSTR}, Case{kOutputRange, VT_R8},
                          Case{kOutputBipolar, VT_BOOL}, Case{kForceUnits, VT_BSTR}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(testing_support::get(host, c.id).value.type(), c.type);
    }
    EXPECT_EQ(testing_support::get(host, kPartNumber).value.stringValue(), "P-7");
    EXPECT_EQ(testing_support::get(host, kIndex).value.int16Value(), 1);
    EXPECT_EQ(testing_support::get(host, kCalDate).value.dateValue(),
              automation::makeDate(2024, 5, 6));
    EXPECT_EQ(testing_support::get(host, kOutputMode).value.stringValue(), "True Differential");
    EXPECT_EQ(testing_support::get(host, kOutputRange).value.doubleValue(), 5.0);
    EXPECT_FALSE(testing_support::get(host, kOutputBipolar).value.boolValue());
    // Reading leaves the cache alone.
    EXPECT_FALSE(internalsOf(calibration).MatrixDirty());
}

// These are the values before any load. The angle unit is empty here, unlike after loading a file
// that names none, where it is \"degrees\". No file or locale is needed, so the test does without
// the fixture.
TEST(CalibrationCreation, ANewCalibrationHoldsTheCreationValues) {
    ComPtr<Calibration> calibration = automation::make<Calibration>();
    EXPECT_EQ(calibration->Index(), 0);
    EXPECT_EQ(calibration->CalDate(), automation::Date{});
    EXPECT_EQ(internalsOf(calibration).NumGages(), 0);
    EXPECT_EQ(calibration->PartNumber(), "");
    EXPECT_EQ(calibration->ForceUnits(), "");
    EXPECT_EQ(calibration->AngleUnits(), "");
    EXPECT_FALSE(calibration->TempCompAvailable());
    EXPECT_FALSE(calibration->TempCompEnabled());
    EXPECT_EQ(calibration->OutputMode(), "");
    EXPECT_EQ(calibration->OutputRange(), 0.0);
    EXPECT_FALSE(calibration->OutputBipolar());
    // Nothing has been converted yet, so no valid matrix can be cached, and the flag has to start
    // out set.
    EXPECT_TRUE(internalsOf(calibration).MatrixDirty());
    // The bias starts as one zero and not as an empty list, so code that reads it must not take
    // its length for the number of gauges.
    EXPECT_EQ(internalsOf(calibration).BiasVoltages(), std::vector<double>{0.0});
    EXPECT_EQ(internalsOf(calibration).BasicTransforms().Count(), 0);
    EXPECT_EQ(internalsOf(calibration).GetAxes()->Count(), 0.0);
    // Two calls give the same object, so the axes are held by the calibration and not built anew
    // for each caller.
    EXPECT_EQ(internalsOf(calibration).GetAxes(), internalsOf(calibration).GetAxes());
}

} // namespace
