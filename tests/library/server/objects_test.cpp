// The objects at the binary interface: QueryInterface of every public class,
// the class factory behind DllGetClassObject, and DllCanUnloadNow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/guid.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/tool_transform.hpp>
#include <veltrox/tool_transforms.hpp>
#include <veltrox/veltrox.h>

#include "dispatch_client.hpp"
#include "identifiers.hpp"
#include "server_support.hpp"

namespace {

using automation::ComPtr;
using automation::Guid;
using server_support::identity;

// A GUID that names nothing in this library.
constexpr Guid kForeign = Guid::parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

// One row of expectations for a class. The values are written out here and compared with what the
// library's own description reports, so a change on either side alone makes a test fail.
struct PublicClass {
    std::string name;
    std::function<ComPtr<IDispatch>()> make;
    // A pointer to the function, not the description itself: the rows are built while the tests
    // are being registered, and the call waits until a test body runs.
    const automation::InterfaceDesc& (*interface)();
    Guid iid;        // from the library's identifiers
    const IID* cIid; // the same, as the C header declares it
    Guid clsid;
    const CLSID* cClsid;
    std::uint32_t helpContext;
    std::string description;
};

// Test names and failure messages show the case's name.
void PrintTo(const PublicClass& c, std::ostream* os) {
    *os << c.name;
}

template <class T>
ComPtr<IDispatch> makeAs() {
    return ComPtr<IDispatch>(automation::make<T>());
}

// Used twice: to instantiate the suite, and by RefusesEveryOtherInterface to collect the
// identifiers of the other classes. A new row therefore gets every EveryPublicClass test and is
// also tried as a foreign interface on the existing classes.
std::vector<PublicClass> publicClasses() {
    using namespace veltrox;
    return {
        {"FTSensor", makeAs<FTSensor>, &FTSensor::Interface, kIidFTSensor, &IID_VELTROX_FTSensor,
         kClsidFTSensor, &CLSID_VELTROX_FTSensor, 1250, "Represents a force/torque sensor system."},
        {"Calibrations", makeAs<Calibrations>, &Calibrations::Interface, kIidCalibrations,
         &IID_VELTROX_Calibrations, kClsidCalibrations, &CLSID_VELTROX_Calibrations, 1240,
         "Represents a collection of Calibration objects for a FTSensor."},
        {"Calibration", makeAs<Calibration>, &Calibration::Interface, kIidCalibration,
         &IID_VELTROX_Calibration, kClsidCalibration, &CLSID_VELTROX_Calibration, 1230,
         "This class represents a transducer calibration. It contains many settings for "
         "configuring the system, as well as routines for converting raw data into actual "
         "forces and torques."},
        {"ToolTransforms", makeAs<ToolTransforms>, &ToolTransforms::Interface, kIidToolTransforms,
         &IID_VELTROX_ToolTransforms, kClsidToolTransforms, &CLSID_VELTROX_ToolTransforms, 1270,
         "Represents a collection of tool transforms for a Calibration."},
        {"ToolTransform", makeAs<ToolTransform>, &ToolTransform::Interface, kIidToolTransform,
         &IID_VELTROX_ToolTransform, kClsidToolTransform, &CLSID_VELTROX_ToolTransform, 1260,
         "Represents a tool transformation that modifies the F/T system's coordinate system."},
    };
}

class EveryPublicClass : public ::testing::TestWithParam<PublicClass> {};

INSTANTIATE_TEST_SUITE_P(server, EveryPublicClass, ::testing::ValuesIn(publicClasses()),
                         [](const auto& p) { return p.param.name; });

TEST_P(EveryPublicClass, DescribesItselfWithTheLibrarysIdentifiers) {
    const PublicClass& c = GetParam();
    const automation::InterfaceDesc& desc = c.interface();
    EXPECT_EQ(desc.name, "_" + c.name);
    EXPECT_EQ(desc.className, c.name);
    EXPECT_EQ(desc.iid, c.iid);
    EXPECT_EQ(desc.clsid, c.clsid);
    // The C header's constants have the binary interface's type and are converted before
    // comparing. Checking the header and the description against the same row shows that all three
    // agree.
    EXPECT_EQ(Guid::from(*c.cIid), c.iid);
    EXPECT_EQ(Guid::from(*c.cClsid), c.clsid);
    EXPECT_EQ(desc.helpContext, c.helpContext);
    EXPECT_EQ(desc.help, c.description);
    // Its objects count towards DllCanUnloadNow.
    EXPECT_EQ(desc.module, &veltrox::Module());
}

// Hosts and object browsers see the interface as hidden (the class is what
// they name), dual and not extensible, as the type library text declares it.
// The dispatch interface leads to its function table's description and back;
// the table lists IDispatch's seven methods and then every member in the
// table's order, each returning an HRESULT with its result as a last
// [out, retval] pointer.
TEST_P(EveryPublicClass, ServesTypeInformationOfItsHiddenDualInterface) {
    const ComPtr<IDispatch> object = GetParam().make();
    const automation::InterfaceDesc& desc = GetParam().interface();
    constexpr WORD flags = TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL |
                           TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
    ComPtr<ITypeInfo> dispatchPart;
    ASSERT_EQ(object->GetTypeInfo(0, 0x409, dispatchPart.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(dispatchPart->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(Guid::from(attr->guid), GetParam().iid);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->wTypeFlags, flags);
    // Seen as a dispatch interface, only the seven IUnknown and IDispatch methods count: 56 bytes
    // with 8-byte pointers, however many members the class has.
    EXPECT_EQ(attr->cbSizeVft, 7 * sizeof(void*));
    // The attributes belong to the type information that handed them out and must go back to that
    // same object. attr is then reused for the next description, so nothing may be read through it
    // in between.
    dispatchPart->ReleaseTypeAttr(attr);

    HREFTYPE ref = 0;
    // For a dual interface, index -1 asks for its other half: here the function table's interface
    // and later, asked of the table, the dispatch interface again.
    ASSERT_EQ(dispatchPart->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    ComPtr<ITypeInfo> table;
    ASSERT_EQ(dispatchPart->GetRefTypeInfo(ref, table.put()), S_OK);
    ASSERT_EQ(table->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(Guid::from(attr->guid), GetParam().iid);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attr->wTypeFlags, flags);
    EXPECT_EQ(attr->cImplTypes, 1); // IDispatch
    // cFuncs leaves the inherited methods out while cbSizeVft takes them in. With ten members that
    // is cFuncs 10 but 17 slots, 136 bytes with 8-byte pointers.
    EXPECT_EQ(attr->cFuncs, desc.members.size());
    EXPECT_EQ(attr->cbSizeVft, (7 + desc.members.size()) * sizeof(void*));
    table->ReleaseTypeAttr(attr);

    for (std::size_t i = 0; i < desc.members.size(); ++i) {
        const automation::MemberDesc& m = desc.members[i];
        FUNCDESC* f = nullptr;
        ASSERT_EQ(table->GetFuncDesc(static_cast<UINT>(i), &f), S_OK);
        SCOPED_TRACE(std::string(m.name));
        EXPECT_EQ(f->memid, m.id);
        EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
        EXPECT_EQ(f->invkind, m.kind == automation::MemberKind::Get   ? INVOKE_PROPERTYGET
                              : m.kind == automation::MemberKind::Let ? INVOKE_PROPERTYPUT
                                                                      : INVOKE_FUNC);
        // oVft is an offset in bytes that includes the seven inherited slots: with 8-byte pointers
        // the first member sits at 56 and the fourth at (7 + 3) * 8 = 80.
        EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
        // A property put and a member with a Void result have nothing to return and so get no
        // extra parameter. A Get without arguments has cParams 1; a Let has exactly as many as
        // m.params lists, so its new value has to be listed there.
        const bool retval =
            m.kind != automation::MemberKind::Let && m.result.code != automation::TypeCode::Void;
        // Has to stop the test, since the loop and the return check below index the parameter
        // array by these counts.
        ASSERT_EQ(static_cast<std::size_t>(f->cParams), m.params.size() + (retval ? 1 : 0));
        for (std::size_t p = 0; p < m.params.size(); ++p) {
            const ELEMDESC& e = f->lprgelemdescParam[p];
            // A by-reference parameter is described as a pointer to a VARIANT and an optional one
            // as a plain VARIANT; the types of the other parameters are not compared here. lptdesc
            // has meaning only under VT_PTR, hence the ASSERT before it is followed.
            if (m.params[p].byRef) {
                ASSERT_EQ(e.tdesc.vt, VT_PTR);
                EXPECT_EQ(e.tdesc.lptdesc->vt, VT_VARIANT);
            } else if (m.params[p].optional) {
                EXPECT_EQ(e.tdesc.vt, VT_VARIANT);
            }
        }
        if (retval) {
            const ELEMDESC& r = f->lprgelemdescParam[f->cParams - 1];
            EXPECT_EQ(r.tdesc.vt, VT_PTR);
            EXPECT_EQ(r.paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
        }
        table->ReleaseFuncDesc(f);
    }

    // And back to the dispatch interface.
    ASSERT_EQ(table->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    ComPtr<ITypeInfo> back;
    ASSERT_EQ(table->GetRefTypeInfo(ref, back.put()), S_OK);
    ASSERT_EQ(back->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    back->ReleaseTypeAttr(attr);
}

// What the type library text does not show: every entry of the table can be called.
TEST_P(EveryPublicClass, CanInvokeEveryMemberOfItsTable) {
    const automation::InterfaceDesc& desc = GetParam().interface();
    // An empty table would let the loop pass without having checked anything.
    ASSERT_FALSE(desc.members.empty());
    for (const automation::MemberDesc& member : desc.members) {
        EXPECT_NE(member.invoke, nullptr) << member.name;
    }
}

TEST_P(EveryPublicClass, AnswersIUnknownIDispatchAndItsOwnInterface) {
    const PublicClass& c = GetParam();
    ComPtr<IDispatch> object = c.make();
    IUnknown* const self = identity(object.get());
    ASSERT_NE(self, nullptr);

    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, c.cIid}) {
        void* out = nullptr;
        ASSERT_EQ(object->QueryInterface(*iid, &out), S_OK) << Guid::from(*iid).toString();
        ASSERT_NE(out, nullptr);
        auto* answered = static_cast<IUnknown*>(out);
        // Every interface leads back to the same object, and the answer holds a reference.
        EXPECT_EQ(identity(answered), self);
        // Release returns the count that remains. object holds one reference and the query added a
        // second, so giving that back must leave 1; a query that forgot to count would give 0, and
        // one that counted twice 2.
        EXPECT_EQ(answered->Release(), 1u);
    }
}

TEST_P(EveryPublicClass, RefusesEveryOtherInterface) {
    const PublicClass& c = GetParam();
    ComPtr<IDispatch> object = c.make();
    // c.clsid is in the list because a class identifier must not be taken for an interface. With
    // the other four classes added, nine identifiers are refused.
    std::vector<Guid> others{Guid::from(IID_IClassFactory), Guid::from(IID_IEnumVARIANT),
                             Guid::from(IID_NULL), kForeign, c.clsid};
    for (const PublicClass& other : publicClasses()) {
        if (other.name != c.name) {
            others.push_back(other.iid);
        }
    }
    for (const Guid& iid : others) {
        void* out = &others; // anything but null, to see it cleared
        EXPECT_EQ(object->QueryInterface(iid.abi(), &out), E_NOINTERFACE) << iid.toString();
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
    // Nothing above kept a reference.
    object->AddRef();
    // Counted up to 2 and back to 1. A reference left over from the refused queries would show
    // here as a higher number.
    EXPECT_EQ(object->Release(), 1u);
}

// ---- The class factory ------------------------------------------------------

ComPtr<IClassFactory> factory() {
    ComPtr<IClassFactory> f;
    // A function that returns a value cannot use ASSERT, so a failure is recorded and an empty
    // pointer comes back; the server_ClassFactory tests that keep the factory check it before use.
    EXPECT_EQ(DllGetClassObject(CLSID_VELTROX_FTSensor, IID_IClassFactory,
                                reinterpret_cast<void**>(f.put())),
              S_OK);
    return f;
}

TEST(server_ClassFactory, IsServedForFTSensorOnly) {
    ComPtr<IUnknown> asUnknown;
    EXPECT_EQ(DllGetClassObject(CLSID_VELTROX_FTSensor, IID_IUnknown,
                                reinterpret_cast<void**>(asUnknown.put())),
              S_OK);
    EXPECT_NE(asUnknown.get(), nullptr);

    // The first four are public classes with identifiers of their own, yet they cannot be created
    // from outside: the answer has to be the same as for an identifier that names no class at all.
    const std::vector<Guid> notCreatable{veltrox::kClsidCalibrations, veltrox::kClsidCalibration,
                                         veltrox::kClsidToolTransforms,
                                         veltrox::kClsidToolTransform,
                                         // an interface identifier is no class identifier
                                         veltrox::kIidFTSensor, Guid::from(IID_NULL), kForeign};
    for (const Guid& clsid : notCreatable) {
        void* out = &asUnknown;
        EXPECT_EQ(DllGetClassObject(clsid.abi(), IID_IClassFactory, &out),
                  CLASS_E_CLASSNOTAVAILABLE)
            << clsid.toString();
        EXPECT_EQ(out, nullptr);
    }
    void* out = &asUnknown;
    EXPECT_EQ(DllGetClassObject(CLSID_VELTROX_FTSensor, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_VELTROX_FTSensor, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(server_ClassFactory, CreatesADistinctSensorForEveryRequest) {
    ComPtr<IClassFactory> f = factory();
    ASSERT_TRUE(f);
    ComPtr<IDispatch> first;
    ComPtr<IDispatch> second;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(first.put())),
              S_OK);
    ASSERT_EQ(
        f->CreateInstance(nullptr, IID_VELTROX_FTSensor, reinterpret_cast<void**>(second.put())),
        S_OK);
    // Both objects are alive at this point, so different pointers really mean different objects;
    // after a release an address could be used again.
    EXPECT_NE(identity(first.get()), identity(second.get()));

    // What the factory made is a sensor: it answers the sensor's interface and members.
    void* asSensor = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_VELTROX_FTSensor, &asSensor), S_OK);
    static_cast<IUnknown*>(asSensor)->Release();
    const auto version = testing_support::get(first.get(), VELTROX_DISPID_FTSENSOR_VERSION);
    ASSERT_EQ(version.hr, S_OK);
    EXPECT_EQ(version.value.stringValue(), "1.2.4");
}

TEST(server_ClassFactory, RefusesAggregationAndForeignInterfaces) {
    ComPtr<IClassFactory> f = factory();
    ASSERT_TRUE(f);
    ComPtr<IDispatch> outer = ComPtr<IDispatch>(automation::make<veltrox::FTSensor>());
    void* out = &f;
    // IID_IUnknown is the one interface that COM lets an aggregating caller ask for, so the
    // refusal here is due to the outer object alone.
    EXPECT_EQ(f->CreateInstance(outer.get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);

    for (const IID* iid : {&IID_VELTROX_Calibration, &IID_IClassFactory, &IID_NULL}) {
        out = &f;
        EXPECT_EQ(f->CreateInstance(nullptr, *iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);

    // The objects made for the refused requests are gone again.
    outer.reset();
    // The factory and the outer sensor both count as live objects, so they have to go before the
    // question in the next line can show whether a refused request left something behind.
    f.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(server_ClassFactory, AnswersIUnknownAndIClassFactoryOnly) {
    ComPtr<IClassFactory> f = factory();
    ASSERT_TRUE(f);
    void* out = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IUnknown, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    out = &f;
    EXPECT_EQ(f->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

// ---- DllCanUnloadNow ----------------------------------------------------------

// Something a host holds on to; releasing it lets the library go.
struct Hold {
    std::string name;
    // Taking and releasing are two steps so that the test can ask DllCanUnloadNow in between. What
    // is held must live in the returned closure, because the locals of take are gone once it
    // returns.
    std::function<std::function<void()>()> take; // returns the release step
};

// Test names and failure messages show the case's name.
void PrintTo(const Hold& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Hold> holds() {
    return {
        {"ClassFactory",
         [] {
             // std::function has to be copyable and each copy must release the same reference, so
             // the pointer sits behind a shared_ptr. Captured by value, every copy of the closure
             // would hold a reference of its own and resetting one would not let the library go.
             auto f = std::make_shared<ComPtr<IClassFactory>>(factory());
             return std::function<void()>([f] { f->reset(); });
         }},
        {"ServerLock",
         [] {
             factory()->LockServer(1);
             // Unlocks through a new factory, so the count has to belong to the library and not to
             // the factory that took the lock.
             return std::function<void()>([] { factory()->LockServer(0); });
         }},
        {"TwoServerLocks",
         [] {
             factory()->LockServer(1);
             factory()->LockServer(1);
             return std::function<void()>([] {
                 // Two locks need two unlocks: the count goes 2, 1, 0 and only the last step frees
                 // the library. A simple locked flag would fail the check in the middle.
                 factory()->LockServer(0);
                 // One lock is still held.
                 EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
                 factory()->LockServer(0);
             });
         }},
        {"SensorFromTheFactory",
         [] {
             auto sensor = std::make_shared<ComPtr<IDispatch>>();
             factory()->CreateInstance(nullptr, IID_IDispatch,
                                       reinterpret_cast<void**>(sensor->put()));
             return std::function<void()>([sensor] { sensor->reset(); });
         }},
        {"CollectionOfAReleasedSensor",
         [] {
             // The host keeps the sensor's Calibrations after letting the sensor go.
             auto sensor = ComPtr<IDispatch>(automation::make<veltrox::FTSensor>());
             // The variant in the result holds the collection. sensor is released when this
             // function returns, so only the collection is left to refuse the unloading.
             auto calibrations = std::make_shared<testing_support::InvokeResult>(
                 testing_support::get(sensor.get(), VELTROX_DISPID_FTSENSOR_CALIBRATIONS));
             EXPECT_EQ(calibrations->value.type(), VT_DISPATCH);
             return std::function<void()>(
                 [calibrations] { calibrations->value = automation::Variant(); });
         }},
        {"EnumeratorOfAnEmptyCollection",
         [] {
             // The enumerator alone: its collection and sensor are released.
             auto sensor = ComPtr<IDispatch>(automation::make<veltrox::FTSensor>());
             const auto calibrations =
                 testing_support::get(sensor.get(), VELTROX_DISPID_FTSENSOR_CALIBRATIONS);
             auto enumerator = std::make_shared<testing_support::InvokeResult>(
                 testing_support::get(calibrations.value.dispatchValue(), DISPID_NEWENUM));
             EXPECT_EQ(enumerator->value.type(), VT_UNKNOWN);
             return std::function<void()>(
                 [enumerator] { enumerator->value = automation::Variant(); });
         }},
        {"CloneOfAnEnumerator",
         [] {
             auto transforms = ComPtr<IDispatch>(automation::make<veltrox::ToolTransforms>());
             const auto enumerator = testing_support::get(transforms.get(), DISPID_NEWENUM);
             ComPtr<IEnumVARIANT> walk;
             EXPECT_EQ(enumerator.value.unknownValue()->QueryInterface(
                           IID_IEnumVARIANT, reinterpret_cast<void**>(walk.put())),
                       S_OK);
             // Only the clone leaves the function; the collection, the enumerator and walk are
             // locals released on return, so the clone must count for itself.
             auto clone = std::make_shared<ComPtr<IEnumVARIANT>>();
             EXPECT_EQ(walk->Clone(clone->put()), S_OK);
             return std::function<void()>([clone] { clone->reset(); });
         }},
        {"ToolTransformMadeInCpp",
         [] {
             auto t = std::make_shared<ComPtr<veltrox::ToolTransform>>(
                 automation::make<veltrox::ToolTransform>());
             return std::function<void()>([t] { t->reset(); });
         }},
    };
}

class UnloadWhileHeld : public ::testing::TestWithParam<Hold> {};

INSTANTIATE_TEST_SUITE_P(server, UnloadWhileHeld, ::testing::ValuesIn(holds()),
                         [](const auto& p) { return p.param.name; });

TEST_P(UnloadWhileHeld, IsRefusedUntilReleased) {
    // The answer covers the whole library, so something left over from an earlier test would make
    // the S_FALSE below prove nothing; hence the ASSERT first.
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    std::function<void()> release = GetParam().take();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

} // namespace
