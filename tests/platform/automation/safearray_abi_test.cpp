// The SAFEARRAY helpers: creation, bounds, memory order, element access and ownership.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <automation/abi.h>
#include <automation/text.hpp>

#include "counting_object.hpp"

namespace {

using abi_testing::CountingObject;

// Destroys the array at the end of the test.
struct ArrayGuard {
    // Owned by the guard. It may be null, because SafeArrayDestroy accepts null and returns S_OK.
    SAFEARRAY* psa;
    explicit ArrayGuard(SAFEARRAY* p) : psa(p) {}
    // The result is dropped, so a test has to release its locks before the guard goes out of
    // scope: a locked array is refused with DISP_E_ARRAYISLOCKED and would stay allocated.
    ~ArrayGuard() { SafeArrayDestroy(psa); }
    // Two guards holding one pointer would destroy the same array twice, so copying is ruled out.
    ArrayGuard(const ArrayGuard&) = delete;
    ArrayGuard& operator=(const ArrayGuard&) = delete;
};

// ---- Creation ------------------------------------------------------------------

struct ElementKind {
    VARTYPE vt;
    // Bytes per element in a 64-bit build: 8 for strings and interfaces, which are stored as
    // pointers, and 24 for a VARIANT.
    ULONG size;
    USHORT ownership; // the FADF_ flag for what the elements own, or 0
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const ElementKind& c, std::ostream* os) {
    *os << "VARTYPE " << c.vt;
}

class ElementTypes : public ::testing::TestWithParam<ElementKind> {};

// Creates a three-element vector of each listed type and checks the descriptor both through the
// API and by reading its fields, since a host may do either.
TEST_P(ElementTypes, SizeFeaturesAndRecordedType) {
    const ElementKind& k = GetParam();
    ArrayGuard a(SafeArrayCreateVector(k.vt, 0, 3));
    ASSERT_NE(a.psa, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(a.psa), k.size);
    EXPECT_EQ(a.psa->cbElements, k.size);
    // Equality rather than a bit test, so an additional feature flag would fail as surely as a
    // missing one.
    EXPECT_EQ(a.psa->fFeatures, FADF_HAVEVARTYPE | k.ownership);
    // The element type lives in the four bytes before the descriptor.
    DWORD recorded = 0;
    // VARTYPE is two bytes wide but the record takes four, so the whole DWORD is compared and its
    // upper half has to be zero. Copying the bytes avoids reading them through a pointer of
    // another type.
    std::memcpy(&recorded, reinterpret_cast<const unsigned char*>(a.psa) - 4, sizeof recorded);
    EXPECT_EQ(recorded, k.vt);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(a.psa, &vt), S_OK);
    EXPECT_EQ(vt, k.vt);
    // The type record in front must not push the descriptor off its natural alignment, for
    // instance by placing it just four bytes into an allocation.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.psa) % alignof(SAFEARRAY), 0u);
    // Zero-filled: empty variants, null strings and interfaces, zero numbers.
    const auto* bytes = static_cast<const unsigned char*>(a.psa->pvData);
    // Covers the whole data block, 72 bytes for three variants. A nonzero byte in an owning type
    // would later be taken for a pointer to free or release.
    for (std::size_t i = 0; i < 3 * k.size; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Supported, ElementTypes,
                         ::testing::Values(ElementKind{VT_I1, 1, 0}, ElementKind{VT_UI1, 1, 0},
                                           ElementKind{VT_I2, 2, 0}, ElementKind{VT_UI2, 2, 0},
                                           ElementKind{VT_BOOL, 2, 0}, ElementKind{VT_I4, 4, 0},
                                           ElementKind{VT_UI4, 4, 0}, ElementKind{VT_INT, 4, 0},
                                           ElementKind{VT_UINT, 4, 0}, ElementKind{VT_R4, 4, 0},
                                           ElementKind{VT_ERROR, 4, 0}, ElementKind{VT_I8, 8, 0},
                                           ElementKind{VT_UI8, 8, 0}, ElementKind{VT_R8, 8, 0},
                                           ElementKind{VT_CY, 8, 0}, ElementKind{VT_DATE, 8, 0},
                                           ElementKind{VT_BSTR, 8, FADF_BSTR},
                                           ElementKind{VT_VARIANT, 24, FADF_VARIANT},
                                           ElementKind{VT_UNKNOWN, 8, FADF_UNKNOWN},
                                           ElementKind{VT_DISPATCH, 8, FADF_DISPATCH}));

// A known element type does not help once it is combined with VT_ARRAY or VT_BYREF: VT_R8 alone is
// accepted, both combinations are refused.
TEST(SafeArrayCreate, RefusesOtherElementTypes) {
    for (VARTYPE vt : {VARTYPE{VT_EMPTY}, VARTYPE{VT_NULL}, VARTYPE{VT_DECIMAL}, VARTYPE{VT_VOID},
                       VARTYPE{VT_ARRAY | VT_R8}, VARTYPE{VT_BYREF | VT_R8}, VARTYPE{99}}) {
        EXPECT_EQ(SafeArrayCreateVector(vt, 0, 1), nullptr) << vt;
    }
}

TEST(SafeArrayCreate, RefusesBadShapes) {
    SAFEARRAYBOUND bound{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_R8, 1, nullptr), nullptr);
    // The element count times the element size overflows.
    SAFEARRAYBOUND huge[] = {{0x200000, 0}, {0x200000, 0}, {0x200000, 0}};
    // Each extent is 2^21, so the count is 2^63 and still fits in 64 bits; only multiplying by the
    // 8 bytes of a double, giving 2^66, goes past them.
    EXPECT_EQ(SafeArrayCreate(VT_R8, 3, huge), nullptr);
    SAFEARRAYBOUND wide[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {2, 0}};
    // Here the count alone overflows: (2^32 - 1) squared is just under 2^64, and doubling it
    // exceeds 64 bits even with one-byte elements. The product has to be checked at each
    // dimension, not just at the end.
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 3, wide), nullptr);
    // The upper bound would not be a LONG.
    EXPECT_EQ(SafeArrayCreateVector(VT_R8, INT32_MAX, 2), nullptr);
}

// Zero elements is a valid shape, not an error. The upper bound is lower + count - 1, here 1 + 0 -
// 1 = 0, so it lies one below the lower bound.
TEST(SafeArrayCreate, EmptyVector) {
    ArrayGuard a(SafeArrayCreateVector(VT_BSTR, 1, 0));
    ASSERT_NE(a.psa, nullptr);
    LONG lower = 0;
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(a.psa, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a.psa, 1, &upper), S_OK);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 0);
    LONG index = 1;
    void* p = nullptr;
    // Index 1 equals the lower bound, yet there is no element there; comparing against the lower
    // bound alone would let it through.
    EXPECT_EQ(SafeArrayPtrOfIndex(a.psa, &index, &p), DISP_E_BADINDEX);
}

// ---- Bounds and memory order ------------------------------------------------------

// A 3 x 2 array of doubles, rows 1..3 and columns 5..6.
class Matrix : public ::testing::Test {
protected:
    void SetUp() override {
        // Each entry is {count, lower bound}, first dimension first: {3, 1} gives rows 1..3 and
        // {2, 5} gives columns 5..6.
        SAFEARRAYBOUND bounds[] = {{3, 1}, {2, 5}};
        array_.psa = SafeArrayCreate(VT_R8, 2, bounds);
        // A fatal failure in SetUp keeps the test body from running, so the tests below can use
        // psa() without checking it.
        ASSERT_NE(array_.psa, nullptr);
    }
    SAFEARRAY* psa() const { return array_.psa; }

private:
    // Starts empty and is filled by SetUp. Each test gets a new fixture, so what one test writes
    // or locks does not reach another.
    ArrayGuard array_{nullptr};
};

TEST_F(Matrix, BoundsCountDimensionsFromTheFirst) {
    EXPECT_EQ(SafeArrayGetDim(psa()), 2u);
    LONG value = 0;
    ASSERT_EQ(SafeArrayGetLBound(psa(), 1, &value), S_OK);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(SafeArrayGetUBound(psa(), 1, &value), S_OK);
    EXPECT_EQ(value, 3);
    ASSERT_EQ(SafeArrayGetLBound(psa(), 2, &value), S_OK);
    EXPECT_EQ(value, 5);
    ASSERT_EQ(SafeArrayGetUBound(psa(), 2, &value), S_OK);
    EXPECT_EQ(value, 6);
    // The descriptor lists the dimensions last first.
    const SAFEARRAYBOUND* stored = psa()->rgsabound;
    EXPECT_EQ(stored[0].cElements, 2u);
    EXPECT_EQ(stored[0].lLbound, 5);
    EXPECT_EQ(stored[1].cElements, 3u);
    EXPECT_EQ(stored[1].lLbound, 1);

    // Dimensions are numbered from 1, so 0 and 3 are the nearest invalid numbers on either side of
    // this two-dimensional array.
    for (UINT bad : {0u, 3u}) {
        EXPECT_EQ(SafeArrayGetLBound(psa(), bad, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetUBound(psa(), bad, &value), DISP_E_BADINDEX);
    }
}

TEST_F(Matrix, FirstIndexVariesFastest) {
    for (LONG row = 1; row <= 3; ++row) {
        for (LONG column = 5; column <= 6; ++column) {
            LONG at[] = {row, column};
            // Gives the six elements distinct values, 15, 16, 25, 26, 35 and 36, so an element
            // stored in the wrong place shows up.
            double value = 10.0 * row + column;
            ASSERT_EQ(SafeArrayPutElement(psa(), at, &value), S_OK);
        }
    }
    const auto* data = static_cast<const double*>(psa()->pvData);
    for (LONG row = 1; row <= 3; ++row) {
        for (LONG column = 5; column <= 6; ++column) {
            // The column offset is scaled by the three rows. For row 2, column 6 the position is
            // (2 - 1) + (6 - 5) * 3 = 4, which holds 26.
            EXPECT_EQ(data[(row - 1) + (column - 5) * 3], 10.0 * row + column);
            LONG at[] = {row, column};
            void* p = nullptr;
            ASSERT_EQ(SafeArrayPtrOfIndex(psa(), at, &p), S_OK);
            EXPECT_EQ(p, &data[(row - 1) + (column - 5) * 3]);
            double read = 0.0;
            ASSERT_EQ(SafeArrayGetElement(psa(), at, &read), S_OK);
            EXPECT_EQ(read, 10.0 * row + column);
        }
    }
}

TEST_F(Matrix, IndicesOutsideTheirBounds) {
    // One step below and above each bound while the other index is valid, then the extremes.
    // INT32_MIN minus the lower bound 1 does not fit in a LONG, so the range check must not rely
    // on a 32-bit subtraction.
    const LONG bad[][2] = {{0, 5}, {4, 5}, {1, 4}, {1, 7}, {INT32_MIN, INT32_MAX}};
    for (const auto& indices : bad) {
        LONG at[] = {indices[0], indices[1]};
        double value = 1.0;
        void* p = nullptr;
        EXPECT_EQ(SafeArrayPtrOfIndex(psa(), at, &p), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetElement(psa(), at, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(psa(), at, &value), DISP_E_BADINDEX);
    }
}

// The indices name a real element, so it is the null pointer that gets refused. The last two calls
// differ: a null array has zero dimensions, and destroying it succeeds.
TEST_F(Matrix, NullArguments) {
    LONG at[] = {1, 5};
    void* p = nullptr;
    LONG bound = 0;
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayPutElement(psa(), at, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(psa(), at, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPtrOfIndex(psa(), nullptr, &p), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayAccessData(nullptr, &p), E_INVALIDARG);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

// ---- Locks ------------------------------------------------------------------------

TEST_F(Matrix, LockedArrayIsNotDestroyed) {
    void* data = nullptr;
    // Access takes a lock as well as returning the pointer, which is why one further SafeArrayLock
    // brings the count to 2.
    ASSERT_EQ(SafeArrayAccessData(psa(), &data), S_OK);
    EXPECT_EQ(data, psa()->pvData);
    ASSERT_EQ(SafeArrayLock(psa()), S_OK);
    EXPECT_EQ(psa()->cLocks, 2u);
    // A refused destroy must leave the array intact, as the following calls go on using it. One
    // remaining lock is enough to refuse again.
    EXPECT_EQ(SafeArrayDestroy(psa()), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(psa()), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa()), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa()), S_OK);
    EXPECT_EQ(psa()->cLocks, 0u);
    // Unlocking at zero is an error; if the count wrapped round instead, the array could no longer
    // be destroyed.
    EXPECT_EQ(SafeArrayUnlock(psa()), E_UNEXPECTED);
    // The fixture's guard destroys it now that it is unlocked.
}

// ---- Elements that own something ---------------------------------------------------

TEST(SafeArrayElements, StringsAreCopiedInAndOut) {
    ArrayGuard a(SafeArrayCreateVector(VT_BSTR, 1, 2));
    LONG index = 2;
    BSTR first = automation::allocBstr("first");
    // A string is passed as the BSTR itself, not as a pointer to it, while SafeArrayGetElement
    // takes a BSTR*. With lower bound 1, index 2 is slot 1 of the data.
    ASSERT_EQ(SafeArrayPutElement(a.psa, &index, first), S_OK);
    EXPECT_NE(static_cast<BSTR*>(a.psa->pvData)[1], first);
    SysFreeString(first);

    // Replacing the element frees the one it held (a leak check would notice).
    BSTR second = automation::allocBstr("second");
    ASSERT_EQ(SafeArrayPutElement(a.psa, &index, second), S_OK);
    SysFreeString(second);

    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(a.psa, &index, &out), S_OK);
    EXPECT_NE(out, static_cast<BSTR*>(a.psa->pvData)[1]);
    EXPECT_EQ(automation::bstrToUtf8(out), "second");
    SysFreeString(out);

    // A null element reads as null; storing null frees what was there.
    index = 1;
    // Any non-null value will do: it shows that the call writes null rather than leaving the
    // variable untouched. It is never used as a string.
    out = reinterpret_cast<BSTR>(&index);
    ASSERT_EQ(SafeArrayGetElement(a.psa, &index, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    index = 2;
    // For a string element a null pointer is a value, the null string; for the doubles of the
    // matrix the same argument gives E_INVALIDARG.
    ASSERT_EQ(SafeArrayPutElement(a.psa, &index, nullptr), S_OK);
    EXPECT_EQ(static_cast<BSTR*>(a.psa->pvData)[1], nullptr);
}

TEST(SafeArrayElements, VariantsAreCopiedInAndOut) {
    ArrayGuard a(SafeArrayCreateVector(VT_VARIANT, 0, 2));
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_BSTR;
    in.bstrVal = automation::allocBstr("Tz");
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(a.psa, &index, &in), S_OK);
    // Points into the array's own memory, so it shows the later changes to element 1 without
    // another read.
    const auto* stored = static_cast<const VARIANT*>(a.psa->pvData) + 1;
    ASSERT_EQ(stored->vt, VT_BSTR);
    EXPECT_NE(stored->bstrVal, in.bstrVal);
    VariantClear(&in);

    VARIANT out;
    std::memset(&out, 0xCD, sizeof out); // an out-parameter need not be initialised
    // The old content must be overwritten, not cleared first: clearing would interpret the 0xCD
    // bytes as a type and a pointer.
    ASSERT_EQ(SafeArrayGetElement(a.psa, &index, &out), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, stored->bstrVal);
    EXPECT_EQ(automation::bstrToUtf8(out.bstrVal), "Tz");
    VariantClear(&out);

    // Replacing a variant element clears the one it held.
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R8;
    number.dblVal = 4.5;
    ASSERT_EQ(SafeArrayPutElement(a.psa, &index, &number), S_OK);
    EXPECT_EQ(stored->vt, VT_R8);
    EXPECT_EQ(stored->dblVal, 4.5);

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = VT_VOID;
    // VT_VOID cannot be copied as a variant. The failure must come before the old element is
    // cleared, so the number stored above is still there.
    EXPECT_EQ(SafeArrayPutElement(a.psa, &index, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(stored->vt, VT_R8);
}

TEST(SafeArrayElements, InterfaceReferencesAreCounted) {
    // Both objects are declared outside the inner scope, so they outlive the array that holds
    // references to them.
    CountingObject a;
    CountingObject b;
    {
        ArrayGuard array(SafeArrayCreateVector(VT_DISPATCH, 0, 2));
        LONG index = 0;
        ASSERT_EQ(SafeArrayPutElement(array.psa, &index, a.dispatch()), S_OK);
        EXPECT_EQ(a.refs(), 2u);
        // Replacing moves the count from one object to the other: a falls from 2 to 1 as the slot
        // lets go, and b rises from 1 to 2.
        ASSERT_EQ(SafeArrayPutElement(array.psa, &index, b.dispatch()), S_OK);
        EXPECT_EQ(a.refs(), 1u);
        EXPECT_EQ(b.refs(), 2u);

        IDispatch* out = nullptr;
        ASSERT_EQ(SafeArrayGetElement(array.psa, &index, &out), S_OK);
        EXPECT_EQ(out, b.dispatch());
        EXPECT_EQ(b.refs(), 3u);
        out->Release();

        index = 1;
        // The variable still holds the pointer released above, so reading the empty slot has to
        // overwrite it with null.
        ASSERT_EQ(SafeArrayGetElement(array.psa, &index, &out), S_OK);
        EXPECT_EQ(out, nullptr);
    }
    // The guard has destroyed the array by now, which gave back the reference held in slot 0 and
    // leaves the object's initial one.
    EXPECT_EQ(b.refs(), 1u);
}

TEST(SafeArrayDestroy, ReleasesWhatTheElementsOwn) {
    CountingObject object;
    SAFEARRAY* unknowns = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(unknowns, &index, object.unknown()), S_OK);
    // Writing straight into the data bypasses the copying of SafeArrayPutElement, so each element
    // must be handed something it can own: an added reference, a new string and a copied array.
    auto* elements = static_cast<VARIANT*>(variants->pvData);
    elements[0].vt = VT_UNKNOWN;
    elements[0].punkVal = object.unknown();
    object.AddRef();
    elements[1].vt = VT_BSTR;
    elements[1].bstrVal = automation::allocBstr("freed with the array");
    elements[2].vt = VT_ARRAY | VT_UNKNOWN;
    ASSERT_EQ(SafeArrayCopy(unknowns, &elements[2].parray), S_OK);
    // One initial reference, one in unknowns, one in elements[0] and one in the nested copy.
    // Destroying variants drops the last two, giving 2, and destroying unknowns leaves 1.
    EXPECT_EQ(object.refs(), 4u);

    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    EXPECT_EQ(object.refs(), 2u);
    EXPECT_EQ(SafeArrayDestroy(unknowns), S_OK);
    EXPECT_EQ(object.refs(), 1u);
}

// ---- Copies -------------------------------------------------------------------------

TEST(SafeArrayCopy, IsDeepAndKeepsShapeAndType) {
    CountingObject object;
    // Bounds -1..0 and 3..3: two elements in all, with a negative lower bound that the copy has to
    // preserve.
    SAFEARRAYBOUND bounds[] = {{2, -1}, {1, 3}};
    ArrayGuard source(SafeArrayCreate(VT_VARIANT, 2, bounds));
    auto* elements = static_cast<VARIANT*>(source.psa->pvData);
    elements[0].vt = VT_BSTR;
    elements[0].bstrVal = automation::allocBstr("Fy");
    elements[1].vt = VT_DISPATCH;
    elements[1].pdispVal = object.dispatch();
    object.AddRef();

    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(source.psa, &raw), S_OK);
    // Takes ownership at once, so a failing assertion below still frees the copy. Guards are
    // destroyed in reverse order, both before the object they refer to.
    ArrayGuard copy(raw);
    ASSERT_NE(copy.psa, nullptr);
    EXPECT_NE(copy.psa, source.psa);
    EXPECT_EQ(SafeArrayGetDim(copy.psa), 2u);
    EXPECT_EQ(copy.psa->fFeatures, source.psa->fFeatures);
    EXPECT_EQ(copy.psa->cLocks, 0u);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(copy.psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);
    for (UINT dim = 1; dim <= 2; ++dim) {
        LONG a = 0;
        LONG b = 0;
        SafeArrayGetLBound(source.psa, dim, &a);
        SafeArrayGetLBound(copy.psa, dim, &b);
        EXPECT_EQ(a, b);
        SafeArrayGetUBound(source.psa, dim, &a);
        SafeArrayGetUBound(copy.psa, dim, &b);
        EXPECT_EQ(a, b);
    }
    const auto* copied = static_cast<const VARIANT*>(copy.psa->pvData);
    ASSERT_EQ(copied[0].vt, VT_BSTR);
    EXPECT_NE(copied[0].bstrVal, elements[0].bstrVal);
    EXPECT_EQ(automation::bstrToUtf8(copied[0].bstrVal), "Fy");
    EXPECT_EQ(copied[1].pdispVal, object.dispatch());
    // Strings are duplicated but an interface is shared, so the copy holds the same pointer and
    // its own reference: initial, source and copy make 3.
    EXPECT_EQ(object.refs(), 3u);
}

TEST(SafeArrayCopy, NullArrayCopiesAsNull) {
    // A non-null starting value, so the null found afterwards must have been written by the call.
    SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(&out);
    EXPECT_EQ(SafeArrayCopy(nullptr, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(SafeArrayCopy(nullptr, nullptr), E_INVALIDARG);
}

TEST(SafeArrayGetVartype, WithoutTheRecordedTypeFallsBackToTheFeatures) {
    // A descriptor that a host built itself, flagged as static so that it is
    // never freed here.
    SAFEARRAY descriptor{};
    BSTR elements[1] = {nullptr};
    descriptor.cDims = 1;
    // FADF_HAVEVARTYPE is absent, so the four bytes before this descriptor hold no type and
    // FADF_BSTR is the only clue to it.
    descriptor.fFeatures = FADF_STATIC | FADF_BSTR;
    descriptor.cbElements = sizeof(BSTR);
    descriptor.pvData = elements;
    descriptor.rgsabound[0] = SAFEARRAYBOUND{1, 0};
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(&descriptor, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);

    LONG index = 0;
    BSTR text = automation::allocBstr("static");
    ASSERT_EQ(SafeArrayPutElement(&descriptor, &index, text), S_OK);
    SysFreeString(text);
    // Destroying releases the element but leaves the host's memory alone.
    EXPECT_EQ(SafeArrayDestroy(&descriptor), S_OK);
    // The slot is reset as well as freed, so the host's array is not left with a dangling pointer.
    EXPECT_EQ(elements[0], nullptr);

    descriptor.fFeatures = FADF_STATIC;
    // With no ownership flag the type cannot be told: an element size of 8 fits doubles, dates and
    // 64-bit integers alike.
    EXPECT_EQ(SafeArrayGetVartype(&descriptor, &vt), E_INVALIDARG);
}

} // namespace

namespace {

// An array of variants whose element holds a locked array cannot be destroyed
// without leaving that element behind, so nothing is released.
TEST(SafeArrayDestroyNested, RefusesWhileAnElementsArrayIsLocked) {
    SAFEARRAY* inner = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG zero = 0;
    BSTR text = SysAllocString(u"inner");
    ASSERT_EQ(SafeArrayPutElement(inner, &zero, text), S_OK);
    SysFreeString(text);

    SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT* slot = nullptr;
    // This locks the outer array too, so it is unaccessed before the destroy below; otherwise its
    // own lock would cause the refusal and the inner one would go untested.
    ASSERT_EQ(SafeArrayAccessData(outer, reinterpret_cast<void**>(&slot)), S_OK);
    slot->vt = VT_ARRAY | VT_BSTR;
    slot->parray = inner; // the outer array now owns inner
    ASSERT_EQ(SafeArrayUnaccessData(outer), S_OK);

    ASSERT_EQ(SafeArrayLock(inner), S_OK);
    // The lock is found one level down, before anything is freed. Unlocking inner and destroying
    // outer afterwards both succeed, which needs the two arrays to be still whole.
    EXPECT_EQ(SafeArrayDestroy(outer), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(inner), S_OK);
    EXPECT_EQ(SafeArrayDestroy(outer), S_OK); // and nothing leaks (checked under LeakSanitizer)
}

} // namespace
