// The type information that IDispatch::GetTypeInfo serves from a member table,
// read and used the way a late-bound host does: learn each member's DISPID,
// kind and parameters from the ITypeInfo, then call it through Invoke.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include <automation/dispatch.hpp>
#include <automation/enumerator.hpp>
#include <automation/text.hpp>

#include "dispatch_client.hpp"

using namespace automation;
using namespace testing_support;

// The structures keep their documented 64-bit layouts, which hosts read.
static_assert(sizeof(void*) != 8 || (sizeof(TYPEDESC) == 16 && sizeof(ELEMDESC) == 32 &&
                                     sizeof(TYPEATTR) == 96 && sizeof(FUNCDESC) == 88));
// Offsets catch fields that change places without changing a structure's size. On a platform whose
// pointers are not eight bytes wide the first operand is true and the layout is not checked.
static_assert(sizeof(void*) != 8 ||
              (offsetof(TYPEATTR, typekind) == 44 && offsetof(TYPEATTR, cFuncs) == 48 &&
               offsetof(TYPEATTR, tdescAlias) == 64 && offsetof(FUNCDESC, invkind) == 28 &&
               offsetof(FUNCDESC, cParams) == 36 && offsetof(FUNCDESC, elemdescFunc) == 48 &&
               offsetof(FUNCDESC, wFuncFlags) == 80 && offsetof(ELEMDESC, paramdesc) == 16));

namespace {

// A function-local static is built on first use, so the descriptors can take its address whatever
// the initialization order. Gadget and Knob share this one counter.
ModuleCounter& gadgetModule() {
    static ModuleCounter counter;
    return counter;
}

// The interface and the class have different identifiers, so the attribute test would notice if
// the class identifier were served in place of the interface's.
constexpr Guid kGadgetIid = Guid::parse("6b1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d01");
constexpr Guid kGadgetClsid = Guid::parse("6b1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d02");

// What Gadget.Part returns: an object of another interface of ours.
class Knob final : public DispatchObject<Knob> {
public:
    // The member list is empty: Part just needs an object of a second dispatch type to return.
    static const InterfaceDesc& Interface() {
        static const InterfaceDesc desc{"_Knob",
                                        Guid::parse("6b1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d03"),
                                        "Knob",
                                        Guid::parse("6b1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d04"),
                                        "",
                                        0,
                                        &gadgetModule(),
                                        {}};
        return desc;
    }

private:
    // The private destructor prevents stack objects and outside deletes, leaving destruction to
    // the reference-counting base, which needs the friendship to reach it.
    friend class DispatchObject<Knob>;
    ~Knob() = default;
};

// The members vary in signature, because the described types follow from them: std::int16_t
// appears as VT_I2, std::int32_t as VT_I4, bool as VT_BOOL, Date as VT_DATE and string views as
// VT_BSTR. Changing a signature here changes what the cases below must expect.
class Gadget final : public DispatchObject<Gadget> {
public:
    static const InterfaceDesc& Interface();

    std::string Label() const { return label_; }
    void LetLabel(std::string_view label) { label_ = std::string(label); }
    double Weight(std::int16_t index) const { return 1.5 * index; }
    std::int32_t Count() const { return 3; }
    bool Ready() const { return true; }
    Date Made() const { return Date{45000.5}; }
    // The bars keep the three pieces apart, so an omitted argument shows up as an empty piece, as
    // in "v||mode".
    Variant Measure(const Variant& values, std::string_view units, std::string_view mode) const {
        return Variant::fromString(toText(values) + "|" + std::string(units) + "|" +
                                   std::string(mode));
    }
    void Reset() { label_ = "gadget"; }
    // A pointer to one of our own dispatch classes is described as VT_DISPATCH, whereas the plain
    // IUnknown of NewEnum is described as VT_UNKNOWN.
    ComPtr<Knob> Part() const { return make<Knob>(); }
    ComPtr<IUnknown> NewEnum() const {
        return makeEnumerator(*Interface().module, {Variant::fromInt16(1)});
    }

private:
    friend class DispatchObject<Gadget>;
    ~Gadget() = default;
    std::string label_ = "gadget";
};

const InterfaceDesc& Gadget::Interface() {
    // The order of the rows is the index that GetFuncDesc takes, from 0 for the Label get to 9 for
    // NewEnum; inserting a row shifts the indexes in the cases below. The two Label rows share
    // DISPID 1 and differ in kind.
    static const InterfaceDesc desc{
        "_Gadget",
        kGadgetIid,
        "Gadget",
        kGadgetClsid,
        "A class for tests.",
        4711,
        &gadgetModule(),
        {
            get<&Gadget::Label>("Label", 1, "The label."),
            let<&Gadget::LetLabel>("Label", 1),
            get<&Gadget::Weight>("Weight", 2, {param("Index")}),
            get<&Gadget::Count>("Count", 3),
            get<&Gadget::Ready>("Ready", 4),
            get<&Gadget::Made>("Made", 5),
            method<&Gadget::Measure>(
                "Measure", 6, {byRefParam("Values"), optionalParam("Units"), optionalParam("Mode")},
                "Measures."),
            method<&Gadget::Reset>("Reset", 7),
            get<&Gadget::Part>("Part", 8),
            method<&Gadget::NewEnum>("NewEnum", DISPID_NEWENUM, {}, "Enumerates.").hide(),
        },
    };
    return desc;
}

// Releases what the type information handed out, however a test ends.
struct TypeInfoHandle {
    ComPtr<ITypeInfo> info;
    TYPEATTR* attr = nullptr;
    // The body of the destructor runs before the members are destroyed, so info still holds the
    // object that must take the attributes back.
    ~TypeInfoHandle() {
        if (info && attr) {
            info->ReleaseTypeAttr(attr);
        }
    }
};

ComPtr<ITypeInfo> typeInfoOf(IDispatch* object) {
    ComPtr<ITypeInfo> info;
    // Index 0 is the single type an object offers. The check is a non-fatal one because a fatal
    // assertion cannot be used in a function that returns a value.
    EXPECT_EQ(object->GetTypeInfo(0, 0x409, info.put()), S_OK);
    return info;
}

// Plain copies of what a FUNCDESC says, so the descriptor can be released before anything is
// compared. MemberCase fills the fields by position, so their order matters.
struct FuncFacts {
    MEMBERID memid = 0;
    INVOKEKIND invkind = INVOKE_FUNC;
    std::vector<VARTYPE> params; // VT_PTR | pointee for a by-reference parameter
    // Runs parallel to params: entry p tells whether parameter p may be left out.
    std::vector<bool> optional;
    VARTYPE result = VT_EMPTY;
    bool hidden = false;
};

FuncFacts factsOf(ITypeInfo* info, UINT index) {
    FuncFacts facts;
    FUNCDESC* f = nullptr;
    EXPECT_EQ(info->GetFuncDesc(index, &f), S_OK);
    // The failed check above does not stop the function, so a missing descriptor has to be caught
    // before it is read.
    if (!f) {
        return facts;
    }
    EXPECT_EQ(f->funckind, FUNC_DISPATCH);
    // Optional parameters are marked one by one with PARAMFLAG_FOPT, so this count stays zero even
    // for Measure, which has two.
    EXPECT_EQ(f->cParamsOpt, 0);
    facts.memid = f->memid;
    facts.invkind = f->invkind;
    for (SHORT i = 0; i < f->cParams; ++i) {
        const ELEMDESC& e = f->lprgelemdescParam[i];
        const bool byRef = e.tdesc.vt == VT_PTR;
        // lptdesc is meaningful only when the type is VT_PTR, so it is read just in that case. The
        // combined value is a mark for comparing with the expected list, built there by the same
        // OR.
        facts.params.push_back(byRef ? static_cast<VARTYPE>(VT_PTR | e.tdesc.lptdesc->vt)
                                     : e.tdesc.vt);
        // Exactly the by-reference parameters are marked as outputs, and each parameter is an
        // input, so a by-reference one carries both flags.
        EXPECT_EQ((e.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0, byRef);
        EXPECT_NE(e.paramdesc.wParamFlags & PARAMFLAG_FIN, 0);
        facts.optional.push_back((e.paramdesc.wParamFlags & PARAMFLAG_FOPT) != 0);
    }
    facts.result = f->elemdescFunc.tdesc.vt;
    facts.hidden = (f->wFuncFlags & FUNCFLAG_FHIDDEN) != 0;
    // Comes after the last read, since the parameter array and pointee types belong to the
    // descriptor.
    info->ReleaseFuncDesc(f);
    return facts;
}

// Asks for at most max names and converts the first count entries. The caller owns each returned
// BSTR, so each is freed once its text is copied.
std::vector<std::string> namesOf(ITypeInfo* info, MEMBERID memid, UINT max = 8) {
    std::vector<BSTR> names(max, nullptr);
    UINT count = 99;
    EXPECT_EQ(info->GetNames(memid, names.data(), max, &count), S_OK);
    std::vector<std::string> out;
    for (UINT i = 0; i < count; ++i) {
        out.push_back(bstrToUtf8(names[i]));
        SysFreeString(names[i]);
    }
    return out;
}

class TypeInfoTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so a label changed in one test does
    // not reach the next.
    ComPtr<Gadget> gadget = make<Gadget>();
    IDispatch* d() { return gadget->dispatch(); }
};

TEST_F(TypeInfoTest, EveryObjectOffersOneDispatchTypeDescribingItsInterface) {
    UINT count = 0;
    EXPECT_EQ(d()->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(d()->GetTypeInfoCount(nullptr), E_POINTER);
    // Starts as a non-null filler, so the null afterwards shows that a failing call clears its
    // output.
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(this);
    EXPECT_EQ(d()->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(d()->GetTypeInfo(0, 0, nullptr), E_POINTER);

    TypeInfoHandle h{typeInfoOf(d())};
    ASSERT_TRUE(h.info);
    ASSERT_EQ(h.info->GetTypeAttr(&h.attr), S_OK);
    EXPECT_EQ(Guid::from(h.attr->guid), kGadgetIid);
    EXPECT_EQ(h.attr->typekind, TKIND_DISPATCH);
    // Rows are counted, not names, so the get and the put of Label make two.
    EXPECT_EQ(h.attr->cFuncs, Gadget::Interface().members.size());
    EXPECT_EQ(h.attr->cVars, 0);
    // Three IUnknown methods and four IDispatch methods make seven slots, 56 bytes with 64-bit
    // pointers. The members are reached through Invoke and add no slots.
    EXPECT_EQ(h.attr->cbSizeVft, 7 * sizeof(void*));
    EXPECT_EQ(h.attr->memidConstructor, MEMBERID_NIL);

    // It is an ITypeInfo and nothing else.
    void* out = nullptr;
    EXPECT_EQ(h.info->QueryInterface(IID_ITypeInfo, &out), S_OK);
    // A successful query adds a reference, which has to be given back here.
    static_cast<ITypeInfo*>(out)->Release();
    EXPECT_EQ(h.info->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

struct MemberCase {
    const char* name;
    // Position in the table, which is not the DISPID: indexes 0 and 1 both describe DISPID 1.
    UINT index;
    FuncFacts facts;
};

void PrintTo(const MemberCase& c, std::ostream* os) {
    *os << c.name;
}

// TypeInfoTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class EveryMember : public TypeInfoTest, public ::testing::WithParamInterface<MemberCase> {};

// A put lists the assigned value as its parameter and returns VT_VOID. NewEnum is the one row
// marked hidden, and it is still described.
INSTANTIATE_TEST_SUITE_P(
    typeinfo, EveryMember,
    ::testing::Values(
        MemberCase{"LabelGet", 0, {1, INVOKE_PROPERTYGET, {}, {}, VT_BSTR, false}},
        MemberCase{"LabelPut", 1, {1, INVOKE_PROPERTYPUT, {VT_BSTR}, {false}, VT_VOID, false}},
        MemberCase{"WeightWithIndex", 2, {2, INVOKE_PROPERTYGET, {VT_I2}, {false}, VT_R8, false}},
        MemberCase{"Count", 3, {3, INVOKE_PROPERTYGET, {}, {}, VT_I4, false}},
        MemberCase{"Ready", 4, {4, INVOKE_PROPERTYGET, {}, {}, VT_BOOL, false}},
        MemberCase{"Made", 5, {5, INVOKE_PROPERTYGET, {}, {}, VT_DATE, false}},
        MemberCase{"MeasureByRefAndOptional",
                   6,
                   {6,
                    INVOKE_FUNC,
                    {VT_PTR | VT_VARIANT, VT_BSTR, VT_BSTR},
                    {false, true, true},
                    VT_VARIANT,
                    false}},
        MemberCase{"ResetWithoutResult", 7, {7, INVOKE_FUNC, {}, {}, VT_VOID, false}},
        MemberCase{"PartObject", 8, {8, INVOKE_PROPERTYGET, {}, {}, VT_DISPATCH, false}},
        MemberCase{"NewEnumHidden", 9, {DISPID_NEWENUM, INVOKE_FUNC, {}, {}, VT_UNKNOWN, true}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(EveryMember, IsDescribedAsItsTableEntrySays) {
    const MemberCase& c = GetParam();
    ComPtr<ITypeInfo> info = typeInfoOf(d());
    const FuncFacts facts = factsOf(info.get(), c.index);
    EXPECT_EQ(facts.memid, c.facts.memid);
    EXPECT_EQ(facts.invkind, c.facts.invkind);
    EXPECT_EQ(facts.params, c.facts.params);
    EXPECT_EQ(facts.optional, c.facts.optional);
    EXPECT_EQ(facts.result, c.facts.result);
    EXPECT_EQ(facts.hidden, c.facts.hidden);
}

// What a late-bound host does with it: each member called through Invoke with
// the DISPID and kind the type information gives, with only its required
// arguments, answers; a read's result has the declared type.
TEST_F(TypeInfoTest, EveryMemberAnswersInvokeWithTheKindItIsDescribedWith) {
    ComPtr<ITypeInfo> info = typeInfoOf(d());
    const UINT members = static_cast<UINT>(Gadget::Interface().members.size());
    for (UINT i = 0; i < members; ++i) {
        const FuncFacts f = factsOf(info.get(), i);
        std::vector<Variant> args;
        for (std::size_t p = 0; p < f.params.size(); ++p) {
            if (!f.optional[p]) {
                // Required parameters here are an index of type VT_I2, the label's string or the
                // by-reference variant, and the string "7" serves the last two. Measure therefore
                // gets a plain value where a reference is declared, and must accept it.
                args.push_back(f.params[p] == VT_I2 ? i2(2) : str("7"));
            }
        }
        InvokeResult r;
        if (f.invkind == INVOKE_PROPERTYPUT) {
            // The assigned value is the last parameter and is passed separately from the index
            // arguments. Label has no index, so args is empty after the pop.
            Variant value = args.back();
            args.pop_back();
            r = put(d(), f.memid, value, args);
        } else {
            // INVOKE_FUNC and INVOKE_PROPERTYGET have the same values as the matching DISPATCH_
            // flags, so the described kind can be passed on as it is.
            r = invoke(d(), f.memid, static_cast<WORD>(f.invkind), args);
        }
        SCOPED_TRACE(i);
        ASSERT_EQ(r.hr, S_OK);
        // VT_VOID has no result to look at, and VT_VARIANT says only that the type is decided at
        // run time: Measure answers with a string.
        if (f.result != VT_VOID && f.result != VT_VARIANT) {
            EXPECT_EQ(r.value.type(), f.result);
        }
    }
}

TEST_F(TypeInfoTest, NamesAreTheMembersThenTheirParameters) {
    ComPtr<ITypeInfo> info = typeInfoOf(d());
    EXPECT_EQ(namesOf(info.get(), 6),
              (std::vector<std::string>{"Measure", "Values", "Units", "Mode"}));
    // Room for two names cuts the list after the first parameter; this is a success and not an
    // error.
    EXPECT_EQ(namesOf(info.get(), 6, 2), (std::vector<std::string>{"Measure", "Values"}));
    // Label has a get and a put; the get's names are given, and a put alone
    // names no assigned value.
    EXPECT_EQ(namesOf(info.get(), 1), std::vector<std::string>{"Label"});
    EXPECT_EQ(namesOf(info.get(), 2), (std::vector<std::string>{"Weight", "Index"}));

    BSTR name = nullptr;
    // A non-zero start shows that the failing lookup resets the count.
    UINT count = 5;
    EXPECT_EQ(info->GetNames(99, &name, 1, &count), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(info->GetNames(1, &name, 1, nullptr), E_POINTER);
    // A null array is accepted when its capacity is zero, and nothing is reported as written.
    EXPECT_EQ(info->GetNames(1, nullptr, 0, &count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(TypeInfoTest, NamesResolveAsTheObjectResolvesThem) {
    ComPtr<ITypeInfo> info = typeInfoOf(d());
    // Covers names in other letter case, a hidden member and an unknown name. The expected
    // identifier comes from the object itself, so both lookups have to agree.
    for (const char* name : {"measure", "LABEL", "NewEnum", "Nothing"}) {
        // LPOLESTR is not const, so the name needs a writable buffer that outlives the call.
        std::u16string text = utf8ToUtf16(name);
        LPOLESTR names[] = {text.data()};
        MEMBERID id = 0;
        const HRESULT hr = info->GetIDsOfNames(names, 1, &id);
        EXPECT_EQ(id, dispidOf(d(), name)) << name;
        EXPECT_EQ(hr, id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK) << name;
    }
    std::u16string member = u"Measure", arg = u"units";
    LPOLESTR names[] = {member.data(), arg.data()};
    MEMBERID ids[2] = {};
    EXPECT_EQ(info->GetIDsOfNames(names, 2, ids), S_OK);
    // Names after the first are parameters, and their identifiers are zero-based positions: Values
    // is 0, so Units is 1, matched without regard to case.
    EXPECT_EQ(ids[1], 1);
}

TEST_F(TypeInfoTest, DocumentationComesFromTheTable) {
    ComPtr<ITypeInfo> info = typeInfoOf(d());
    BSTR name = nullptr, doc = nullptr, file = reinterpret_cast<BSTR>(this);
    DWORD context = 0;
    // MEMBERID_NIL asks about the type itself and not about a member. The table gives no help
    // file, so the filler in file must be replaced with null.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, &context, &file), S_OK);
    EXPECT_EQ(bstrToUtf8(name), "_Gadget");
    EXPECT_EQ(bstrToUtf8(doc), "A class for tests.");
    EXPECT_EQ(context, 4711u);
    EXPECT_EQ(file, nullptr);
    SysFreeString(name);
    SysFreeString(doc);
    // Outputs the caller does not want may be null.
    ASSERT_EQ(info->GetDocumentation(6, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(bstrToUtf8(name), "Measure");
    EXPECT_EQ(bstrToUtf8(doc), "Measures.");
    SysFreeString(name);
    SysFreeString(doc);
    EXPECT_EQ(info->GetDocumentation(99, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeInfoTest, InvokeThroughTheTypeInformationCallsTheInstance) {
    ComPtr<ITypeInfo> info = typeInfoOf(d());
    Variant values = str("v");
    // ref refers to values, which therefore has to stay alive until the call returns.
    Variant mode = str("mode"), units = missing(), ref = byRef(values);
    // DISPPARAMS holds arguments in reverse, so Mode comes first and Values last. The raw copies
    // own nothing: the Variant objects above release the contents, and clearing the vector's
    // entries too would free them twice.
    std::vector<VARIANT> args{mode.raw(), units.raw(), ref.raw()}; // shallow: last first
    DISPPARAMS params{args.data(), nullptr, 3, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(info->Invoke(d(), 6, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    // attach takes over the returned string and frees it. The missing Units reads as empty text,
    // hence the two bars together.
    EXPECT_EQ(Variant::attach(result).stringValue(), "v||mode");
    EXPECT_EQ(info->Invoke(nullptr, 6, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              E_INVALIDARG);
}

TEST_F(TypeInfoTest, AskingBeyondTheMembersOrForWhatIsNotServedFails) {
    ComPtr<ITypeInfo> info = typeInfoOf(d());
    FUNCDESC* f = reinterpret_cast<FUNCDESC*>(this);
    // The number of members is the first index past the end.
    EXPECT_EQ(info->GetFuncDesc(static_cast<UINT>(Gadget::Interface().members.size()), &f),
              TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(info->GetFuncDesc(0, nullptr), E_POINTER);
    EXPECT_EQ(info->GetTypeAttr(nullptr), E_POINTER);
    // Borrowed without adding a reference, so it must not be released; it merely gives the call a
    // non-null value to clear.
    ITypeInfo* other = info.get();
    // Only a dual interface has another part to refer to.
    EXPECT_EQ(info->GetRefTypeInfo(0, &other), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(other, nullptr);
    VARDESC* var = reinterpret_cast<VARDESC*>(this);
    EXPECT_EQ(info->GetVarDesc(0, &var), E_NOTIMPL);
    EXPECT_EQ(var, nullptr);
}

// A host may let go of the object and keep reading its type information; the
// type information keeps the library from unloading while it lives.
TEST_F(TypeInfoTest, OutlivesItsObjectAndCountsTowardsUnloading) {
    ComPtr<ITypeInfo> info = typeInfoOf(d());
    // Taken while both the gadget and its type information are alive, so each of them accounts for
    // one in this count.
    const long before = gadgetModule().objects.load();
    // Drops the test's own reference. The count falls at once, which shows that the type
    // information does not keep the object alive.
    gadget.reset();
    EXPECT_EQ(gadgetModule().objects.load(), before - 1);
    EXPECT_EQ(factsOf(info.get(), 6).params.size(), 3u);
    EXPECT_EQ(namesOf(info.get(), 7), std::vector<std::string>{"Reset"});
    info.reset();
    EXPECT_EQ(gadgetModule().objects.load(), before - 2);
}

} // namespace
