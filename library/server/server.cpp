// The four entry points that make VELTROX a registrable in-process server,
// and the identifiers that hosts written in C link against.
#include <veltrox/veltrox.h>

#include <array>
#include <new>
#include <string>

#include <automation/registry.hpp>
#include <automation/server.hpp>
#include <veltrox/ft_sensor.hpp>

#include "identifiers.hpp"
#include "type_library.hpp"

namespace {

constexpr GUID toAbi(const automation::Guid& g) {
    return GUID{g.data1,
                g.data2,
                g.data3,
                {g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                 g.data4[7]}};
}

// What registration records: the type library under its identifier and
// version, and the one creatable class, both served from this library's file.
struct Registration {
    automation::TypeLibRegistration typeLib;
    std::array<automation::ClassRegistration, 1> classes;
};

Registration registrationAt(const std::string& libraryPath) {
    const automation::TypeLibraryDesc& library = veltrox::TypeLibrary();
    Registration r;
    r.typeLib.libid = library.libid;
    r.typeLib.version = library.version();
    r.typeLib.name = std::string(library.name);
    r.typeLib.path = libraryPath;
    r.typeLib.help = std::string(library.help);
    r.typeLib.lcid = library.lcid;

    automation::ClassRegistration& sensor = r.classes[0];
    sensor.clsid = veltrox::kClsidFTSensor;
    sensor.className = std::string(veltrox::FTSensor::Interface().className);
    sensor.progId = veltrox::kProgIdFTSensor;
    sensor.serverPath = libraryPath;
    sensor.threadingModel = "Apartment";
    sensor.typeLib = library.libid;
    sensor.typeLibVersion = library.version();
    return r;
}

// The path of the file this code was loaded from; empty when it cannot be told.
// The address asked about is that of a function with internal linkage: an
// exported one could resolve to a stub in the host program.
std::string thisLibraryPath() {
    return automation::modulePathOf(reinterpret_cast<const void*>(&thisLibraryPath));
}

} // namespace

extern "C" {

constinit const GUID LIBID_VELTROX = toAbi(veltrox::kLibId);
constinit const CLSID CLSID_VELTROX_FTSensor = toAbi(veltrox::kClsidFTSensor);
constinit const IID IID_VELTROX_FTSensor = toAbi(veltrox::kIidFTSensor);
constinit const CLSID CLSID_VELTROX_Calibrations = toAbi(veltrox::kClsidCalibrations);
constinit const IID IID_VELTROX_Calibrations = toAbi(veltrox::kIidCalibrations);
constinit const CLSID CLSID_VELTROX_Calibration = toAbi(veltrox::kClsidCalibration);
constinit const IID IID_VELTROX_Calibration = toAbi(veltrox::kIidCalibration);
constinit const CLSID CLSID_VELTROX_ToolTransforms = toAbi(veltrox::kClsidToolTransforms);
constinit const IID IID_VELTROX_ToolTransforms = toAbi(veltrox::kIidToolTransforms);
constinit const CLSID CLSID_VELTROX_ToolTransform = toAbi(veltrox::kClsidToolTransform);
constinit const IID IID_VELTROX_ToolTransform = toAbi(veltrox::kIidToolTransform);

VELTROX_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return automation::getClassObject<veltrox::FTSensor>(veltrox::Module(), veltrox::kClsidFTSensor,
                                                         rclsid, riid, ppv);
}

VELTROX_API HRESULT DllCanUnloadNow(void) {
    return veltrox::Module().canUnload() ? S_OK : S_FALSE;
}

VELTROX_API HRESULT DllRegisterServer(void) {
    try {
        const std::string path = thisLibraryPath();
        if (path.empty()) {
            // A registration without the library's path could never be created from.
            return SELFREG_E_CLASS;
        }
        const Registration r = registrationAt(path);
        return automation::registerServer(r.typeLib, r.classes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

VELTROX_API HRESULT DllUnregisterServer(void) {
    try {
        // The entries are found by identifier, version and programmatic
        // identifier; the path is not needed to remove them.
        const Registration r = registrationAt(thisLibraryPath());
        return automation::unregisterServer(r.typeLib, r.classes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // extern "C"
