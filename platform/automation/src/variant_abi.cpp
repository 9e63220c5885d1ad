// VARIANT helpers: initialising, clearing and copying.
//
// What a variant owns depends on its type alone: a BSTR (VT_BSTR), one
// reference to an interface (VT_UNKNOWN, VT_DISPATCH) or a safe array
// (VT_ARRAY | x).  A by-reference variant (VT_BYREF | x) points at storage that
// belongs to someone else and owns nothing.
#include <automation/abi.h>

#include "interface_calls.hpp"
#include "nested_copy.hpp"
#include "vartype_facts.hpp"

namespace automation::detail {

// The copy is made before the destination is cleared, so that a source that
// lives inside the destination's own data (an element of its array, say) is
// still intact when it is read.  The destination is cleared in every case once
// the source's type is known to be valid: after a failed copy it is VT_EMPTY.
HRESULT copyVariant(VARIANT& dest, const VARIANT& src, int depth) noexcept {
    if (&dest == &src) {
        return S_OK;
    }
    const VARTYPE vt = src.vt;
    if (!isValidVariantType(vt)) {
        return DISP_E_BADVARTYPE;
    }

    VARIANT copy = src;
    HRESULT copied = S_OK;
    if ((vt & VT_BYREF) == 0) {
        if (vt & VT_ARRAY) {
            copied = copyArray(src.parray, &copy.parray, depth);
        } else if (vt == VT_BSTR && src.bstrVal) {
            copy.bstrVal = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
            copied = copy.bstrVal ? S_OK : E_OUTOFMEMORY;
        } else if (vt == VT_UNKNOWN) {
            addRef(src.punkVal);
        } else if (vt == VT_DISPATCH) {
            addRef(src.pdispVal);
        }
    }
    if (FAILED(copied)) {
        VariantInit(&copy);
    }

    const HRESULT cleared = VariantClear(&dest);
    if (FAILED(cleared)) {
        VariantClear(&copy);
        return cleared;
    }
    dest = copy;
    return copied;
}

} // namespace automation::detail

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
    if (!automation::detail::isValidVariantType(vt)) {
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

// Arrays nested more deeply than the run time follows are not copied
// (E_INVALIDARG, the destination left empty).
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) {
        return E_INVALIDARG;
    }
    return automation::detail::copyVariant(*pvargDest, *pvargSrc, 0);
}

} // extern "C"
