#include <automation/registry.hpp>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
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

std::string braced(const Guid& g) {
    return "{" + g.toString() + "}";
}

std::optional<Guid> parseGuid(std::string_view text) {
    try {
        return Guid::parse(text);
    } catch (...) {
        return std::nullopt;
    }
}

// Writes key=value lines to a new file beside path and renames it over path.
bool writeEntries(const fs::path& path, const Entries& entries) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        return false;
    }
    // The new file's name begins with a full stop, which no entry's name does.
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    std::string text;
    for (const auto& [key, value] : entries) {
        text.append(key).append("=").append(value).append("\n");
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(pattern.c_str(), path.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    return true;
}

std::optional<Entries> readEntries(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Entries entries;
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

// Removes path, then its parent folders up to (not including) stop while they are empty.
void removeAndPrune(const fs::path& path, const fs::path& stop) {
    std::error_code ec;
    fs::remove(path, ec);
    for (fs::path dir = path.parent_path(); dir != stop && dir.has_relative_path();
         dir = dir.parent_path()) {
        if (!fs::is_empty(dir, ec) || ec) {
            break;
        }
        fs::remove(dir, ec);
    }
}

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

fs::path typeLibFile(const fs::path& root, const Guid& libid, std::string_view version) {
    return root / "typelib" / braced(libid) / std::string(version);
}

} // namespace

fs::path registryRoot() {
    if (const char* dir = std::getenv("AUTOMATION_REGISTRY"); dir && *dir) {
        // Without a trailing separator: unregistering prunes emptied folders up
        // to the root, and recognises the root by comparing paths.
        fs::path root = fs::path(dir).lexically_normal();
        if (!root.has_filename() && root.has_relative_path()) {
            root = root.parent_path();
        }
        return root;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return fs::path(config) / "veltrox-automation" / "registry";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".config" / "veltrox-automation" / "registry";
}

HRESULT registerServer(const TypeLibRegistration& typeLib,
                       std::span<const ClassRegistration> classes) noexcept {
    try {
        const fs::path root = registryRoot();
        if (!safeComponent(typeLib.version) || !safeValue(typeLib.name) ||
            !safeValue(typeLib.path) || !safeValue(typeLib.help) ||
            !writeEntries(typeLibFile(root, typeLib.libid, typeLib.version),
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
        const fs::path root = registryRoot();
        if (!safeComponent(typeLib.version)) {
            return SELFREG_E_TYPELIB;
        }
        removeAndPrune(typeLibFile(root, typeLib.libid, typeLib.version), root);
        for (const ClassRegistration& c : classes) {
            if (!safeComponent(c.progId)) {
                return SELFREG_E_CLASS;
            }
            removeAndPrune(root / "clsid" / braced(c.clsid), root);
            // The identifier is ours to remove only while it still names our class.
            const auto entries = readEntries(root / "progid" / c.progId);
            if (entries && parseGuid(valueOf(*entries, "clsid")) == c.clsid) {
                removeAndPrune(root / "progid" / c.progId, root);
            }
        }
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

std::optional<ClassRegistration> lookupClass(const Guid& clsid) {
    const auto entries = readEntries(registryRoot() / "clsid" / braced(clsid));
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
    const auto entries = readEntries(registryRoot() / "progid" / std::string(progId));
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
    const auto entries = readEntries(typeLibFile(registryRoot(), libid, version));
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

} // namespace automation
