// The type library as IDL text: identifiers, version, every member of the five
// dispatch interfaces with its DISPID, kind, signature and help string, the
// ErrorConstants enumeration and the alias.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <automation/typelib.hpp>
#include <veltrox/veltrox.h>

#include "errors.hpp"
#include "identifiers.hpp"
#include "server_support.hpp"
#include "type_library.hpp"

namespace {

std::string idl() {
    return automation::toIdl(veltrox::TypeLibrary());
}

// One member entry of a dispinterface as the IDL text gives it.
struct IdlMember {
    std::string interface;
    DISPID id = 0;
    std::string kind; // "propget", "propput" or "method"
    bool hidden = false;
    std::string help;
    std::string signature; // "BSTR Serial()"
};

std::string unescape(const std::string& quoted) {
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size()) {
            ++i;
        }
        out += quoted[i];
    }
    return out;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    const auto last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// Reads every "[id(...), ...]" line and the signature line after it.
std::vector<IdlMember> parseMembers(const std::string& text) {
    static const std::regex attributes(
        R"re(^\[id\((0x[0-9a-f]{8})\)((?:, (?:propget|propput|hidden))*)(?:, helpstring\("((?:[^"\\]|\\.)*)"\))?\]$)re");
    std::vector<IdlMember> members;
    std::istringstream in(text);
    std::string line;
    std::string interface;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.rfind("dispinterface ", 0) == 0) {
            interface = t.substr(std::string("dispinterface ").size());
            continue;
        }
        std::smatch m;
        if (!std::regex_match(t, m, attributes)) {
            continue;
        }
        IdlMember member;
        member.interface = interface;
        member.id = static_cast<DISPID>(std::stoul(m[1].str(), nullptr, 16));
        const std::string flags = m[2].str();
        member.kind = flags.find("propget") != std::string::npos   ? "propget"
                      : flags.find("propput") != std::string::npos ? "propput"
                                                                   : "method";
        member.hidden = flags.find("hidden") != std::string::npos;
        member.help = unescape(m[3].str());
        std::getline(in, line);
        member.signature = trim(line);
        if (!member.signature.empty() && member.signature.back() == ';') {
            member.signature.pop_back();
        }
        members.push_back(member);
    }
    return members;
}

// What the help string of an entry must be.
struct Help {
    enum class Rule { Exact, None, Mentions, AnySentence } rule = Rule::None;
    std::string text;
};
Help exact(std::string text) {
    return {Help::Rule::Exact, std::move(text)};
}
Help none() {
    return {Help::Rule::None, {}};
}
Help mentions(std::string text) {
    return {Help::Rule::Mentions, std::move(text)};
}
Help anySentence() {
    return {Help::Rule::AnySentence, {}};
}

struct Expected {
    std::string interface;
    std::string kind;
    DISPID id;
    // Result type, name and parameters; a let's value parameter is named "%"
    // here, since its name is not part of the interface.
    std::string signature;
    Help help;
    bool hidden = false;
};

// The five interfaces, member by member, in interface order.
std::vector<Expected> expectedMembers() {
    const std::string units = "Returns/sets the output %s units of the transducer for this "
                              "calibration.";
    auto unitsHelp = [&](const std::string& what) {
        std::string s = units;
        s.replace(s.find("%s"), 2, what);
        return exact(s);
    };
    return {
        // _FTSensor
        {"_FTSensor", "propget", VELTROX_DISPID_FTSENSOR_CALFILEPATH, "BSTR CalFilePath()", none()},
        {"_FTSensor", "propput", VELTROX_DISPID_FTSENSOR_CALFILEPATH,
         "void CalFilePath([in] BSTR %)", none()},
        {"_FTSensor", "propget", VELTROX_DISPID_FTSENSOR_NUMCHANNELS, "short NumChannels()",
         exact("Returns an integer containing the number of strain gages in the transducer.")},
        {"_FTSensor", "propget", VELTROX_DISPID_FTSENSOR_SERIAL, "BSTR Serial()",
         exact("Returns a string containing the serial number of the transducer.")},
        {"_FTSensor", "propget", VELTROX_DISPID_FTSENSOR_BODYSTYLE, "BSTR BodyStyle()",
         exact("Gets the bodystyle of the transducer in a string (such as \"Quarla\").")},
        {"_FTSensor", "propget", VELTROX_DISPID_FTSENSOR_FAMILY, "BSTR Family()",
         exact("Returns a string containing the sensor's electronics type, such as \"Analog\".")},
        {"_FTSensor", "propget", VELTROX_DISPID_FTSENSOR_CALIBRATIONS,
         "_Calibrations* Calibrations()",
         exact("Returns the sensor's calibrations in a Calibrations collection.")},
        {"_FTSensor", "propget", VELTROX_DISPID_FTSENSOR_VERSION, "BSTR Version()", none()},
        {"_FTSensor", "method", VELTROX_DISPID_FTSENSOR_LOADSCRIPT,
         "void LoadScript([in] BSTR ScriptPath)", none()},
        {"_FTSensor", "method", VELTROX_DISPID_FTSENSOR_SAVESCRIPT,
         "void SaveScript([in] BSTR ScriptPath)", none()},
        // _Calibrations
        {"_Calibrations", "propget", VELTROX_DISPID_CALIBRATIONS_ITEM,
         "_Calibration* Item([in] VARIANT Index)",
         exact("Returns the specified Calibration object.")},
        {"_Calibrations", "propget", VELTROX_DISPID_CALIBRATIONS_COUNT, "double Count()",
         exact("Returns an integer representing the number of calibrations of this transducer "
               "system.")},
        {"_Calibrations", "method", VELTROX_DISPID_CALIBRATIONS_NEWENUM, "IUnknown* NewEnum()",
         anySentence(), true},
        // _Calibration
        {"_Calibration", "method", VELTROX_DISPID_CALIBRATION_CONVERTTOFT,
         "VARIANT ConvertToFT([in, out] VARIANT* Voltages, [in, optional, defaultvalue(\"\")] BSTR "
         "ForceUnits, "
         "[in, optional, defaultvalue(\"\")] BSTR TorqueUnits)",
         exact("Converts an array of raw gage readings into calibrated force/torque output.")},
        {"_Calibration", "method", VELTROX_DISPID_CALIBRATION_GETMATRIX,
         "VARIANT GetMatrix([in, optional, defaultvalue(\"\")] BSTR ForceUnits, [in, optional, "
         "defaultvalue(\"\")] BSTR TorqueUnits)",
         exact("Returns a variant array containing a working calibration matrix.")},
        {"_Calibration", "method", VELTROX_DISPID_CALIBRATION_BIAS,
         "void Bias([in, out] VARIANT* Voltages)", none()},
        {"_Calibration", "method", VELTROX_DISPID_CALIBRATION_CLEARBIAS, "void ClearBias()",
         none()},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_CALDATE, "DATE CalDate()",
         exact("Gets the date of the most recent calibration.")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_FORCEUNITS, "BSTR ForceUnits()",
         unitsHelp("force")},
        {"_Calibration", "propput", VELTROX_DISPID_CALIBRATION_FORCEUNITS,
         "void ForceUnits([in] BSTR %)", unitsHelp("force")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_TORQUEUNITS, "BSTR TorqueUnits()",
         unitsHelp("torque")},
        {"_Calibration", "propput", VELTROX_DISPID_CALIBRATION_TORQUEUNITS,
         "void TorqueUnits([in] BSTR %)", unitsHelp("torque")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_DISTUNITS, "BSTR DistUnits()",
         unitsHelp("distance")},
        {"_Calibration", "propput", VELTROX_DISPID_CALIBRATION_DISTUNITS,
         "void DistUnits([in] BSTR %)", unitsHelp("distance")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_ANGLEUNITS, "BSTR AngleUnits()",
         unitsHelp("angle")},
        {"_Calibration", "propput", VELTROX_DISPID_CALIBRATION_ANGLEUNITS,
         "void AngleUnits([in] BSTR %)", unitsHelp("angle")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_PARTNUMBER, "BSTR PartNumber()",
         mentions("part number")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_INDEX, "short Index()", none()},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_TOOLTRANSFORMS,
         "_ToolTransforms* ToolTransforms()",
         exact("Returns the sensor's tool transforms in a ToolTransforms collection.")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_TEMPCOMPAVAILABLE,
         "VARIANT_BOOL TempCompAvailable()",
         exact("Returns a Boolean which determines whether or not this calibration has the "
               "temperature compensation option.")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED,
         "VARIANT_BOOL TempCompEnabled()",
         exact("Returns/sets a Boolean which determines whether or not temperature compensation "
               "is applied when ConvertToFT is called.")},
        {"_Calibration", "propput", VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED,
         "void TempCompEnabled([in] VARIANT_BOOL %)",
         exact("Returns/sets a Boolean which determines whether or not temperature compensation "
               "is applied when ConvertToFT is called.")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_BIASSLOPES,
         "double BiasSlopes([in] short Index)", none()},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_GAINSLOPES,
         "double GainSlopes([in] short Index)", none()},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_THERMISTOR, "double Thermistor()",
         none()},
        {"_Calibration", "method", VELTROX_DISPID_CALIBRATION_RESETDEFAULTS, "void ResetDefaults()",
         exact("Restores units and other settings to their default values.")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_AXISNAME,
         "BSTR AxisName([in] VARIANT Index)", none()},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_NUMAXES, "short NumAxes()", none()},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_AXISMAXLOAD,
         "double AxisMaxLoad([in] VARIANT Index)", none()},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_OUTPUTMODE, "BSTR OutputMode()",
         exact("Returns a string containing the transducer's output type, typically \"Ground "
               "Referenced Differential\" (one signal output and one ground reference output per "
               "channel) or \"True Differential\" (two corresponding signal outputs per "
               "channel).")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_OUTPUTRANGE, "double OutputRange()",
         exact("Returns a double representing the transducer's total range of output voltage. For "
               "example, a transducer with OutputBipolar = True and OutputRange = 10 would have an "
               "output range of -5...5 V.")},
        {"_Calibration", "propget", VELTROX_DISPID_CALIBRATION_OUTPUTBIPOLAR,
         "VARIANT_BOOL OutputBipolar()",
         exact("Returns a Boolean representing the polarity of transducer's output. A value of "
               "True represents a bipolar voltage range, such as -5...5 V. False represents a "
               "unipolar voltage range, such as 0...10 V.")},
        // _ToolTransforms
        {"_ToolTransforms", "method", VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY,
         "void SetAsArray([in, out] VARIANT* Values, [in, optional, defaultvalue(\"\")] BSTR "
         "DistUnits, "
         "[in, optional, defaultvalue(\"\")] BSTR AngleUnits)",
         exact("Sets six axes of tool transforms at once.")},
        {"_ToolTransforms", "method", VELTROX_DISPID_TOOLTRANSFORMS_ADD,
         "_ToolTransform* Add([in] BSTR Axis, [in] double Value, [in, optional, "
         "defaultvalue(\"\")] BSTR Units)",
         exact("Adds a ToolTransform object to the collection.")},
        {"_ToolTransforms", "propget", VELTROX_DISPID_TOOLTRANSFORMS_ITEM,
         "_ToolTransform* Item([in] VARIANT Index)",
         exact("Returns the specified ToolTransform object .")},
        {"_ToolTransforms", "propget", VELTROX_DISPID_TOOLTRANSFORMS_COUNT, "long Count()",
         exact("Returns an integer representing the number of tool transforms defined. ")},
        {"_ToolTransforms", "method", VELTROX_DISPID_TOOLTRANSFORMS_REMOVE,
         "void Remove([in] VARIANT Index)", exact("Removes the indicated ToolTransform object.")},
        {"_ToolTransforms", "method", VELTROX_DISPID_TOOLTRANSFORMS_REMOVEALL, "void RemoveAll()",
         exact("Removes all ToolTransform objects from the collection.")},
        {"_ToolTransforms", "method", VELTROX_DISPID_TOOLTRANSFORMS_NEWENUM, "IUnknown* NewEnum()",
         anySentence(), true},
        // _ToolTransform: each let before its get
        {"_ToolTransform", "propput", VELTROX_DISPID_TOOLTRANSFORM_AXIS, "void Axis([in] BSTR %)",
         exact("Returns the axis of the transform in a string, such as \"Dx\" for a translation "
               "along the X-axis, or \"Rz\" for a rotation about the Z-axis.")},
        {"_ToolTransform", "propget", VELTROX_DISPID_TOOLTRANSFORM_AXIS, "BSTR Axis()",
         exact("Returns the axis of the transform in a string, such as \"Dx\" for a translation "
               "along the X-axis, or \"Rz\" for a rotation about the Z-axis.")},
        {"_ToolTransform", "propput", VELTROX_DISPID_TOOLTRANSFORM_VALUE,
         "void Value([in] double %)",
         exact("Returns a double containing the magnitude of the coordinate system translation or "
               "rotation.")},
        {"_ToolTransform", "propget", VELTROX_DISPID_TOOLTRANSFORM_VALUE, "double Value()",
         exact("Returns a double containing the magnitude of the coordinate system translation or "
               "rotation.")},
        {"_ToolTransform", "propput", VELTROX_DISPID_TOOLTRANSFORM_UNITS, "void Units([in] BSTR %)",
         exact("Returns the units of the translation or rotation.")},
        {"_ToolTransform", "propget", VELTROX_DISPID_TOOLTRANSFORM_UNITS, "BSTR Units()",
         exact("Returns the units of the translation or rotation.")},
    };
}

// A let's value parameter may carry any name.
std::string normalised(const IdlMember& m) {
    if (m.kind != "propput") {
        return m.signature;
    }
    static const std::regex lastName(R"((\w+)\)$)");
    return std::regex_replace(m.signature, lastName, "%)");
}

::testing::AssertionResult helpMatches(const IdlMember& m, const Help& help) {
    // A let may repeat its property's help string or carry none.
    if (m.kind == "propput" && m.help.empty()) {
        return ::testing::AssertionSuccess();
    }
    bool ok = false;
    switch (help.rule) {
    case Help::Rule::Exact:
        ok = m.help == help.text;
        break;
    case Help::Rule::None:
        ok = m.help.empty();
        break;
    case Help::Rule::Mentions:
        ok = m.help.find(help.text) != std::string::npos;
        break;
    case Help::Rule::AnySentence:
        ok = !m.help.empty() && m.help.back() == '.';
        break;
    }
    if (ok) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "help string \"" << m.help << "\"";
}

TEST(server_TypeLibraryIdl, ListsEveryMemberWithItsDispidKindSignatureAndHelp) {
    const std::vector<IdlMember> actual = parseMembers(idl());
    const std::vector<Expected> expected = expectedMembers();
    ASSERT_EQ(actual.size(), expected.size()) << idl();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const IdlMember& a = actual[i];
        SCOPED_TRACE(e.interface + " " + e.signature);
        EXPECT_EQ(a.interface, e.interface);
        EXPECT_EQ(a.id, e.id);
        EXPECT_EQ(a.kind, e.kind);
        EXPECT_EQ(normalised(a), e.signature);
        EXPECT_TRUE(helpMatches(a, e.help));
        EXPECT_EQ(a.hidden, e.hidden);
    }
}

TEST(server_TypeLibraryIdl, CarriesTheLibrarysIdentifierVersionLocaleAndHelp) {
    const std::string text = idl();
    EXPECT_NE(text.find("[\n    uuid(c2127a39-0abe-4b3f-9331-5e766611b855),\n    version(18.1),\n"
                        "    lcid(0x00000409),\n"
                        "    helpstring(\"Tamrix DAQ F/T Module (VELTROX.DLL)\"),\n"
                        "    helpfile(\"VELTROX Help.chm\")\n]\nlibrary VELTROX\n"),
              std::string::npos)
        << text;
}

struct ClassCase {
    std::string name;
    std::string iid;
    std::string clsid;
    int helpContext;
    std::string description;
    bool creatable;
};

// Test names and failure messages show the case's name.
void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.name;
}

class TypeLibraryClass : public ::testing::TestWithParam<ClassCase> {};

INSTANTIATE_TEST_SUITE_P(
    server, TypeLibraryClass,
    ::testing::Values(
        ClassCase{"FTSensor", "10c9199d-0d48-433c-a8b0-f59c5ebcd4c1",
                  "abd70618-f19d-479e-a455-63e13905c42f", 1250,
                  "Represents a force/torque sensor system.", true},
        ClassCase{"Calibrations", "ac1335f8-6b21-41dc-bff0-66f6b392068b",
                  "707a4129-40cc-4a26-ab42-a49a418600fe", 1240,
                  "Represents a collection of Calibration objects for a FTSensor.", false},
        ClassCase{"Calibration", "6ee03dd6-1d50-4ef7-8964-0f3e25208870",
                  "8bc5aedc-3bf9-4751-9e6b-9d72f4d311a4", 1230,
                  "This class represents a transducer calibration. It contains many settings for "
                  "configuring the system, as well as routines for converting raw data into "
                  "actual forces and torques.",
                  false},
        ClassCase{"ToolTransforms", "3d0db15e-13bd-4ca7-8fa7-1a02bd2f72d9",
                  "26899aa9-b74d-4995-ba61-83a0183949c0", 1270,
                  "Represents a collection of tool transforms for a Calibration.", false},
        ClassCase{"ToolTransform", "ca7563dc-dba0-477c-ade5-fdc8150b4e4e",
                  "2ab5384a-448b-4224-835c-0fdb63ebe98b", 1260,
                  "Represents a tool transformation that modifies the F/T system's coordinate "
                  "system.",
                  false}),
    [](const auto& p) { return p.param.name; });

TEST_P(TypeLibraryClass, HasItsHiddenDispinterfaceAndCoclass) {
    const ClassCase& c = GetParam();
    const std::string text = idl();
    const std::string dispinterface =
        "    [uuid(" + c.iid + "), hidden, nonextensible, helpcontext(" +
        std::to_string(c.helpContext) + ")]\n    dispinterface _" + c.name + "\n";
    EXPECT_NE(text.find(dispinterface), std::string::npos) << dispinterface << "\n" << text;
    const std::string coclass = "    [uuid(" + c.clsid + "), helpstring(\"" + c.description +
                                "\"), helpcontext(" + std::to_string(c.helpContext) + ")" +
                                (c.creatable ? "" : ", noncreatable") + "]\n    coclass " + c.name +
                                "\n    {\n        [default] dispinterface _" + c.name + ";\n";
    EXPECT_NE(text.find(coclass), std::string::npos) << coclass << "\n" << text;
}

TEST(server_TypeLibraryIdl, HoldsErrorConstantsWithTheirNamesAsHelpAndTheAlias) {
    const std::string text = idl();
    std::string expected =
        "    typedef [uuid(22fe341e-2aa9-423a-850e-9ec5a3dd067f), helpstring(\"Represents a "
        "force/torque sensor system.\"), helpcontext(1250)]\n    enum {\n";
    const std::vector<std::pair<std::string, int>> constants{
        {"errUnknown", VELTROX_errUnknown},
        {"errLoadCalFile", VELTROX_errLoadCalFile},
        {"errParseCalFile", VELTROX_errParseCalFile},
        {"errNoCalFile", VELTROX_errNoCalFile},
        {"errBadCalName", VELTROX_errBadCalName},
        {"errBadUnits", VELTROX_errBadUnits},
        {"errBadTT", VELTROX_errBadTT},
        {"errBadTTIndex", VELTROX_errBadTTIndex},
        {"errNoTTAllowed", VELTROX_errNoTTAllowed},
        {"errNoTCAllowed", VELTROX_errNoTCAllowed},
        {"errBadAxisName", VELTROX_errBadAxisName},
        {"errBadVoltages", VELTROX_errBadVoltages},
        {"errLoadScriptFile", VELTROX_errLoadScriptFile},
        {"errParseScriptFile", VELTROX_errParseScriptFile},
        {"errSaveScriptFile", VELTROX_errSaveScriptFile},
        {"errBadChannel", VELTROX_errBadChannel},
    };
    for (std::size_t i = 0; i < constants.size(); ++i) {
        const auto& [name, value] = constants[i];
        // 0x80040000 plus 513 to 528, in this order.
        EXPECT_EQ(static_cast<std::uint32_t>(value), 0x80040000u + 513u + i) << name;
        expected += "        [helpstring(\"" + name + "\")] " + name + " = " +
                    std::to_string(value) + (i + 1 < constants.size() ? "," : "") + "\n";
    }
    expected += "    } ErrorConstants;\n";
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_NE(text.find("typedef [uuid(292c954c-9b0c-4ae6-b296-6a8f0b7568d6), public] VARIANT "
                        "Calibration___v0;"),
              std::string::npos);

    // The C header and the library agree on every value.
    ASSERT_EQ(veltrox::errorConstants().size(), constants.size());
    for (std::size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(veltrox::errorConstants()[i].name, constants[i].first);
        EXPECT_EQ(veltrox::errorConstants()[i].value, constants[i].second);
    }
}

TEST(server_TypeLibraryIdl, OnlyFTSensorIsCreatable) {
    const automation::TypeLibraryDesc& library = veltrox::TypeLibrary();
    ASSERT_EQ(library.classes.size(), 5u);
    for (const automation::ClassDesc& c : library.classes) {
        EXPECT_EQ(c.creatable, c.interface->className == "FTSensor") << c.interface->className;
    }
}

} // namespace
