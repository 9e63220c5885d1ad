// The Variant value type.
#include <automation/variant.hpp>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <automation/error.hpp>
#include <automation/text.hpp>

#include "interface_calls.hpp"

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

// ---- Views of typed by-reference variants -----------------------------------
//
// A VT_BYREF | x variant (other than VT_BYREF | VT_VARIANT) holds a pointer to
// a value of type x, not a VARIANT, so reading it as a Variant of type x needs
// a VARIANT somewhere that holds {x, the value}.  Each thread keeps a small
// table of such views, one per by-reference variant, keyed by that variant's
// address: dereferencing the same variant again reuses (and refreshes) its
// entry; a variant not yet in the table takes the entry used longest ago.  A
// view therefore stays valid until kViewSlots other by-reference variants have
// been dereferenced on the same thread after it: the slots are twice the
// largest number of arguments that one dispatched call holds at once.
// The views are shallow: they borrow the BSTR, interface or array the pointer
// leads to and never free it.
constexpr std::size_t kViewSlots = 32;

struct ByRefViews {
    const VARIANT* owner[kViewSlots]{};
    std::uint64_t lastUse[kViewSlots]{};
    VARIANT view[kViewSlots]{};
    std::uint64_t clock = 0;

    VARIANT& slotFor(const VARIANT* variant) noexcept {
        std::size_t pick = 0;
        bool found = false;
        for (std::size_t i = 0; i < kViewSlots; ++i) {
            if (owner[i] == variant) {
                pick = i;
                found = true;
                break;
            }
            if (lastUse[i] < lastUse[pick]) {
                pick = i;
            }
        }
        if (!found) {
            owner[pick] = variant;
        }
        lastUse[pick] = ++clock;
        VariantInit(&view[pick]);
        return view[pick];
    }
};

thread_local ByRefViews byRefViews;

// Loads size bytes from where the by-reference variant points.
void load(VARIANT& view, const void* from, std::size_t size) noexcept {
    std::memcpy(&view.llVal, from, size);
}

// The view of a typed by-reference variant.  A null pointer reads as VT_ERROR
// E_POINTER and a type that cannot be read as VT_ERROR DISP_E_BADVARTYPE, so
// conversions reject them as values of the wrong kind.
VARIANT shallowViewOf(const VARIANT& byRef) noexcept {
    VARIANT view;
    VariantInit(&view);
    const auto vt = static_cast<VARTYPE>(byRef.vt & ~VT_BYREF);
    if (!byRef.byref) {
        view.vt = VT_ERROR;
        view.scode = E_POINTER;
        return view;
    }
    std::size_t size = 0;
    if (vt & VT_ARRAY) {
        size = sizeof(SAFEARRAY*);
    } else {
        switch (vt) {
        case VT_I1:
        case VT_UI1:
            size = 1;
            break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            size = 2;
            break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            size = 4;
            break;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            size = 8;
            break;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            size = sizeof(void*);
            break;
        default:
            break;
        }
    }
    if (size == 0) {
        view.vt = VT_ERROR;
        view.scode = DISP_E_BADVARTYPE;
        return view;
    }
    view.vt = vt;
    load(view, byRef.byref, size);
    return view;
}

const VARIANT& viewOf(const VARIANT& byRef) noexcept {
    VARIANT& view = byRefViews.slotFor(&byRef);
    view = shallowViewOf(byRef);
    return view;
}

// How many VT_BYREF | VT_VARIANT links are followed before a chain is taken
// to be a cycle.
constexpr int kMaxVariantLinks = 16;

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

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        VariantClear(&v_);
        v_ = other.v_;
        VariantInit(&other.v_);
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

VARIANT Variant::detach() noexcept {
    const VARIANT out = v_;
    VariantInit(&v_);
    return out;
}

// A value that VariantClear cannot free (an unknown type, a locked array) is
// abandoned rather than left for the out-parameter to overwrite half-way.
VARIANT* Variant::receive() noexcept {
    VariantClear(&v_);
    VariantInit(&v_);
    return &v_;
}

VARIANT Variant::shallowValue(const VARIANT& v) noexcept {
    const VARIANT* target = &v;
    for (int link = 0; target->vt == (VT_BYREF | VT_VARIANT); ++link) {
        if (!target->pvarVal || link == kMaxVariantLinks) {
            VARIANT error;
            VariantInit(&error);
            error.vt = VT_ERROR;
            error.scode = target->pvarVal ? DISP_E_BADVARTYPE : E_POINTER;
            return error;
        }
        target = target->pvarVal;
    }
    return (target->vt & VT_BYREF) ? shallowViewOf(*target) : *target;
}

// VT_BYREF | VT_VARIANT leads to the caller's own VARIANT, which is returned
// itself (links of such variants are followed).  Any other by-reference type
// is read through the per-thread views above.
const Variant& Variant::dereferenced() const noexcept {
    const VARIANT* target = &v_;
    for (int link = 0; target->vt == (VT_BYREF | VT_VARIANT); ++link) {
        if (!target->pvarVal || link == kMaxVariantLinks) {
            VARIANT& error = byRefViews.slotFor(&v_);
            error.vt = VT_ERROR;
            error.scode = target->pvarVal ? DISP_E_BADVARTYPE : E_POINTER;
            return view(error);
        }
        target = target->pvarVal;
    }
    if (target->vt & VT_BYREF) {
        return view(viewOf(*target));
    }
    return view(*target);
}

SafeArrayView Variant::array() const noexcept {
    if ((v_.vt & VT_ARRAY) == 0) {
        return SafeArrayView();
    }
    if (v_.vt & VT_BYREF) {
        return SafeArrayView(v_.pparray ? *v_.pparray : nullptr);
    }
    return SafeArrayView(v_.parray);
}

std::string Variant::bstrToUtf8Local(BSTR b) {
    return bstrToUtf8(b);
}

} // namespace automation
