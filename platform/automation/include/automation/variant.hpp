// The Variant value type: an owning, layout-compatible wrapper of VARIANT.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <automation/abi.h>
#include <automation/com_ptr.hpp>
#include <automation/safearray.hpp>

namespace automation {

class ValueView;

// A date: days since 30 December 1899 00:00, the fraction being the time of day.
struct Date {
    double days = 0.0;
    friend bool operator==(const Date&, const Date&) = default;
};

// Owns its VARIANT: copying copies the value (strings, arrays, references),
// destruction clears it.  A Variant has exactly the size and layout of a
// VARIANT, so a VARIANT that someone else owns can be read through view().
class AUTOMATION_API Variant {
public:
    // Written here rather than as calls of VariantInit and VariantClear, with
    // the same effect: the per-sample paths make and drop several empty
    // variants per call.
    Variant() noexcept { empty(v_); }
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept : v_(other.v_) { empty(other.v_); }
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            if (v_.vt != VT_EMPTY) {
                VariantClear(&v_);
            }
            v_ = other.v_;
            empty(other.v_);
        }
        return *this;
    }
    ~Variant() {
        if (v_.vt != VT_EMPTY) {
            VariantClear(&v_);
        }
    }

    static Variant null();
    static Variant fromBool(bool value);
    static Variant fromInt16(std::int16_t value);
    static Variant fromInt32(std::int32_t value);
    static Variant fromDouble(double value);
    static Variant fromDate(Date value);
    static Variant fromString(std::string_view utf8);
    static Variant fromArray(SafeArray array);
    // Holds a new reference to the object (null gives VT_DISPATCH holding null).
    static Variant fromDispatch(IDispatch* object);
    static Variant fromUnknown(IUnknown* object);
    // Adopts a VARIANT whose contents the caller owned; v is left VT_EMPTY.
    static Variant attach(VARIANT& v) noexcept;
    // Reads a VARIANT owned elsewhere without copying it.
    static const Variant& view(const VARIANT& v) noexcept {
        return *reinterpret_cast<const Variant*>(&v);
    }

    // Hands the VARIANT to the caller, who then owns its contents; *this becomes empty.
    VARIANT detach() noexcept {
        const VARIANT out = v_;
        empty(v_);
        return out;
    }
    const VARIANT& raw() const noexcept { return v_; }
    // Clears the value and gives the VARIANT for filling by an out-parameter.
    VARIANT* receive() noexcept;

    VARTYPE type() const noexcept { return v_.vt; }
    bool isEmpty() const noexcept { return v_.vt == VT_EMPTY; }
    bool isNull() const noexcept { return v_.vt == VT_NULL; }
    bool isArray() const noexcept { return (v_.vt & VT_ARRAY) != 0; }
    bool isByRef() const noexcept { return (v_.vt & VT_BYREF) != 0; }

    // The value behind this variant, by-reference links followed, as a view
    // held by value (see ValueView).
    ValueView resolve() const noexcept;
    static ValueView resolve(const VARIANT& v) noexcept; // inline, after ValueView

    // Typed reads without conversion; the caller has checked type().
    bool boolValue() const noexcept { return v_.boolVal != 0; }
    std::int16_t int16Value() const noexcept { return v_.iVal; }
    std::int32_t int32Value() const noexcept { return v_.lVal; }
    double doubleValue() const noexcept { return v_.dblVal; }
    Date dateValue() const noexcept { return Date{v_.date}; }
    std::string stringValue() const { return bstrToUtf8Local(v_.bstrVal); }
    IDispatch* dispatchValue() const noexcept { return v_.pdispVal; }
    IUnknown* unknownValue() const noexcept { return v_.punkVal; }
    // The array this variant holds or, by-reference links followed, refers
    // to; an empty view when there is none.
    SafeArrayView array() const noexcept;

private:
    // What VariantInit makes of v.
    static void empty(VARIANT& v) noexcept {
        v.vt = VT_EMPTY;
        v.wReserved1 = 0;
        v.wReserved2 = 0;
        v.wReserved3 = 0;
        v.llVal = 0;
    }
    static std::string bstrToUtf8Local(BSTR b);
    // resolve() for a by-reference variant.
    static ValueView resolveLinks(const VARIANT& v) noexcept;
    VARIANT v_;
};

static_assert(sizeof(Variant) == sizeof(VARIANT));

// The value a variant stands for, by-reference links followed: a VARIANT of
// the value's own type (VT_BYREF | VT_R8 gives VT_R8, VT_BYREF | VT_DECIMAL
// gives VT_DECIMAL, VT_BYREF | VT_VARIANT the referenced variant's value, as
// many links deep as they go up to 16).  It is read exactly as the same value
// held by value would be.  The view borrows the string, interface or array it
// names and never frees it; it holds the value as it was when it was made,
// and is valid as long as what it borrows lives.  A reference that leads
// nowhere reads as VT_ERROR E_POINTER, a type that cannot be referenced or a
// chain of links too long as VT_ERROR DISP_E_BADVARTYPE, so that conversions
// refuse them as values of the wrong kind.
class ValueView {
public:
    explicit ValueView(const VARIANT& value) noexcept : v_(value) {}

    const Variant& get() const noexcept { return Variant::view(v_); }
    const Variant& operator*() const noexcept { return get(); }
    const Variant* operator->() const noexcept { return &get(); }
    const VARIANT& raw() const noexcept { return v_; }

private:
    VARIANT v_;
};

// A value held by value is its own view: no call for the common case.
inline ValueView Variant::resolve(const VARIANT& v) noexcept {
    return (v.vt & VT_BYREF) ? resolveLinks(v) : ValueView(v);
}
inline ValueView Variant::resolve() const noexcept {
    return resolve(v_);
}

} // namespace automation
