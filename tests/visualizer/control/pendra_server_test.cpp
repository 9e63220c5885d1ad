// libpendra.so as an in-process server: its class factory, unloading,
// registration and creation by programmatic identifier.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <automation/com_ptr.hpp>
#include <automation/guid.hpp>
#include <automation/registry.hpp>

#include "dispatch_client.hpp"
#include "pendra/pendra.h"
#include "pendra/pendra_ctrl.hpp"
#include "pendra/pendra_ids.hpp"
#include "server_support.hpp"

namespace {

namespace fs = std::filesystem;
using automation::ComPtr;
using automation::Guid;
using namespace server_support;
using testing_support::get;

// Finds the library through the address of one of its own functions, so the expected path follows
// wherever the build puts it. Registration has to write this same path.
std::string libraryPath() {
    return automation::modulePathOf(reinterpret_cast<const void*>(&DllGetClassObject));
}

// The caller owns the returned reference. On failure the test is marked failed and the pointer
// comes back empty, so a caller that could go on without a factory should check it first.
ComPtr<IClassFactory> factoryFor(const CLSID& clsid) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
              S_OK);
    return factory;
}

// ---- Class factory and unloading ------------------------------------------------------

TEST(PendraFactory, CreatesAControlWithItsPropertiesReset) {
    auto factory = factoryFor(CLSID_Pendra);
    ASSERT_TRUE(factory);
    ComPtr<IDispatch> control;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(control.put())),
        S_OK);
    for (const DISPID id : {PENDRA_DISPID_MAXFORCE, PENDRA_DISPID_MAXTORQUE}) {
        EXPECT_EQ(automation::toDouble(get(control.get(), id).value), 20.0);
    }
    // The control's own interface answers too.
    ComPtr<IUnknown> dpendra;
    // Asked for by the control's own dispatch interface id, which clients with early binding use
    // instead of IID_IDispatch.
    EXPECT_EQ(control->QueryInterface(DIID__DPendra, reinterpret_cast<void**>(dpendra.put())),
              S_OK);
}

TEST(PendraFactory, ServesThePropertyPageAndNothingElse) {
    auto pages = factoryFor(CLSID_PendraPropPage);
    ComPtr<IUnknown> page;
    ASSERT_EQ(pages->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(page.put())),
              S_OK);

    // Starts as a non-null value, so the null seen after the failed call proves that the call
    // cleared it. The id passed is that of the type library, which is no class.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(LIBID_PENDRALib, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    auto controls = factoryFor(CLSID_Pendra);
    // A non-null outer object asks for aggregation; the page merely serves as one. IID_IUnknown is
    // the interface COM demands in that case, so the refusal can only be about aggregation itself.
    IUnknown* outer = page.get();
    EXPECT_EQ(controls->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(controls->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
}

// The first check relies on every object made earlier in this process having been released; one
// leaked by another test would fail here.
TEST(PendraFactory, TheLibraryCanUnloadOnlyWhenNothingOfItLives) {
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    {
        auto control = pendra::CPendraCtrl::CreateInstance();
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
        // Its property pages are objects of the library too.
        auto pages = control->CreatePropertyPages();
        // The pages outlive their control and keep the library loaded by themselves until the
        // block ends.
        control.reset();
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    // A factory counts as a living object too, even before it has made anything.
    auto factory = factoryFor(CLSID_Pendra);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    // The lock outlasts the factory it was set through, so the library stays loaded after the
    // reset below.
    factory->LockServer(TRUE);
    factory.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    // Undone through another factory, since the lock count belongs to the library and not to one
    // factory object. This temporary is released at the end of the statement, so the next check
    // sees neither lock nor object.
    factoryFor(CLSID_Pendra)->LockServer(FALSE);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// ---- Registration ------------------------------------------------------------------------

const std::string kTypeLibEntry = "typelib/{f262b582-48a4-11d6-8423-00b0d0cbe16a}/1.0";
// These entries are paths below the registry folder and also the keys of a Snapshot, so they can
// be used both to look in one and to build file names.
const std::string kControlEntry = "clsid/{f262b585-48a4-11d6-8423-00b0d0cbe16a}";
const std::string kPageEntry = "clsid/{f262b586-48a4-11d6-8423-00b0d0cbe16a}";
const std::string kControlProgId = "progid/PENDRA.PendraCtrl.1";
const std::string kPageProgId = "progid/PENDRA.PendraPropPage.1";

using PendraRegistration = TempRegistry;

TEST_F(PendraRegistration, WritesTheTypeLibraryAndBothClassesWithTheirAttributes) {
    writeFile(root_ / "progid" / "Other.Thing", "clsid={0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\n");
    const Snapshot before = snapshot(root_);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    Snapshot after = snapshot(root_);
    const std::string path = libraryPath();

    for (const std::string& entry :
         {kTypeLibEntry, kControlEntry, kPageEntry, kControlProgId, kPageProgId}) {
        // Erasing exactly one proves that the entry was written, and takes it out, so that what
        // remains must equal the state before: nothing extra was written and the other server's
        // entry is intact.
        ASSERT_EQ(after.erase(entry), 1u) << entry;
    }
    EXPECT_EQ(after, before);

    // What the run time reads back from them, the control's attributes sorted by key.
    expectTypeLib(
        automation::lookupTypeLib(pendra::kLibId, "1.0"),
        {pendra::kLibId, "1.0", "PENDRALib", path, "Pendra ActiveX Control module", 0x409});
    // The number in "miscstatus" is 0x20191 in decimal, what GetMiscStatus returns.
    const automation::ClassRegistration control{pendra::kClsidPendra,
                                                "Pendra Control",
                                                "PENDRA.PendraCtrl.1",
                                                path,
                                                "Apartment",
                                                pendra::kLibId,
                                                "1.0",
                                                {{"control", ""},
                                                 {"insertable", ""},
                                                 {"miscstatus", "131473"},
                                                 {"toolboxbitmap", path + ",1"},
                                                 {"usertype", "Pendra Control"},
                                                 {"verbs", "0=&Edit;-7=&Properties"}}};
    expectClass(automation::lookupClass(pendra::kClsidPendra), control);
    // The programmatic identifier has to lead to the same full registration as the class id does.
    expectClass(automation::lookupProgId("PENDRA.PendraCtrl.1"), control);
    const automation::ClassRegistration page{pendra::kClsidPendraPropPage,
                                             "Pendra Property Page",
                                             "PENDRA.PendraPropPage.1",
                                             path,
                                             "Apartment",
                                             pendra::kLibId,
                                             "1.0",
                                             {}};
    expectClass(automation::lookupClass(pendra::kClsidPendraPropPage), page);
    expectClass(automation::lookupProgId("PENDRA.PendraPropPage.1"), page);
}

TEST_F(PendraRegistration, UnregisteringLeavesTheRegistryAsItWasFound) {
    writeFile(root_ / "progid" / "Other.Thing", "clsid={0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\n");
    // Another version of the same type library shares its folder with 1.0, so unregistering may
    // remove the 1.0 entry but not the folder.
    writeFile(root_ / "typelib" / "{f262b582-48a4-11d6-8423-00b0d0cbe16a}" / "0.9", "name=old\n");
    const Snapshot before = snapshot(root_);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // Registering is not counted: done twice, it is still undone by one call. Unregistering again
    // with nothing left to remove succeeds as well.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(snapshot(root_), before);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(snapshot(root_), before);
}

TEST_F(PendraRegistration, ThenCreationByProgIdGivesAControlWithItsDefaults) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ComPtr<IDispatch> control;
    ASSERT_EQ(CreateObjectFromProgIDUtf8(PENDRA_PROGID_CONTROL, IID_IDispatch,
                                         reinterpret_cast<void**>(control.put())),
              S_OK);
    EXPECT_EQ(automation::toDouble(get(control.get(), PENDRA_DISPID_MAXTORQUE).value), 20.0);
    ComPtr<IDispatch> page;
    EXPECT_EQ(CreateObjectFromProgIDUtf8(PENDRA_PROGID_PROPPAGE, IID_IDispatch,
                                         reinterpret_cast<void**>(page.put())),
              S_OK);
    control.reset();
    page.reset();
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST(PendraRegistrationFailure, OfTheTypeLibraryAndOfAClassAreToldApart) {
    {
        TempDir dir;
        // A plain file where the registry folder should be.
        const fs::path blocked = dir.path() / "registry";
        writeFile(blocked, "not a folder\n");
        ScopedEnv env("AUTOMATION_REGISTRY", blocked.string());
        // The type library is written before the classes, so a registry that cannot be written at
        // all is reported as a type library failure.
        EXPECT_EQ(DllRegisterServer(), SELFREG_E_TYPELIB);
        EXPECT_EQ(readFile(blocked), "not a folder\n");
    }
    {
        TempDir dir;
        const fs::path root = dir.path() / "registry";
        // A folder where the control's class entry should be written.
        fs::create_directories(root / kControlEntry / "in the way");
        ScopedEnv env("AUTOMATION_REGISTRY", root.string());
        EXPECT_EQ(DllRegisterServer(), SELFREG_E_CLASS);
        // A class that failed to register must not leave behind a programmatic identifier that
        // points to it.
        EXPECT_FALSE(automation::lookupProgId("PENDRA.PendraCtrl.1"));
    }
}

} // namespace
