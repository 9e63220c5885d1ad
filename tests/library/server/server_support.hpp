// Helpers of the server suite: a temporary registry folder, snapshots of
// the files in it and the registrations read back from it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <automation/abi.h>
#include <automation/com_ptr.hpp>
#include <automation/registry.hpp>

namespace server_support {

namespace fs = std::filesystem;

// Sets an environment variable for the lifetime of this object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "veltrox-server-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

inline void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every regular file below root (path relative to root, '/'-separated) with its content.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const fs::path& root) {
    Snapshot files;
    if (!fs::exists(root)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(root).generic_string()] = readFile(entry.path());
        }
    }
    return files;
}

// A registration as the run time reads it back (automation::lookupTypeLib,
// lookupClass), member by member against the one expected.
inline void expectTypeLib(const std::optional<automation::TypeLibRegistration>& found,
                          const automation::TypeLibRegistration& expected) {
    ASSERT_TRUE(found) << expected.libid.toString() << " " << expected.version;
    EXPECT_EQ(found->libid, expected.libid) << found->libid.toString();
    EXPECT_EQ(found->version, expected.version);
    EXPECT_EQ(found->name, expected.name);
    EXPECT_EQ(found->path, expected.path);
    EXPECT_EQ(found->help, expected.help);
    EXPECT_EQ(found->lcid, expected.lcid);
}

inline void expectClass(const std::optional<automation::ClassRegistration>& found,
                        const automation::ClassRegistration& expected) {
    ASSERT_TRUE(found) << expected.clsid.toString();
    EXPECT_EQ(found->clsid, expected.clsid) << found->clsid.toString();
    EXPECT_EQ(found->className, expected.className);
    EXPECT_EQ(found->progId, expected.progId);
    EXPECT_EQ(found->serverPath, expected.serverPath);
    EXPECT_EQ(found->threadingModel, expected.threadingModel);
    EXPECT_EQ(found->typeLib, expected.typeLib) << found->typeLib.toString();
    EXPECT_EQ(found->typeLibVersion, expected.typeLibVersion);
    EXPECT_EQ(found->attributes, expected.attributes);
}

// A registry of our own in a temporary folder, named by AUTOMATION_REGISTRY
// while the fixture lives.
class TempRegistry : public ::testing::Test {
protected:
    TempDir dir_;
    fs::path root_ = dir_.path() / "registry";
    ScopedEnv env_{"AUTOMATION_REGISTRY", root_.string()};
};

// The identity of an object: its IUnknown pointer.
inline IUnknown* identity(IUnknown* object) {
    IUnknown* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
        return nullptr;
    }
    unknown->Release();
    return unknown;
}

} // namespace server_support
