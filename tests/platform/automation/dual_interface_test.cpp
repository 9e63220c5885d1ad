// Dual interfaces made from a member table: every form a parameter or a
// result takes in the function table, the same results and errors as
// Invoke, the type information of the table, and the tables the machinery
// refuses to make.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <automation/dispatch.hpp>
#include <automation/text.hpp>

#include "dispatch_client.hpp"

namespace {

constexpr automation::Guid kDialIid =
    automation::Guid::parse("5d1a0c3e-8f27-4b69-a1d4-7e2c9b0f6a11");
constexpr automation::Guid kDialClsid =
    automation::Guid::parse("5d1a0c3e-8f27-4b69-a1d4-7e2c9b0f6a12");

} // namespace

// The C++ view a host would compile against: IDispatch, then one entry per
// member of Dial's table in its order.  Not in an unnamed namespace: the
// compiler may take a class there that nothing in this file implements for
// one that no object has, and calls through it for unreachable.
struct IDial : IDispatch {
    virtual HRESULT get_Label(BSTR* pVal) = 0;
    virtual HRESULT put_Label(BSTR RHS) = 0;
    virtual HRESULT Mix(LONG Count, DATE When, VARIANT_BOOL Flag, VARIANT Units, VARIANT Extra,
                        BSTR* pVal) = 0;
    virtual HRESULT Swap(VARIANT* Value, VARIANT* pVal) = 0;
    virtual HRESULT get_Half(double X, double* pVal) = 0;
    virtual HRESULT Fail(SHORT Number) = 0;
    virtual HRESULT get_Echo(VARIANT Value, VARIANT* pVal) = 0;
};

template <>
inline constexpr automation::Guid automation::interfaceId<IDial> = kDialIid;

namespace {

using automation::ComPtr;
using automation::Variant;

automation::ModuleCounter& dialModule() {
    static automation::ModuleCounter counter;
    return counter;
}

class Dial final : public automation::DispatchObject<Dial> {
public:
    static const automation::InterfaceDesc& Interface();

    std::string Label() const { return label_; }
    void LetLabel(std::string_view label) { label_ = std::string(label); }
    // Every argument as text, so that a test sees what arrived.
    std::string Mix(std::int32_t count, automation::Date when, bool flag, std::string_view units,
                    const Variant& extra) const {
        return std::to_string(count) + "|" + std::to_string(when.days) + "|" +
               (flag ? "true" : "false") + "|" + std::string(units) + "|" +
               std::to_string(extra.type()) +
               (extra.type() == VT_BSTR ? ":" + extra.stringValue() : std::string());
    }
    Variant Swap(const Variant& value) const { return value; }
    Variant Echo(const Variant& value) const { return value; }
    double Half(double x) const {
        if (x < 0) {
            automation::raise(automation::RuntimeError::InvalidProcedureCall);
        }
        return x / 2;
    }
    void Fail(std::int16_t number) const {
        throw automation::Error(0x80040200 + number, "Dial", "it failed: " + std::to_string(number),
                                77);
    }

private:
    friend class automation::DispatchObject<Dial>;
    ~Dial() override = default;
    std::string label_ = "dial";
};

automation::InterfaceDesc dialTable(const automation::Guid& iid) {
    using automation::byRefParam;
    using automation::optionalParam;
    using automation::param;
    return automation::InterfaceDesc{
        "_Dial",
        iid,
        "Dial",
        kDialClsid,
        "A dual class for tests.",
        7,
        &dialModule(),
        {
            automation::get<&Dial::Label>("Label", 1),
            automation::let<&Dial::LetLabel>("Label", 1),
            automation::method<&Dial::Mix>("Mix", 2,
                                           {param("Count"), param("When"), param("Flag"),
                                            optionalParam("Units"), optionalParam("Extra")}),
            automation::method<&Dial::Swap>("Swap", 3, {byRefParam("Value")}),
            automation::get<&Dial::Half>("Half", 4, {param("X")}),
            automation::method<&Dial::Fail>("Fail", 5, {param("Number")}),
            automation::get<&Dial::Echo>("Echo", 6, {param("Value")}),
        },
    };
}

const automation::InterfaceDesc& Dial::Interface() {
    static const automation::InterfaceDesc desc =
        automation::dualInterface<IDial>(dialTable(kDialIid));
    return desc;
}

struct DualInterfaceTest : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(late->QueryInterface(kDialIid.abi(), reinterpret_cast<void**>(early.put())),
                  S_OK);
        ASSERT_NE(early, nullptr);
    }
    ComPtr<Dial> object = automation::make<Dial>();
    IDispatch* late = object->dispatch();
    ComPtr<IDial> early;
};

VARIANT missing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

std::string take(BSTR b) {
    std::string text = automation::bstrToUtf8(b);
    SysFreeString(b);
    return text;
}

struct MixCase {
    const char* what;
    LONG count;
    DATE when;
    VARIANT_BOOL flag;
    std::vector<Variant> optional; // Units, Extra; missing when absent
};

TEST_F(DualInterfaceTest, EveryParameterFormArrivesAsInvokeDeliversIt) {
    const std::vector<MixCase> cases{
        {"all given", 3, 45000.25, VARIANT_TRUE, {Variant::fromString("mm"), Variant::null()}},
        {"units left out", -7, 0.0, VARIANT_FALSE, {}},
        {"extra as text",
         0,
         -1.5,
         VARIANT_TRUE,
         {Variant::fromString(""), Variant::fromString("x")}},
        {"units as a number", 1, 2.0, VARIANT_FALSE, {Variant::fromInt16(12)}},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Variant> args{Variant::fromInt32(c.count),
                                  Variant::fromDate(automation::Date{c.when}),
                                  Variant::fromBool(c.flag != 0)};
        VARIANT units = missing();
        VARIANT extra = missing();
        if (!c.optional.empty()) {
            units = c.optional[0].raw();
            args.push_back(c.optional[0]);
        }
        if (c.optional.size() > 1) {
            extra = c.optional[1].raw();
            args.push_back(c.optional[1]);
        }
        const auto byInvoke = testing_support::call(late, 2, args);
        ASSERT_EQ(byInvoke.hr, S_OK);
        BSTR text = nullptr;
        ASSERT_EQ(early->Mix(c.count, c.when, c.flag, units, extra, &text), S_OK);
        EXPECT_EQ(take(text), byInvoke.value.stringValue());
    }
}

TEST_F(DualInterfaceTest, PropertiesAndByReferenceArgumentsGoBothWays) {
    BSTR label = nullptr;
    ASSERT_EQ(early->get_Label(&label), S_OK);
    EXPECT_EQ(take(label), "dial");
    BSTR next = automation::allocBstr("\u00B0 and \U0001F600");
    ASSERT_EQ(early->put_Label(next), S_OK);
    SysFreeString(next);
    EXPECT_EQ(testing_support::get(late, 1).value.stringValue(), "\u00B0 and \U0001F600");
    // A null BSTR is the empty string.
    ASSERT_EQ(early->put_Label(nullptr), S_OK);
    EXPECT_EQ(testing_support::get(late, 1).value.stringValue(), "");

    // A variable holding a reference to another is followed, as Invoke follows it.
    Variant inner = Variant::fromDouble(2.5);
    VARIANT link;
    VariantInit(&link);
    link.vt = VT_BYREF | VT_VARIANT;
    link.pvarVal = const_cast<VARIANT*>(&inner.raw());
    VARIANT out;
    ASSERT_EQ(early->Swap(&link, &out), S_OK);
    Variant result = Variant::attach(out);
    EXPECT_EQ(result.type(), VT_R8);
    EXPECT_EQ(result.doubleValue(), 2.5);

    double half = 0;
    ASSERT_EQ(early->get_Half(5.0, &half), S_OK);
    EXPECT_EQ(half, 2.5);
}

TEST_F(DualInterfaceTest, FailuresLeaveTheRecordInvokePutsInExcepInfo) {
    struct Failing {
        const char* what;
        std::function<HRESULT()> early;
        DISPID id;
        WORD flags;
        std::vector<Variant> args;
    };
    const std::vector<Failing> cases{
        {"the member's own error",
         [this] { return early->Fail(9); },
         5,
         DISPATCH_METHOD,
         {Variant::fromInt16(9)}},
        {"a run-time error",
         [this] {
             double x = 1;
             return early->get_Half(-1, &x);
         },
         4,
         DISPATCH_PROPERTYGET,
         {Variant::fromDouble(-1)}},
        {"an argument the member cannot read",
         [this] {
             BSTR text = reinterpret_cast<BSTR>(this);
             VARIANT units;
             VariantInit(&units);
             units.vt = VT_DISPATCH;
             units.pdispVal = nullptr;
             const HRESULT hr = early->Mix(1, 0, VARIANT_TRUE, units, missing(), &text);
             EXPECT_EQ(text, nullptr);
             return hr;
         },
         2,
         DISPATCH_METHOD,
         {Variant::fromInt32(1), Variant::fromDate({}), Variant::fromBool(true),
          Variant::fromDispatch(nullptr)}},
    };
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.what);
        const auto byInvoke = testing_support::invoke(late, c.id, c.flags, c.args);
        ASSERT_EQ(byInvoke.hr, DISP_E_EXCEPTION);
        const HRESULT hr = c.early();
        EXPECT_EQ(hr, byInvoke.scode);
        ComPtr<IErrorInfo> info;
        ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
        BSTR text = nullptr;
        ASSERT_EQ(info->GetSource(&text), S_OK);
        EXPECT_EQ(take(text), byInvoke.source);
        ASSERT_EQ(info->GetDescription(&text), S_OK);
        EXPECT_EQ(take(text), byInvoke.description);
        DWORD help = 0;
        ASSERT_EQ(info->GetHelpContext(&help), S_OK);
        EXPECT_EQ(help, byInvoke.helpContext);
        GUID iid{};
        ASSERT_EQ(info->GetGUID(&iid), S_OK);
        EXPECT_EQ(automation::Guid::from(iid), kDialIid);
    }
}

// A required variant passed as missing is refused by both ways alike, before
// the member runs and without an error record; any other value, empty
// included, reaches the member.
TEST_F(DualInterfaceTest, ARequiredVariantLeftOutIsRefusedAsInvokeRefusesIt) {
    struct EchoCase {
        const char* what;
        Variant value;
        HRESULT hr;
    };
    VARIANT left = missing();
    VARIANT otherError;
    VariantInit(&otherError);
    otherError.vt = VT_ERROR;
    otherError.scode = E_FAIL;
    const std::vector<EchoCase> cases{
        {"left out", Variant::attach(left), DISP_E_PARAMNOTOPTIONAL},
        {"another error value", Variant::attach(otherError), S_OK},
        {"empty", Variant(), S_OK},
        {"a number", Variant::fromInt32(5), S_OK},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto byInvoke = testing_support::get(late, 6, {c.value});
        EXPECT_EQ(byInvoke.hr, c.hr);
        // A record of an earlier failure on the thread, which a refusal
        // without a record of its own must not leave for GetErrorInfo.
        EXPECT_NE(early->Fail(3), S_OK);
        VARIANT out;
        out.vt = VT_I4; // the table empties the result first
        const HRESULT hr = early->get_Echo(c.value.raw(), &out);
        Variant result = Variant::attach(out);
        EXPECT_EQ(hr, c.hr);
        if (hr == S_OK) {
            EXPECT_EQ(result.type(), byInvoke.value.type());
            EXPECT_EQ(result.type(), c.value.type());
        } else {
            EXPECT_TRUE(result.isEmpty());
            ComPtr<IErrorInfo> none;
            EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
        }
    }
}

// A null result pointer is refused before the member runs, and no record of
// an earlier failure is left for GetErrorInfo to take for this one.
TEST_F(DualInterfaceTest, ANullResultPointerIsRefusedWithNoOlderRecordLeft) {
    EXPECT_NE(early->Fail(3), S_OK);
    EXPECT_EQ(early->get_Half(2.0, nullptr), E_POINTER);
    ComPtr<IErrorInfo> none;
    EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
    EXPECT_EQ(none.get(), nullptr);
}

// The function table's description: offsets after IDispatch's seven
// methods, the parameters as the table passes them, the result last.
TEST_F(DualInterfaceTest, TypeInformationDescribesTheFunctionTable) {
    ComPtr<ITypeInfo> dispatchPart;
    ASSERT_EQ(late->GetTypeInfo(0, 0, dispatchPart.put()), S_OK);
    HREFTYPE ref = 0;
    ASSERT_EQ(dispatchPart->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    ComPtr<ITypeInfo> table;
    ASSERT_EQ(dispatchPart->GetRefTypeInfo(ref, table.put()), S_OK);
    struct Expected {
        UINT index;
        INVOKEKIND kind;
        std::vector<VARTYPE> params; // VT_PTR | x for a pointer to x
    };
    const std::vector<Expected> expected{
        {0, INVOKE_PROPERTYGET, {VT_PTR | VT_BSTR}},
        {1, INVOKE_PROPERTYPUT, {VT_BSTR}},
        {2, INVOKE_FUNC, {VT_I4, VT_DATE, VT_BOOL, VT_VARIANT, VT_VARIANT, VT_PTR | VT_BSTR}},
        {3, INVOKE_FUNC, {VT_PTR | VT_VARIANT, VT_PTR | VT_VARIANT}},
        {4, INVOKE_PROPERTYGET, {VT_R8, VT_PTR | VT_R8}},
        {5, INVOKE_FUNC, {VT_I2}},
        {6, INVOKE_PROPERTYGET, {VT_VARIANT, VT_PTR | VT_VARIANT}},
    };
    for (const Expected& e : expected) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(table->GetFuncDesc(e.index, &f), S_OK);
        EXPECT_EQ(f->invkind, e.kind) << e.index;
        EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + e.index) * sizeof(void*))) << e.index;
        ASSERT_EQ(static_cast<std::size_t>(f->cParams), e.params.size()) << e.index;
        for (std::size_t p = 0; p < e.params.size(); ++p) {
            const TYPEDESC& t = f->lprgelemdescParam[p].tdesc;
            const VARTYPE vt = t.vt == VT_PTR ? static_cast<VARTYPE>(VT_PTR | t.lptdesc->vt) : t.vt;
            EXPECT_EQ(vt, e.params[p]) << e.index << " parameter " << p;
        }
        table->ReleaseFuncDesc(f);
    }
    // Only the other part (-1) is answered, not the base interfaces.
    EXPECT_EQ(dispatchPart->GetRefTypeOfImplType(0, &ref), E_NOTIMPL);
}

TEST(DualInterface, TablesThatCannotServeAFunctionTableAreRefused) {
    // The C++ view names another interface.
    EXPECT_THROW(automation::dualInterface<IDial>(
                     dialTable(automation::Guid::parse("5d1a0c3e-8f27-4b69-a1d4-7e2c9b0f6aff"))),
                 std::logic_error);
    // A string passed by reference has no form in the table.
    automation::InterfaceDesc byRefText = dialTable(kDialIid);
    byRefText.members.push_back(
        automation::method<&Dial::LetLabel>("Relabel", 9, {automation::byRefParam("Text")}));
    EXPECT_EQ(byRefText.members.back().vtableEntry, nullptr);
    try {
        automation::dualInterface<IDial>(std::move(byRefText));
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("Relabel"), std::string::npos) << e.what();
    }
}

} // namespace
