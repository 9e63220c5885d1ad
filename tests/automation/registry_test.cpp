// The registry of servers: entries whose names look alike stay apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <automation/registry.hpp>

using namespace automation;
namespace fs = std::filesystem;

namespace {

// Registers two classes whose ProgIDs differ only by a trailing ".new" in a registry folder of its
// own, looks both up, then unregisters them and expects nothing left on disk.
TEST(Registry, ProgIdsThatExtendEachOtherStayApart) {
    const fs::path root =
        fs::temp_directory_path() / ("automation-registry-" + std::to_string(::getpid()));
    // A process id can be reused, so leftovers of an earlier run are cleared first.
    fs::remove_all(root);
    setenv("AUTOMATION_REGISTRY", root.c_str(), 1);

    TypeLibRegistration lib{Guid::parse("6d0c1f2a-1b2c-4d3e-8f40-5a6b7c8d9e00"),
                            "1.0",
                            "Lib",
                            "/nowhere/lib.so",
                            "help",
                            0x409};
    std::vector<ClassRegistration> classes;
    // The longer name goes in first, so registering the shorter one afterwards has a chance to
    // disturb it.
    for (const char* progId : {"Lib.Thing.new", "Lib.Thing"}) {
        ClassRegistration c;
        // The std::string makes this compare characters; two const char* would compare addresses.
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
    // These stop the test before the dereference below could touch an empty result.
    ASSERT_TRUE(lookupProgId("Lib.Thing.new"));
    ASSERT_TRUE(lookupProgId("Lib.Thing"));
    EXPECT_EQ(lookupProgId("Lib.Thing.new")->clsid, classes[0].clsid);

    // Names that would hide among the files being written are refused.
    ClassRegistration hidden = classes[1];
    hidden.progId = ".Lib.Thing";
    EXPECT_EQ(registerServer(lib, std::span(&hidden, 1)), SELFREG_E_CLASS);

    // The refused class is not listed here, so anything its attempt left behind would fail the
    // next check.
    ASSERT_EQ(unregisterServer(lib, classes), S_OK);
    EXPECT_FALSE(fs::exists(root) && !fs::is_empty(root));
    fs::remove_all(root);
    unsetenv("AUTOMATION_REGISTRY");
}

} // namespace
