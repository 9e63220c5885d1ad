// The registry of servers: entries whose names look alike stay apart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <automation/registry.hpp>

using namespace automation;
namespace fs = std::filesystem;

namespace {

TEST(Registry, ProgIdsThatExtendEachOtherStayApart) {
    const fs::path root =
        fs::temp_directory_path() / ("automation-registry-" + std::to_string(::getpid()));
    fs::remove_all(root);
    setenv("AUTOMATION_REGISTRY", root.c_str(), 1);

    TypeLibRegistration lib{Guid::parse("6d0c1f2a-1b2c-4d3e-8f40-5a6b7c8d9e00"),
                            "1.0",
                            "Lib",
                            "/nowhere/lib.so",
                            "help",
                            0x409};
    std::vector<ClassRegistration> classes;
    for (const char* progId : {"Lib.Thing.new", "Lib.Thing"}) {
        ClassRegistration c;
        c.clsid = Guid::parse(progId == std::string("Lib.Thing")
                                  ? "6d0c1f2a-1b2c-4d3e-8f40-5a6b7c8d9e01"
                                  : "6d0c1f2a-1b2c-4d3e-8f40-5a6b7c8d9e02");
        c.className = "Thing";
        c.progId = progId;
        c.serverPath = "/nowhere/lib.so";
        c.typeLib = lib.libid;
        c.typeLibVersion = "1.0";
        classes.push_back(c);
        ASSERT_EQ(registerServer(lib, std::span(&classes.back(), 1)), S_OK);
    }
    ASSERT_TRUE(lookupProgId("Lib.Thing.new"));
    ASSERT_TRUE(lookupProgId("Lib.Thing"));
    EXPECT_EQ(lookupProgId("Lib.Thing.new")->clsid, classes[0].clsid);

    // Names that would hide among the files being written are refused.
    ClassRegistration hidden = classes[1];
    hidden.progId = ".Lib.Thing";
    EXPECT_EQ(registerServer(lib, std::span(&hidden, 1)), SELFREG_E_CLASS);

    ASSERT_EQ(unregisterServer(lib, classes), S_OK);
    EXPECT_FALSE(fs::exists(root) && !fs::is_empty(root));
    fs::remove_all(root);
    unsetenv("AUTOMATION_REGISTRY");
}

// A registry folder of its own for each test, named by AUTOMATION_REGISTRY.
class RegistryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("automation-registry-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        system = root.string() + "-system";
        fs::remove_all(system);
        setenv("AUTOMATION_REGISTRY", root.c_str(), 1);
        setenv("AUTOMATION_SYSTEM_REGISTRY", system.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
        fs::remove_all(system, ec);
        unsetenv("AUTOMATION_REGISTRY");
        unsetenv("AUTOMATION_SYSTEM_REGISTRY");
        setRegistrationScope(RegistryScope::User);
    }

    // The type library and class of server number n.
    static TypeLibRegistration library(int n) {
        return {guid(n, 0), "1.0", "Lib" + std::to_string(n), "/nowhere/lib.so", "help", 0};
    }
    static ClassRegistration thing(int n) {
        ClassRegistration c;
        c.clsid = guid(n, 1);
        c.className = "Thing";
        c.progId = "Lib" + std::to_string(n) + ".Thing";
        c.serverPath = "/nowhere/lib" + std::to_string(n) + ".so";
        c.typeLib = guid(n, 0);
        c.typeLibVersion = "1.0";
        return c;
    }
    static Guid guid(int n, int k) {
        char text[40];
        std::snprintf(text, sizeof text, "6d0c1f2a-1b2c-4d3e-8f40-%08x%04x", n, k);
        return Guid::parse(text);
    }

    fs::path root;
    fs::path system;
};

// The system's folder serves every user without registering; a user's own
// registration of the same class comes first, entry by entry.
TEST_F(RegistryFolder, TheSystemsFolderIsReadAfterTheUsers) {
    EXPECT_EQ(systemRegistryRoot(), system);
    const TypeLibRegistration lib = library(3);
    ClassRegistration installed = thing(3);
    installed.serverPath = "/usr/lib/libthing.so";
    setRegistrationScope(RegistryScope::System);
    EXPECT_EQ(registrationRoot(), system);
    ASSERT_EQ(registerServer(lib, std::span(&installed, 1)), S_OK);
    setRegistrationScope(RegistryScope::User);
    EXPECT_EQ(registrationRoot(), root);
    // Written to the system's folder only.
    EXPECT_FALSE(fs::exists(root / "progid"));
    ASSERT_TRUE(fs::exists(system / "progid" / installed.progId));
    // Readable by every user.
    EXPECT_EQ(fs::status(system / "progid" / installed.progId).permissions() &
                  fs::perms::others_read,
              fs::perms::others_read);

    auto found = lookupProgId(installed.progId);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->serverPath, installed.serverPath);
    ASSERT_TRUE(lookupTypeLib(lib.libid, lib.version));

    ClassRegistration own = installed;
    own.serverPath = "/home/someone/build/libthing.so";
    ASSERT_EQ(registerServer(lib, std::span(&own, 1)), S_OK);
    found = lookupProgId(installed.progId);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->serverPath, own.serverPath);

    // Unregistering the user's leaves the system's in force.
    ASSERT_EQ(unregisterServer(lib, std::span(&own, 1)), S_OK);
    found = lookupProgId(installed.progId);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->serverPath, installed.serverPath);

    setRegistrationScope(RegistryScope::System);
    ASSERT_EQ(unregisterServer(lib, std::span(&installed, 1)), S_OK);
    EXPECT_FALSE(lookupProgId(installed.progId));
    EXPECT_FALSE(lookupTypeLib(lib.libid, lib.version));
}

// Without the variable the system's folder is the one built in, named alike
// with or without a trailing separator when the variable is set.
TEST_F(RegistryFolder, TheSystemsFolderIsTheBuiltInOneUnlessNamed) {
    setenv("AUTOMATION_SYSTEM_REGISTRY", (system.string() + "/").c_str(), 1);
    EXPECT_EQ(systemRegistryRoot(), system);
    unsetenv("AUTOMATION_SYSTEM_REGISTRY");
    EXPECT_EQ(systemRegistryRoot(), defaultSystemRegistryRoot());
    EXPECT_TRUE(defaultSystemRegistryRoot().is_absolute());
    setenv("AUTOMATION_SYSTEM_REGISTRY", system.c_str(), 1);
}

TEST_F(RegistryFolder, EntriesThatAreNoSmallRegularFilesAreNoEntries) {
    const ClassRegistration c = thing(1);
    ASSERT_EQ(registerServer(library(1), std::span(&c, 1)), S_OK);
    const fs::path progId = root / "progid" / c.progId;
    const fs::path clsid = root / "clsid" / ("{" + c.clsid.toString() + "}");
    const std::string saved = [&] {
        std::ifstream in(clsid);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    const struct {
        const char* what;
        fs::path entry;
        void (*make)(const fs::path&);
    } cases[] = {
        // Without the non-blocking open the lookup would wait for a writer for ever.
        {"a FIFO", progId, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        // Without the size limit the lookup would read until memory runs out.
        {"a link to an endless device", clsid,
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a large file", clsid,
         [](const fs::path& p) {
             std::ofstream(p) << "name=Thing\n" << std::string(1 << 20, 'x') << "\n";
         }},
        {"a folder", progId, [](const fs::path& p) { fs::create_directories(p / "inside"); }},
    };
    for (const auto& k : cases) {
        const std::string original =
            k.entry == progId ? "clsid={" + c.clsid.toString() + "}\n" : saved;
        fs::remove_all(k.entry);
        k.make(k.entry);
        EXPECT_FALSE(lookupProgId(c.progId)) << k.what;
        if (k.entry == clsid) {
            EXPECT_FALSE(lookupClass(c.clsid)) << k.what;
        }
        fs::remove_all(k.entry);
        std::ofstream(k.entry) << original;
        EXPECT_TRUE(lookupProgId(c.progId)) << k.what;
    }
}

TEST_F(RegistryFolder, UnregisterReportsEntriesItCouldNotRemove) {
    const ClassRegistration c = thing(2);
    const TypeLibRegistration lib = library(2);
    ASSERT_EQ(registerServer(lib, std::span(&c, 1)), S_OK);
    // An entry that is a folder with content cannot be removed as a file.
    const fs::path clsid = root / "clsid" / ("{" + c.clsid.toString() + "}");
    fs::remove(clsid);
    fs::create_directories(clsid / "held");
    EXPECT_EQ(unregisterServer(lib, std::span(&c, 1)), SELFREG_E_CLASS);
    EXPECT_TRUE(fs::exists(clsid / "held"));
    // What could be removed is gone; a second attempt reports the same.
    EXPECT_FALSE(lookupProgId(c.progId));
    EXPECT_EQ(unregisterServer(lib, std::span(&c, 1)), SELFREG_E_CLASS);
    fs::remove_all(clsid);
    EXPECT_EQ(unregisterServer(lib, std::span(&c, 1)), S_OK);

    ASSERT_EQ(registerServer(lib, std::span(&c, 1)), S_OK);
    const fs::path typeLib = root / "typelib" / ("{" + lib.libid.toString() + "}") / "1.0";
    fs::remove(typeLib);
    fs::create_directories(typeLib / "held");
    EXPECT_EQ(unregisterServer(lib, std::span(&c, 1)), SELFREG_E_TYPELIB);
    // Unregistration stops where registration would: the classes of a type
    // library that stays registered stay registered too.
    EXPECT_TRUE(lookupProgId(c.progId));
    fs::remove_all(typeLib);
    EXPECT_EQ(unregisterServer(lib, std::span(&c, 1)), S_OK);
    EXPECT_FALSE(lookupProgId(c.progId));

    // A registry that may not be written (permissions bind only without root).
    ASSERT_EQ(registerServer(lib, std::span(&c, 1)), S_OK);
    if (::geteuid() != 0) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_directory()) {
                fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_exec);
            }
        }
        fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NE(unregisterServer(lib, std::span(&c, 1)), S_OK);
        EXPECT_TRUE(lookupProgId(c.progId));
        fs::permissions(root, fs::perms::owner_all);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_directory()) {
                fs::permissions(entry.path(), fs::perms::owner_all);
            }
        }
    }
    EXPECT_EQ(unregisterServer(lib, std::span(&c, 1)), S_OK);
}

// Several processes register and unregister their own servers in one
// registry at once: every call succeeds, and a registered server is found
// complete.
TEST_F(RegistryFolder, ProcessesChangingTheRegistryAtOnce) {
    std::vector<pid_t> children;
    for (int n = 0; n < 6; ++n) {
        const pid_t child = ::fork();
        if (child == 0) {
            const ClassRegistration c = thing(10 + n);
            const TypeLibRegistration lib = library(10 + n);
            bool ok = true;
            for (int i = 0; i < 60 && ok; ++i) {
                ok = registerServer(lib, std::span(&c, 1)) == S_OK;
                const auto found = lookupProgId(c.progId);
                ok = ok && found && found->serverPath == c.serverPath &&
                     lookupTypeLib(lib.libid, lib.version).has_value();
                ok = ok && unregisterServer(lib, std::span(&c, 1)) == S_OK &&
                     !lookupProgId(c.progId);
            }
            ::_exit(ok ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
