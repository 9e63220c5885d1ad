// The type library of VELTROX, assembled from the member tables of the five
// public classes, the ErrorConstants enumeration and the alias entry.
#include "type_library.hpp"

#include <vector>

#include <automation/text.hpp>
#include <automation/typelib.hpp>

#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/tool_transform.hpp>
#include <veltrox/tool_transforms.hpp>

#include "errors.hpp"
#include "identifiers.hpp"

namespace veltrox {
namespace {

// ErrorConstants repeats the description and help context of FTSensor; each
// constant's help string is its own name.
automation::EnumDesc ErrorConstantsDesc() {
    automation::EnumDesc e;
    e.name = "ErrorConstants";
    e.uuid = kErrorConstantsId;
    e.help = FTSensor::Interface().help;
    e.helpContext = FTSensor::Interface().helpContext;
    for (const ErrorConstantInfo& constant : errorConstants()) {
        e.values.push_back({constant.name, constant.value, constant.name});
    }
    return e;
}

automation::TypeLibraryDesc BuildTypeLibrary() {
    automation::TypeLibraryDesc library;
    library.name = "VELTROX";
    library.libid = kLibId;
    library.majorVersion = kLibMajor;
    library.minorVersion = kLibMinor;
    library.lcid = 0x409;
    library.help = "Tamrix DAQ F/T Module (VELTROX.DLL)";
    library.helpFile = "VELTROX Help.chm";
    // FTSensor is the only class a host can create; the others come from it.
    library.classes = {
        {&FTSensor::Interface(), true},       {&Calibrations::Interface(), false},
        {&Calibration::Interface(), false},   {&ToolTransforms::Interface(), false},
        {&ToolTransform::Interface(), false},
    };
    library.enums.push_back(ErrorConstantsDesc());
    library.aliases.push_back({"Calibration___v0", kCalibrationAliasId});
    return library;
}

} // namespace

const automation::TypeLibraryDesc& TypeLibrary() {
    static const automation::TypeLibraryDesc library = BuildTypeLibrary();
    return library;
}

} // namespace veltrox

extern "C" VELTROX_API HRESULT veltrox_type_library_idl(BSTR* idl) {
    if (idl == nullptr) {
        return E_POINTER;
    }
    *idl = nullptr;
    try {
        *idl = automation::allocBstr(automation::toIdl(veltrox::TypeLibrary()));
        return *idl != nullptr ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
