// By-reference values of every type are read exactly as the same values held
// by value: through the C++ conversions, the collection index, arrays, and
// the arguments of IDispatch::Invoke.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "counting_object.hpp"
#include "dispatch_client.hpp"
#include <automation/convert.hpp>
#include <automation/dispatch.hpp>
#include <automation/keyed_collection.hpp>
#include <automation/safearray.hpp>

using namespace automation;

namespace {

// ---- The values: one of each type a variant may reference ----------------------

// A decimal: scale, sign and the low 64 bits of the magnitude.
VARIANT decimalVariant(unsigned char scale, bool negative, std::uint64_t magnitude) {
    VARIANT v;
    VariantInit(&v);
    // A decimal spans 16 bytes: a reserved word, scale, sign, the high 32 bits of the magnitude,
    // left zero here, and the low 64 bits from byte 8. Scale 2 with magnitude 275 means 2.75.
    unsigned char bytes[16] = {};
    bytes[2] = scale;
    bytes[3] = negative ? 0x80 : 0;
    std::memcpy(bytes + 8, &magnitude, sizeof magnitude);
    std::memcpy(&v, bytes, sizeof bytes);
    // Must follow the copy, since vt shares its two bytes with the reserved word that memcpy has
    // just zeroed.
    v.vt = VT_DECIMAL;
    return v;
}

// Writes the value's bytes at the start of the union, where its simple members all begin, so one
// function serves every plain type. The caller pairs vt with a T of the matching size, such as
// VT_I2 with a 16-bit integer.
template <class T>
VARIANT scalar(VARTYPE vt, T value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    std::memcpy(&v.llVal, &value, sizeof value);
    return v;
}

// Static storage lets the DISPATCH and UNKNOWN makers use it without capturing anything, and keeps
// it alive through every test.
abi_testing::CountingObject object;

// make is a function, so each test builds a fresh value. name becomes the end of the test's name,
// so it must be unique and hold only letters and digits.
struct TypeCase {
    std::string name;
    std::function<Variant()> make; // the value, held by value
};

// GoogleTest finds this by argument lookup and shows the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.name;
}

Variant adopt(VARIANT v) {
    return Variant::attach(v);
}

// Includes values that conversions may refuse, since failures have to match too: UI4 and UI8 lie
// beyond the signed range of their width, WordText is no number, and InvalidDECIMAL has scale 29
// where a decimal allows at most 28.
std::vector<TypeCase> typeCases() {
    return {
        {"I1", [] { return adopt(scalar<std::int8_t>(VT_I1, -3)); }},
        {"UI1", [] { return adopt(scalar<std::uint8_t>(VT_UI1, 200)); }},
        {"I2", [] { return Variant::fromInt16(-300); }},
        {"UI2", [] { return adopt(scalar<std::uint16_t>(VT_UI2, 60000)); }},
        {"I4", [] { return Variant::fromInt32(-70000); }},
        {"UI4", [] { return adopt(scalar<std::uint32_t>(VT_UI4, 4000000000u)); }},
        {"INT", [] { return adopt(scalar<std::int32_t>(VT_INT, 12)); }},
        {"UINT", [] { return adopt(scalar<std::uint32_t>(VT_UINT, 7)); }},
        {"I8", [] { return adopt(scalar<std::int64_t>(VT_I8, -(std::int64_t{1} << 40))); }},
        {"UI8", [] { return adopt(scalar<std::uint64_t>(VT_UI8, std::uint64_t{1} << 63)); }},
        {"R4", [] { return adopt(scalar<float>(VT_R4, 1.5f)); }},
        {"R8", [] { return Variant::fromDouble(2.5); }},
        {"CY", [] { return adopt(scalar<std::int64_t>(VT_CY, 12345)); }},
        {"DATE", [] { return Variant::fromDate(Date{45000.25}); }},
        {"BOOL", [] { return Variant::fromBool(true); }},
        {"NumberText", [] { return Variant::fromString("7.5"); }},
        {"WordText", [] { return Variant::fromString("Dz"); }},
        {"ERROR", [] { return adopt(scalar<SCODE>(VT_ERROR, E_FAIL)); }},
        {"DECIMAL", [] { return adopt(decimalVariant(2, false, 275)); }},
        {"NegativeDECIMAL", [] { return adopt(decimalVariant(1, true, 125)); }},
        {"InvalidDECIMAL", [] { return adopt(decimalVariant(29, false, 1)); }},
        {"DISPATCH", [] { return Variant::fromDispatch(object.dispatch()); }},
        {"UNKNOWN", [] { return Variant::fromUnknown(object.unknown()); }},
        {"ARRAY", [] { return Variant::fromArray(SafeArray::vector(VT_R8, 0, 2)); }},
    };
}

// The two by-reference forms of a value: VT_BYREF | its type, pointing at
// its storage (a decimal fills the whole VARIANT, the others its value part),
// and VT_BYREF | VT_VARIANT, pointing at the VARIANT.
VARIANT typedReference(const Variant& value) {
    // The reference only borrows this storage, so value must outlive it. The cast is needed
    // because the pointer fields of a VARIANT are not const.
    VARIANT& raw = const_cast<VARIANT&>(value.raw());
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = static_cast<VARTYPE>(VT_BYREF | raw.vt);
    ref.byref = raw.vt == VT_DECIMAL ? static_cast<void*>(&raw) : static_cast<void*>(&raw.llVal);
    return ref;
}

VARIANT variantReference(const Variant& value) {
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_VARIANT;
    // Here vt says nothing of the real type; a reader has to follow the pointer and look at the vt
    // of the VARIANT it finds.
    ref.pvarVal = const_cast<VARIANT*>(&value.raw());
    return ref;
}

// What a conversion gives: its result as text, or the error it raises.
template <class F>
std::string outcome(F&& f) {
    // Turns a failure into text that can be compared, so a reference must fail with the same error
    // number as the value. Other exceptions pass through and fail the test.
    try {
        return f();
    } catch (const Error& e) {
        return "error " + std::to_string(e.number());
    }
}

// Gives one line per conversion, so a single string comparison covers them all and a mismatch
// shows which one differs. For the decimal 2.75 the lines include "toInt16: 3" and "toText: 2.75".
std::string conversions(const Variant& v) {
    std::string all;
    // Runs each conversion through outcome, so one that raises an error does not keep the later
    // ones from running.
    const auto add = [&](const char* name, const std::function<std::string()>& f) {
        all += std::string(name) + ": " + outcome(f) + "\n";
    };
    add("isNumeric", [&] { return std::string(isNumeric(v) ? "yes" : "no"); });
    add("toDouble", [&] { return doubleToInvariantText(toDouble(v)); });
    add("toInt16", [&] { return std::to_string(toInt16(v)); });
    add("toInt32", [&] { return std::to_string(toInt32(v)); });
    add("toBool", [&] { return std::string(toBool(v) ? "True" : "False"); });
    add("toDate", [&] { return doubleToInvariantText(toDate(v).days); });
    add("toText", [&] { return toText(v); });
    add("position", [&] {
        const auto position = collectionPosition(v);
        return position ? doubleToInvariantText(*position) : std::string("key");
    });
    // Stores v in an array of variants and reads it back. The type is part of the text, so an
    // element that kept its VT_BYREF bit would differ from the one stored by value.
    add("stored", [&] {
        SafeArray a = SafeArray::vector(VT_VARIANT, 0, 1);
        const LONG at[] = {0};
        a.put(at, v);
        const Variant element = a.element(0);
        return std::to_string(element.type()) + " " + toText(element);
    });
    return all;
}

class ByReference : public ::testing::TestWithParam<TypeCase> {
protected:
    // LC_ALL overrides LANG and the other LC_ variables, so code that takes its locale from the
    // environment sees the C locale whatever the machine's settings.
    void SetUp() override { setenv("LC_ALL", "C", 1); }
};

INSTANTIATE_TEST_SUITE_P(EveryType, ByReference, ::testing::ValuesIn(typeCases()),
                         [](const auto& p) { return p.param.name; });

TEST_P(ByReference, ConvertsExactlyAsByValue) {
    const Variant value = GetParam().make();
    // The expected text comes from the same conversions, so this proves agreement between the
    // forms, not that the numbers are right; ReadsItsValue pins actual results for a decimal.
    const std::string expected = conversions(value);
    VARIANT typed = typedReference(value);
    VARIANT linked = variantReference(value);
    EXPECT_EQ(conversions(Variant::view(typed)), expected);
    EXPECT_EQ(conversions(Variant::view(linked)), expected);
}

TEST(ByReferenceDecimal, ReadsItsValue) {
    const Variant value = adopt(decimalVariant(2, false, 275));
    VARIANT typed = typedReference(value);
    EXPECT_EQ(toDouble(Variant::view(typed)), 2.75);
    // 2.75 is rounded, not cut off, which would give 2.
    EXPECT_EQ(toInt16(Variant::view(typed)), 3);
    EXPECT_EQ(toText(Variant::view(typed)), "2.75");
}

// ---- Through IDispatch::Invoke ----------------------------------------------------

ModuleCounter& echoModule() {
    // Constructed on first use, so Interface can take its address whatever the order of static
    // initialization.
    static ModuleCounter counter;
    return counter;
}

// Gives back each argument as its member's parameter type received it.
class Echo final : public DispatchObject<Echo> {
public:
    static const InterfaceDesc& Interface();

    double Double(double x) const { return x; }
    std::int16_t Int16(std::int16_t x) const { return x; }
    std::int32_t Int32(std::int32_t x) const { return x; }
    bool Bool(bool x) const { return x; }
    Date DateOf(Date x) const { return x; }
    // Returns a copy, because a string_view does not own its characters.
    std::string Text(std::string_view x) const { return std::string(x); }
    // Takes the variant without converting it, so its result shows the type in which the argument
    // arrived.
    Variant Value(const Variant& x) const { return x; }

private:
    // Private, so an Echo cannot be a local variable or be deleted from outside; the test holds it
    // through a ComPtr.
    ~Echo() override = default;
};

const InterfaceDesc& Echo::Interface() {
    // The ids 1 to 7 are the ones that calls loops over, so a member added here is tested only
    // once the bound of that loop is raised too.
    static const InterfaceDesc desc{
        "_Echo",
        Guid::parse("7a3e91c4-0b52-4d8e-9f16-2c7d5e8a1b01"),
        "Echo",
        Guid::parse("7a3e91c4-0b52-4d8e-9f16-2c7d5e8a1b02"),
        "Gives back its arguments.",
        0,
        &echoModule(),
        {
            method<&Echo::Double>("Double", 1, {byRefParam("X")}),
            method<&Echo::Int16>("Int16", 2, {byRefParam("X")}),
            method<&Echo::Int32>("Int32", 3, {byRefParam("X")}),
            method<&Echo::Bool>("Bool", 4, {byRefParam("X")}),
            method<&Echo::DateOf>("DateOf", 5, {byRefParam("X")}),
            method<&Echo::Text>("Text", 6, {byRefParam("X")}),
            method<&Echo::Value>("Value", 7, {byRefParam("X")}),
        },
    };
    return desc;
}

// Every member called with arg: each result's type and text, or its failure.
std::string calls(IDispatch* echo, const VARIANT& arg) {
    std::string all;
    for (DISPID id = 1; id <= 7; ++id) {
        VARIANT args[] = {arg};
        // One positional argument and no named ones, so the pointer to named ids may be null.
        DISPPARAMS params{args, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        // Zeroed so that a failure which fills in no record prints scode 0 and leaves null strings
        // to free.
        EXCEPINFO info{};
        const HRESULT hr =
            echo->Invoke(id, IID_NULL, 0x409, DISPATCH_METHOD, &params, &result, &info, nullptr);
        // Attached before hr is looked at, so the result is released on both paths.
        const Variant r = Variant::attach(result);
        all += std::to_string(id) + ": ";
        if (hr == S_OK) {
            // The call can succeed with a result that has no text, so toText goes through outcome
            // as well.
            all += std::to_string(r.type()) + " " + outcome([&] { return toText(r); });
        } else {
            all += "hr " + std::to_string(hr) + " scode " + std::to_string(info.scode);
        }
        all += "\n";
        // The caller of Invoke frees these strings; SysFreeString accepts null when none was set.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
    }
    return all;
}

TEST_P(ByReference, InvokeReadsArgumentsExactlyAsByValue) {
    const ComPtr<Echo> echo = make<Echo>();
    const Variant value = GetParam().make();
    // Holds failures as well as results: where a member refuses the plain value, it must refuse
    // both references with the same hr and scode.
    const std::string expected = calls(echo->dispatch(), value.raw());
    EXPECT_EQ(calls(echo->dispatch(), typedReference(value)), expected);
    EXPECT_EQ(calls(echo->dispatch(), variantReference(value)), expected);
}

} // namespace
