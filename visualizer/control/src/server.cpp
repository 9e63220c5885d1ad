// The four entry points that make Pendra a registrable in-process server, and
// the identifiers that hosts written in C link against.
#include <array>
#include <new>
#include <string>

#include <automation/registry.hpp>
#include <automation/server.hpp>

#include "control/control.hpp"
#include "module.hpp"
#include "pendra/pendra.h"
#include "pendra/pendra_ctrl.hpp"
#include "pendra/pendra_ids.hpp"
#include "pendra/pendra_prop_page.hpp"

namespace {

using namespace pendra;

// What registration records: the type library, then the control class with
// the attributes a container looks for, then the property page.
using Registration = automation::ServerRegistration<2>;

Registration registrationAt(const std::string& libraryPath) {
    const automation::TypeLibraryDesc& library = TypeLibrary();
    Registration r;
    r.typeLib = automation::typeLibRegistration(library, libraryPath);

    automation::ClassRegistration& control = r.classes[0];
    control = automation::classRegistration(library, kClsidPendra, "Pendra Control", kProgIdControl,
                                            libraryPath);
    control.attributes = {
        {"usertype", "Pendra Control"},
        {"control", ""},
        {"insertable", ""},
        {"toolboxbitmap", libraryPath + ",1"},
        {"miscstatus", std::to_string(CPendraCtrl::kMiscStatus)},
        {"verbs", "0=&Edit;-7=&Properties"},
    };

    r.classes[1] = automation::classRegistration(
        library, kClsidPendraPropPage, "Pendra Property Page", kProgIdPropPage, libraryPath);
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

constinit const GUID LIBID_PENDRALib = automation::toAbi(kLibId);
constinit const IID DIID__DPendra = automation::toAbi(kIidDPendra);
constinit const IID DIID__DPendraEvents = automation::toAbi(kIidDPendraEvents);
constinit const CLSID CLSID_Pendra = automation::toAbi(kClsidPendra);
constinit const CLSID CLSID_PendraPropPage = automation::toAbi(kClsidPendraPropPage);

PENDRA_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    const HRESULT hr =
        automation::getClassObject<CPendraCtrl>(Module(), kClsidPendra, rclsid, riid, ppv);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) {
        return hr;
    }
    return automation::getClassObject<CPendraPropPage>(Module(), kClsidPendraPropPage, rclsid, riid,
                                                       ppv);
}

PENDRA_API HRESULT DllCanUnloadNow(void) {
    return Module().canUnload() ? S_OK : S_FALSE;
}

PENDRA_API HRESULT DllRegisterServer(void) {
    return automation::selfRegister(thisLibraryPath, registrationAt);
}

PENDRA_API HRESULT DllUnregisterServer(void) {
    return automation::selfUnregister(thisLibraryPath, registrationAt);
}

} // extern "C"
