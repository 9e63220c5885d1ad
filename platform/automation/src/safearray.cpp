// The owned and borrowed safe-array types.
#include <automation/safearray.hpp>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <automation/error.hpp>
#include <automation/variant.hpp>

#include "vartype_facts.hpp"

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
    const detail::VarTypeFacts& facts = detail::factsOf(v.vt);
    switch (facts.number) {
    case detail::NumberKind::Signed:
        n = fromSigned(detail::loadSigned(&v.llVal, facts.size));
        return true;
    case detail::NumberKind::Unsigned:
        n = fromUnsigned(detail::loadUnsigned(&v.llVal, facts.size));
        return true;
    case detail::NumberKind::Floating:
        n = fromFloating(v.vt == VT_R4 ? static_cast<double>(v.fltVal) : v.dblVal);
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

template <class T>
bool storeInteger(const Number& n, VARIANT& out) {
    const T value = toInteger<T>(n);
    std::memcpy(&out.llVal, &value, sizeof value);
    return true;
}

// Stores n, converted to the element type vt, in the value part of out;
// false when vt is not an integer or floating-point type.
bool storeNumber(VARTYPE vt, const Number& n, VARIANT& out) {
    const detail::VarTypeFacts& facts = detail::factsOf(vt);
    const bool isSigned = facts.number == detail::NumberKind::Signed;
    switch (facts.number) {
    case detail::NumberKind::Signed:
    case detail::NumberKind::Unsigned:
        switch (facts.size) {
        case 1:
            return isSigned ? storeInteger<std::int8_t>(n, out)
                            : storeInteger<std::uint8_t>(n, out);
        case 2:
            return isSigned ? storeInteger<std::int16_t>(n, out)
                            : storeInteger<std::uint16_t>(n, out);
        case 4:
            return isSigned ? storeInteger<std::int32_t>(n, out)
                            : storeInteger<std::uint32_t>(n, out);
        default:
            return isSigned ? storeInteger<std::int64_t>(n, out)
                            : storeInteger<std::uint64_t>(n, out);
        }
    case detail::NumberKind::Floating:
        if (vt == VT_R4) {
            out.fltVal = toFloatValue(n);
        } else {
            out.dblVal = toDoubleValue(n);
        }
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

void SafeArrayView::raiseNoSuchDimension() {
    raise(RuntimeError::SubscriptOutOfRange);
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

ValueView SafeArrayView::elementView(std::span<const LONG> indices) const {
    if (!p_ || indices.size() != p_->cDims) {
        raise(RuntimeError::SubscriptOutOfRange);
    }
    const VARTYPE vt = elementType();
    void* address = nullptr;
    check(SafeArrayPtrOfIndex(p_, const_cast<LONG*>(indices.data()), &address));
    if (vt == VT_VARIANT) {
        return Variant::resolve(*static_cast<const VARIANT*>(address));
    }
    // The element's bytes as the value of a variant of its type, placed as
    // a by-reference variant's pointee would be.
    const detail::VarTypeFacts& facts = detail::factsOf(vt);
    if (!facts.byValue || facts.size == 0 || facts.size != p_->cbElements) {
        raise(RuntimeError::TypeMismatch);
    }
    VARIANT pointer;
    VariantInit(&pointer);
    pointer.vt = static_cast<VARTYPE>(VT_BYREF | vt);
    pointer.byref = address;
    return Variant::resolve(pointer);
}

ValueView SafeArrayView::elementView(LONG index) const {
    return elementView(std::span<const LONG>(&index, 1));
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
    if (!detail::factsOf(elementType).arrayElement) {
        raise(RuntimeError::TypeMismatch);
    }
    // The bounds in the binary form; on the stack for the usual few dimensions.
    constexpr std::size_t kInline = 8;
    std::array<SAFEARRAYBOUND, kInline> inlineBounds;
    std::vector<SAFEARRAYBOUND> manyBounds;
    SAFEARRAYBOUND* abi = inlineBounds.data();
    if (bounds.size() > kInline) {
        manyBounds.resize(bounds.size());
        abi = manyBounds.data();
    }
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const Bounds& b = bounds[i];
        // The upper bound, lower + count - 1, must be a LONG.
        const std::int64_t upper = std::int64_t{b.lower} + std::int64_t{b.count} - 1;
        if (!std::in_range<LONG>(upper)) {
            raise(RuntimeError::Overflow);
        }
        abi[i] = SAFEARRAYBOUND{b.count, b.lower};
    }
    SAFEARRAY* p = SafeArrayCreate(elementType, static_cast<UINT>(bounds.size()), abi);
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
    const ValueView resolved = value.resolve();
    const VARIANT& v = resolved.raw();
    const VARTYPE vt = elementType();
    LONG* at = const_cast<LONG*>(indices.data());
    void* pv = nullptr;
    VARIANT converted;
    VariantInit(&converted);
    if (vt == VT_VARIANT) {
        pv = const_cast<VARIANT*>(&v);
    } else if (vt == v.vt) {
        // Strings and interfaces are passed as the pointer itself.
        const bool pointer =
            (detail::factsOf(vt).arrayFeature & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) != 0;
        pv = pointer ? v.byref : const_cast<LONGLONG*>(&v.llVal);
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
