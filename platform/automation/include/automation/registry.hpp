// The registry of servers: a folder of small text files.
//
// Its place is $AUTOMATION_REGISTRY when set, else
// $XDG_CONFIG_HOME/veltrox-automation/registry, else
// ~/.config/veltrox-automation/registry.  Layout:
//   progid/<ProgID>            clsid=<guid>
//   clsid/<guid>               name, progid, server (library path), threading, typelib, version,
//                              and the class's further attributes
//   typelib/<guid>/<version>   name, path, help, lcid
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <automation/abi.h>
#include <automation/guid.hpp>

namespace automation {

struct ClassRegistration {
    Guid clsid;
    std::string className;
    std::string progId;
    std::string serverPath;
    std::string threadingModel = "Apartment";
    Guid typeLib;
    std::string typeLibVersion;
    // Further facts a host may look up, as key and value (for a control, for
    // example "control", "insertable", "miscstatus"); lookups give them sorted
    // by key.  A key holds no '=' and is none of the entries above; a value
    // is one line.
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct TypeLibRegistration {
    Guid libid;
    std::string version;
    std::string name;
    std::string path;
    std::string help;
    LCID lcid = 0;
};

AUTOMATION_API std::filesystem::path registryRoot();

// Write the entries; S_OK, SELFREG_E_TYPELIB when the type library could not
// be recorded, SELFREG_E_CLASS when a class could not.
AUTOMATION_API HRESULT registerServer(const TypeLibRegistration& typeLib,
                                      std::span<const ClassRegistration> classes) noexcept;
// Remove exactly those entries (and folders that become empty); entries that
// are already gone are not an error.
AUTOMATION_API HRESULT unregisterServer(const TypeLibRegistration& typeLib,
                                        std::span<const ClassRegistration> classes) noexcept;

AUTOMATION_API std::optional<ClassRegistration> lookupProgId(std::string_view progId);
AUTOMATION_API std::optional<ClassRegistration> lookupClass(const Guid& clsid);
AUTOMATION_API std::optional<TypeLibRegistration> lookupTypeLib(const Guid& libid,
                                                                std::string_view version);

// The path of the shared library that contains address (for self-registration).
AUTOMATION_API std::string modulePathOf(const void* address);

} // namespace automation

#include <automation/com_ptr.hpp>

namespace automation {

// Creates an object by programmatic identifier and returns its IDispatch;
// raises the run time's 429 "Cannot create object" on failure.
AUTOMATION_API ComPtr<IDispatch> createObject(std::string_view progId);

} // namespace automation
