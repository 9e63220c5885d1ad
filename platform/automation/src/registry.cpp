#include <automation/registry.hpp>

#include <files/file_replacement.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace automation {
namespace {

namespace fs = std::filesystem;

using Entries = std::map<std::string, std::string>;

// A name used as a file name must stay one plain, visible component of the
// registry (names beginning with a full stop are kept for files being written).
bool safeComponent(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.size() > 200) {
        return false;
    }
    for (const char c : name) {
        if (c == '/' || c == '\0' || c == '\n' || c == '\r') {
            return false;
        }
    }
    return true;
}

bool safeValue(std::string_view value) {
    return value.find_first_of("\n\r") == std::string_view::npos;
}

// The texts below are built by appending: a literal put in front of a string
// (operator+(const char*, std::string)) makes GCC 12 warn falsely (-Wrestrict).
std::string braced(const Guid& g) {
    std::string text(1, '{');
    text.append(g.toString()).push_back('}');
    return text;
}

// The hidden name beside a registry file or folder: a full stop, the name,
// then suffix.  No entry's name begins with a full stop.
std::string hiddenBeside(const fs::path& path, std::string_view suffix) {
    std::string name(1, '.');
    name.append(path.filename().string()).append(suffix);
    return (path.parent_path() / name).string();
}

std::optional<Guid> parseGuid(std::string_view text) {
    try {
        return Guid::parse(text);
    } catch (...) {
        return std::nullopt;
    }
}

// Writes key=value lines as the whole content of path; a reader sees the old
// entry or the new one, never a part.
bool writeEntries(const fs::path& path, const Entries& entries) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        return false;
    }
    std::string text;
    for (const auto& [key, value] : entries) {
        text.append(key).append("=").append(value).append("\n");
    }
    return !files::replaceFile(path.string(), text);
}

// An entry is a small regular file.  It is opened non-blocking, so a FIFO
// put in its place cannot make a lookup wait, and read up to a limit, so a
// link to an endless device cannot fill memory; anything else is no entry.
constexpr std::size_t kMaxEntrySize = 64 * 1024;

std::optional<Entries> readEntries(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uintmax_t>(st.st_size) <= kMaxEntrySize;
    while (ok) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        ok = text.size() <= kMaxEntrySize;
    }
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    Entries entries;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            entries[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return entries;
}

std::string valueOf(const Entries& e, const std::string& key) {
    const auto it = e.find(key);
    return it == e.end() ? std::string() : it->second;
}

// Removes path, then its parent folders up to (not including) stop while they
// are empty.  False when path is there and could not be removed; an entry
// already gone is not an error, nor is a folder left behind.
bool removeAndPrune(const fs::path& path, const fs::path& stop) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        return false;
    }
    for (fs::path dir = path.parent_path(); dir != stop && dir.has_relative_path();
         dir = dir.parent_path()) {
        if (!fs::is_empty(dir, ec) || ec) {
            break;
        }
        fs::remove(dir, ec);
    }
    return true;
}

// Holds the registry's lock file for the life of the object.  It lies beside
// the registry folder (".registry.lock" for a folder named registry), which
// therefore holds nothing but entries and can be pruned to empty.  Every change takes it, so that
// changes made by several processes at once follow one another: no process prunes a folder another
// is writing into, and a server's entries are written or removed together.  Readers need no lock,
// since each entry appears whole by a rename.
class RegistryLock {
public:
    // create: make the registry folder when it is missing (to register).
    RegistryLock(const fs::path& root, bool create) {
        std::error_code ec;
        if (create) {
            fs::create_directories(root, ec);
        }
        const std::string path = hiddenBeside(root, ".lock");
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0) {
            // A registry that is not ours to write may still be locked.
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd_ >= 0) {
            int rc = 0;
            while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (rc != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
    }
    ~RegistryLock() {
        if (fd_ >= 0) {
            ::close(fd_); // releases the lock
        }
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool held() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The keys of a class entry that its attributes may not use.
constexpr std::string_view kClassKeys[] = {"name",      "progid",  "server",
                                           "threading", "typelib", "version"};

bool isClassKey(std::string_view key) {
    for (const std::string_view k : kClassKeys) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

bool safeAttribute(std::string_view key, std::string_view value) {
    return !key.empty() && key.find_first_of("=\n\r") == std::string_view::npos &&
           !isClassKey(key) && safeValue(value);
}

fs::path typeLibFile(const Guid& libid, std::string_view version) {
    return fs::path("typelib") / braced(libid) / std::string(version);
}

// A registry folder named by the environment, without a trailing separator:
// unregistering prunes emptied folders up to the root, and recognises the
// root by comparing paths.
fs::path namedFolder(const char* dir) {
    fs::path root = fs::path(dir).lexically_normal();
    if (!root.has_filename() && root.has_relative_path()) {
        root = root.parent_path();
    }
    return root;
}

// The entry at relative (a path inside a registry folder) from the user's
// folder when it is there, else from the system's.
std::optional<Entries> lookupEntries(const fs::path& relative) {
    if (auto entries = readEntries(registryRoot() / relative)) {
        return entries;
    }
    return readEntries(systemRegistryRoot() / relative);
}

std::atomic<RegistryScope> registrationScope{RegistryScope::User};

} // namespace

fs::path registryRoot() {
    if (const char* dir = std::getenv("AUTOMATION_REGISTRY"); dir && *dir) {
        return namedFolder(dir);
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return fs::path(config) / "veltrox-automation" / "registry";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".config" / "veltrox-automation" / "registry";
}

fs::path systemRegistryRoot() {
    if (const char* dir = std::getenv("AUTOMATION_SYSTEM_REGISTRY"); dir && *dir) {
        return namedFolder(dir);
    }
    return defaultSystemRegistryRoot();
}

fs::path defaultSystemRegistryRoot() {
    return AUTOMATION_SYSTEM_REGISTRY_DIR;
}

void setRegistrationScope(RegistryScope scope) noexcept {
    registrationScope.store(scope);
}

fs::path registrationRoot() {
    return registrationScope.load() == RegistryScope::System ? systemRegistryRoot()
                                                             : registryRoot();
}

HRESULT registerServer(const TypeLibRegistration& typeLib,
                       std::span<const ClassRegistration> classes) noexcept {
    try {
        const fs::path root = registrationRoot();
        const RegistryLock lock(root, true);
        if (!lock.held()) {
            return SELFREG_E_TYPELIB;
        }
        if (!safeComponent(typeLib.version) || !safeValue(typeLib.name) ||
            !safeValue(typeLib.path) || !safeValue(typeLib.help) ||
            !writeEntries(root / typeLibFile(typeLib.libid, typeLib.version),
                          {{"name", typeLib.name},
                           {"path", typeLib.path},
                           {"help", typeLib.help},
                           {"lcid", std::to_string(typeLib.lcid)}})) {
            return SELFREG_E_TYPELIB;
        }
        for (const ClassRegistration& c : classes) {
            if (!safeComponent(c.progId) || !safeValue(c.className) || !safeValue(c.serverPath) ||
                !safeValue(c.threadingModel) || !safeValue(c.typeLibVersion)) {
                return SELFREG_E_CLASS;
            }
            Entries entries{{"name", c.className},          {"progid", c.progId},
                            {"server", c.serverPath},       {"threading", c.threadingModel},
                            {"typelib", braced(c.typeLib)}, {"version", c.typeLibVersion}};
            for (const auto& [key, value] : c.attributes) {
                if (!safeAttribute(key, value) || !entries.emplace(key, value).second) {
                    return SELFREG_E_CLASS;
                }
            }
            const bool ok = writeEntries(root / "clsid" / braced(c.clsid), entries) &&
                            writeEntries(root / "progid" / c.progId, {{"clsid", braced(c.clsid)}});
            if (!ok) {
                return SELFREG_E_CLASS;
            }
        }
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT unregisterServer(const TypeLibRegistration& typeLib,
                         std::span<const ClassRegistration> classes) noexcept {
    try {
        const fs::path root = registrationRoot();
        if (!safeComponent(typeLib.version)) {
            return SELFREG_E_TYPELIB;
        }
        for (const ClassRegistration& c : classes) {
            if (!safeComponent(c.progId)) {
                return SELFREG_E_CLASS;
            }
        }
        std::error_code ec;
        if (!fs::exists(root, ec) && !ec) {
            return S_OK; // no registry, so nothing of ours in it
        }
        // Without the lock nothing is removed; that is a failure only when
        // there is something to remove.
        const RegistryLock lock(root, false);
        const auto removed = [&](const fs::path& path) {
            return lock.held() ? removeAndPrune(path, root)
                               : !fs::exists(fs::symlink_status(path, ec));
        };
        // The order of registration, stopping where registration would: a
        // server whose type library stays registered keeps its classes too.
        if (!removed(root / typeLibFile(typeLib.libid, typeLib.version))) {
            return SELFREG_E_TYPELIB;
        }
        for (const ClassRegistration& c : classes) {
            if (!removed(root / "clsid" / braced(c.clsid))) {
                return SELFREG_E_CLASS;
            }
            // The identifier is ours to remove only while it still names our class.
            const fs::path progId = root / "progid" / c.progId;
            const auto entries = readEntries(progId);
            if (entries && parseGuid(valueOf(*entries, "clsid")) == c.clsid && !removed(progId)) {
                return SELFREG_E_CLASS;
            }
        }
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

std::optional<ClassRegistration> lookupClass(const Guid& clsid) {
    const auto entries = lookupEntries(fs::path("clsid") / braced(clsid));
    if (!entries) {
        return std::nullopt;
    }
    ClassRegistration c;
    c.clsid = clsid;
    c.className = valueOf(*entries, "name");
    c.progId = valueOf(*entries, "progid");
    c.serverPath = valueOf(*entries, "server");
    c.threadingModel = valueOf(*entries, "threading");
    c.typeLib = parseGuid(valueOf(*entries, "typelib")).value_or(Guid{});
    c.typeLibVersion = valueOf(*entries, "version");
    for (const auto& [key, value] : *entries) {
        if (!isClassKey(key)) {
            c.attributes.emplace_back(key, value);
        }
    }
    return c;
}

std::optional<ClassRegistration> lookupProgId(std::string_view progId) {
    if (!safeComponent(progId)) {
        return std::nullopt;
    }
    const auto entries = lookupEntries(fs::path("progid") / std::string(progId));
    if (!entries) {
        return std::nullopt;
    }
    const auto clsid = parseGuid(valueOf(*entries, "clsid"));
    return clsid ? lookupClass(*clsid) : std::nullopt;
}

std::optional<TypeLibRegistration> lookupTypeLib(const Guid& libid, std::string_view version) {
    if (!safeComponent(version)) {
        return std::nullopt;
    }
    const auto entries = lookupEntries(typeLibFile(libid, version));
    if (!entries) {
        return std::nullopt;
    }
    TypeLibRegistration t;
    t.libid = libid;
    t.version = std::string(version);
    t.name = valueOf(*entries, "name");
    t.path = valueOf(*entries, "path");
    t.help = valueOf(*entries, "help");
    t.lcid = static_cast<LCID>(std::strtoul(valueOf(*entries, "lcid").c_str(), nullptr, 10));
    return t;
}

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) {
        return {};
    }
    std::error_code ec;
    const fs::path path = fs::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : path.string();
}

HRESULT callRegistrationEntry(const std::string& path, bool unregister) {
    const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (why ? why : "unknown error"));
    }
    struct Unload {
        void* handle;
        ~Unload() { ::dlclose(handle); }
    } unload{handle};
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
        throw std::runtime_error(path + " is not a server library: it has no " + name);
    }
    HRESULT (*entry)();
    static_assert(sizeof entry == sizeof symbol);
    std::memcpy(&entry, &symbol, sizeof entry);
    return entry();
}

} // namespace automation
