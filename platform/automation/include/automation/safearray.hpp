// Owned and borrowed safe arrays, with any lower bound and one or more dimensions.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include <automation/abi.h>

namespace automation {

class Variant;
class ValueView;

// One dimension: its lower bound and its number of elements.
struct Bounds {
    LONG lower = 0;
    ULONG count = 0;
};

// Read access to a SAFEARRAY that someone else owns.  Dimensions are numbered
// from 1, first dimension first, as SafeArrayGetLBound numbers them.
class AUTOMATION_API SafeArrayView {
public:
    SafeArrayView() noexcept = default;
    explicit SafeArrayView(SAFEARRAY* p) noexcept : p_(p) {}

    SAFEARRAY* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    UINT dims() const noexcept { return p_ ? p_->cDims : 0; }
    VARTYPE elementType() const noexcept;
    // Raise the run time's "Subscript out of range" for a dimension that does not exist.
    LONG lowerBound(UINT dim = 1) const;
    LONG upperBound(UINT dim = 1) const;
    ULONG count(UINT dim = 1) const {
        if (!p_ || dim < 1 || dim > p_->cDims) {
            raiseNoSuchDimension();
        }
        // rgsabound lists the dimensions last first.
        return p_->rgsabound[p_->cDims - dim].cElements;
    }
    // Total number of elements over all dimensions.
    std::size_t size() const noexcept;

    // The elements in memory order (the first index varies fastest).
    void* data() const noexcept { return p_ ? p_->pvData : nullptr; }
    template <class T>
    T* dataAs() const noexcept {
        return static_cast<T*>(data());
    }

    // The element at the given indices (one per dimension, first dimension
    // first), copied into a Variant of the array's element type.  Raises
    // "Subscript out of range" for a wrong number of indices or an index
    // outside its bounds.
    Variant element(std::span<const LONG> indices) const;
    Variant element(LONG index) const;
    // The same element read in place, without a copy: a view that borrows
    // what the element holds (a variant element is resolved like
    // Variant::resolve).  Indices are checked like element()'s; an element
    // type that cannot be read raises "Type mismatch".
    ValueView elementView(std::span<const LONG> indices) const;
    ValueView elementView(LONG index) const;

private:
    [[noreturn]] static void raiseNoSuchDimension();
    SAFEARRAY* p_ = nullptr;
};

// An owned SAFEARRAY, destroyed with the object.
class AUTOMATION_API SafeArray : public SafeArrayView {
public:
    SafeArray() noexcept = default;
    SafeArray(const SafeArray& other);
    SafeArray(SafeArray&& other) noexcept : SafeArrayView(other.release()) {}
    SafeArray& operator=(SafeArray other) noexcept {
        SafeArray tmp(other.release());
        swapWith(tmp);
        return *this;
    }
    ~SafeArray();

    // bounds lists the dimensions first dimension first.  Raises the run time's
    // "Out of memory" when the array cannot be allocated, "Type mismatch" for
    // an element type that arrays cannot hold, "Overflow" for an upper bound
    // beyond the LONG range and "Invalid procedure call or argument" for no
    // dimensions at all.
    static SafeArray create(VARTYPE elementType, std::span<const Bounds> bounds);
    static SafeArray vector(VARTYPE elementType, LONG lower, ULONG count);
    // A rows-by-columns array, both lower bounds 0; element (r, c) is at
    // data()[r + c * rows].
    static SafeArray matrix(VARTYPE elementType, ULONG rows, ULONG columns);
    static SafeArray attach(SAFEARRAY* p) noexcept { return SafeArray(p); }
    [[nodiscard]] SAFEARRAY* detach() noexcept { return release(); }

    // Stores value (converted to the element type) at the given indices.  A
    // VT_VARIANT array stores a copy of the value (a by-reference value is
    // followed); other arrays take a value of their own type, or an integer
    // or floating-point value for a numeric element type (whole numbers round
    // ties to even; "Overflow" outside the type's range); anything else is a
    // "Type mismatch".  Indices are checked like element()'s.
    void put(std::span<const LONG> indices, const Variant& value);

private:
    explicit SafeArray(SAFEARRAY* p) noexcept : SafeArrayView(p) {}
    SAFEARRAY* release() noexcept {
        SafeArrayView empty;
        std::swap(static_cast<SafeArrayView&>(*this), empty);
        return empty.get();
    }
    void swapWith(SafeArray& other) noexcept {
        std::swap(static_cast<SafeArrayView&>(*this), static_cast<SafeArrayView&>(other));
    }
};

} // namespace automation
