// SAFEARRAY helpers.
//
// A safe array made here is two blocks of memory:
//
//     descriptor block: [ unused : 4 ][ element VARTYPE : 4 ][ SAFEARRAY with cDims bounds ]
//                                                            ^ the SAFEARRAY*
//     data block:       the elements, zero-filled at creation
//
// The VARTYPE sits in the 4 bytes before the descriptor (FADF_HAVEVARTYPE);
// the 8-byte prefix keeps the descriptor, which holds a pointer, 8-byte
// aligned.  rgsabound lists the dimensions from the last to the first, while
// every function that takes bounds or indices (SafeArrayCreate's rgsabound,
// rgIndices, nDim) counts them first dimension first.  In memory the first
// index varies fastest: element (i, j) of an array with r rows starting at 0
// is element i + j * r.
//
// What the elements own follows the FADF_BSTR, FADF_VARIANT, FADF_UNKNOWN and
// FADF_DISPATCH flags.  Descriptors flagged FADF_AUTO, FADF_STATIC or
// FADF_EMBEDDED belong to whoever built them: destroying such an array
// releases its elements but frees no memory.
#include <automation/abi.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "interface_calls.hpp"
#include "nested_copy.hpp"
#include "vartype_facts.hpp"

namespace {

constexpr std::size_t kPrefixBytes = 8;
constexpr USHORT kOwnedElsewhere = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
constexpr USHORT kOwningElements = FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN | FADF_DISPATCH;
// An array that SafeArrayCreate made keeps its elements in the descriptor's
// own block, after the descriptor: one allocation instead of two for the
// arrays that conversions return one per call.  The first word of the
// block's prefix (the vartype is its second) says so; a copy's is 0.
constexpr std::uint32_t kDataInBlock = 1;
constexpr std::size_t kDataAlignment = 16;
// Far more than any caller needs, and keeps the count from wrapping.
constexpr ULONG kMaxLocks = 0xFFFF;

// The size of one element, or 0 for a type that arrays cannot hold.
ULONG elementSize(VARTYPE vt) noexcept {
    const automation::detail::VarTypeFacts& facts = automation::detail::factsOf(vt);
    return facts.arrayElement ? facts.size : 0;
}

USHORT featuresFor(VARTYPE vt) noexcept {
    return FADF_HAVEVARTYPE | automation::detail::factsOf(vt).arrayFeature;
}

unsigned char* prefixOf(SAFEARRAY* psa) noexcept {
    return reinterpret_cast<unsigned char*>(psa) - kPrefixBytes;
}

void storeVartype(SAFEARRAY* psa, VARTYPE vt) noexcept {
    const DWORD value = vt;
    std::memcpy(prefixOf(psa) + kPrefixBytes - sizeof value, &value, sizeof value);
}

DWORD loadVartype(SAFEARRAY* psa) noexcept {
    DWORD value = 0;
    std::memcpy(&value, prefixOf(psa) + kPrefixBytes - sizeof value, sizeof value);
    return value;
}

// The bound of dimension dim, counted from 0 = first dimension.
SAFEARRAYBOUND& boundOf(SAFEARRAY* psa, UINT dim) noexcept {
    SAFEARRAYBOUND* bounds = psa->rgsabound;
    return bounds[psa->cDims - 1 - dim];
}

bool multiply(std::size_t a, std::size_t b, std::size_t& product) noexcept {
    if (b != 0 && a > SIZE_MAX / b) {
        return false;
    }
    product = a * b;
    return true;
}

// The number of elements and of data bytes; false when they overflow.
bool measure(SAFEARRAY* psa, std::size_t& count, std::size_t& bytes) noexcept {
    count = 1;
    for (UINT d = 0; d < psa->cDims; ++d) {
        if (!multiply(count, boundOf(psa, d).cElements, count)) {
            return false;
        }
    }
    return multiply(count, psa->cbElements, bytes);
}

// A zero-filled descriptor with room for cDims bounds.
SAFEARRAY* allocDescriptor(UINT cDims) noexcept {
    const std::size_t bytes =
        kPrefixBytes + offsetof(SAFEARRAY, rgsabound) + std::size_t{cDims} * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<unsigned char*>(std::calloc(1, bytes));
    if (!block) {
        return nullptr;
    }
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefixBytes);
    psa->cDims = static_cast<USHORT>(cDims);
    return psa;
}

void freeDescriptor(SAFEARRAY* psa) noexcept {
    std::free(prefixOf(psa));
}

BSTR duplicate(BSTR text) noexcept {
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

// False when some element holds, at any depth, an array that is locked:
// destroying the array then would have to leave that element behind.
bool elementsReleasable(SAFEARRAY* psa, int depth = 0) noexcept {
    std::size_t count = 0;
    std::size_t bytes = 0;
    if (!psa->pvData || (psa->fFeatures & FADF_VARIANT) == 0 || !measure(psa, count, bytes)) {
        return true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const VARIANT& element = static_cast<const VARIANT*>(psa->pvData)[i];
        if ((element.vt & VT_ARRAY) && !(element.vt & VT_BYREF) && element.parray) {
            if (element.parray->cLocks > 0 || depth >= automation::detail::kMaxArrayNesting ||
                !elementsReleasable(element.parray, depth + 1)) {
                return false;
            }
        }
    }
    return true;
}

// Frees what the elements own and leaves them zero (empty).
void releaseElements(SAFEARRAY* psa) noexcept {
    std::size_t count = 0;
    std::size_t bytes = 0;
    if (!psa->pvData || (psa->fFeatures & kOwningElements) == 0 || !measure(psa, count, bytes)) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (psa->fFeatures & FADF_BSTR) {
            BSTR& element = static_cast<BSTR*>(psa->pvData)[i];
            SysFreeString(element);
            element = nullptr;
        } else if (psa->fFeatures & FADF_VARIANT) {
            VariantClear(&static_cast<VARIANT*>(psa->pvData)[i]);
        } else if (psa->fFeatures & FADF_DISPATCH) {
            IDispatch*& element = static_cast<IDispatch**>(psa->pvData)[i];
            automation::detail::release(element);
            element = nullptr;
        } else {
            IUnknown*& element = static_cast<IUnknown**>(psa->pvData)[i];
            automation::detail::release(element);
            element = nullptr;
        }
    }
}

// The address of the element at rgIndices (first dimension first).
HRESULT elementAddress(SAFEARRAY* psa, const LONG* rgIndices, unsigned char*& address) noexcept {
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (UINT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& bound = boundOf(psa, d);
        const std::int64_t index = std::int64_t{rgIndices[d]} - bound.lLbound;
        if (index < 0 || index >= std::int64_t{bound.cElements}) {
            return DISP_E_BADINDEX;
        }
        // Cannot overflow: the array's size was checked when it was made.
        offset += static_cast<std::size_t>(index) * stride;
        stride *= bound.cElements;
    }
    if (!psa->pvData) {
        return E_UNEXPECTED;
    }
    address = static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

} // namespace

namespace automation::detail {

HRESULT copyArray(SAFEARRAY* psa, SAFEARRAY** ppsaOut, int depth) noexcept {
    if (!ppsaOut) {
        return E_INVALIDARG;
    }
    *ppsaOut = nullptr;
    if (!psa) {
        return S_OK;
    }
    if (depth > kMaxArrayNesting) {
        return E_INVALIDARG;
    }
    std::size_t count = 0;
    std::size_t bytes = 0;
    if (psa->cDims == 0 || !measure(psa, count, bytes)) {
        return E_INVALIDARG;
    }
    SAFEARRAY* out = allocDescriptor(psa->cDims);
    if (!out) {
        return E_OUTOFMEMORY;
    }
    out->fFeatures = psa->fFeatures & (kOwningElements | FADF_HAVEVARTYPE);
    out->cbElements = psa->cbElements;
    std::memcpy(out->rgsabound, psa->rgsabound, std::size_t{psa->cDims} * sizeof(SAFEARRAYBOUND));
    if (psa->fFeatures & FADF_HAVEVARTYPE) {
        storeVartype(out, static_cast<VARTYPE>(loadVartype(psa)));
    }
    if (bytes > 0) {
        out->pvData = std::calloc(count, psa->cbElements);
        if (!out->pvData) {
            freeDescriptor(out);
            return E_OUTOFMEMORY;
        }
    }
    if (bytes == 0 || !psa->pvData) {
        *ppsaOut = out;
        return S_OK;
    }

    HRESULT hr = S_OK;
    if (out->fFeatures & FADF_BSTR) {
        auto* from = static_cast<BSTR*>(psa->pvData);
        auto* to = static_cast<BSTR*>(out->pvData);
        for (std::size_t i = 0; i < count && SUCCEEDED(hr); ++i) {
            to[i] = duplicate(from[i]);
            if (from[i] && !to[i]) {
                hr = E_OUTOFMEMORY;
            }
        }
    } else if (out->fFeatures & FADF_VARIANT) {
        auto* from = static_cast<VARIANT*>(psa->pvData);
        auto* to = static_cast<VARIANT*>(out->pvData);
        for (std::size_t i = 0; i < count && SUCCEEDED(hr); ++i) {
            hr = copyVariant(to[i], from[i], depth + 1);
        }
    } else {
        std::memcpy(out->pvData, psa->pvData, bytes);
        if (out->fFeatures & FADF_DISPATCH) {
            for (std::size_t i = 0; i < count; ++i) {
                addRef(static_cast<IDispatch**>(out->pvData)[i]);
            }
        } else if (out->fFeatures & FADF_UNKNOWN) {
            for (std::size_t i = 0; i < count; ++i) {
                addRef(static_cast<IUnknown**>(out->pvData)[i]);
            }
        }
    }
    if (FAILED(hr)) {
        SafeArrayDestroy(out);
        return hr;
    }
    *ppsaOut = out;
    return S_OK;
}

} // namespace automation::detail

extern "C" {

// rgsabound lists the dimensions first dimension first.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    const ULONG size = elementSize(vt);
    if (size == 0 || cDims == 0 || cDims > USHRT_MAX || !rgsabound) {
        return nullptr;
    }
    std::size_t count = 1;
    for (UINT d = 0; d < cDims; ++d) {
        // The upper bound lLbound + cElements - 1 must be a LONG.
        const std::int64_t upper =
            std::int64_t{rgsabound[d].lLbound} + std::int64_t{rgsabound[d].cElements} - 1;
        if (upper > INT32_MAX || upper < INT32_MIN) {
            return nullptr;
        }
        if (!multiply(count, rgsabound[d].cElements, count)) {
            return nullptr;
        }
    }
    std::size_t bytes = 0;
    if (!multiply(count, size, bytes)) {
        return nullptr;
    }

    // One block: [prefix][descriptor and bounds][padding][elements].
    const std::size_t header =
        kPrefixBytes + offsetof(SAFEARRAY, rgsabound) + std::size_t{cDims} * sizeof(SAFEARRAYBOUND);
    const std::size_t dataOffset = (header + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
    if (bytes > SIZE_MAX - dataOffset) {
        return nullptr;
    }
    // Not calloc: the C library serves small blocks from its per-thread
    // cache only through malloc, and arrays of a few values come and go once
    // per call.  (Header and elements are cleared apart, which also keeps the
    // compiler from turning the pair back into calloc.)
    auto* block = static_cast<unsigned char*>(std::malloc(dataOffset + bytes));
    if (!block) {
        return nullptr;
    }
    std::memset(block, 0, dataOffset);
    std::memset(block + dataOffset, 0, bytes);
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefixBytes);
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = featuresFor(vt);
    std::memcpy(block, &kDataInBlock, sizeof kDataInBlock);
    psa->cbElements = size;
    storeVartype(psa, vt);
    for (UINT d = 0; d < cDims; ++d) {
        boundOf(psa, d) = rgsabound[d];
    }
    if (bytes > 0) {
        psa->pvData = block + dataOffset;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) {
        return S_OK;
    }
    if (psa->cLocks > 0 || !elementsReleasable(psa)) {
        return DISP_E_ARRAYISLOCKED;
    }
    releaseElements(psa);
    if ((psa->fFeatures & kOwnedElsewhere) == 0) {
        std::uint32_t layout = 0;
        std::memcpy(&layout, prefixOf(psa), sizeof layout);
        if (layout != kDataInBlock) {
            std::free(psa->pvData);
        }
        freeDescriptor(psa);
    }
    return S_OK;
}

// A deep copy: strings duplicated, variants copied, interfaces referenced
// once more.  Arrays nested more deeply inside the variants than the run time
// follows are not copied (E_INVALIDARG).
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    return automation::detail::copyArray(psa, ppsaOut, 0);
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) {
        return E_INVALIDARG;
    }
    if (nDim < 1 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    *plLbound = boundOf(psa, nDim - 1).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) {
        return E_INVALIDARG;
    }
    if (nDim < 1 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    const SAFEARRAYBOUND& bound = boundOf(psa, nDim - 1);
    const std::int64_t upper = std::int64_t{bound.lLbound} + std::int64_t{bound.cElements} - 1;
    if (upper > INT32_MAX || upper < INT32_MIN) {
        return DISP_E_OVERFLOW;
    }
    *plUbound = static_cast<LONG>(upper);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) {
        return E_INVALIDARG;
    }
    if (psa->cLocks >= kMaxLocks) {
        return E_UNEXPECTED;
    }
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) {
        return E_INVALIDARG;
    }
    if (psa->cLocks == 0) {
        return E_UNEXPECTED;
    }
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) {
        return E_INVALIDARG;
    }
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) {
        return hr;
    }
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
    if (!psa || !rgIndices || !ppvData) {
        return E_INVALIDARG;
    }
    unsigned char* address = nullptr;
    const HRESULT hr = elementAddress(psa, rgIndices, address);
    if (FAILED(hr)) {
        return hr;
    }
    *ppvData = address;
    return S_OK;
}

// pv receives a copy that the caller owns: a new BSTR, a copied VARIANT, an
// interface with a reference of its own, or the element's bytes.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv) {
        return E_INVALIDARG;
    }
    unsigned char* address = nullptr;
    const HRESULT hr = elementAddress(psa, rgIndices, address);
    if (FAILED(hr)) {
        return hr;
    }
    if (psa->fFeatures & FADF_BSTR) {
        BSTR element = nullptr;
        std::memcpy(&element, address, sizeof element);
        BSTR copy = duplicate(element);
        if (element && !copy) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(pv, &copy, sizeof copy);
    } else if (psa->fFeatures & FADF_VARIANT) {
        VARIANT copy;
        VariantInit(&copy);
        const HRESULT copied = VariantCopy(&copy, reinterpret_cast<const VARIANT*>(address));
        if (FAILED(copied)) {
            return copied;
        }
        std::memcpy(pv, &copy, sizeof copy);
    } else if (psa->fFeatures & FADF_DISPATCH) {
        IDispatch* element = nullptr;
        std::memcpy(&element, address, sizeof element);
        automation::detail::addRef(element);
        std::memcpy(pv, &element, sizeof element);
    } else if (psa->fFeatures & FADF_UNKNOWN) {
        IUnknown* element = nullptr;
        std::memcpy(&element, address, sizeof element);
        automation::detail::addRef(element);
        std::memcpy(pv, &element, sizeof element);
    } else {
        std::memcpy(pv, address, psa->cbElements);
    }
    return S_OK;
}

// pv is the value itself for BSTR, IUnknown and IDispatch arrays (a null pv
// stores a null element) and points at the value for every other element
// type.  The array keeps a copy; the element it replaces is freed.  When the
// copy cannot be made the element is left as it was.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices) {
        return E_INVALIDARG;
    }
    const bool pointerElements = (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) != 0;
    if (!pv && !pointerElements) {
        return E_INVALIDARG;
    }
    unsigned char* address = nullptr;
    const HRESULT hr = elementAddress(psa, rgIndices, address);
    if (FAILED(hr)) {
        return hr;
    }
    if (psa->fFeatures & FADF_BSTR) {
        BSTR copy = duplicate(static_cast<BSTR>(pv));
        if (pv && !copy) {
            return E_OUTOFMEMORY;
        }
        BSTR old = nullptr;
        std::memcpy(&old, address, sizeof old);
        std::memcpy(address, &copy, sizeof copy);
        SysFreeString(old);
    } else if (psa->fFeatures & FADF_VARIANT) {
        VARIANT copy;
        VariantInit(&copy);
        const HRESULT copied = VariantCopy(&copy, static_cast<const VARIANT*>(pv));
        if (FAILED(copied)) {
            return copied;
        }
        auto* element = reinterpret_cast<VARIANT*>(address);
        const HRESULT cleared = VariantClear(element);
        if (FAILED(cleared)) {
            VariantClear(&copy);
            return cleared;
        }
        *element = copy;
    } else if (psa->fFeatures & FADF_DISPATCH) {
        auto* value = static_cast<IDispatch*>(pv);
        automation::detail::addRef(value);
        IDispatch* old = nullptr;
        std::memcpy(&old, address, sizeof old);
        std::memcpy(address, &value, sizeof value);
        automation::detail::release(old);
    } else if (psa->fFeatures & FADF_UNKNOWN) {
        auto* value = static_cast<IUnknown*>(pv);
        automation::detail::addRef(value);
        IUnknown* old = nullptr;
        std::memcpy(&old, address, sizeof old);
        std::memcpy(address, &value, sizeof value);
        automation::detail::release(old);
    } else {
        std::memcpy(address, pv, psa->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) {
        return E_INVALIDARG;
    }
    if (psa->fFeatures & FADF_HAVEVARTYPE) {
        *pvt = static_cast<VARTYPE>(loadVartype(psa));
    } else if (psa->fFeatures & FADF_BSTR) {
        *pvt = VT_BSTR;
    } else if (psa->fFeatures & FADF_VARIANT) {
        *pvt = VT_VARIANT;
    } else if (psa->fFeatures & FADF_DISPATCH) {
        *pvt = VT_DISPATCH;
    } else if (psa->fFeatures & FADF_UNKNOWN) {
        *pvt = VT_UNKNOWN;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

} // extern "C"
