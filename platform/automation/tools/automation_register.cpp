// automation-register: records installed in-process servers in the system's
// registry of servers, or removes them, for the install and removal scripts
// of the servers' packages:
//
//   automation-register register|unregister LIBRARY...
//
// Each library's own DllRegisterServer or DllUnregisterServer writes the
// entries, so what is recorded is exactly what the library registers
// itself.  All libraries are tried; the exit status is 0 when every call
// succeeded, 1 when one failed, 2 for a command line that cannot be used.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <automation/registry.hpp>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("automation-register %s\n", PROGRAM_VERSION);
        return 0;
    }
    const bool known = argc >= 3 && (std::strcmp(argv[1], "register") == 0 ||
                                     std::strcmp(argv[1], "unregister") == 0);
    if (!known) {
        std::fprintf(stderr, "usage: automation-register register|unregister LIBRARY...\n");
        return 2;
    }
    const bool unregister = std::strcmp(argv[1], "unregister") == 0;
    automation::setRegistrationScope(automation::RegistryScope::System);
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        try {
            const HRESULT hr = automation::callRegistrationEntry(argv[i], unregister);
            if (FAILED(hr)) {
                std::fprintf(stderr, "automation-register: %s %s failed in %s (0x%08X)\n",
                             unregister ? "unregistering" : "registering", argv[i],
                             automation::registrationRoot().c_str(), static_cast<unsigned>(hr));
                status = 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "automation-register: %s\n", e.what());
            status = 1;
        }
    }
    return status;
}
