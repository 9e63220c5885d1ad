// The Variant value type.
#include <automation/variant.hpp>

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include <automation/error.hpp>
#include <automation/text.hpp>

#include "interface_calls.hpp"
#include "vartype_facts.hpp"

namespace automation {
namespace {

// Copies src into dest, which is empty; failures are raised.
void copyInto(VARIANT& dest, const VARIANT& src) {
    const HRESULT hr = VariantCopy(&dest, &src);
    if (hr == E_OUTOFMEMORY) {
        throw std::bad_alloc();
    }
    if (FAILED(hr)) {
        // The source's type is not one a variant can hold.
        raise(RuntimeError::TypeMismatch);
    }
}

// How many VT_BYREF | VT_VARIANT links are followed before a chain is taken
// to be a cycle.
constexpr int kMaxVariantLinks = 16;

VARIANT errorValue(SCODE scode) noexcept {
    VARIANT error;
    VariantInit(&error);
    error.vt = VT_ERROR;
    error.scode = scode;
    return error;
}

// The value a typed by-reference variant (VT_BYREF | x, x not VT_VARIANT)
// points at, as a variant of type x.  The pointee fills `size` bytes of the
// value part, or the whole VARIANT for a value larger than that part (a
// decimal, whose first word stands where vt does).
VARIANT valueBehind(const VARIANT& byRef) noexcept {
    const auto vt = static_cast<VARTYPE>(byRef.vt & ~VT_BYREF);
    if (!byRef.byref) {
        return errorValue(E_POINTER);
    }
    std::size_t size = sizeof(SAFEARRAY*);
    if ((vt & VT_ARRAY) == 0) {
        const detail::VarTypeFacts& facts = detail::factsOf(vt);
        size = facts.byReference ? facts.size : 0;
    }
    if (size == 0) {
        return errorValue(DISP_E_BADVARTYPE);
    }
    VARIANT view;
    VariantInit(&view);
    if (size > sizeof view.llVal) {
        std::memcpy(&view, byRef.byref, size);
    } else {
        std::memcpy(&view.llVal, byRef.byref, size);
    }
    view.vt = vt;
    return view;
}

} // namespace

Variant::Variant(const Variant& other) {
    VariantInit(&v_);
    copyInto(v_, other.v_);
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        Variant copy(other);
        std::swap(v_, copy.v_);
    }
    return *this;
}

Variant Variant::null() {
    Variant v;
    v.v_.vt = VT_NULL;
    return v;
}

Variant Variant::fromBool(bool value) {
    Variant v;
    v.v_.vt = VT_BOOL;
    v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::fromInt16(std::int16_t value) {
    Variant v;
    v.v_.vt = VT_I2;
    v.v_.iVal = value;
    return v;
}

Variant Variant::fromInt32(std::int32_t value) {
    Variant v;
    v.v_.vt = VT_I4;
    v.v_.lVal = value;
    return v;
}

Variant Variant::fromDouble(double value) {
    Variant v;
    v.v_.vt = VT_R8;
    v.v_.dblVal = value;
    return v;
}

Variant Variant::fromDate(Date value) {
    Variant v;
    v.v_.vt = VT_DATE;
    v.v_.date = value.days;
    return v;
}

Variant Variant::fromString(std::string_view utf8) {
    Variant v;
    v.v_.bstrVal = allocBstr(utf8);
    v.v_.vt = VT_BSTR;
    return v;
}

// An array without a descriptor (a null SafeArray) becomes VT_ARRAY | VT_VARIANT
// holding null, the form of an array that has not been dimensioned.
Variant Variant::fromArray(SafeArray array) {
    VARTYPE element = VT_VARIANT;
    if (array && FAILED(SafeArrayGetVartype(array.get(), &element))) {
        raise(RuntimeError::TypeMismatch);
    }
    Variant v;
    v.v_.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    v.v_.parray = array.detach();
    return v;
}

Variant Variant::fromDispatch(IDispatch* object) {
    Variant v;
    detail::addRef(object);
    v.v_.vt = VT_DISPATCH;
    v.v_.pdispVal = object;
    return v;
}

Variant Variant::fromUnknown(IUnknown* object) {
    Variant v;
    detail::addRef(object);
    v.v_.vt = VT_UNKNOWN;
    v.v_.punkVal = object;
    return v;
}

Variant Variant::attach(VARIANT& v) noexcept {
    Variant out;
    out.v_ = v;
    VariantInit(&v);
    return out;
}

// A value that VariantClear cannot free (an unknown type, a locked array) is
// abandoned rather than left for the out-parameter to overwrite half-way.
VARIANT* Variant::receive() noexcept {
    VariantClear(&v_);
    VariantInit(&v_);
    return &v_;
}

ValueView Variant::resolveLinks(const VARIANT& v) noexcept {
    const VARIANT* target = &v;
    for (int link = 0; target->vt == (VT_BYREF | VT_VARIANT); ++link) {
        if (!target->pvarVal) {
            return ValueView(errorValue(E_POINTER));
        }
        if (link == kMaxVariantLinks) {
            return ValueView(errorValue(DISP_E_BADVARTYPE));
        }
        target = target->pvarVal;
    }
    return ValueView((target->vt & VT_BYREF) ? valueBehind(*target) : *target);
}

SafeArrayView Variant::array() const noexcept {
    const ValueView value = resolve();
    return (value.raw().vt & VT_ARRAY) ? SafeArrayView(value.raw().parray) : SafeArrayView();
}

std::string Variant::bstrToUtf8Local(BSTR b) {
    return bstrToUtf8(b);
}

} // namespace automation
