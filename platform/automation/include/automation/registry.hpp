// The registry of servers: two folders of small text files.
//
// The user's folder is $AUTOMATION_REGISTRY when set, else
// $XDG_CONFIG_HOME/veltrox-automation/registry, else
// ~/.config/veltrox-automation/registry.  The system's folder, which the
// installed packages of servers write, is $AUTOMATION_SYSTEM_REGISTRY when
// set, else the folder compiled in (<sysconfdir>/veltrox-automation/registry,
// /etc/veltrox-automation/registry for an installation under /usr).
//
// A lookup reads each entry from the user's folder when it is there, else from
// the system's: a class a user registered comes before the system's, and a
// class the system has is there for every user without registering.
// Registration writes one folder, the user's unless the process chose the
// system's (setRegistrationScope).  Layout of each folder:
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

// The user's folder and the system's.
AUTOMATION_API std::filesystem::path registryRoot();
AUTOMATION_API std::filesystem::path systemRegistryRoot();
// The system's folder when $AUTOMATION_SYSTEM_REGISTRY is not set.
AUTOMATION_API std::filesystem::path defaultSystemRegistryRoot();

// Which folder registerServer and unregisterServer write, for the whole
// process (the user's until changed).
enum class RegistryScope { User, System };
AUTOMATION_API void setRegistrationScope(RegistryScope scope) noexcept;
AUTOMATION_API std::filesystem::path registrationRoot();

// Write the entries; S_OK, SELFREG_E_TYPELIB when the type library could not
// be recorded, SELFREG_E_CLASS when a class could not.
AUTOMATION_API HRESULT registerServer(const TypeLibRegistration& typeLib,
                                      std::span<const ClassRegistration> classes) noexcept;
// Remove exactly those entries (and folders that become empty), in the order
// registerServer writes them, and stop at the first that cannot be removed:
// SELFREG_E_TYPELIB for the type library's, SELFREG_E_CLASS for a class's.
// Entries that are already gone are not an error.
AUTOMATION_API HRESULT unregisterServer(const TypeLibRegistration& typeLib,
                                        std::span<const ClassRegistration> classes) noexcept;

AUTOMATION_API std::optional<ClassRegistration> lookupProgId(std::string_view progId);
AUTOMATION_API std::optional<ClassRegistration> lookupClass(const Guid& clsid);
AUTOMATION_API std::optional<TypeLibRegistration> lookupTypeLib(const Guid& libid,
                                                                std::string_view version);

// The path of the shared library that contains address (for self-registration).
AUTOMATION_API std::string modulePathOf(const void* address);

// Loads the in-process server library at path (a path, or a name the dynamic
// loader finds) and calls its DllRegisterServer, or its DllUnregisterServer,
// which write registrationRoot(); returns what the entry point returned.
// Raises std::runtime_error naming the library when it cannot be loaded or
// is no server library.
AUTOMATION_API HRESULT callRegistrationEntry(const std::string& path, bool unregister);

} // namespace automation

#include <automation/com_ptr.hpp>

namespace automation {

// Creates an object by programmatic identifier and returns its IDispatch;
// raises the run time's 429 "Cannot create object" on failure.
AUTOMATION_API ComPtr<IDispatch> createObject(std::string_view progId);

} // namespace automation
