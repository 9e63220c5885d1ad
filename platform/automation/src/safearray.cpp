// The owned and borrowed safe-array types.
#include <automation/safearray.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <automation/error.hpp>
#include <automation/variant.hpp>

namespace automation {
namespace {

// Raises the run-time error that matches a failed helper call.
[[noreturn]] void raiseFor(HRESULT hr) {
    switch (hr) {
    case DISP_E_BADINDEX:
        raise(RuntimeError::SubscriptOutOfRange);
    case E_OUTOFMEMORY:
        raise(RuntimeError::OutOfMemory);
    case DISP_E_BADVARTYPE:
        raise(RuntimeError::TypeMismatch);
    case DISP_E_OVERFLOW:
        raise(RuntimeError::Overflow);
    default:
        raise(RuntimeError::InvalidProcedureCall);
    }
}

void check(HRESULT hr) {
    if (FAILED(hr)) {
        raiseFor(hr);
    }
}

bool isElementType(VARTYPE vt) noexcept {
    switch (vt) {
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
    case VT_BSTR:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return true;
    default:
        return false;
    }
}

// ---- Numbers stored into arrays of another numeric type ---------------------

// A value of one of the integer or floating-point variant types, kept exact.
struct Number {
    enum class Kind { Signed, Unsigned, Floating } kind = Kind::Signed;
    std::int64_t s = 0;
    std::uint64_t u = 0;
    double d = 0.0;
};

Number fromSigned(std::int64_t s) {
    return {Number::Kind::Signed, s, 0, 0.0};
}
Number fromUnsigned(std::uint64_t u) {
    return {Number::Kind::Unsigned, 0, u, 0.0};
}
Number fromFloating(double d) {
    return {Number::Kind::Floating, 0, 0, d};
}

// The number a variant of an integer or floating-point type holds; false for
// every other type (Booleans, currency, dates, strings, objects).
bool numberOf(const VARIANT& v, Number& n) noexcept {
    switch (v.vt) {
    case VT_I1:
        n = fromSigned(v.cVal);
        return true;
    case VT_I2:
        n = fromSigned(v.iVal);
        return true;
    case VT_I4:
        n = fromSigned(v.lVal);
        return true;
    case VT_INT:
        n = fromSigned(v.intVal);
        return true;
    case VT_I8:
        n = fromSigned(v.llVal);
        return true;
    case VT_UI1:
        n = fromUnsigned(v.bVal);
        return true;
    case VT_UI2:
        n = fromUnsigned(v.uiVal);
        return true;
    case VT_UI4:
        n = fromUnsigned(v.ulVal);
        return true;
    case VT_UINT:
        n = fromUnsigned(v.uintVal);
        return true;
    case VT_UI8:
        n = fromUnsigned(v.ullVal);
        return true;
    case VT_R4:
        n = fromFloating(v.fltVal);
        return true;
    case VT_R8:
        n = fromFloating(v.dblVal);
        return true;
    default:
        return false;
    }
}

// Rounds to the nearest whole number, ties to even, as the run time rounds.
double roundToEven(double x) noexcept {
    const double r = std::round(x);
    if (std::fabs(x - std::trunc(x)) == 0.5) {
        return 2.0 * std::round(x / 2.0);
    }
    return r;
}

// The number as a T; 6 "Overflow" when it lies outside T's range (a NaN
// included).
template <class T>
T toInteger(const Number& n) {
    switch (n.kind) {
    case Number::Kind::Signed:
        if (!std::in_range<T>(n.s)) {
            raise(RuntimeError::Overflow);
        }
        return static_cast<T>(n.s);
    case Number::Kind::Unsigned:
        if (!std::in_range<T>(n.u)) {
            raise(RuntimeError::Overflow);
        }
        return static_cast<T>(n.u);
    case Number::Kind::Floating:
        break;
    }
    const double r = roundToEven(n.d);
    // Both limits are exact doubles: the minimum is 0 or a negative power of
    // two, the exclusive maximum a power of two.
    const auto lowest = static_cast<double>(std::numeric_limits<T>::min());
    const double beyond = std::ldexp(1.0, std::numeric_limits<T>::digits);
    if (!(r >= lowest && r < beyond)) {
        raise(RuntimeError::Overflow);
    }
    return static_cast<T>(r);
}

double toDoubleValue(const Number& n) noexcept {
    switch (n.kind) {
    case Number::Kind::Signed:
        return static_cast<double>(n.s);
    case Number::Kind::Unsigned:
        return static_cast<double>(n.u);
    case Number::Kind::Floating:
        break;
    }
    return n.d;
}

float toFloatValue(const Number& n) {
    const double x = toDoubleValue(n);
    if (std::isfinite(x) && std::fabs(x) > FLT_MAX) {
        raise(RuntimeError::Overflow);
    }
    return static_cast<float>(x);
}

// Stores n, converted to the element type vt, in the value part of out;
// false when vt is not an integer or floating-point type.
bool storeNumber(VARTYPE vt, const Number& n, VARIANT& out) {
    switch (vt) {
    case VT_I1:
        out.cVal = toInteger<std::int8_t>(n);
        return true;
    case VT_UI1:
        out.bVal = toInteger<std::uint8_t>(n);
        return true;
    case VT_I2:
        out.iVal = toInteger<std::int16_t>(n);
        return true;
    case VT_UI2:
        out.uiVal = toInteger<std::uint16_t>(n);
        return true;
    case VT_I4:
        out.lVal = toInteger<std::int32_t>(n);
        return true;
    case VT_UI4:
        out.ulVal = toInteger<std::uint32_t>(n);
        return true;
    case VT_INT:
        out.intVal = toInteger<std::int32_t>(n);
        return true;
    case VT_UINT:
        out.uintVal = toInteger<std::uint32_t>(n);
        return true;
    case VT_I8:
        out.llVal = toInteger<std::int64_t>(n);
        return true;
    case VT_UI8:
        out.ullVal = toInteger<std::uint64_t>(n);
        return true;
    case VT_R4:
        out.fltVal = toFloatValue(n);
        return true;
    case VT_R8:
        out.dblVal = toDoubleValue(n);
        return true;
    default:
        return false;
    }
}

SAFEARRAY* copyOf(SAFEARRAY* p) {
    SAFEARRAY* copy = nullptr;
    check(SafeArrayCopy(p, &copy));
    return copy;
}

} // namespace

// ---- SafeArrayView ----------------------------------------------------------

UINT SafeArrayView::dims() const noexcept {
    return SafeArrayGetDim(p_);
}

// VT_EMPTY when there is no array or its element type is not recorded.
VARTYPE SafeArrayView::elementType() const noexcept {
    VARTYPE vt = VT_EMPTY;
    if (!p_ || FAILED(SafeArrayGetVartype(p_, &vt))) {
        return VT_EMPTY;
    }
    return vt;
}

LONG SafeArrayView::lowerBound(UINT dim) const {
    LONG bound = 0;
    if (FAILED(SafeArrayGetLBound(p_, dim, &bound))) {
        raise(RuntimeError::SubscriptOutOfRange);
    }
    return bound;
}

LONG SafeArrayView::upperBound(UINT dim) const {
    LONG bound = 0;
    if (FAILED(SafeArrayGetUBound(p_, dim, &bound))) {
        raise(RuntimeError::SubscriptOutOfRange);
    }
    return bound;
}

ULONG SafeArrayView::count(UINT dim) const {
    if (!p_ || dim < 1 || dim > p_->cDims) {
        raise(RuntimeError::SubscriptOutOfRange);
    }
    // rgsabound lists the dimensions last first.
    const SAFEARRAYBOUND* bounds = p_->rgsabound;
    return bounds[p_->cDims - dim].cElements;
}

std::size_t SafeArrayView::size() const noexcept {
    if (!p_) {
        return 0;
    }
    const SAFEARRAYBOUND* bounds = p_->rgsabound;
    std::size_t total = 1;
    for (UINT d = 0; d < p_->cDims; ++d) {
        total *= bounds[d].cElements;
    }
    return total;
}

void* SafeArrayView::data() const noexcept {
    return p_ ? p_->pvData : nullptr;
}

Variant SafeArrayView::element(std::span<const LONG> indices) const {
    if (!p_ || indices.size() != p_->cDims) {
        raise(RuntimeError::SubscriptOutOfRange);
    }
    const VARTYPE vt = elementType();
    if (vt == VT_EMPTY) {
        raise(RuntimeError::TypeMismatch);
    }
    LONG* at = const_cast<LONG*>(indices.data());
    VARIANT out;
    VariantInit(&out);
    if (vt == VT_VARIANT) {
        check(SafeArrayGetElement(p_, at, &out));
    } else {
        check(SafeArrayGetElement(p_, at, &out.llVal));
        out.vt = vt;
    }
    return Variant::attach(out);
}

Variant SafeArrayView::element(LONG index) const {
    return element(std::span<const LONG>(&index, 1));
}

// ---- SafeArray --------------------------------------------------------------

SafeArray::SafeArray(const SafeArray& other) : SafeArrayView(copyOf(other.get())) {}

SafeArray::~SafeArray() {
    SafeArrayDestroy(get());
}

SafeArray SafeArray::create(VARTYPE elementType, std::span<const Bounds> bounds) {
    if (bounds.empty() || bounds.size() > std::numeric_limits<USHORT>::max()) {
        raise(RuntimeError::InvalidProcedureCall);
    }
    if (!isElementType(elementType)) {
        raise(RuntimeError::TypeMismatch);
    }
    std::vector<SAFEARRAYBOUND> abi;
    abi.reserve(bounds.size());
    for (const Bounds& b : bounds) {
        // The upper bound, lower + count - 1, must be a LONG.
        const std::int64_t upper = std::int64_t{b.lower} + std::int64_t{b.count} - 1;
        if (!std::in_range<LONG>(upper)) {
            raise(RuntimeError::Overflow);
        }
        abi.push_back(SAFEARRAYBOUND{b.count, b.lower});
    }
    SAFEARRAY* p = SafeArrayCreate(elementType, static_cast<UINT>(abi.size()), abi.data());
    if (!p) {
        raise(RuntimeError::OutOfMemory);
    }
    return SafeArray(p);
}

SafeArray SafeArray::vector(VARTYPE elementType, LONG lower, ULONG count) {
    const Bounds bounds[] = {{lower, count}};
    return create(elementType, bounds);
}

SafeArray SafeArray::matrix(VARTYPE elementType, ULONG rows, ULONG columns) {
    const Bounds bounds[] = {{0, rows}, {0, columns}};
    return create(elementType, bounds);
}

// A VT_VARIANT array stores a copy of the value itself (a by-reference value
// is followed, so the array never refers to the caller's storage).  Other
// arrays store a value of their own element type as it is, and an integer or
// floating-point value converted to their numeric element type: whole-number
// types round ties to even and raise 6 "Overflow" outside their range.
// Anything else raises 13 "Type mismatch".
void SafeArray::put(std::span<const LONG> indices, const Variant& value) {
    SAFEARRAY* p = get();
    if (!p || indices.size() != p->cDims) {
        raise(RuntimeError::SubscriptOutOfRange);
    }
    const VARIANT& v = value.dereferenced().raw();
    const VARTYPE vt = elementType();
    LONG* at = const_cast<LONG*>(indices.data());
    void* pv = nullptr;
    VARIANT converted;
    VariantInit(&converted);
    if (vt == VT_VARIANT) {
        pv = const_cast<VARIANT*>(&v);
    } else if (vt == v.vt) {
        // Strings and interfaces are passed as the pointer itself.
        switch (vt) {
        case VT_BSTR:
            pv = v.bstrVal;
            break;
        case VT_UNKNOWN:
            pv = v.punkVal;
            break;
        case VT_DISPATCH:
            pv = v.pdispVal;
            break;
        default:
            pv = const_cast<LONGLONG*>(&v.llVal);
            break;
        }
    } else {
        Number n;
        if (!numberOf(v, n) || !storeNumber(vt, n, converted)) {
            raise(RuntimeError::TypeMismatch);
        }
        pv = &converted.llVal;
    }
    check(SafeArrayPutElement(p, at, pv));
}

} // namespace automation
