// The member tables of FTSensor, Calibrations and Calibration: every name,
// DISPID, kind, parameter, result type and help string a host binds to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>

#include "dispatch_client.hpp"
#include "identifiers.hpp"

namespace {

using automation::InterfaceDesc;
using automation::MemberKind;
using automation::TypeCode;

struct Param {
    std::string name;
    TypeCode type;
    bool optional = false;
    bool byRef = false;
};

struct Row {
    std::string name;
    DISPID id;
    MemberKind kind;
    std::vector<Param> params;
    TypeCode result;
    std::string help;
    bool hidden = false;
    std::string resultInterface = {};
};

void expectTable(const InterfaceDesc& desc, const std::vector<Row>& rows) {
    ASSERT_EQ(desc.members.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const automation::MemberDesc& m = desc.members[i];
        const Row& r = rows[i];
        SCOPED_TRACE(std::string(desc.name) + "." + r.name);
        EXPECT_EQ(m.name, r.name);
        EXPECT_EQ(m.id, r.id);
        EXPECT_EQ(m.kind, r.kind);
        EXPECT_EQ(m.result.code, r.result);
        EXPECT_EQ(m.result.interfaceName, r.resultInterface);
        EXPECT_EQ(m.help, r.help);
        EXPECT_EQ(m.hidden, r.hidden);
        EXPECT_NE(m.invoke, nullptr);
        // A let's assigned value comes last and may be unnamed.
        std::vector<automation::ParamDesc> params = m.params;
        if (m.kind == MemberKind::Let) {
            ASSERT_FALSE(params.empty());
            params.pop_back();
        }
        ASSERT_EQ(params.size(), r.params.size());
        for (std::size_t p = 0; p < params.size(); ++p) {
            EXPECT_EQ(params[p].name, r.params[p].name);
            EXPECT_EQ(params[p].type.code, r.params[p].type);
            EXPECT_EQ(params[p].optional, r.params[p].optional);
            EXPECT_EQ(params[p].byRef, r.params[p].byRef);
        }
    }
}

TEST(MemberTables, FTSensor) {
    const InterfaceDesc& desc = veltrox::FTSensor::Interface();
    EXPECT_EQ(desc.name, "_FTSensor");
    EXPECT_EQ(desc.className, "FTSensor");
    EXPECT_EQ(desc.iid, veltrox::kIidFTSensor);
    EXPECT_EQ(desc.clsid, veltrox::kClsidFTSensor);
    EXPECT_EQ(desc.help, "Represents a force/torque sensor system.");
    EXPECT_EQ(desc.helpContext, 1250u);
    EXPECT_EQ(desc.module, &veltrox::Module());
    expectTable(
        desc,
        {
            {"CalFilePath", 0x68030018, MemberKind::Get, {}, TypeCode::String, ""},
            {"CalFilePath", 0x68030018, MemberKind::Let, {}, TypeCode::Void, ""},
            {"NumChannels",
             0x68030017,
             MemberKind::Get,
             {},
             TypeCode::Int16,
             "Returns an integer containing the number of strain gages in the transducer."},
            {"Serial",
             0x68030016,
             MemberKind::Get,
             {},
             TypeCode::String,
             "Returns a string containing the serial number of the transducer."},
            {"BodyStyle",
             0x68030015,
             MemberKind::Get,
             {},
             TypeCode::String,
             "Gets the bodystyle of the transducer in a string (such as \"Quarla\")."},
            {"Family",
             0x68030014,
             MemberKind::Get,
             {},
             TypeCode::String,
             "Returns a string containing the sensor's electronics type, such as \"Analog\"."},
            {"Calibrations",
             0x68030013,
             MemberKind::Get,
             {},
             TypeCode::Object,
             "Returns the sensor's calibrations in a Calibrations collection.",
             false,
             "_Calibrations"},
            {"Version", 0x68030012, MemberKind::Get, {}, TypeCode::String, ""},
            {"LoadScript",
             0x60030019,
             MemberKind::Method,
             {{"ScriptPath", TypeCode::String}},
             TypeCode::Void,
             ""},
            {"SaveScript",
             0x6003001A,
             MemberKind::Method,
             {{"ScriptPath", TypeCode::String}},
             TypeCode::Void,
             ""},
        });
    // The let takes one string.
    ASSERT_EQ(desc.members[1].params.size(), 1u);
    EXPECT_EQ(desc.members[1].params[0].type.code, TypeCode::String);
}

TEST(MemberTables, Calibrations) {
    const InterfaceDesc& desc = veltrox::Calibrations::Interface();
    EXPECT_EQ(desc.name, "_Calibrations");
    EXPECT_EQ(desc.className, "Calibrations");
    EXPECT_EQ(desc.iid, veltrox::kIidCalibrations);
    EXPECT_EQ(desc.clsid, veltrox::kClsidCalibrations);
    EXPECT_EQ(desc.help, "Represents a collection of Calibration objects for a FTSensor.");
    EXPECT_EQ(desc.helpContext, 1240u);
    EXPECT_EQ(desc.module, &veltrox::Module());
    ASSERT_EQ(desc.members.size(), 3u);
    const std::string enumHelp(desc.members[2].help);
    EXPECT_FALSE(enumHelp.empty());
    expectTable(desc,
                {
                    {"Item",
                     0,
                     MemberKind::Get,
                     {{"Index", TypeCode::Variant}},
                     TypeCode::Object,
                     "Returns the specified Calibration object.",
                     false,
                     "_Calibration"},
                    {"Count",
                     0x68030002,
                     MemberKind::Get,
                     {},
                     TypeCode::Double,
                     "Returns an integer representing the number of calibrations of this "
                     "transducer system."},
                    {"NewEnum", -4, MemberKind::Method, {}, TypeCode::Unknown, enumHelp, true},
                });
}

TEST(MemberTables, Calibration) {
    const InterfaceDesc& desc = veltrox::Calibration::Interface();
    EXPECT_EQ(desc.name, "_Calibration");
    EXPECT_EQ(desc.className, "Calibration");
    EXPECT_EQ(desc.iid, veltrox::kIidCalibration);
    EXPECT_EQ(desc.clsid, veltrox::kClsidCalibration);
    EXPECT_EQ(desc.help,
              "This class represents a transducer calibration. It contains many settings for "
              "configuring the system, as well as routines for converting raw data into actual "
              "forces and torques.");
    EXPECT_EQ(desc.helpContext, 1230u);
    EXPECT_EQ(desc.module, &veltrox::Module());
    ASSERT_GT(desc.members.size(), 13u);
    const std::string partNumberHelp(desc.members[13].help);
    EXPECT_NE(partNumberHelp.find("part number"), std::string::npos);
    const auto units = [](const std::string& kind) {
        return "Returns/sets the output " + kind + " units of the transducer for this calibration.";
    };
    const std::string tcEnabled =
        "Returns/sets a Boolean which determines whether or not temperature "
        "compensation is applied when ConvertToFT is called.";
    const Param voltages{"Voltages", TypeCode::Variant, false, true};
    const Param forceUnits{"ForceUnits", TypeCode::String, true};
    const Param torqueUnits{"TorqueUnits", TypeCode::String, true};
    expectTable(
        desc,
        {
            {"ConvertToFT",
             0x60030040,
             MemberKind::Method,
             {voltages, forceUnits, torqueUnits},
             TypeCode::Variant,
             "Converts an array of raw gage readings into calibrated force/torque output."},
            {"GetMatrix",
             0x60030041,
             MemberKind::Method,
             {forceUnits, torqueUnits},
             TypeCode::Variant,
             "Returns a variant array containing a working calibration matrix."},
            {"Bias", 0x60030043, MemberKind::Method, {voltages}, TypeCode::Void, ""},
            {"ClearBias", 0x60030044, MemberKind::Method, {}, TypeCode::Void, ""},
            {"CalDate",
             0x6803003F,
             MemberKind::Get,
             {},
             TypeCode::Date,
             "Gets the date of the most recent calibration."},
            {"ForceUnits", 0x6803003E, MemberKind::Get, {}, TypeCode::String, units("force")},
            {"ForceUnits", 0x6803003E, MemberKind::Let, {}, TypeCode::Void, units("force")},
            {"TorqueUnits", 0x6803003D, MemberKind::Get, {}, TypeCode::String, units("torque")},
            {"TorqueUnits", 0x6803003D, MemberKind::Let, {}, TypeCode::Void, units("torque")},
            {"DistUnits", 0x6803003C, MemberKind::Get, {}, TypeCode::String, units("distance")},
            {"DistUnits", 0x6803003C, MemberKind::Let, {}, TypeCode::Void, units("distance")},
            {"AngleUnits", 0x6803003B, MemberKind::Get, {}, TypeCode::String, units("angle")},
            {"AngleUnits", 0x6803003B, MemberKind::Let, {}, TypeCode::Void, units("angle")},
            {"PartNumber", 0x6803003A, MemberKind::Get, {}, TypeCode::String, partNumberHelp},
            {"Index", 0x68030039, MemberKind::Get, {}, TypeCode::Int16, ""},
            {"ToolTransforms",
             0x68030038,
             MemberKind::Get,
             {},
             TypeCode::Object,
             "Returns the sensor's tool transforms in a ToolTransforms collection.",
             false,
             "_ToolTransforms"},
            {"TempCompAvailable",
             0x68030037,
             MemberKind::Get,
             {},
             TypeCode::Bool,
             "Returns a Boolean which determines whether or not this calibration has the "
             "temperature "
             "compensation option."},
            {"TempCompEnabled", 0x68030036, MemberKind::Get, {}, TypeCode::Bool, tcEnabled},
            {"TempCompEnabled", 0x68030036, MemberKind::Let, {}, TypeCode::Void, tcEnabled},
            {"BiasSlopes",
             0x68030035,
             MemberKind::Get,
             {{"Index", TypeCode::Int16}},
             TypeCode::Double,
             ""},
            {"GainSlopes",
             0x68030034,
             MemberKind::Get,
             {{"Index", TypeCode::Int16}},
             TypeCode::Double,
             ""},
            {"Thermistor", 0x68030033, MemberKind::Get, {}, TypeCode::Double, ""},
            {"ResetDefaults",
             0x60030045,
             MemberKind::Method,
             {},
             TypeCode::Void,
             "Restores units and other settings to their default values."},
            {"AxisName",
             0x68030032,
             MemberKind::Get,
             {{"Index", TypeCode::Variant}},
             TypeCode::String,
             ""},
            {"NumAxes", 0x68030031, MemberKind::Get, {}, TypeCode::Int16, ""},
            {"AxisMaxLoad",
             0x68030030,
             MemberKind::Get,
             {{"Index", TypeCode::Variant}},
             TypeCode::Double,
             ""},
            {"OutputMode",
             0x6803004A,
             MemberKind::Get,
             {},
             TypeCode::String,
             "Returns a string containing the transducer's output type, typically \"Ground "
             "Referenced "
             "Differential\" (one signal output and one ground reference output per channel) or "
             "\"True "
             "Differential\" (two corresponding signal outputs per channel)."},
            {"OutputRange",
             0x68030049,
             MemberKind::Get,
             {},
             TypeCode::Double,
             "Returns a double representing the transducer's total range of output voltage. For "
             "example, a "
             "transducer with OutputBipolar = True and OutputRange = 10 would have an output range "
             "of -5...5 V."},
            {"OutputBipolar",
             0x68030048,
             MemberKind::Get,
             {},
             TypeCode::Bool,
             "Returns a Boolean representing the polarity of transducer's output. A value of True "
             "represents a "
             "bipolar voltage range, such as -5...5 V. False represents a unipolar voltage range, "
             "such as 0...10 V."},
        });
}

// Names resolve to the table's DISPIDs, without regard to letter case, as
// late-binding hosts look them up.
TEST(MemberTables, NamesResolveToTheirDispids) {
    automation::ComPtr<veltrox::FTSensor> sensor = automation::make<veltrox::FTSensor>();
    automation::ComPtr<veltrox::Calibration> calibration = automation::make<veltrox::Calibration>();
    struct Case {
        IDispatch* object;
        const char* name;
        DISPID id;
    };
    for (const Case& c : {Case{sensor->dispatch(), "CalFilePath", 0x68030018},
                          Case{sensor->dispatch(), "calibrations", 0x68030013},
                          Case{sensor->Calibrations()->dispatch(), "Item", 0},
                          Case{sensor->Calibrations()->dispatch(), "Count", 0x68030002},
                          Case{calibration->dispatch(), "AxisMaxLoad", 0x68030030},
                          Case{calibration->dispatch(), "OUTPUTMODE", 0x6803004A}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing_support::dispidOf(c.object, c.name), c.id);
    }
}

} // namespace
