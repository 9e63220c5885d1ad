// The one IUnknown implementation: QueryInterface over a list of interfaces,
// identity, reference counting and module counts.
#include <gtest/gtest.h>

#include <automation/com_object.hpp>
#include <automation/com_ptr.hpp>

using namespace automation;

namespace {

// A dual interface of a test component, and a plain one.
struct IGreeter : IDispatch {
    virtual HRESULT Greet(LONG* out) = 0;
};
// Derives straight from IUnknown, so a class that lists both interfaces has two IUnknown bases.
// That makes the identity checks below meaningful.
struct ICounter : IUnknown {
    virtual LONG Next() = 0;
};

} // namespace

// An explicit specialization must stand in a namespace that encloses the template's own. The
// unnamed namespace is therefore closed here and opened again after both specializations.
template <>
inline constexpr Guid
    automation::interfaceId<IGreeter> = Guid::parse("5d1c9a10-2b7e-4f0a-8c3d-6e9f1a2b3c01");
template <>
inline constexpr Guid
    automation::interfaceId<ICounter> = Guid::parse("5d1c9a10-2b7e-4f0a-8c3d-6e9f1a2b3c02");

namespace {

// Both answers this identifier through otherInterface, not through its list of interfaces.
constexpr Guid kExtra = Guid::parse("5d1c9a10-2b7e-4f0a-8c3d-6e9f1a2b3c03");
// Both does not know this identifier, so asking for it takes the failure path of QueryInterface.
constexpr Guid kForeign = Guid::parse("5d1c9a10-2b7e-4f0a-8c3d-6e9f1a2b3c04");

ModuleCounter testModule;
// Shared by all tests here and never reset, so a test compares it with a value it read beforehand.
int destroyed = 0;

class Both final : public ComObject<IGreeter, ICounter> {
public:
    Both() : ComObject<IGreeter, ICounter>(&testModule) {}

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT Greet(LONG* out) override {
        *out = 7;
        return S_OK;
    }
    LONG Next() override { return ++count_; }

private:
    // Private, so outside code can neither delete the object nor put it on the stack. It has to
    // end through Release.
    ~Both() override { ++destroyed; }
    // The result travels as void*, so the cast must pick the ICounter subobject first. A bare this
    // could be a different address, and calls through it would use the wrong table of functions.
    void* otherInterface(const Guid& iid) noexcept override {
        return iid == kExtra ? static_cast<ICounter*>(this) : nullptr;
    }
    LONG count_ = 0;
};

// Uses EXPECT because ASSERT needs a function that returns void. A failed query is recorded and
// the test goes on, so the caller checks the pointers before using them.
template <class I>
ComPtr<I> query(IUnknown* object, const Guid& iid) {
    ComPtr<I> out;
    EXPECT_EQ(object->QueryInterface(iid.abi(), reinterpret_cast<void**>(out.put())), S_OK);
    return out;
}

TEST(ComObject, AnswersEveryListedInterfaceWithOneIdentity) {
    ComPtr<IUnknown> object((new Both())->identity());
    ComPtr<IGreeter> greeter = query<IGreeter>(object.get(), interfaceId<IGreeter>);
    ComPtr<ICounter> counter = query<ICounter>(object.get(), interfaceId<ICounter>);
    ComPtr<IDispatch> dispatch = query<IDispatch>(object.get(), interfaceId<IDispatch>);
    ComPtr<ICounter> extra = query<ICounter>(object.get(), kExtra);
    ASSERT_TRUE(greeter && counter && dispatch && extra);

    // The same IUnknown from every interface, and the interfaces work.
    EXPECT_EQ(query<IUnknown>(counter.get(), interfaceId<IUnknown>).get(), object.get());
    EXPECT_EQ(query<IUnknown>(greeter.get(), interfaceId<IUnknown>).get(), object.get());
    // IGreeter derives from IDispatch, so both queries should lead to the same subobject and the
    // addresses can be compared directly.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.get()), static_cast<IUnknown*>(greeter.get()));
    EXPECT_EQ(extra.get(), counter.get());
    LONG greeting = 0;
    EXPECT_EQ(greeter->Greet(&greeting), S_OK);
    EXPECT_EQ(greeting, 7);
    EXPECT_EQ(counter->Next(), 1);

    // Starts non-null, so the null check below proves that the failed call cleared it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(counter->QueryInterface(kForeign.abi(), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IEnumVARIANT, &none), E_NOINTERFACE);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(ComObject, EndsWithItsLastReferenceAndCountsInItsModule) {
    const int before = destroyed;
    const long live = testModule.objects.load();
    auto* object = new Both();
    EXPECT_EQ(testModule.objects.load(), live + 1);
    // The first AddRef returns 1, so a new object starts with a count of zero. It was already
    // counted in its module before that.
    EXPECT_EQ(object->AddRef(), 1u);
    void* counter = nullptr;
    ASSERT_EQ(object->QueryInterface(interfaceId<ICounter>.abi(), &counter), S_OK);
    // AddRef and QueryInterface made two references. This drops one, and the object must live on
    // for the pointer in counter.
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(destroyed, before);
    // The last reference, released through another interface, ends the object.
    EXPECT_EQ(static_cast<ICounter*>(counter)->Release(), 0u);
    EXPECT_EQ(destroyed, before + 1);
    EXPECT_EQ(testModule.objects.load(), live);
}

TEST(ComObject, StandardIdentifiersAreTheLibrarysOwn) {
    EXPECT_EQ(Guid::from(IID_IUnknown), interfaceId<IUnknown>);
    EXPECT_EQ(Guid::from(IID_IDispatch), interfaceId<IDispatch>);
    EXPECT_EQ(Guid::from(IID_IClassFactory), interfaceId<IClassFactory>);
    EXPECT_EQ(Guid::from(IID_IEnumVARIANT), interfaceId<IEnumVARIANT>);
}

} // namespace
