// The C++ value types over the binary interface: Variant and SafeArray.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <automation/error.hpp>
#include <automation/safearray.hpp>
#include <automation/text.hpp>
#include <automation/variant.hpp>

#include "counting_object.hpp"
#include "error_matchers.hpp"

namespace {

using abi_testing::CountingObject;
using automation::Bounds;
using automation::SafeArray;
using automation::SafeArrayView;
using automation::ValueView;
using automation::Variant;
using testing_support::raises;

::testing::AssertionResult raisesRuntime(const std::function<void()>& f, std::int32_t number,
                                         const std::string& description) {
    // The fourth argument is left empty and the source is fixed to kRuntimeSource, so callers here
    // state the error number and its text alone.
    return raises(f, number, description, std::nullopt, automation::kRuntimeSource);
}

// In the tests below these texts go with fixed numbers: 9 for the subscript, 13 for the mismatch
// and 6 for the overflow. A check needs both to agree.
const char* const kSubscript = "Subscript out of range";
const char* const kMismatch = "Type mismatch";
const char* const kOverflow = "Overflow";

// A by-reference variant of type VT_BYREF | vt pointing at target.
Variant byRef(VARTYPE vt, void* target) {
    // The variant stores the bare address and takes no ownership, so target must still be alive
    // whenever the result is resolved.
    VARIANT v;
    VariantInit(&v);
    // The bitwise or yields a wider integer than VARTYPE, hence the cast back.
    v.vt = static_cast<VARTYPE>(VT_BYREF | vt);
    v.byref = target;
    return Variant::attach(v);
}

// Indices start at lower, so doubles({1.0, 2.0}, 1) has elements 1 and 2, and its index 0 is out
// of range.
SafeArray doubles(std::initializer_list<double> values, LONG lower = 0) {
    SafeArray a = SafeArray::vector(VT_R8, lower, static_cast<ULONG>(values.size()));
    // The values go straight into the array's memory, without the index checks and conversions of
    // put(). That is sound because the element type VT_R8 is stored as a double.
    std::copy(values.begin(), values.end(), a.dataAs<double>());
    return a;
}

// ---- Variant: construction and ownership --------------------------------------------

TEST(Variant, FactoriesSetTypeAndValue) {
    EXPECT_TRUE(Variant().isEmpty());
    EXPECT_TRUE(Variant::null().isNull());
    // VARIANT_TRUE is -1, not 1, so the raw field is compared with the constant rather than with a
    // C++ bool.
    EXPECT_EQ(Variant::fromBool(true).raw().boolVal, VARIANT_TRUE);
    EXPECT_EQ(Variant::fromBool(false).raw().boolVal, VARIANT_FALSE);
    EXPECT_EQ(Variant::fromBool(true).type(), VT_BOOL);
    EXPECT_EQ(Variant::fromInt16(-7).type(), VT_I2);
    EXPECT_EQ(Variant::fromInt16(-7).int16Value(), -7);
    // 70000 is beyond the 16-bit maximum of 32767, so a value cut down to VT_I2 would show up
    // here.
    EXPECT_EQ(Variant::fromInt32(70000).type(), VT_I4);
    EXPECT_EQ(Variant::fromInt32(70000).int32Value(), 70000);
    EXPECT_EQ(Variant::fromDouble(2.5).type(), VT_R8);
    EXPECT_EQ(Variant::fromDouble(2.5).doubleValue(), 2.5);
    EXPECT_EQ(Variant::fromDate({45000.25}).type(), VT_DATE);
    EXPECT_EQ(Variant::fromDate({45000.25}).dateValue(), automation::Date{45000.25});

    // The middle character takes two bytes in UTF-8 but one UTF-16 unit. The string is therefore 4
    // bytes long going in and 3 units long in the BSTR, which a plain byte-by-byte widening would
    // get wrong.
    const Variant text = Variant::fromString("N\u00B7m");
    ASSERT_EQ(text.type(), VT_BSTR);
    EXPECT_EQ(std::u16string_view(text.raw().bstrVal, SysStringLen(text.raw().bstrVal)),
              u"N\u00B7m");
    EXPECT_EQ(text.stringValue(), "N\u00B7m");
    EXPECT_NE(Variant::fromString("").raw().bstrVal, nullptr);

    // A null interface pointer keeps the type VT_DISPATCH; it does not turn the variant into an
    // empty one.
    const Variant none = Variant::fromDispatch(nullptr);
    EXPECT_EQ(none.type(), VT_DISPATCH);
    EXPECT_EQ(none.dispatchValue(), nullptr);
}

TEST(Variant, HoldsItsOwnInterfaceReference) {
    CountingObject object;
    {
        const Variant d = Variant::fromDispatch(object.dispatch());
        const Variant u = Variant::fromUnknown(object.unknown());
        EXPECT_EQ(u.type(), VT_UNKNOWN);
        EXPECT_EQ(d.dispatchValue(), object.dispatch());
        // The object starts with one reference of its own; d and u add one each, giving 3. The
        // copy adds a fourth, and leaving the block drops all three variants, which brings the
        // count back to 1.
        EXPECT_EQ(object.refs(), 3u);
        const Variant copy = d;
        EXPECT_EQ(object.refs(), 4u);
    }
    EXPECT_EQ(object.refs(), 1u);
}

TEST(Variant, CopyIsDeepAndMoveTransfers) {
    Variant a = Variant::fromString("Fz");
    Variant copy = a;
    // The two variants must hold different BSTRs, since each frees its own when it is destroyed.
    EXPECT_NE(copy.raw().bstrVal, a.raw().bstrVal);
    EXPECT_EQ(copy.stringValue(), "Fz");

    // The pointer is saved before the move because a is empty afterwards. Finding the same pointer
    // in moved shows that the string was handed over and not reallocated.
    BSTR owned = a.raw().bstrVal;
    Variant moved = std::move(a);
    EXPECT_EQ(moved.raw().bstrVal, owned);
    EXPECT_TRUE(a.isEmpty());

    Variant target = Variant::fromString("replaced");
    target = copy;
    EXPECT_EQ(target.stringValue(), "Fz");
    target = Variant::fromDouble(1.0);
    EXPECT_EQ(target.doubleValue(), 1.0);

    // Going through a reference makes the next line a true self-assignment. An assignment that
    // cleared its target before reading the source would lose the 1.0 here.
    Variant& self = target;
    target = self;
    EXPECT_EQ(target.doubleValue(), 1.0);
}

TEST(Variant, AssignmentReleasesThePreviousValue) {
    CountingObject object;
    Variant v = Variant::fromUnknown(object.unknown());
    // Assigning a temporary takes the move path, while the assignment from other further down
    // takes the copy path. Both have to release the interface held before, or the count would stay
    // at 2.
    v = Variant::fromInt16(1);
    EXPECT_EQ(object.refs(), 1u);
    v = Variant::fromUnknown(object.unknown());
    const Variant other = Variant::fromDouble(2.0);
    v = other;
    EXPECT_EQ(object.refs(), 1u);
}

TEST(Variant, CopyOfAnUnknownTypeIsATypeMismatch) {
    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_VOID;
    // view() wraps raw without copying it, so the error comes from the copy constructor, which
    // cannot tell how to duplicate a VT_VOID value.
    EXPECT_TRUE(raisesRuntime([&] { Variant copy(Variant::view(raw)); }, 13, kMismatch));
}

TEST(Variant, AttachDetachAndReceive) {
    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_BSTR;
    raw.bstrVal = automation::allocBstr("adopted");
    // attach() takes over the string and empties raw. If raw kept its type, two variants would own
    // one BSTR and it could be freed twice.
    Variant v = Variant::attach(raw);
    EXPECT_EQ(raw.vt, VT_EMPTY);
    EXPECT_EQ(v.stringValue(), "adopted");

    // detach() passes ownership to the plain VARIANT, which has no destructor; that is why the
    // test must call VariantClear on out itself.
    VARIANT out = v.detach();
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(automation::bstrToUtf8(out.bstrVal), "adopted");
    VariantClear(&out);

    CountingObject object;
    Variant holder = Variant::fromUnknown(object.unknown());
    // receive() first releases what the holder has and then exposes its empty storage for a callee
    // to fill. Without that release, overwriting the slot would leak the reference; the count of 1
    // confirms it.
    VARIANT* slot = holder.receive();
    EXPECT_EQ(object.refs(), 1u);
    EXPECT_EQ(slot->vt, VT_EMPTY);
    // Writing through the slot changes the holder directly, so type and value must be set as a
    // matching pair.
    slot->vt = VT_I4;
    slot->lVal = 5;
    EXPECT_EQ(holder.int32Value(), 5);
}

TEST(Variant, ViewReadsInPlace) {
    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_R8;
    raw.dblVal = 6.25;
    const Variant& view = Variant::view(raw);
    // Equal addresses prove that the view is the caller's own VARIANT under another type. It is
    // valid just as long as raw is.
    EXPECT_EQ(&view.raw(), &raw);
    EXPECT_EQ(view.doubleValue(), 6.25);
}

// ---- Variant: by-reference values ---------------------------------------------------

TEST(Resolve, PlainVariantReadsAsItself) {
    const Variant v = Variant::fromDouble(1.0);
    const ValueView value = v.resolve();
    EXPECT_EQ(value->type(), VT_R8);
    EXPECT_EQ(value->doubleValue(), 1.0);
}

TEST(Resolve, TypedReferenceReadsTheValue) {
    double number = 2.5;
    const Variant v = byRef(VT_R8, &number);
    EXPECT_TRUE(v.isByRef());
    const ValueView value = v.resolve();
    EXPECT_EQ(value->type(), VT_R8);
    // The resolved value carries the plain type VT_R8: the VT_BYREF bit is gone, so code that
    // reads it need not handle references.
    EXPECT_FALSE(value->isByRef());
    EXPECT_EQ(value->doubleValue(), 2.5);
    // Resolving again reads the variable's current value.
    number = -1.0;
    EXPECT_EQ(v.resolve()->doubleValue(), -1.0);
}

TEST(Resolve, TypedReferencesOfEverySize) {
    std::int8_t i1 = -3;
    std::int16_t i2 = -300;
    VARIANT_BOOL b = VARIANT_TRUE;
    std::int32_t i4 = -70000;
    float r4 = 1.5f;
    // The value -2^40 does not fit in 32 bits, so reading just four of its bytes would give a
    // wrong result.
    std::int64_t i8 = -(std::int64_t{1} << 40);
    DATE date = 45000.5;
    BSTR text = automation::allocBstr("Dx");
    CountingObject object;
    // A reference to an interface is the address of a pointer variable, so the pointer needs a
    // variable of its own. The same holds for the BSTR above.
    IDispatch* dispatch = object.dispatch();
    // A decimal, -1.25: scale 2, sign bit, magnitude 125.
    unsigned char decimal[16] = {0, 0, 2, 0x80, 0, 0, 0, 0, 125, 0, 0, 0, 0, 0, 0, 0};

    EXPECT_EQ(byRef(VT_I1, &i1).resolve().raw().cVal, -3);
    EXPECT_EQ(byRef(VT_I2, &i2).resolve()->int16Value(), -300);
    EXPECT_TRUE(byRef(VT_BOOL, &b).resolve()->boolValue());
    EXPECT_EQ(byRef(VT_I4, &i4).resolve()->int32Value(), -70000);
    EXPECT_EQ(byRef(VT_R4, &r4).resolve().raw().fltVal, 1.5f);
    EXPECT_EQ(byRef(VT_I8, &i8).resolve().raw().llVal, i8);
    EXPECT_EQ(byRef(VT_DATE, &date).resolve()->dateValue().days, 45000.5);
    EXPECT_EQ(byRef(VT_BSTR, &text).resolve()->stringValue(), "Dx");
    EXPECT_EQ(byRef(VT_DISPATCH, &dispatch).resolve()->dispatchValue(), dispatch);
    // A decimal fills the whole variant: its bytes after the type word are the value's.
    const ValueView d = byRef(VT_DECIMAL, decimal).resolve();
    EXPECT_EQ(d->type(), VT_DECIMAL);
    // The first two bytes differ on purpose: they are zero in the source but hold VT_DECIMAL in
    // the view. Skipping them leaves 16 - 2 = 14 bytes to compare, covering scale, sign and
    // magnitude.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(&d.raw()) + 2, decimal + 2, 14),
              0);
    // The views borrow: nothing was copied or referenced.
    EXPECT_EQ(object.refs(), 1u);
    // The by-reference variants never owned this string, so the test frees it, after the last read
    // through a view.
    SysFreeString(text);
}

TEST(Resolve, VariantReferenceReadsTheTargetsValue) {
    Variant target = Variant::fromString("Rz");
    // byRef takes a pointer to non-const, while raw() gives const access here. The cast only
    // bridges that; resolve() reads the target.
    const Variant v = byRef(VT_VARIANT, const_cast<VARIANT*>(&target.raw()));
    EXPECT_EQ(v.resolve().raw().bstrVal, target.raw().bstrVal); // borrowed, not copied
    EXPECT_EQ(v.resolve()->stringValue(), "Rz");

    // A variant reference to a typed reference leads to the value.
    std::int32_t number = 12;
    Variant inner = byRef(VT_I4, &number);
    // There are two steps to follow: outer leads to inner, and inner to number. Stopping after the
    // first would leave a value whose type still has VT_BYREF set.
    const Variant outer = byRef(VT_VARIANT, const_cast<VARIANT*>(&inner.raw()));
    EXPECT_EQ(outer.resolve()->type(), VT_I4);
    EXPECT_EQ(outer.resolve()->int32Value(), 12);
}

TEST(Resolve, ArrayReference) {
    SafeArray array = doubles({1.0, 2.0}, 1);
    SAFEARRAY* raw = array.get();
    // An array reference holds the address of a SAFEARRAY pointer, not the pointer itself, hence
    // &raw. The local array stays the owner and must outlive v.
    const Variant v = byRef(VT_ARRAY | VT_R8, &raw);
    // array() follows the reference by itself, so callers need not call resolve() first.
    EXPECT_EQ(v.array().get(), raw);
    const ValueView value = v.resolve();
    EXPECT_EQ(value->type(), VT_ARRAY | VT_R8);
    EXPECT_TRUE(value->isArray());
    EXPECT_EQ(value->array().get(), raw);
    EXPECT_EQ(value->array().lowerBound(), 1);

    // Through a variant reference too, and a null reference holds none.
    const Variant linked = byRef(VT_VARIANT, const_cast<VARIANT*>(&v.raw()));
    EXPECT_EQ(linked.array().get(), raw);
    // A null target gives a view that tests false. This differs from resolve(), which reports a
    // null reference as a VT_ERROR value.
    EXPECT_FALSE(byRef(VT_ARRAY | VT_R8, nullptr).array());
}

TEST(SafeArrayView, ElementViewReadsInPlace) {
    SafeArray numbers = doubles({1.5, -2.0}, 1);
    // With a lower bound of 1 and two elements, the valid indices are 1 and 2. Index 2 reads the
    // last element and index 3 is the first one refused.
    EXPECT_EQ(numbers.elementView(2)->doubleValue(), -2.0);
    EXPECT_EQ(numbers.elementView(2).raw().vt, VT_R8);
    EXPECT_TRUE(raisesRuntime([&] { numbers.elementView(3); }, 9, kSubscript));

    SafeArray words = SafeArray::vector(VT_BSTR, 0, 1);
    const LONG at[] = {0};
    words.put(at, Variant::fromString("Tz"));
    // The view borrows the element's string.
    EXPECT_EQ(words.elementView(0).raw().bstrVal, words.dataAs<BSTR>()[0]);
    EXPECT_EQ(words.elementView(0)->stringValue(), "Tz");

    // A variant element is resolved: a reference reads as its value.
    double target = 4.25;
    SafeArray values = SafeArray::vector(VT_VARIANT, 0, 1);
    // The reference is written directly into the element's memory because put() would store the
    // 4.25 behind it, leaving nothing to resolve.
    values.dataAs<VARIANT>()[0].vt = VT_BYREF | VT_R8;
    values.dataAs<VARIANT>()[0].pdblVal = &target;
    EXPECT_EQ(values.elementView(0)->type(), VT_R8);
    EXPECT_EQ(values.elementView(0)->doubleValue(), 4.25);
}

TEST(Resolve, BrokenReferencesReadAsErrors) {
    const Variant null = byRef(VT_R8, nullptr);
    // resolve() does not throw for a bad reference. It returns a VT_ERROR value whose scode gives
    // the reason, so callers have to look at the type before they use the value.
    EXPECT_EQ(null.resolve()->type(), VT_ERROR);
    EXPECT_EQ(null.resolve().raw().scode, E_POINTER);
    // A type that cannot be referenced.
    int anything = 0;
    EXPECT_EQ(byRef(VT_NULL, &anything).resolve().raw().scode, DISP_E_BADVARTYPE);

    // A variant that refers to itself.
    VARIANT loop;
    VariantInit(&loop);
    loop.vt = VT_BYREF | VT_VARIANT;
    // Following this reference leads back to the same variant, so resolve() has to give up at some
    // point; without a limit this test would never end.
    loop.pvarVal = &loop;
    EXPECT_EQ(Variant::view(loop).resolve()->type(), VT_ERROR);
}

TEST(Resolve, ViewsOfManyReferencesStayValidTogether) {
    // Many views are held at once; each keeps its value however often other
    // references are read meanwhile.
    std::array<double, 40> numbers{};
    // The vector may relocate its variants as it grows. That does no harm to the references,
    // because they hold addresses into numbers, whose storage is fixed.
    std::vector<Variant> refs;
    std::vector<ValueView> views;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = static_cast<double>(i) + 0.5;
        refs.push_back(byRef(VT_R8, &numbers[i]));
    }
    for (const Variant& r : refs) {
        // Growth of this vector may relocate views made earlier, so a view must still read its own
        // value after being moved or copied.
        views.push_back(r.resolve());
    }
    double other = 99.0;
    const Variant busy = byRef(VT_R8, &other);
    // Each round makes and drops two more views. If resolve() kept its results in a small shared
    // buffer, these 200 calls would overwrite the 40 views held above.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(busy.resolve()->doubleValue(), 99.0);
        EXPECT_EQ(refs[0].resolve()->doubleValue(), 0.5);
    }
    // Element i must still read i + 0.5, from 0.5 up to 39.5, so a view that was mixed up with
    // another shows a different number.
    for (std::size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i]->type(), VT_R8);
        EXPECT_EQ(views[i]->doubleValue(), static_cast<double>(i) + 0.5) << i;
    }
}

TEST(VariantArray, PlainArrayAndOtherTypes) {
    SafeArray array = doubles({3.0});
    // The pointer is saved before the move so that the test can tell a transfer from a copy.
    SAFEARRAY* raw = array.get();
    const Variant v = Variant::fromArray(std::move(array));
    EXPECT_EQ(v.type(), VT_ARRAY | VT_R8);
    EXPECT_EQ(v.array().get(), raw);
    EXPECT_FALSE(array);
    // Asking a variant of another type for its array is not an error; the view simply tests false.
    EXPECT_FALSE(Variant::fromDouble(1.0).array());

    const Variant copy = v;
    // A copied variant gets an array of its own, since both variants destroy what they hold.
    EXPECT_NE(copy.array().get(), raw);
    EXPECT_EQ(copy.array().element(0).doubleValue(), 3.0);

    const Variant undimensioned = Variant::fromArray(SafeArray());
    // A SafeArray that holds no array has no element type to report, so the variant falls back to
    // VT_VARIANT elements. It still counts as an array type although its view tests false.
    EXPECT_EQ(undimensioned.type(), VT_ARRAY | VT_VARIANT);
    EXPECT_FALSE(undimensioned.array());
}

// ---- SafeArray ---------------------------------------------------------------------

TEST(SafeArray, BoundsOfEachDimension) {
    // Each pair is a lower bound and an element count, not a lower and an upper bound. {-2, 4}
    // therefore runs from -2 to -2 + 4 - 1 = 1, and the total is 3 * 4 = 12 elements.
    const Bounds bounds[] = {{1, 3}, {-2, 4}};
    const SafeArray a = SafeArray::create(VT_I4, bounds);
    EXPECT_EQ(a.dims(), 2u);
    EXPECT_EQ(a.elementType(), VT_I4);
    EXPECT_EQ(a.lowerBound(1), 1);
    EXPECT_EQ(a.upperBound(1), 3);
    EXPECT_EQ(a.count(1), 3u);
    EXPECT_EQ(a.lowerBound(2), -2);
    EXPECT_EQ(a.upperBound(2), 1);
    EXPECT_EQ(a.count(2), 4u);
    EXPECT_EQ(a.size(), 12u);
    // Dimensions are numbered from 1, so 0 and 3 are the nearest wrong numbers on either side for
    // a two-dimensional array.
    for (UINT bad : {0u, 3u}) {
        EXPECT_TRUE(raisesRuntime([&] { (void)a.lowerBound(bad); }, 9, kSubscript));
        EXPECT_TRUE(raisesRuntime([&] { (void)a.upperBound(bad); }, 9, kSubscript));
        EXPECT_TRUE(raisesRuntime([&] { (void)a.count(bad); }, 9, kSubscript));
    }
    // A view without an array answers size and dimension queries with zero, but it has no
    // dimension whose bound could be read, so that request raises the subscript error.
    const SafeArrayView none;
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.dims(), 0u);
    EXPECT_TRUE(raisesRuntime([&] { (void)none.lowerBound(); }, 9, kSubscript));
}

TEST(SafeArray, MatrixMemoryOrder) {
    SafeArray m = SafeArray::matrix(VT_R8, 2, 3);
    EXPECT_EQ(m.lowerBound(1), 0);
    EXPECT_EQ(m.count(1), 2u);
    EXPECT_EQ(m.count(2), 3u);
    for (LONG r = 0; r < 2; ++r) {
        for (LONG c = 0; c < 3; ++c) {
            const LONG at[] = {r, c};
            m.put(at, Variant::fromDouble(10.0 * r + c));
        }
    }
    for (LONG r = 0; r < 2; ++r) {
        for (LONG c = 0; c < 3; ++c) {
            // The first index varies fastest in memory, so the offset is r + c * 2 with 2 being
            // the row count. Element (1, 2), with the value 12, lies at 1 + 2 * 2 = 5, the last of
            // the six places. Code that walks the data row by row would read the wrong elements.
            EXPECT_EQ(m.dataAs<double>()[r + c * 2], 10.0 * r + c);
            const LONG at[] = {r, c};
            EXPECT_EQ(m.element(at).doubleValue(), 10.0 * r + c);
        }
    }
}

TEST(SafeArray, ElementIndicesAreChecked) {
    const SafeArray v = doubles({1.0, 2.0}, 1);
    EXPECT_EQ(v.element(2).doubleValue(), 2.0);
    // Two indices for a one-dimensional array must be refused even though the first is in range by
    // itself. The empty span below covers the opposite case of too few.
    const LONG two[] = {1, 1};
    for (LONG bad : {0, 3}) {
        EXPECT_TRUE(raisesRuntime([&] { (void)v.element(bad); }, 9, kSubscript));
    }
    EXPECT_TRUE(raisesRuntime([&] { (void)v.element(two); }, 9, kSubscript));
    EXPECT_TRUE(raisesRuntime([&] { (void)v.element(std::span<const LONG>()); }, 9, kSubscript));

    SafeArray w = doubles({1.0});
    EXPECT_TRUE(raisesRuntime([&] { w.put(two, Variant::fromDouble(1.0)); }, 9, kSubscript));
    // The lower bound defaults to 0 here, so with one element index 1 is already just past the
    // end.
    const LONG outside[] = {1};
    EXPECT_TRUE(raisesRuntime([&] { w.put(outside, Variant::fromDouble(1.0)); }, 9, kSubscript));
}

TEST(SafeArray, ElementsComeOutAsTheirOwnType) {
    CountingObject object;
    SafeArray strings = SafeArray::vector(VT_BSTR, 0, 1);
    SafeArray objects = SafeArray::vector(VT_UNKNOWN, 0, 1);
    SafeArray variants = SafeArray::vector(VT_VARIANT, 0, 1);
    SafeArray shorts = SafeArray::vector(VT_I2, 0, 1);
    const LONG at[] = {0};
    strings.put(at, Variant::fromString("Ty"));
    objects.put(at, Variant::fromUnknown(object.unknown()));
    variants.put(at, Variant::fromInt32(8));
    shorts.put(at, Variant::fromInt16(-4));

    const Variant s = strings.element(0);
    EXPECT_EQ(s.type(), VT_BSTR);
    EXPECT_EQ(s.stringValue(), "Ty");
    // Different pointers show that element() copies the string, so the result stays valid after
    // the array changes or goes away.
    EXPECT_NE(s.raw().bstrVal, strings.dataAs<BSTR>()[0]);
    {
        const Variant o = objects.element(0);
        EXPECT_EQ(o.type(), VT_UNKNOWN);
        // The three references belong to the object itself, the array element and o. When o goes
        // out of scope, the count returns to 2 because the array still holds its own.
        EXPECT_EQ(object.refs(), 3u);
    }
    EXPECT_EQ(object.refs(), 2u);
    const Variant v = variants.element(0);
    // An element of a variant array comes out as the value inside it, so the type is VT_I4 and not
    // VT_VARIANT.
    EXPECT_EQ(v.type(), VT_I4);
    EXPECT_EQ(v.int32Value(), 8);
    EXPECT_EQ(shorts.element(0).type(), VT_I2);
    EXPECT_EQ(shorts.element(0).int16Value(), -4);
}

TEST(SafeArray, VariantArrayStoresTheValueBehindAReference) {
    SafeArray a = SafeArray::vector(VT_VARIANT, 0, 1);
    double number = 7.5;
    const LONG at[] = {0};
    a.put(at, byRef(VT_R8, &number));
    // Clearing the variable after put() proves that the number was read at the time of storing.
    // Had the reference been stored, the element would now read 0.0.
    number = 0.0;
    const Variant stored = a.element(0);
    EXPECT_EQ(stored.type(), VT_R8);
    EXPECT_EQ(stored.doubleValue(), 7.5);
}

// One conversion case: value is put into a one-element array of type element, and what the array
// then holds must equal expected.
struct NumericPut {
    const char* name;
    VARTYPE element;
    Variant value;
    double expected; // read back as a double
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const NumericPut& c, std::ostream* os) {
    *os << c.name;
}

// The fixture adds no state; each test run builds its own array from the parameter.
class SafeArrayNumericPut : public ::testing::TestWithParam<NumericPut> {};

// Reads element 0 and switches on the type it really came out with, so a wrongly stored type does
// not pass unnoticed. The array must have one dimension and an element at index 0.
double readBack(const SafeArray& a) {
    const Variant element = a.element(0);
    const VARIANT& v = element.raw();
    switch (v.vt) {
    case VT_I1:
        return v.cVal;
    case VT_UI1:
        return v.bVal;
    case VT_I2:
        return v.iVal;
    case VT_UI2:
        return v.uiVal;
    case VT_I4:
        return v.lVal;
    case VT_UI4:
        return v.ulVal;
    case VT_I8:
        // The 64-bit cases need an explicit cast because a double holds whole numbers exactly only
        // up to 2^53. The values tested here are far below that.
        return static_cast<double>(v.llVal);
    case VT_UI8:
        return static_cast<double>(v.ullVal);
    case VT_R4:
        return v.fltVal;
    case VT_R8:
        return v.dblVal;
    default:
        // ADD_FAILURE records the failure but lets the function go on, so a value must still be
        // returned.
        ADD_FAILURE() << "unexpected element type " << v.vt;
        return 0.0;
    }
}

TEST_P(SafeArrayNumericPut, ConvertsToTheElementType) {
    SafeArray a = SafeArray::vector(GetParam().element, 0, 1);
    const LONG at[] = {0};
    a.put(at, GetParam().value);
    // Exact comparison is fine here, since whole numbers and 0.5 have exact binary forms in both
    // float and double.
    EXPECT_EQ(readBack(a), GetParam().expected);
}

// Fractions round to the nearest whole number and halves go to the even neighbour: 2.5 gives 2,
// 3.5 gives 4, -2.5 gives -2, while -7.75 gives -8. The values 255 and -128 sit exactly on the
// limits of their types. The names become part of the test names, so they must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeArrayNumericPut,
    ::testing::Values(NumericPut{"Int16IntoDouble", VT_R8, Variant::fromInt16(-3), -3.0},
                      NumericPut{"DoubleIntoFloat", VT_R4, Variant::fromDouble(0.5), 0.5},
                      NumericPut{"Int32IntoByte", VT_UI1, Variant::fromInt32(255), 255.0},
                      NumericPut{"HalfRoundsDownToEven", VT_I2, Variant::fromDouble(2.5), 2.0},
                      NumericPut{"HalfRoundsUpToEven", VT_I4, Variant::fromDouble(3.5), 4.0},
                      NumericPut{"NegativeHalf", VT_I2, Variant::fromDouble(-2.5), -2.0},
                      NumericPut{"NearestWhole", VT_I8, Variant::fromDouble(-7.75), -8.0},
                      NumericPut{"Int32IntoInt8", VT_I1, Variant::fromInt32(-128), -128.0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SafeArray, PutOutsideTheElementRangeOverflows) {
    // The range applies to the rounded value: 32767.5 becomes 32768, one too many for VT_I2, and
    // -0.75 becomes -1, which an unsigned type cannot hold. The others are plainly too large or
    // too small, such as 3e9 against a VT_I4 maximum of 2147483647.
    const struct {
        VARTYPE element;
        Variant value;
    } cases[] = {{VT_I2, Variant::fromDouble(32767.5)}, {VT_I2, Variant::fromInt32(-32769)},
                 {VT_UI1, Variant::fromInt16(-1)},      {VT_UI4, Variant::fromDouble(-0.75)},
                 {VT_I4, Variant::fromDouble(3e9)},     {VT_R4, Variant::fromDouble(1e39)},
                 {VT_I8, Variant::fromDouble(9.3e18)}};
    for (const auto& c : cases) {
        SafeArray a = SafeArray::vector(c.element, 0, 1);
        const LONG at[] = {0};
        EXPECT_TRUE(raisesRuntime([&] { a.put(at, c.value); }, 6, kOverflow)) << c.element;
    }
    SafeArray nan = SafeArray::vector(VT_I4, 0, 1);
    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_R8;
    // NaN compares false with everything, so a check that merely asks whether a value is below the
    // minimum or above the maximum would let it through.
    raw.dblVal = std::numeric_limits<double>::quiet_NaN();
    const LONG at[] = {0};
    EXPECT_TRUE(raisesRuntime([&] { nan.put(at, Variant::view(raw)); }, 6, kOverflow));
}

TEST(SafeArray, PutOfAnotherKindIsATypeMismatch) {
    // Conversion stays among the numeric types. A string is not parsed, an integer does not become
    // a boolean, a double does not become a date, 0 does not become a null interface, and empty or
    // null does not become zero.
    const struct {
        VARTYPE element;
        Variant value;
    } cases[] = {{VT_R8, Variant::fromString("1.5")},
                 {VT_BSTR, Variant::fromDouble(1.5)},
                 {VT_R8, Variant()},
                 {VT_BOOL, Variant::fromInt16(1)},
                 {VT_DATE, Variant::fromDouble(1.0)},
                 {VT_UNKNOWN, Variant::fromInt32(0)},
                 {VT_I4, Variant::null()}};
    for (const auto& c : cases) {
        SafeArray a = SafeArray::vector(c.element, 0, 1);
        const LONG at[] = {0};
        EXPECT_TRUE(raisesRuntime([&] { a.put(at, c.value); }, 13, kMismatch)) << c.element;
    }
}

TEST(SafeArray, CopyMoveAndOwnership) {
    SafeArray a = doubles({1.0, 2.0}, 3);
    SafeArray copy = a;
    EXPECT_NE(copy.get(), a.get());
    // The copy keeps the lower bound along with the data, so the second value is at index 3 + 1 =
    // 4.
    EXPECT_EQ(copy.lowerBound(), 3);
    EXPECT_EQ(copy.element(4).doubleValue(), 2.0);

    SAFEARRAY* raw = a.get();
    SafeArray moved = std::move(a);
    EXPECT_EQ(moved.get(), raw);
    EXPECT_FALSE(a);

    copy = moved;
    EXPECT_NE(copy.get(), raw);
    // detach() gives up ownership without destroying the array, and attach() takes it on again.
    // Between the two calls nothing else would free it.
    SAFEARRAY* detached = moved.detach();
    EXPECT_EQ(detached, raw);
    const SafeArray adopted = SafeArray::attach(detached);
    EXPECT_EQ(adopted.get(), raw);
}

TEST(SafeArray, CreationFailures) {
    EXPECT_TRUE(raisesRuntime([] { (void)SafeArray::vector(VT_EMPTY, 0, 1); }, 13, kMismatch));
    EXPECT_TRUE(raisesRuntime([] { (void)SafeArray::vector(VT_DECIMAL, 0, 1); }, 13, kMismatch));
    // Two elements starting at INT32_MAX would need an upper bound of INT32_MAX + 1, which a LONG
    // cannot hold.
    EXPECT_TRUE(raisesRuntime([] { (void)SafeArray::vector(VT_R8, INT32_MAX, 2); }, 6, kOverflow));
    // An empty list of bounds is reported as a bad argument, number 5, and not as a subscript
    // error.
    EXPECT_TRUE(raisesRuntime([] { (void)SafeArray::create(VT_R8, {}); }, 5,
                              "Invalid procedure call or argument"));
    // More elements than memory can hold.
    const Bounds huge[] = {{0, 0x7FFFFFFFu}, {0, 0x7FFFFFFFu}, {0, 0x7FFFFFFFu}};
    // Three dimensions of about 2^31 elements each make about 2^93, more than a 64-bit size can
    // count. The product must be checked as it is formed, or a wrapped result could pass for a
    // small array.
    EXPECT_TRUE(raisesRuntime([&] { (void)SafeArray::create(VT_R8, huge); }, 7, "Out of memory"));
}

} // namespace
