// veltrox-register: calls the library's own DllRegisterServer (or, with
// --unregister, DllUnregisterServer), so that hosts can create
// VELTROX.FTSensor by programmatic identifier.  The library registered is the
// one this program runs with; the registry is $AUTOMATION_REGISTRY when set,
// else the user's configuration folder.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include <automation/registry.hpp>
#include <veltrox/veltrox.h>

int main(int argc, char** argv) {
    bool unregister = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-u" || arg == "--unregister") {
            unregister = true;
        } else {
            std::fprintf(stderr, "usage: veltrox-register [--unregister]\n"
                                 "Records VELTROX.FTSensor in the registry of servers "
                                 "($AUTOMATION_REGISTRY, else the user's configuration folder),\n"
                                 "or with --unregister removes exactly those entries.\n");
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }
    const HRESULT hr = unregister ? DllUnregisterServer() : DllRegisterServer();
    std::string root;
    try {
        root = automation::registryRoot().string();
    } catch (const std::exception&) {
        root = "the registry";
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "veltrox-register: %s failed in %s (HRESULT 0x%08x)\n",
                     unregister ? "unregistering" : "registering", root.c_str(),
                     static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("%s %s in %s\n", VELTROX_PROGID_FTSENSOR,
                unregister ? "unregistered" : "registered", root.c_str());
    return 0;
}
