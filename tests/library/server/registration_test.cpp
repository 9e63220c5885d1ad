// Self-registration into the registry folder, and creation of the sensor by
// programmatic identifier the way a host does it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/guid.hpp>
#include <automation/registry.hpp>
#include <veltrox/veltrox.h>

#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"
#include "identifiers.hpp"
#include "server_support.hpp"

namespace {

namespace fs = std::filesystem;
using automation::ComPtr;
using automation::Guid;
using namespace server_support;
using testing_support::failedWith;
using testing_support::get;
using testing_support::put;
using testing_support::str;

// The entry points of the built libveltrox.so itself.  The suite links the
// library's code directly, but registration records the file that holds the
// entry points called, so the registration cases call those of the shared
// library.
struct SharedServer {
    // The signatures have to match the exported functions exactly: they are applied to untyped
    // addresses from dlsym, so the compiler cannot notice a difference.
    HRESULT (*registerServer)();
    HRESULT (*unregisterServer)();
    HRESULT (*getClassObject)(REFCLSID, REFIID, void**);
    HRESULT (*canUnloadNow)();
};

// Loads the library on the first call and keeps the entry points for the whole run. If loading
// throws, the static stays uninitialised and the next call tries again.
const SharedServer& sharedServer() {
    static const SharedServer server = [] {
        // RTLD_NOW makes an unresolved function fail here and not in the middle of a test;
        // RTLD_LOCAL keeps the library's symbols from being used to resolve others loaded later.
        // The handle is never closed, because the returned pointers are valid only while the
        // library stays loaded.
        void* library = ::dlopen(VELTROX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            throw std::runtime_error(std::string("cannot load ") + VELTROX_LIBRARY_PATH);
        }
        const auto entry = [&](const char* name) {
            void* address = ::dlsym(library, name);
            if (!address) {
                throw std::runtime_error(std::string("no entry point ") + name);
            }
            return address;
        };
        using Plain = HRESULT (*)();
        using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
        return SharedServer{reinterpret_cast<Plain>(entry("DllRegisterServer")),
                            reinterpret_cast<Plain>(entry("DllUnregisterServer")),
                            reinterpret_cast<GetClassObject>(entry("DllGetClassObject")),
                            reinterpret_cast<Plain>(entry("DllCanUnloadNow"))};
    }();
    return server;
}

// Paths relative to the registry folder, used as keys into a snapshot. They are spelled out and
// not built from the library's constants, so changing an identifier or the version shows up as a
// failing test. The type library alone has a further level, one file per version.
const std::string kTypeLibEntry = "typelib/{c2127a39-0abe-4b3f-9331-5e766611b855}/18.1";
const std::string kClassEntry = "clsid/{abd70618-f19d-479e-a455-63e13905c42f}";
const std::string kProgIdEntry = "progid/VELTROX.FTSensor";

std::string libraryPath() {
    return automation::modulePathOf(reinterpret_cast<const void*>(sharedServer().getClassObject));
}

// Entries of other servers, and another version of our own type library,
// that registering and unregistering must leave alone.
void writeUnrelatedEntries(const fs::path& root) {
    writeFile(root / "progid" / "Other.Thing", "clsid={0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\n");
    writeFile(root / "clsid" / "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}",
              "name=Thing\nprogid=Other.Thing\nserver=/opt/other/libother.so\n");
    // Same identifier as our type library but another version, so removing the whole identifier
    // folder, and not just the one version in it, would be noticed.
    writeFile(root / "typelib" / "{c2127a39-0abe-4b3f-9331-5e766611b855}" / "17.0",
              "name=VELTROX\npath=/opt/old/libveltrox.so\n");
    writeFile(root / "typelib" / "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}" / "1.0", "name=Other\n");
    writeFile(root / "README", "kept by hand\n");
}

using server_Registration = TempRegistry;

TEST_F(server_Registration, WritesExactlyTheServersEntries) {
    writeUnrelatedEntries(root_);
    const Snapshot before = snapshot(root_);

    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    Snapshot after = snapshot(root_);

    // erase returns how many entries it removed, so 1 shows that the entry was written. With the
    // three taken out, the rest must equal the earlier snapshot, contents included.
    for (const std::string& entry : {kTypeLibEntry, kClassEntry, kProgIdEntry}) {
        ASSERT_EQ(after.erase(entry), 1u) << entry;
    }
    // Nothing else was added, changed or removed.
    EXPECT_EQ(after, before);

    // What the run time reads back from them.
    const std::string path = libraryPath();
    expectTypeLib(
        automation::lookupTypeLib(veltrox::kLibId, "18.1"),
        {veltrox::kLibId, "18.1", "VELTROX", path, "Tamrix DAQ F/T Module (VELTROX.DLL)", 0x409});
    // The fields are given by position, so this list depends on the order in which
    // ClassRegistration declares them. Looking the class up by identifier and by programmatic
    // identifier must give the same record.
    const automation::ClassRegistration sensor{veltrox::kClsidFTSensor,
                                               "FTSensor",
                                               "VELTROX.FTSensor",
                                               path,
                                               "Apartment",
                                               veltrox::kLibId,
                                               "18.1",
                                               {}};
    expectClass(automation::lookupClass(veltrox::kClsidFTSensor), sensor);
    expectClass(automation::lookupProgId("VELTROX.FTSensor"), sensor);
}

TEST_F(server_Registration, RecordsTheAbsolutePathOfTheLibraryItself) {
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    const auto registration = automation::lookupProgId("VELTROX.FTSensor");
    ASSERT_TRUE(registration);
    const fs::path server = registration->serverPath;
    EXPECT_TRUE(server.is_absolute()) << server;
    EXPECT_TRUE(fs::is_regular_file(server)) << server;
    // The conversion library, not the run time it links.
    EXPECT_EQ(server.filename().string().rfind("libveltrox.so", 0), 0u) << server;
    EXPECT_EQ(registration->clsid, veltrox::kClsidFTSensor);
    EXPECT_EQ(registration->typeLib, veltrox::kLibId);

    const auto typeLib = automation::lookupTypeLib(veltrox::kLibId, "18.1");
    ASSERT_TRUE(typeLib);
    EXPECT_EQ(typeLib->path, server.string());
    EXPECT_EQ(typeLib->lcid, 0x409u);
}

TEST_F(server_Registration, AgainChangesNothing) {
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    const Snapshot once = snapshot(root_);
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    // The snapshots hold the files' contents as well as their names, so a second registration that
    // appended a line would fail.
    EXPECT_EQ(snapshot(root_), once);
}

TEST_F(server_Registration, UnregisterRemovesExactlyThoseEntries) {
    writeUnrelatedEntries(root_);
    const Snapshot before = snapshot(root_);
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    ASSERT_EQ(sharedServer().unregisterServer(), S_OK);
    EXPECT_EQ(snapshot(root_), before);
    EXPECT_FALSE(automation::lookupProgId("VELTROX.FTSensor"));
    EXPECT_FALSE(automation::lookupClass(veltrox::kClsidFTSensor));
    EXPECT_FALSE(automation::lookupTypeLib(veltrox::kLibId, "18.1"));
    // The other version of the type library keeps its folder.
    EXPECT_TRUE(fs::is_directory(root_ / "typelib" / "{c2127a39-0abe-4b3f-9331-5e766611b855}"));
}

TEST_F(server_Registration, UnregisterLeavesNoFilesAndKeepsTheRegistryFolder) {
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    ASSERT_EQ(sharedServer().unregisterServer(), S_OK);
    // An empty snapshot goes together with an existing folder here: the files are gone, but the
    // registry folder itself has to stay.
    EXPECT_TRUE(snapshot(root_).empty());
    EXPECT_TRUE(fs::is_directory(root_));
    // Unregistering what is not registered is no failure.
    EXPECT_EQ(sharedServer().unregisterServer(), S_OK);
    EXPECT_TRUE(fs::is_directory(root_));
}

TEST_F(server_Registration, UnregisterKeepsTheProgIdOnceAnotherClassOwnsIt) {
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    const std::string other = "clsid={0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\n";
    // Redirects the programmatic identifier to another class after registration. Unregistering
    // must therefore look at whose identifier the file contains and not go by its name; the class
    // and type library entries still have to go, which leaves this one file.
    writeFile(root_ / kProgIdEntry, other);
    ASSERT_EQ(sharedServer().unregisterServer(), S_OK);
    EXPECT_EQ(snapshot(root_), (Snapshot{{kProgIdEntry, other}}));
}

// A registry named with a trailing separator is the same folder: unregistering
// prunes the folders it emptied, never the registry itself or what holds it.
TEST(server_RegistryFolder, NamedWithATrailingSeparatorSurvivesUnregistering) {
    TempDir dir;
    const fs::path holder = dir.path() / "config" / "nested";
    // The folders below the temporary one do not exist yet, so registering has to create them.
    // holder then contains nothing but the registry: if pruning removed that, holder would be
    // empty and could go next.
    const fs::path root = holder / "registry";
    // In std::filesystem a path with a trailing separator has an extra empty last element and does
    // not equal the one without it, so a walk up the folders that stops at the registry by
    // comparing paths would miss it.
    ScopedEnv env("AUTOMATION_REGISTRY", root.string() + "/");
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    EXPECT_TRUE(fs::is_regular_file(root / kProgIdEntry));
    ASSERT_EQ(sharedServer().unregisterServer(), S_OK);
    EXPECT_TRUE(snapshot(root).empty());
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_directory(holder));
}

// nullopt and an empty string are distinct inputs, a variable that is absent and one set to
// nothing. For the first two sources both are expected to lead on to the next one.
struct RootCase {
    std::string name;
    std::optional<std::string> registry;
    std::optional<std::string> configHome;
    std::optional<std::string> home;
    std::string expected;
};

// Test names and failure messages show the case's name.
void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.name;
}

class RegistryRoot : public ::testing::TestWithParam<RootCase> {};

// The order is AUTOMATION_REGISTRY itself, then a subfolder of XDG_CONFIG_HOME, then the same
// subfolder of .config in HOME. With no registry variable, /cfg and /home/u give
// /cfg/veltrox-automation/registry; once the configuration variable is missing or empty too, the
// result is /home/u/.config/veltrox-automation/registry.
INSTANTIATE_TEST_SUITE_P(
    server, RegistryRoot,
    ::testing::Values(
        RootCase{"FromTheEnvironmentVariable", "/tmp/reg", "/cfg", "/home/u", "/tmp/reg"},
        RootCase{"TrailingSeparatorDropped", "/tmp/reg/", "/cfg", "/home/u", "/tmp/reg"},
        RootCase{"EmptyVariableIgnored", "", "/cfg", "/home/u", "/cfg/veltrox-automation/registry"},
        RootCase{"FromTheConfigurationFolder", std::nullopt, "/cfg", "/home/u",
                 "/cfg/veltrox-automation/registry"},
        RootCase{"UnderTheHomeFolder", std::nullopt, std::nullopt, "/home/u",
                 "/home/u/.config/veltrox-automation/registry"},
        RootCase{"EmptyConfigurationFolderIgnored", std::nullopt, "", "/home/u",
                 "/home/u/.config/veltrox-automation/registry"}),
    [](const auto& p) { return p.param.name; });

TEST_P(RegistryRoot, IsFoundInThisOrder) {
    const RootCase& c = GetParam();
    // All three variables are controlled by the case, also those expected to lose, so the
    // environment the tests run in cannot decide the result.
    ScopedEnv registry("AUTOMATION_REGISTRY", c.registry);
    ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
    ScopedEnv home("HOME", c.home);
    // Compared as paths, where /tmp/reg/ and /tmp/reg differ, so the case with the trailing
    // separator fails if it is kept.
    EXPECT_EQ(automation::registryRoot(), fs::path(c.expected));
}

TEST(server_RegistryFolder, ThatCannotBeWrittenFailsRegistration) {
    TempDir dir;
    // A plain file where the registry folder should be.
    const fs::path blocked = dir.path() / "registry";
    writeFile(blocked, "not a folder\n");
    ScopedEnv env("AUTOMATION_REGISTRY", blocked.string());
    // The code names the type library as the part that failed, not the class. The file in the way
    // must survive unchanged.
    EXPECT_EQ(sharedServer().registerServer(), SELFREG_E_TYPELIB);
    EXPECT_EQ(readFile(blocked), "not a folder\n");
    EXPECT_FALSE(automation::lookupProgId("VELTROX.FTSensor"));
}

// ---- Creation by programmatic identifier --------------------------------------

std::string exampleFile() {
    // Without the variable the path is relative, and the test finds the file only when it is run
    // from the folder that contains examples.
    const char* examples = std::getenv("VELTROX_EXAMPLES");
    return (fs::path(examples ? examples : "examples") / "calibrations" / "ft-sensor-6axis.xml")
        .string();
}

using server_Creation = TempRegistry;

TEST_F(server_Creation, MakesASensorThatLoadsAndReportsAFile) {
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    ComPtr<IDispatch> sensor;
    // Goes the whole way: programmatic identifier to class entry, class entry to library file,
    // library to class factory, factory to object.
    ASSERT_EQ(CreateObjectFromProgIDUtf8(VELTROX_PROGID_FTSENSOR, IID_IDispatch,
                                         reinterpret_cast<void**>(sensor.put())),
              S_OK);
    ASSERT_TRUE(sensor);

    // Before a file is loaded the sensor says so, as an exception of the library.
    EXPECT_TRUE(failedWith(get(sensor.get(), VELTROX_DISPID_FTSENSOR_SERIAL), veltrox::errNoCalFile,
                           "Property read with no calibration file in memory.", 1308));

    const std::string file = exampleFile();
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    // Putting the path is what loads the file: the same serial number that was refused above can
    // be read after this.
    ASSERT_EQ(put(sensor.get(), VELTROX_DISPID_FTSENSOR_CALFILEPATH, str(file)).hr, S_OK);

    const auto path = get(sensor.get(), VELTROX_DISPID_FTSENSOR_CALFILEPATH);
    EXPECT_EQ(path.value.stringValue(), file);
    const auto serial = get(sensor.get(), VELTROX_DISPID_FTSENSOR_SERIAL);
    ASSERT_EQ(serial.hr, S_OK);
    EXPECT_EQ(serial.value.type(), VT_BSTR);
    EXPECT_EQ(serial.value.stringValue(), "FT24017");
    const auto channels = get(sensor.get(), VELTROX_DISPID_FTSENSOR_NUMCHANNELS);
    ASSERT_EQ(channels.hr, S_OK);
    EXPECT_EQ(channels.value.type(), VT_I2);
    EXPECT_EQ(channels.value.int16Value(), 7);

    const auto calibrations = get(sensor.get(), VELTROX_DISPID_FTSENSOR_CALIBRATIONS);
    ASSERT_EQ(calibrations.value.type(), VT_DISPATCH);
    // A borrowed pointer: calibrations holds the reference, so it has to outlive every use of
    // collection, and there is nothing to release here.
    IDispatch* collection = calibrations.value.dispatchValue();
    const auto count = get(collection, VELTROX_DISPID_CALIBRATIONS_COUNT);
    ASSERT_EQ(count.value.type(), VT_R8);
    EXPECT_EQ(count.value.doubleValue(), 1.0);

    // Items count from 1, so with a count of 1 this is both the first and the last item.
    const auto first =
        get(collection, VELTROX_DISPID_CALIBRATIONS_ITEM, {automation::Variant::fromInt32(1)});
    ASSERT_EQ(first.value.type(), VT_DISPATCH);
    const auto partNumber = get(first.value.dispatchValue(), VELTROX_DISPID_CALIBRATION_PARTNUMBER);
    ASSERT_EQ(partNumber.hr, S_OK);
    EXPECT_EQ(partNumber.value.stringValue(), "NX45-300-25");

    // Failures of the objects reached from the sensor come back the same way.
    EXPECT_TRUE(failedWith(
        get(collection, VELTROX_DISPID_CALIBRATIONS_ITEM, {automation::Variant::fromInt32(99)}),
        veltrox::errBadCalName, "Bad calibration name or index out of range.", 1302));
    EXPECT_TRUE(failedWith(put(sensor.get(), VELTROX_DISPID_FTSENSOR_CALFILEPATH,
                               str((root_ / "missing.xml").string())),
                           veltrox::errLoadCalFile, "Cannot open the specified calibration file.",
                           1307));
}

TEST_F(server_Creation, AcceptsTheIdentifierAsUtf16AndAnyInterfaceOfTheSensor) {
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    for (const IID* iid : {&IID_IDispatch, &IID_IUnknown, &IID_VELTROX_FTSensor}) {
        // A raw pointer, so the test has to give back both references itself: the one from the
        // creation and the one from QueryInterface. A missed one would keep the library from
        // answering S_OK at the end.
        IUnknown* object = nullptr;
        ASSERT_EQ(
            CreateObjectFromProgID(u"VELTROX.FTSensor", *iid, reinterpret_cast<void**>(&object)),
            S_OK);
        ASSERT_NE(object, nullptr);
        void* sensor = nullptr;
        EXPECT_EQ(object->QueryInterface(IID_VELTROX_FTSensor, &sensor), S_OK);
        static_cast<IUnknown*>(sensor)->Release();
        object->Release();
    }
    // The objects made here are all gone.
    EXPECT_EQ(sharedServer().canUnloadNow(), S_OK);
}

struct CreationFailure {
    std::string name;
    // Prepares the registry (root) and returns the identifier to create.
    std::function<std::string(const fs::path& root)> prepare;
    HRESULT expected;
};

// Test names and failure messages show the case's name.
void PrintTo(const CreationFailure& c, std::ostream* os) {
    *os << c.name;
}

// The codes follow how far creation gets. An identifier that leads to no class gives
// CO_E_CLASSSTRING; a class entry without a usable server gives REGDB_E_CLASSNOTREG; once the
// library has been asked, its own refusal comes through. prepare runs inside the test, when the
// temporary registry is in place, not while this list is built.
std::vector<CreationFailure> creationFailures() {
    return {
        {"NothingRegistered", [](const fs::path&) { return std::string("VELTROX.FTSensor"); },
         CO_E_CLASSSTRING},
        {"Unregistered",
         [](const fs::path&) {
             sharedServer().registerServer();
             sharedServer().unregisterServer();
             return std::string("VELTROX.FTSensor");
         },
         CO_E_CLASSSTRING},
        {"UnknownIdentifier",
         [](const fs::path&) {
             sharedServer().registerServer();
             return std::string("VELTROX.Calibration");
         },
         CO_E_CLASSSTRING},
        {"EmptyIdentifier",
         [](const fs::path&) {
             sharedServer().registerServer();
             return std::string();
         },
         CO_E_CLASSSTRING},
        {"IdentifierLeavingTheRegistry",
         [](const fs::path&) {
             sharedServer().registerServer();
             // Joined to the progid folder this path leads back to the existing entry, so the file
             // would be found. It has to be refused for the form of the name.
             return std::string("../progid/VELTROX.FTSensor");
         },
         CO_E_CLASSSTRING},
        {"LibraryFileGone",
         [](const fs::path& root) {
             sharedServer().registerServer();
             writeFile(root / "clsid" / "{abd70618-f19d-479e-a455-63e13905c42f}",
                       "name=FTSensor\nserver=" + (root / "gone.so").string() + "\n");
             return std::string("VELTROX.FTSensor");
         },
         REGDB_E_CLASSNOTREG},
        {"NoServerRecorded",
         [](const fs::path& root) {
             sharedServer().registerServer();
             writeFile(root / "clsid" / "{abd70618-f19d-479e-a455-63e13905c42f}",
                       "name=FTSensor\n");
             return std::string("VELTROX.FTSensor");
         },
         REGDB_E_CLASSNOTREG},
        {"LibraryWithoutClassFactory",
         [](const fs::path& root) {
             sharedServer().registerServer();
             // The run time is a loadable library, but no server.
             const std::string runtime =
                 automation::modulePathOf(reinterpret_cast<const void*>(&SysAllocString));
             writeFile(root / "clsid" / "{abd70618-f19d-479e-a455-63e13905c42f}",
                       "name=FTSensor\nserver=" + runtime + "\n");
             return std::string("VELTROX.FTSensor");
         },
         REGDB_E_CLASSNOTREG},
        {"ClassNotServedByTheLibrary",
         [](const fs::path& root) {
             sharedServer().registerServer();
             // A second identifier pointing at a class the library does not make.
             writeFile(root / "progid" / "VELTROX.Calibrations",
                       "clsid={707a4129-40cc-4a26-ab42-a49a418600fe}\n");
             // The path is that of the real library, which loads and has a class factory entry
             // point, but offers no factory for this class.
             writeFile(root / "clsid" / "{707a4129-40cc-4a26-ab42-a49a418600fe}",
                       "name=Calibrations\nserver=" + libraryPath() + "\n");
             return std::string("VELTROX.Calibrations");
         },
         CLASS_E_CLASSNOTAVAILABLE},
    };
}

// TempRegistry already brings a test base class, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second ::testing::Test.
class CreationFails : public TempRegistry, public ::testing::WithParamInterface<CreationFailure> {};

INSTANTIATE_TEST_SUITE_P(server, CreationFails, ::testing::ValuesIn(creationFailures()),
                         [](const auto& p) { return p.param.name; });

TEST_P(CreationFails, WithTheReasonAndNoObject) {
    const std::string progId = GetParam().prepare(root_);
    void* object = &root_;
    EXPECT_EQ(CreateObjectFromProgIDUtf8(progId.c_str(), IID_IDispatch, &object),
              GetParam().expected);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(sharedServer().canUnloadNow(), S_OK);
}

TEST_F(server_Creation, RejectsMissingArgumentsAndForeignInterfaces) {
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    void* object = &root_;
    EXPECT_EQ(CreateObjectFromProgIDUtf8(nullptr, IID_IDispatch, &object), E_INVALIDARG);
    EXPECT_EQ(object, nullptr);
    object = &root_;
    EXPECT_EQ(CreateObjectFromProgID(nullptr, IID_IDispatch, &object), E_INVALIDARG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CreateObjectFromProgIDUtf8("VELTROX.FTSensor", IID_IDispatch, nullptr), E_POINTER);
    EXPECT_EQ(CreateObjectFromProgID(u"VELTROX.FTSensor", IID_IDispatch, nullptr), E_POINTER);
    object = &root_;
    // Here the class can be created and only the interface is missing, so an object made on the
    // way has to be released again; the question at the end checks that.
    EXPECT_EQ(CreateObjectFromProgIDUtf8("VELTROX.FTSensor", IID_VELTROX_Calibration, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(sharedServer().canUnloadNow(), S_OK);
}

TEST_F(server_Creation, ThroughTheCppHelper) {
    ASSERT_EQ(sharedServer().registerServer(), S_OK);
    ComPtr<IDispatch> sensor = automation::createObject("VELTROX.FTSensor");
    ASSERT_TRUE(sensor);
    EXPECT_EQ(get(sensor.get(), VELTROX_DISPID_FTSENSOR_VERSION).value.stringValue(), "1.2.4");

    // The helper reports failure by throwing where the C functions return an HRESULT, and the
    // error names the run time as its source.
    EXPECT_TRUE(testing_support::raises([] { automation::createObject("VELTROX.Nothing"); }, 429,
                                        "Cannot create object", std::nullopt,
                                        automation::kRuntimeSource));
}

} // namespace
