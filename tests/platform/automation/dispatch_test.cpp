// The dispatch machinery, exercised through a small class of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <automation/dispatch.hpp>
#include <automation/enumerator.hpp>
#include <automation/server.hpp>
#include <automation/typelib.hpp>

#include "dispatch_client.hpp"

using namespace automation;
using namespace testing_support;

namespace {

// A static inside a function is built on first use, so it is ready whenever the interface
// description takes its address. The dispatch tests and the class factory test share this one
// counter.
ModuleCounter& toyModule() {
    static ModuleCounter counter;
    return counter;
}

// Guid::parse takes the text with braces, as here, or without them, as on the next line.
constexpr Guid kToyIid = Guid::parse("{1f0c7a52-6d3e-4b1a-9c6e-2a5b8e7d4c01}");
constexpr Guid kToyClsid = Guid::parse("1f0c7a52-6d3e-4b1a-9c6e-2a5b8e7d4c02");

// Each member exercises one feature of the dispatch layer: a property pair, an optional argument,
// narrowing, Booleans, by-reference values, errors or enumeration.
class Toy final : public DispatchObject<Toy> {
public:
    static const InterfaceDesc& Interface();

    std::string Name() const { return name_; }
    void LetName(std::string_view name) { name_ = std::string(name); }
    double Scale(double x, std::string_view units) const {
        // Units left out by the caller arrive as empty text, which leaves x as it is. The -1 marks
        // text that is neither empty nor "double", so a garbled argument shows up in the result.
        return units.empty() ? x : (units == "double" ? 2 * x : -1.0);
    }
    // The product is computed as an int and then cut back to 16 bits, so an argument above 16383
    // does not give its double.
    std::int16_t Twice(std::int16_t x) const { return static_cast<std::int16_t>(2 * x); }
    bool Negate(bool b) const { return !b; }
    // Sums a one-dimensional array of doubles or variants passed by reference.
    double Sum(const Variant& values) const {
        // The view tests false when the variant holds no array, and the call then ends in a type
        // mismatch before any bounds are read.
        const SafeArrayView a = values.array();
        if (!a) {
            raise(RuntimeError::TypeMismatch);
        }
        double total = 0;
        // Both bounds are inclusive and the lower one need not be 0. An empty array has an upper
        // bound one below the lower, so the loop does not run and the sum is 0.
        for (LONG i = a.lowerBound(); i <= a.upperBound(); ++i) {
            total += toDouble(a.element(i));
        }
        return total;
    }
    // Reads many other by-reference values before it reads its argument, as a
    // member that calls back into other objects would.
    std::string Echo(const Variant& v) const {
        // Gets its full size at once, because refs keeps addresses of its elements. Growing it
        // later could move them and leave those addresses invalid.
        std::vector<double> values(40, 1.0);
        std::vector<Variant> refs;
        for (double& x : values) {
            VARIANT r;
            VariantInit(&r);
            r.vt = VT_BYREF | VT_R8;
            r.pdblVal = &x;
            refs.push_back(Variant::attach(r));
        }
        double total = 0;
        for (const Variant& r : refs) {
            total += r.resolve()->doubleValue();
        }
        // Forty ones add up to exactly 40 in a double, so == is reliable here. "lost" means that
        // the argument or one of the references did not survive the reads in between.
        return v.type() == VT_BSTR && total == 40.0 ? v.stringValue() : std::string("lost");
    }
    // The error carries its own number, source, description and help context, so the tests can
    // follow each of them to the caller.
    void Fail(std::int32_t number) const { throw Error(number, "Toy", "it failed", 77); }
    ComPtr<IUnknown> NewEnum() const {
        std::vector<Variant> items;
        items.push_back(Variant::fromInt16(1));
        items.push_back(Variant::fromString("two"));
        return makeEnumerator(toyModule(), std::move(items));
    }

private:
    friend class DispatchObject<Toy>;
    // Private, so that only the befriended base can destroy a Toy. Outside code cannot delete one
    // or create one on the stack.
    ~Toy() = default;
    std::string name_ = "toy";
};

// Built once, on the first call, and then shared. Callers may keep its address, as the type
// library test does.
const InterfaceDesc& Toy::Interface() {
    // The getter and the setter of Name share dispid 1, so the kind of call decides which one
    // runs. The order of the parameters sets their positions: X is 0 and Units is 1, which named
    // arguments rely on.
    static const InterfaceDesc desc{
        "_Toy",
        kToyIid,
        "Toy",
        kToyClsid,
        "A class for tests.",
        42,
        &toyModule(),
        {
            get<&Toy::Name>("Name", 1, "The name."),
            let<&Toy::LetName>("Name", 1),
            method<&Toy::Scale>("Scale", 2, {param("X"), optionalParam("Units")}, "Scales."),
            method<&Toy::Twice>("Twice", 3, {param("X")}),
            method<&Toy::Negate>("Negate", 4, {param("B")}),
            method<&Toy::Sum>("Sum", 5, {byRefParam("Values")}),
            method<&Toy::Fail>("Fail", 6, {param("Number")}),
            method<&Toy::Echo>("Echo", 7, {byRefParam("Text")}),
            method<&Toy::NewEnum>("NewEnum", DISPID_NEWENUM, {}, "Enumerates.").hide(),
        },
    };
    return desc;
}

class DispatchTest : public ::testing::Test {
protected:
    // Runs before each test and overwrites the variable, so the texts and numbers below do not
    // depend on the caller's locale.
    void SetUp() override { setenv("LC_ALL", "C", 1); }
    ComPtr<Toy> toy = make<Toy>();
    IDispatch* d() { return toy->dispatch(); }
};

TEST_F(DispatchTest, NamesResolveWithoutRegardToCase) {
    EXPECT_EQ(dispidOf(d(), "scale"), 2);
    EXPECT_EQ(dispidOf(d(), "NAME"), 1);
    EXPECT_EQ(dispidOf(d(), "NewEnum"), DISPID_NEWENUM);
    EXPECT_EQ(dispidOf(d(), "Nope"), DISPID_UNKNOWN);

    std::u16string member = u"Scale", arg = u"units", bad = u"Other";
    // The first name is the member and the others are its parameters. The strings are mutable
    // because LPOLESTR does not point to const.
    LPOLESTR names[] = {member.data(), arg.data(), bad.data()};
    DISPID ids[3];
    // One unknown name fails the call, but the names that were found still get their ids. Units
    // gets 1, its position after X, and the unknown one gets DISPID_UNKNOWN.
    EXPECT_EQ(d()->GetIDsOfNames(IID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
}

TEST_F(DispatchTest, PropertyGetAndPut) {
    EXPECT_EQ(get(d(), 1).value.stringValue(), "toy");
    EXPECT_EQ(put(d(), 1, str("renamed")).hr, S_OK);
    EXPECT_EQ(toy->Name(), "renamed");
    // A number assigned to a string property is written as text.
    EXPECT_EQ(put(d(), 1, num(12.5)).hr, S_OK);
    EXPECT_EQ(toy->Name(), "12.5");
}

TEST_F(DispatchTest, ArgumentsAreCoercedWithTheRunTimesRules) {
    struct Case {
        Variant arg;
        double expected;
    };
    const std::vector<Case> cases = {
        {i2(3), 3.0}, {num(2.25), 2.25}, {str(" 7.5 "), 7.5}, {Variant::fromBool(true), -1.0}};
    // Scale without units returns x unchanged, so the result shows exactly which double the
    // argument was turned into.
    for (const Case& c : cases) {
        const InvokeResult r = call(d(), 2, {c.arg});
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.value.type(), VT_R8);
        EXPECT_EQ(r.value.doubleValue(), c.expected);
    }
    const InvokeResult twice = call(d(), 3, {num(2.5)}); // rounds to even: 2
    ASSERT_EQ(twice.hr, S_OK);
    EXPECT_EQ(twice.value.type(), VT_I2);
    EXPECT_EQ(twice.value.int16Value(), 4);
    // The text "false" becomes False first, and Negate then returns True.
    EXPECT_EQ(call(d(), 4, {str("false")}).value.boolValue(), true);
}

TEST_F(DispatchTest, CoercionFailuresAreTheRunTimesErrors) {
    EXPECT_TRUE(failedWith(call(d(), 2, {str("abc")}), 13, "Type mismatch", 0, "Automation"));
    // 40000 does not fit an Int16, so the call fails while its argument is converted and Twice
    // never runs.
    EXPECT_TRUE(failedWith(call(d(), 3, {num(40000)}), 6, "Overflow", 0, "Automation"));
}

TEST_F(DispatchTest, OptionalArgumentsMayBeLeftOutOrPassedAsMissing) {
    // Leaving out Units and passing the missing marker must have the same effect. With "double"
    // the same 4 becomes 8.
    EXPECT_EQ(call(d(), 2, {num(4)}).value.doubleValue(), 4.0);
    EXPECT_EQ(call(d(), 2, {num(4), missing()}).value.doubleValue(), 4.0);
    EXPECT_EQ(call(d(), 2, {num(4), str("double")}).value.doubleValue(), 8.0);
}

TEST_F(DispatchTest, ArgumentCountsAndMembersAreChecked) {
    EXPECT_EQ(call(d(), 2).hr, DISP_E_BADPARAMCOUNT);
    // The count is right here but the required X is marked as missing, which has an error of its
    // own. Too few or too many arguments give DISP_E_BADPARAMCOUNT.
    EXPECT_EQ(call(d(), 2, {missing()}).hr, DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(call(d(), 2, {num(1), str(""), num(3)}).hr, DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(call(d(), 99).hr, DISP_E_MEMBERNOTFOUND);
    // Dispid 2 exists, but as a method, so a property put finds no member to run.
    EXPECT_EQ(put(d(), 2, num(1)).hr, DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchTest, APropertyPutMayPassItsValuePositionally) {
    Variant value = str("plain");
    // A plain copy of the structure that shares its string with value. So value must outlive the
    // call, and arg must not be cleared as well.
    VARIANT arg = value.raw();
    // There is one argument and no named one. A put usually names its value DISPID_PROPERTYPUT,
    // and this caller does not.
    DISPPARAMS params{&arg, nullptr, 1, 0};
    ASSERT_EQ(d()->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(toy->Name(), "plain");
}

TEST_F(DispatchTest, NamedArgumentsFollowTheirParameterPositions) {
    Variant units = str("double");
    Variant x = num(5);
    VARIANT args[2] = {units.raw(), x.raw()};
    // Entry i names the parameter for args[i]: the first argument goes to position 1, Units, and
    // the second to position 0, X. Scale(5, "double") gives 10, while swapped arguments would fail
    // to convert.
    DISPID named[2] = {1, 0};
    DISPPARAMS params{args, named, 2, 2};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(d()->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.dblVal, 10.0);
}

TEST_F(DispatchTest, ByReferenceArraysAreReadInPlace) {
    SafeArray a = SafeArray::vector(VT_R8, 1, 3);
    // With 1, 2 and 4 each subset has its own sum, so a total of 7 shows that each element was
    // read once.
    a.dataAs<double>()[0] = 1;
    a.dataAs<double>()[1] = 2;
    a.dataAs<double>()[2] = 4;
    Variant values = Variant::fromArray(std::move(a));
    EXPECT_EQ(call(d(), 5, {byRef(values)}).value.doubleValue(), 7.0);

    // The array itself by reference (VT_BYREF | VT_ARRAY | VT_R8).
    SAFEARRAY* raw = values.array().get();
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_ARRAY | VT_R8;
    ref.pparray = &raw;
    DISPPARAMS params{&ref, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(d()->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.dblVal, 7.0);

    // This error is raised inside Sum itself, and it must reach the caller in the same form as a
    // failed argument conversion.
    EXPECT_TRUE(failedWith(call(d(), 5, {num(1)}), 13, "Type mismatch", 0, "Automation"));
}

TEST_F(DispatchTest, ByReferenceArgumentsStayValidForTheWholeCall) {
    BSTR text = SysAllocString(u"kept");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    DISPPARAMS params{&ref, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(d()->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(bstrToUtf8(result.bstrVal), "kept");
    // The result string is the caller's to release. It is separate from text, which the test
    // allocated and frees on the next line.
    VariantClear(&result);
    SysFreeString(text);
}

TEST_F(DispatchTest, ErrorsTravelAsExcepInfo) {
    // The number is already a full error code, so it must come through unchanged instead of having
    // 0x800A0000 added.
    const InvokeResult library =
        call(d(), 6, {Variant::fromInt32(static_cast<std::int32_t>(0x80040205))});
    EXPECT_TRUE(failedWith(library, static_cast<std::int32_t>(0x80040205), "it failed", 77, "Toy"));
    // A run-time error number n travels as 0x800A0000 + n.
    const InvokeResult runtime = call(d(), 6, {Variant::fromInt32(9)});
    EXPECT_EQ(runtime.scode, static_cast<SCODE>(0x800A0009));
}

TEST_F(DispatchTest, NewEnumWalksItsItems) {
    const InvokeResult r = get(d(), DISPID_NEWENUM);
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_EQ(r.value.type(), VT_UNKNOWN);
    ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(
        r.value.unknownValue()->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(e.put())),
        S_OK);
    VARIANT items[3];
    ULONG fetched = 0;
    // Three are asked for and two exist, so the call returns S_FALSE and reports 2. items[2] was
    // never initialised, so just the first two may be read and cleared.
    EXPECT_EQ(e->Next(3, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(items[0].iVal, 1);
    EXPECT_EQ(bstrToUtf8(items[1].bstrVal), "two");
    VariantClear(&items[0]);
    VariantClear(&items[1]);

    EXPECT_EQ(e->Reset(), S_OK);
    // Leaves the enumerator in front of "two", the position that the clone takes over.
    EXPECT_EQ(e->Skip(1), S_OK);
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    // Skipping past the end reports S_FALSE and uses up the original, so the clone's next read
    // shows that their positions are separate.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    VARIANT one;
    EXPECT_EQ(clone->Next(1, &one, nullptr), S_OK); // the clone kept its own position
    EXPECT_EQ(bstrToUtf8(one.bstrVal), "two");
    VariantClear(&one);
    EXPECT_EQ(clone->Next(1, &one, nullptr), S_FALSE);
}

TEST_F(DispatchTest, QueryInterfaceAndReferenceCounting) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(d()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())), S_OK);
    ComPtr<IDispatch> own;
    EXPECT_EQ(d()->QueryInterface(kToyIid.abi(), reinterpret_cast<void**>(own.put())), S_OK);
    EXPECT_EQ(own.get(), d());
    // Non-null at first, so that the check below shows the failed query set it to null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(d()->QueryInterface(IID_IEnumVARIANT, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // The fixture's own toy is already counted, so the test compares with this value and not with
    // zero.
    const long before = toyModule().objects.load();
    {
        ComPtr<Toy> another = make<Toy>();
        EXPECT_EQ(toyModule().objects.load(), before + 1);
    }
    EXPECT_EQ(toyModule().objects.load(), before);
}

TEST(TypeLibraryText, ListsEveryMemberWithItsDispid) {
    TypeLibraryDesc lib;
    lib.name = "TOYLIB";
    lib.libid = Guid::parse("1f0c7a52-6d3e-4b1a-9c6e-2a5b8e7d4c00");
    lib.majorVersion = 2;
    lib.minorVersion = 5;
    lib.lcid = 0x409;
    lib.help = "Toy library";
    lib.helpFile = "toy.chm";
    // Keeps just the address of the description, which stays valid because it is a static inside
    // Toy::Interface.
    lib.classes.push_back({&Toy::Interface(), true});
    lib.enums.push_back({"ToyErrors",
                         Guid::parse("1f0c7a52-6d3e-4b1a-9c6e-2a5b8e7d4c03"),
                         "Errors",
                         42,
                         {{"toyBad", -5, "toyBad"}}});
    const std::string idl = toIdl(lib);
    // Looks for fragments, so layout and order are free to change. DISPID_NEWENUM is -4 and
    // appears as 0xfffffffc, its 32-bit pattern. On a miss the whole text is printed.
    for (const char* expected :
         {"uuid(1f0c7a52-6d3e-4b1a-9c6e-2a5b8e7d4c00)", "version(2.5)", "library TOYLIB",
          "dispinterface _Toy", "[id(0x00000002), helpstring(\"Scales.\")]",
          "double Scale([in] double X, [in, optional, defaultvalue(\"\")] BSTR Units);",
          "[id(0x00000001), propput]", "[id(0xfffffffc), hidden, helpstring(\"Enumerates.\")]",
          "double Sum([in, out] VARIANT* Values);", "toyBad = -5", "coclass Toy"}) {
        EXPECT_NE(idl.find(expected), std::string::npos) << expected << "\n" << idl;
    }
}

} // namespace

namespace {

TEST(ClassFactory, CreatesItsClassOnlyAndCountsLocks) {
    ModuleCounter& module = toyModule();
    ComPtr<IClassFactory> factory;
    // The second argument is the class on offer and the third the one requested. They must match,
    // and below the interface identifier in the third place is refused.
    ASSERT_EQ(getClassObject<Toy>(module, kToyClsid, kToyClsid.abi(), IID_IClassFactory,
                                  reinterpret_cast<void**>(factory.put())),
              S_OK);
    void* out = nullptr;
    EXPECT_EQ(getClassObject<Toy>(module, kToyClsid, kToyIid.abi(), IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    ComPtr<IDispatch> object;
    EXPECT_EQ(
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.put())),
        S_OK);
    // A non-null first argument asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(object.get(), IID_IDispatch, &out), CLASS_E_NOAGGREGATION);

    EXPECT_FALSE(module.canUnload());
    // Object and factory are let go one by one, so that in the end the lock alone keeps the module
    // loaded.
    object.reset();
    factory->LockServer(TRUE);
    factory.reset();
    EXPECT_FALSE(module.canUnload()); // the lock holds it
    ComPtr<IClassFactory> again;
    ASSERT_EQ(getClassObject<Toy>(module, kToyClsid, kToyClsid.abi(), IID_IClassFactory,
                                  reinterpret_cast<void**>(again.put())),
              S_OK);
    // Any factory of the module can undo the lock, because the count belongs to the module and not
    // to the factory that took it.
    again->LockServer(FALSE);
    again->LockServer(FALSE); // one unlock too many is ignored
    again.reset();
    // Needs a count of exactly zero in the counter shared with the tests above, so an object that
    // one of them failed to release would show up here.
    EXPECT_TRUE(module.canUnload());
}

} // namespace
