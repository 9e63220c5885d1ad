// A host's array of variants whose first element holds arrays nested very
// deeply (each level one variant holding the next array), the others numbers.
// Built and taken apart level by level, never recursively.
#pragma once

#include <cstddef>

#include <automation/abi.h>
#include <automation/variant.hpp>

namespace testing_support {

class DeepArray {
public:
    DeepArray(std::size_t depth, ULONG count) {
        SAFEARRAY* inner = SafeArrayCreateVector(VT_VARIANT, 0, 1);
        element(inner, 0).vt = VT_R8;
        for (std::size_t level = 0; level < depth; ++level) {
            SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, 1);
            holdArray(element(outer, 0), inner);
            inner = outer;
        }
        SAFEARRAY* top = SafeArrayCreateVector(VT_VARIANT, 0, count);
        holdArray(element(top, 0), inner);
        for (ULONG i = 1; i < count; ++i) {
            element(top, i).vt = VT_R8;
            element(top, i).dblVal = 0.5;
        }
        VariantInit(&value_);
        holdArray(value_, top);
    }
    ~DeepArray() {
        SAFEARRAY* array = value_.parray;
        while (array) {
            VARIANT& first = element(array, 0);
            SAFEARRAY* next = first.vt == (VT_ARRAY | VT_VARIANT) ? first.parray : nullptr;
            if (next) {
                VariantInit(&first); // taken out, destroyed on the next round
            }
            SafeArrayDestroy(array);
            array = next;
        }
    }
    DeepArray(const DeepArray&) = delete;
    DeepArray& operator=(const DeepArray&) = delete;

    // The array by value (owned by this object; never copy it).
    const VARIANT& raw() const noexcept { return value_; }
    const automation::Variant& value() const noexcept { return automation::Variant::view(value_); }
    // VT_BYREF | VT_VARIANT leading to the array.
    VARIANT reference() const noexcept {
        VARIANT ref;
        VariantInit(&ref);
        ref.vt = VT_BYREF | VT_VARIANT;
        ref.pvarVal = const_cast<VARIANT*>(&value_);
        return ref;
    }

private:
    static VARIANT& element(SAFEARRAY* array, ULONG i) {
        return static_cast<VARIANT*>(array->pvData)[i];
    }
    static void holdArray(VARIANT& v, SAFEARRAY* array) {
        v.vt = VT_ARRAY | VT_VARIANT;
        v.parray = array;
    }

    VARIANT value_;
};

} // namespace testing_support
