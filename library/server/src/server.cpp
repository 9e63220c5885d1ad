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

// What registration records: the type library under its identifier and
// version, and the one creatable class, both served from this library's file.
using Registration = automation::ServerRegistration<1>;

Registration registrationAt(const std::string& libraryPath) {
    const automation::TypeLibraryDesc& library = veltrox::TypeLibrary();
    Registration r;
    r.typeLib = automation::typeLibRegistration(library, libraryPath);

    r.classes[0] = automation::classRegistration(
        library, veltrox::kClsidFTSensor, std::string(veltrox::FTSensor::Interface().className),
        veltrox::kProgIdFTSensor, libraryPath);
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

constinit const GUID LIBID_VELTROX = automation::toAbi(veltrox::kLibId);
constinit const CLSID CLSID_VELTROX_FTSensor = automation::toAbi(veltrox::kClsidFTSensor);
constinit const IID IID_VELTROX_FTSensor = automation::toAbi(veltrox::kIidFTSensor);
constinit const CLSID CLSID_VELTROX_Calibrations = automation::toAbi(veltrox::kClsidCalibrations);
constinit const IID IID_VELTROX_Calibrations = automation::toAbi(veltrox::kIidCalibrations);
constinit const CLSID CLSID_VELTROX_Calibration = automation::toAbi(veltrox::kClsidCalibration);
constinit const IID IID_VELTROX_Calibration = automation::toAbi(veltrox::kIidCalibration);
constinit const CLSID CLSID_VELTROX_ToolTransforms =
    automation::toAbi(veltrox::kClsidToolTransforms);
constinit const IID IID_VELTROX_ToolTransforms = automation::toAbi(veltrox::kIidToolTransforms);
constinit const CLSID CLSID_VELTROX_ToolTransform = automation::toAbi(veltrox::kClsidToolTransform);
constinit const IID IID_VELTROX_ToolTransform = automation::toAbi(veltrox::kIidToolTransform);

VELTROX_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return automation::getClassObject<veltrox::FTSensor>(veltrox::Module(), veltrox::kClsidFTSensor,
                                                         rclsid, riid, ppv);
}

VELTROX_API HRESULT DllCanUnloadNow(void) {
    return veltrox::Module().canUnload() ? S_OK : S_FALSE;
}

VELTROX_API HRESULT DllRegisterServer(void) {
    return automation::selfRegister(thisLibraryPath, registrationAt);
}

VELTROX_API HRESULT DllUnregisterServer(void) {
    return automation::selfUnregister(thisLibraryPath, registrationAt);
}

} // extern "C"
