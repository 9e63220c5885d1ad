// VariantInit, VariantClear and VariantCopy: what a variant owns and how it is copied.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <automation/abi.h>
#include <automation/text.hpp>

#include "counting_object.hpp"
#include "deep_array.hpp"

namespace {

using abi_testing::CountingObject;

// A VARIANT that the test owns and clears at the end.
struct OwnedVariant {
    VARIANT v;
    // Initialising here gives the destructor a defined type to look at, even if the test ends
    // before it stores anything.
    OwnedVariant() { VariantInit(&v); }
    ~OwnedVariant() { VariantClear(&v); }
    // A copied struct would share the string or array with the first one, and both destructors
    // would free it.
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
};

// Overwrites the fields without clearing them, so v must not own anything at the time. Afterwards
// it owns the new string.
void setString(VARIANT& v, const char* utf8) {
    v.vt = VT_BSTR;
    v.bstrVal = automation::allocBstr(utf8);
}

// The caller owns the result and must destroy it, either directly or through a variant that holds
// it. The bytes are copied as they are, which fits because VT_R8 elements are doubles.
SAFEARRAY* doubles(std::initializer_list<double> values) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
    std::memcpy(psa->pvData, values.begin(), values.size() * sizeof(double));
    return psa;
}

TEST(VariantInit, MakesAnEmptyVariant) {
    VARIANT v;
    // Filling the memory with a nonzero pattern makes sure that the empty type below was written
    // by VariantInit and was not there by chance.
    std::memset(&v, 0xAB, sizeof v);
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // The size is part of the binary interface: 8 bytes for the type word and reserved fields,
    // then a 16-byte union on a 64-bit platform.
    EXPECT_EQ(sizeof(VARIANT), 24u);
}

// ---- VariantClear --------------------------------------------------------------

TEST(VariantClear, FreesTheStringAndEmptiesTheVariant) {
    VARIANT v;
    VariantInit(&v);
    setString(v, "Fx");
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // Clearing again is harmless: the variant no longer owns the string.
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(VariantClear, ReleasesTheInterfaceReference) {
    CountingObject object;
    for (VARTYPE vt : {VARTYPE{VT_UNKNOWN}, VARTYPE{VT_DISPATCH}}) {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        // One field serves for both types, because the union members share storage and IDispatch
        // derives from IUnknown.
        v.pdispVal = object.dispatch();
        // This is the reference that VariantClear will release. Without it the call would use up
        // the object's own one and the count would end at 0 instead of 1.
        object.AddRef();
        EXPECT_EQ(VariantClear(&v), S_OK);
        EXPECT_EQ(object.refs(), 1u) << vt;
        EXPECT_EQ(v.vt, VT_EMPTY);
    }
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_DISPATCH;
    // A null interface pointer is a legal value; clearing it must not try to call Release.
    none.pdispVal = nullptr;
    EXPECT_EQ(VariantClear(&none), S_OK);
}

TEST(VariantClear, DestroysTheArray) {
    CountingObject object;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UNKNOWN;
    v.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    // Just the second element is filled. The first stays null, so destroying the array also has to
    // cope with an empty slot.
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(v.parray, &index, object.unknown()), S_OK);
    // SafeArrayPutElement adds a reference for the array, and clearing the variant has to give it
    // back.
    EXPECT_EQ(object.refs(), 2u);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.refs(), 1u);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(VariantClear, ByReferenceVariantsOwnNothing) {
    CountingObject object;
    BSTR text = automation::allocBstr("kept");
    IUnknown* unknown = object.unknown();
    SAFEARRAY* array = doubles({1.0});
    double number = 2.0;

    const struct {
        VARTYPE vt;
        void* target;
    } cases[] = {{VT_BYREF | VT_BSTR, &text},
                 {VT_BYREF | VT_UNKNOWN, &unknown},
                 {VT_BYREF | VT_ARRAY | VT_R8, &array},
                 {VT_BYREF | VT_R8, &number}};
    for (const auto& c : cases) {
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        v.byref = c.target;
        EXPECT_EQ(VariantClear(&v), S_OK) << c.vt;
        EXPECT_EQ(v.vt, VT_EMPTY);
    }
    // Had a clear followed its reference, the string, the object or the array would be gone by
    // now. They are still intact, and the test frees the string and the array itself.
    EXPECT_EQ(automation::bstrToUtf8(text), "kept");
    EXPECT_EQ(object.refs(), 1u);
    EXPECT_EQ(static_cast<double*>(array->pvData)[0], 1.0);
    SysFreeString(text);
    SafeArrayDestroy(array);
}

// The parameter is a type word that a variant cannot hold.
class BadVartype : public ::testing::TestWithParam<VARTYPE> {};

TEST_P(BadVartype, IsRefusedAndLeftAsItIs) {
    VARIANT v;
    VariantInit(&v);
    v.vt = GetParam();
    // A recognisable value that must come through unchanged. It is not a usable pointer, so it
    // must not be followed either.
    v.llVal = 0x1234;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, GetParam());
    EXPECT_EQ(v.llVal, 0x1234);

    OwnedVariant dest;
    setString(dest.v, "unchanged");
    // The source type has to be checked before the destination is cleared, otherwise a refused
    // copy would still destroy the old string.
    EXPECT_EQ(VariantCopy(&dest.v, &v), DISP_E_BADVARTYPE);
    ASSERT_EQ(dest.v.vt, VT_BSTR);
    EXPECT_EQ(automation::bstrToUtf8(dest.v.bstrVal), "unchanged");
}

// VT_VARIANT is valid just as a reference or an array element, not by itself. A reference to
// VT_EMPTY or VT_NULL has no data to point at, and the array entries name element types that are
// refused. The last two add a further bit to VT_I4, so the check must look at the whole word and
// not at the base type alone.
INSTANTIATE_TEST_SUITE_P(
    Types, BadVartype,
    ::testing::Values(VARTYPE{VT_VARIANT}, VARTYPE{VT_VOID}, VARTYPE{VT_HRESULT}, VARTYPE{15},
                      VARTYPE{99}, VARTYPE{VT_BYREF | VT_EMPTY}, VARTYPE{VT_BYREF | VT_NULL},
                      VARTYPE{VT_ARRAY | VT_EMPTY}, VARTYPE{VT_ARRAY | VT_DECIMAL},
                      VARTYPE{0x1000 | VT_I4}, VARTYPE{0x8000 | VT_I4}));

TEST(VariantClear, LockedArrayIsLeftInPlace) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_R8;
    v.parray = doubles({1.0, 2.0});
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    // While the lock is held, someone may be using the data. The call fails and keeps the type, so
    // the variant still owns the array and can be cleared after the unlock.
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_R8);
    ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(VariantClear, NullArgument) {
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

// ---- VariantCopy ---------------------------------------------------------------

TEST(VariantCopy, CopiesTheStringItself) {
    OwnedVariant src;
    src.v.vt = VT_BSTR;
    // The zero in the middle shows whether the copy goes by the stored length of 3. A copy that
    // stopped at the terminator would hold one unit.
    const char16_t text[] = {u'F', u'\0', u'x'};
    src.v.bstrVal = SysAllocStringLen(text, 3);
    OwnedVariant dest;
    ASSERT_EQ(VariantCopy(&dest.v, &src.v), S_OK);
    ASSERT_EQ(dest.v.vt, VT_BSTR);
    EXPECT_NE(dest.v.bstrVal, src.v.bstrVal);
    EXPECT_EQ(std::u16string_view(dest.v.bstrVal, SysStringLen(dest.v.bstrVal)),
              std::u16string_view(text, 3));
    // Clearing the source first proves that the copy has its own memory. The destructor clears src
    // again later, which does nothing because it is empty by then.
    VariantClear(&src.v);
    EXPECT_EQ(dest.v.bstrVal[2], u'x');
}

TEST(VariantCopy, NullStringStaysNull) {
    VARIANT src;
    VariantInit(&src);
    src.vt = VT_BSTR;
    // A null BSTR stands for an empty string, and the copy must keep it null rather than allocate
    // one.
    src.bstrVal = nullptr;
    OwnedVariant dest;
    ASSERT_EQ(VariantCopy(&dest.v, &src), S_OK);
    EXPECT_EQ(dest.v.vt, VT_BSTR);
    EXPECT_EQ(dest.v.bstrVal, nullptr);
}

TEST(VariantCopy, AddsAnInterfaceReference) {
    CountingObject object;
    VARIANT src;
    VariantInit(&src);
    src.vt = VT_DISPATCH;
    // The pointer is borrowed without AddRef, so src is deliberately never cleared. The count of 2
    // below is the object's own reference plus that of dest.
    src.pdispVal = object.dispatch();
    {
        OwnedVariant dest;
        ASSERT_EQ(VariantCopy(&dest.v, &src), S_OK);
        EXPECT_EQ(dest.v.pdispVal, object.dispatch());
        EXPECT_EQ(object.refs(), 2u);
    }
    EXPECT_EQ(object.refs(), 1u);
}

TEST(VariantCopy, CopiesTheArrayDeeply) {
    OwnedVariant src;
    src.v.vt = VT_ARRAY | VT_R8;
    src.v.parray = doubles({1.5, 2.5});
    OwnedVariant dest;
    ASSERT_EQ(VariantCopy(&dest.v, &src.v), S_OK);
    ASSERT_EQ(dest.v.vt, VT_ARRAY | VT_R8);
    ASSERT_NE(dest.v.parray, src.v.parray);
    EXPECT_NE(dest.v.parray->pvData, src.v.parray->pvData);
    // Changing the copy and then reading the source shows that they share no data.
    static_cast<double*>(dest.v.parray->pvData)[0] = 9.0;
    EXPECT_EQ(static_cast<double*>(src.v.parray->pvData)[0], 1.5);
    EXPECT_EQ(static_cast<double*>(dest.v.parray->pvData)[1], 2.5);
}

TEST(VariantCopy, ReleasesWhatTheDestinationHeld) {
    CountingObject held;
    OwnedVariant dest;
    dest.v.vt = VT_UNKNOWN;
    dest.v.punkVal = held.unknown();
    // This gives dest a reference of its own to hold. The copy below must release it, taking the
    // count from 2 back to 1.
    held.AddRef();

    VARIANT src;
    VariantInit(&src);
    src.vt = VT_I4;
    src.lVal = 42;
    ASSERT_EQ(VariantCopy(&dest.v, &src), S_OK);
    EXPECT_EQ(held.refs(), 1u);
    EXPECT_EQ(dest.v.vt, VT_I4);
    EXPECT_EQ(dest.v.lVal, 42);
}

TEST(VariantCopy, ByReferenceIsCopiedAsTheReference) {
    double number = 3.0;
    VARIANT src;
    VariantInit(&src);
    src.vt = VT_BYREF | VT_R8;
    src.pdblVal = &number;
    OwnedVariant dest;
    ASSERT_EQ(VariantCopy(&dest.v, &src), S_OK);
    EXPECT_EQ(dest.v.vt, VT_BYREF | VT_R8);
    // Copying a reference duplicates the address, so both variants now point at number and neither
    // owns it.
    EXPECT_EQ(dest.v.pdblVal, &number);
}

TEST(VariantCopy, SourceInsideTheDestinationsArray) {
    // The source is an element of the array that the destination owns: it
    // must be read before the destination lets the array go.
    OwnedVariant dest;
    dest.v.vt = VT_ARRAY | VT_VARIANT;
    dest.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    auto* element = static_cast<VARIANT*>(dest.v.parray->pvData);
    setString(*element, "inner");
    // Once this call succeeds, element points into memory that went away with the old array, so
    // the checks below read dest alone.
    ASSERT_EQ(VariantCopy(&dest.v, element), S_OK);
    ASSERT_EQ(dest.v.vt, VT_BSTR);
    EXPECT_EQ(automation::bstrToUtf8(dest.v.bstrVal), "inner");
}

// Arrays nested inside the variants of arrays are copied to a bounded depth:
// deeper data is refused, never recursed into without end.
TEST(VariantCopy, NestedArraysAreCopiedToABoundedDepth) {
    struct Case {
        std::size_t depth;
        HRESULT expected;
    };
    // DeepArray(d) nests d + 2 arrays, d + 1 of them inside the outermost one.
    for (const Case c :
         {Case{10, S_OK}, Case{63, S_OK}, Case{64, E_INVALIDARG}, Case{100000, E_INVALIDARG}}) {
        // Depth 63 puts 64 arrays inside the outermost one and is still copied; depth 64 makes it
        // 65 and is refused. The depth of 100000 shows that the refusal comes early instead of
        // using up the stack.
        const testing_support::DeepArray deep(c.depth, 2);
        VARIANT copy;
        VariantInit(&copy);
        EXPECT_EQ(VariantCopy(&copy, &deep.raw()), c.expected) << c.depth;
        // A refused copy must leave the destination empty, with no partly built array in it.
        EXPECT_EQ(copy.vt, c.expected == S_OK ? VT_ARRAY | VT_VARIANT : VT_EMPTY) << c.depth;
        EXPECT_EQ(VariantClear(&copy), S_OK);

        SAFEARRAY* array = nullptr;
        // The array function is called directly as well, and it must stop at the same depth as a
        // copy that starts from a variant.
        EXPECT_EQ(SafeArrayCopy(deep.raw().parray, &array), c.expected) << c.depth;
        EXPECT_EQ(array != nullptr, c.expected == S_OK) << c.depth;
        // After a refusal the pointer is still null, and destroying null counts as success, so one
        // line serves both outcomes.
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    }
}

TEST(VariantCopy, SelfCopyAndNullArguments) {
    OwnedVariant v;
    setString(v.v, "self");
    // Source and destination are one variant here, so clearing the destination first would free
    // the string that is about to be copied.
    EXPECT_EQ(VariantCopy(&v.v, &v.v), S_OK);
    EXPECT_EQ(automation::bstrToUtf8(v.v.bstrVal), "self");
    EXPECT_EQ(VariantCopy(nullptr, &v.v), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&v.v, nullptr), E_INVALIDARG);
}

} // namespace
