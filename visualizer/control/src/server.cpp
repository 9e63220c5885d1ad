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

constexpr GUID toAbi(const automation::Guid& g) {
    return GUID{g.data1,
                g.data2,
                g.data3,
                {g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                 g.data4[7]}};
}

// What registration records: the type library, then the control class with
// the attributes a container looks for, then the property page.
struct Registration {
    automation::TypeLibRegistration typeLib;
    std::array<automation::ClassRegistration, 2> classes;
};

Registration registrationAt(const std::string& libraryPath) {
    const automation::TypeLibraryDesc& library = TypeLibrary();
    Registration r;
    r.typeLib.libid = library.libid;
    r.typeLib.version = library.version();
    r.typeLib.name = std::string(library.name);
    r.typeLib.path = libraryPath;
    r.typeLib.help = std::string(library.help);
    r.typeLib.lcid = library.lcid;

    automation::ClassRegistration& control = r.classes[0];
    control.clsid = kClsidPendra;
    control.className = "Pendra Control";
    control.progId = kProgIdControl;
    control.serverPath = libraryPath;
    control.threadingModel = "Apartment";
    control.typeLib = library.libid;
    control.typeLibVersion = library.version();
    control.attributes = {
        {"usertype", "Pendra Control"},
        {"control", ""},
        {"insertable", ""},
        {"toolboxbitmap", libraryPath + ",1"},
        {"miscstatus", std::to_string(CPendraCtrl::kMiscStatus)},
        {"verbs", "0=&Edit;-7=&Properties"},
    };

    automation::ClassRegistration& page = r.classes[1];
    page.clsid = kClsidPendraPropPage;
    page.className = "Pendra Property Page";
    page.progId = kProgIdPropPage;
    page.serverPath = libraryPath;
    page.threadingModel = "Apartment";
    page.typeLib = library.libid;
    page.typeLibVersion = library.version();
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

constinit const GUID LIBID_PENDRALib = toAbi(kLibId);
constinit const IID DIID__DPendra = toAbi(kIidDPendra);
constinit const IID DIID__DPendraEvents = toAbi(kIidDPendraEvents);
constinit const CLSID CLSID_Pendra = toAbi(kClsidPendra);
constinit const CLSID CLSID_PendraPropPage = toAbi(kClsidPendraPropPage);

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

PENDRA_API HRESULT DllUnregisterServer(void) {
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
