// veltrox register / unregister: the self-registration of an in-process
// server, so that hosts can create its objects by programmatic identifier.
// Without options it is VELTROX itself (the library this program runs
// with); --control takes the Pendra control library installed beside it,
// --library any server library that exports DllRegisterServer and
// DllUnregisterServer.  The registry written is the user's
// ($AUTOMATION_REGISTRY when set, else the user's configuration folder), or
// with --system the system's, which every user's lookups read after their own.
#include <cstdio>
#include <dlfcn.h>
#include <string>

#include <CLI/CLI.hpp>

#include "command_error.hpp"
#include "commands.hpp"
#include "option_checks.hpp"
#include <automation/registry.hpp>
#include <veltrox/veltrox.h>

namespace veltrox_cli {
namespace {

constexpr const char* kControlLibrary = "libpendra.so";

// The folder of the VELTROX library this program runs with.
std::string ourLibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct RegisterOptions {
    bool control = false;
    bool system = false;
    std::string library;
};

std::string controlLibraryPath() {
    const std::string beside = ourLibraryFolder() + kControlLibrary;
    FILE* f = std::fopen(beside.c_str(), "rb");
    if (f != nullptr) {
        std::fclose(f);
        return beside;
    }
    return kControlLibrary; // the loader's own search
}

int runRegistration(const RegisterOptions& o, bool unregister) {
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    std::string what = VELTROX_PROGID_FTSENSOR;
    HRESULT hr;
    automation::setRegistrationScope(o.system ? automation::RegistryScope::System
                                              : automation::RegistryScope::User);
    if (o.control || !o.library.empty()) {
        const std::string path = o.library.empty() ? controlLibraryPath() : o.library;
        try {
            hr = automation::callRegistrationEntry(path, unregister);
        } catch (const std::runtime_error& e) {
            throw CommandError(e.what());
        }
        what = path;
    } else {
        hr = unregister ? DllUnregisterServer() : DllRegisterServer();
    }
    std::string root;
    try {
        root = automation::registrationRoot().string();
    } catch (const std::exception&) {
        root = "the registry";
    }
    if (FAILED(hr)) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(hr));
        throw CommandError(std::string(unregister ? "unregistering " : "registering ") + what +
                           " failed in " + root + " (" + entryName + " returned " + number + ")");
    }
    std::printf("%s %s in %s\n", what.c_str(), unregister ? "unregistered" : "registered",
                root.c_str());
    return 0;
}

void addOne(CLI::App& app, int& status, bool unregister) {
    auto o = std::make_shared<RegisterOptions>();
    CLI::App* cmd = app.add_subcommand(
        unregister ? "unregister" : "register",
        unregister ? "Remove exactly the registry entries that register writes"
                   : "Record a server in the registry of servers, so that hosts can create its "
                     "objects by programmatic identifier (VELTROX.FTSensor by default)");
    auto* control = cmd->add_flag("--control", o->control,
                                  std::string("The Pendra control (") + kControlLibrary +
                                      " beside the VELTROX library) instead of VELTROX");
    cmd->add_option("--library", o->library,
                    "Any in-process server library, by path, instead of VELTROX")
        ->excludes(control)
        ->check(nonEmpty());
    cmd->add_flag("--system", o->system,
                  "The system's registry, which every user's lookups read after their own, "
                  "instead of the user's");
    cmd->footer("The user's registry is the folder $AUTOMATION_REGISTRY, else "
                "~/.config/veltrox-automation/registry; the system's is "
                "$AUTOMATION_SYSTEM_REGISTRY, else " +
                automation::defaultSystemRegistryRoot().string() + ".");
    cmd->callback([o, &status, unregister] { status = runRegistration(*o, unregister); });
}

} // namespace

void addRegisterCommands(CLI::App& app, int& status) {
    addOne(app, status, false);
    addOne(app, status, true);
}

} // namespace veltrox_cli
