// VARIANT helpers: initialising, clearing and copying.
//
// What a variant owns depends on its type alone: a BSTR (VT_BSTR), one
// reference to an interface (VT_UNKNOWN, VT_DISPATCH) or a safe array
// (VT_ARRAY | x).  A by-reference variant (VT_BYREF | x) points at storage that
// belongs to someone else and owns nothing.
#include <automation/abi.h>

#include "interface_calls.hpp"

namespace {

// Element types that a variant may hold directly or by reference.
bool isScalarType(VARTYPE base) noexcept {
    switch (base) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
    case VT_DECIMAL:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return true;
    default:
        return false;
    }
}

// Element types of the safe arrays that SafeArrayCreate makes.
bool isArrayElementType(VARTYPE base) noexcept {
    return base == VT_VARIANT || (base != VT_DECIMAL && isScalarType(base));
}

// VT_EMPTY and VT_NULL stand alone; VT_VARIANT exists only by reference or
// as an array's element type; no other flag bits than VT_ARRAY and VT_BYREF.
bool isValidType(VARTYPE vt) noexcept {
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE flags = vt & static_cast<VARTYPE>(~VT_TYPEMASK);
    if ((flags & static_cast<VARTYPE>(~(VT_ARRAY | VT_BYREF))) != 0) {
        return false;
    }
    if (flags & VT_ARRAY) {
        return isArrayElementType(base);
    }
    if (flags & VT_BYREF) {
        return base == VT_VARIANT || isScalarType(base);
    }
    return base == VT_EMPTY || base == VT_NULL || isScalarType(base);
}

} // namespace

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) {
        return;
    }
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = 0;
    pvarg->wReserved2 = 0;
    pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

// A variant of an unknown type is left untouched: nothing can be known about
// what it owns.  A variant holding a locked array is also left as it is, with
// the array's DISP_E_ARRAYISLOCKED.
HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) {
        return E_INVALIDARG;
    }
    const VARTYPE vt = pvarg->vt;
    if (!isValidType(vt)) {
        return DISP_E_BADVARTYPE;
    }
    if ((vt & VT_BYREF) == 0) {
        if (vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr)) {
                return hr;
            }
        } else if (vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (vt == VT_UNKNOWN) {
            automation::detail::release(pvarg->punkVal);
        } else if (vt == VT_DISPATCH) {
            automation::detail::release(pvarg->pdispVal);
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

// The copy is made before the destination is cleared, so that a source that
// lives inside the destination's own data (an element of its array, say) is
// still intact when it is read.  The destination is cleared in every case once
// the source's type is known to be valid: after a failed copy it is VT_EMPTY.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) {
        return E_INVALIDARG;
    }
    if (pvargDest == pvargSrc) {
        return S_OK;
    }
    const VARTYPE vt = pvargSrc->vt;
    if (!isValidType(vt)) {
        return DISP_E_BADVARTYPE;
    }

    VARIANT copy = *pvargSrc;
    HRESULT copied = S_OK;
    if ((vt & VT_BYREF) == 0) {
        if (vt & VT_ARRAY) {
            copied = SafeArrayCopy(pvargSrc->parray, &copy.parray);
        } else if (vt == VT_BSTR && pvargSrc->bstrVal) {
            copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
            copied = copy.bstrVal ? S_OK : E_OUTOFMEMORY;
        } else if (vt == VT_UNKNOWN) {
            automation::detail::addRef(pvargSrc->punkVal);
        } else if (vt == VT_DISPATCH) {
            automation::detail::addRef(pvargSrc->pdispVal);
        }
    }
    if (FAILED(copied)) {
        VariantInit(&copy);
    }

    const HRESULT cleared = VariantClear(pvargDest);
    if (FAILED(cleared)) {
        VariantClear(&copy);
        return cleared;
    }
    *pvargDest = copy;
    return copied;
}

} // extern "C"
