// Decodes fuzz bytes into the arguments a host could pass through
// IDispatch::Invoke: variants of every kind, strings, objects, safe arrays of
// any element type, shape and bounds, arrays of variants holding arrays, and
// values by reference.  The tree is bounded: at most kMaxNodes values and
// kMaxDepth levels of nesting, so every input is quick to build and to tear
// down.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <automation/abi.h>

namespace fuzzing {

class VariantTree {
public:
    static constexpr int kMaxNodes = 512;
    static constexpr int kMaxDepth = 12;

    // object is what object-valued variants hold (besides null); it is
    // AddRef'd for each one.
    VariantTree(FuzzedDataProvider& input, IDispatch* object) : in_(input), object_(object) {}
    VariantTree(const VariantTree&) = delete;
    VariantTree& operator=(const VariantTree&) = delete;
    ~VariantTree() {
        for (VARIANT& v : built_) {
            VariantClear(&v);
        }
        for (VARIANT& v : targets_) {
            VariantClear(&v);
        }
    }

    // One value, owned by the tree until it is destroyed; what a by-reference
    // value points to lives as long.
    VARIANT& Build() {
        built_.push_back(Value(0));
        return built_.back();
    }

private:
    // The scalar types whose value is plain data, and types the run time does
    // not know at all, which must be refused and never read as pointers.
    static constexpr std::array<VARTYPE, 23> kPlainTypes = {
        VT_EMPTY, VT_NULL, VT_I2,   VT_I4,      VT_R4,      VT_R8,  VT_CY, VT_DATE,
        VT_ERROR, VT_BOOL, VT_I1,   VT_UI1,     VT_UI2,     VT_UI4, VT_I8, VT_UI8,
        VT_INT,   VT_UINT, VT_VOID, VT_HRESULT, VT_DECIMAL, 15,     0x0fff};
    static constexpr std::array<VARTYPE, 20> kElementTypes = {
        VT_I1,   VT_UI1,   VT_I2,   VT_UI2,     VT_I4,      VT_UI4,     VT_INT,
        VT_UINT, VT_I8,    VT_UI8,  VT_R4,      VT_R8,      VT_CY,      VT_DATE,
        VT_BOOL, VT_ERROR, VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH};

    bool Spend() {
        if (nodes_ >= kMaxNodes) {
            return false;
        }
        ++nodes_;
        return true;
    }

    VARIANT Value(int depth) {
        VARIANT v;
        VariantInit(&v);
        if (!Spend() || in_.remaining_bytes() == 0) {
            return v;
        }
        switch (in_.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
        case 1:
            v.vt = in_.PickValueInArray(kPlainTypes);
            Fill(&v, v.vt == VT_DECIMAL);
            break;
        case 2:
            v.vt = VT_BSTR;
            v.bstrVal = String();
            break;
        case 3:
            v.vt = in_.ConsumeBool() ? VT_DISPATCH : VT_UNKNOWN;
            v.pdispVal = Object();
            break;
        case 4:
        case 5:
            if (depth < kMaxDepth) {
                const VARTYPE element = in_.PickValueInArray(kElementTypes);
                v.vt = static_cast<VARTYPE>(VT_ARRAY | element);
                v.parray = Array(element, depth + 1);
            }
            break;
        default:
            if (depth < kMaxDepth) {
                v = Reference(depth + 1);
            }
            break;
        }
        return v;
    }

    // The value's bytes from the input: the 8 after the header, or for a
    // decimal every byte but the type.
    void Fill(VARIANT* v, bool decimal) {
        auto* bytes = reinterpret_cast<unsigned char*>(v);
        const std::size_t from = decimal ? sizeof(VARTYPE) : offsetof(VARIANT, llVal);
        const std::size_t to = decimal ? 16 : offsetof(VARIANT, llVal) + 8;
        for (std::size_t i = from; i < to; ++i) {
            bytes[i] = in_.ConsumeIntegral<unsigned char>();
        }
    }

    // Text that often reads as a number: digits, signs, separators, exponent
    // and radix marks, or any UTF-16 units.
    BSTR String() {
        static constexpr char kNumeric[] = "0123456789.,-+eEdD &HhOo\t";
        const bool numeric = in_.ConsumeBool();
        const std::size_t length = in_.ConsumeIntegralInRange<std::size_t>(0, 24);
        if (length == 0 && in_.ConsumeBool()) {
            return nullptr; // a null BSTR is the empty string
        }
        std::u16string text;
        for (std::size_t i = 0; i < length && in_.remaining_bytes() > 0; ++i) {
            text +=
                numeric
                    ? static_cast<char16_t>(
                          kNumeric[in_.ConsumeIntegralInRange<std::size_t>(0, sizeof kNumeric - 2)])
                    : in_.ConsumeIntegral<char16_t>();
        }
        return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                 static_cast<UINT>(text.size()));
    }

    IDispatch* Object() {
        if (in_.ConsumeBool()) {
            return nullptr;
        }
        object_->AddRef();
        return object_;
    }

    SAFEARRAY* Array(VARTYPE element, int depth) {
        if (in_.ConsumeIntegralInRange<int>(0, 15) == 0) {
            return nullptr; // an array variant without an array
        }
        const UINT dims = in_.ConsumeIntegralInRange<UINT>(1, 3);
        std::array<SAFEARRAYBOUND, 3> bounds{};
        std::size_t total = 1;
        for (UINT d = 0; d < dims; ++d) {
            const std::size_t room = static_cast<std::size_t>(kMaxNodes - nodes_) / total;
            bounds[d].cElements = static_cast<ULONG>(
                in_.ConsumeIntegralInRange<std::size_t>(0, std::min<std::size_t>(room, 16)));
            bounds[d].lLbound = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<LONG>(-2, 2)
                                                  : in_.ConsumeIntegral<LONG>();
            total *= std::max<std::size_t>(bounds[d].cElements, 1);
        }
        SAFEARRAY* array = SafeArrayCreate(element, dims, bounds.data());
        if (array == nullptr) {
            return nullptr;
        }
        void* data = nullptr;
        if (SafeArrayAccessData(array, &data) != S_OK) {
            return array;
        }
        std::size_t count = 1;
        for (UINT d = 0; d < dims; ++d) {
            count *= bounds[d].cElements;
        }
        const UINT size = SafeArrayGetElemsize(array);
        for (std::size_t i = 0; i < count; ++i) {
            void* slot = static_cast<unsigned char*>(data) + i * size;
            switch (element) {
            case VT_VARIANT: {
                VARIANT item = Value(depth);
                std::memcpy(slot, &item, sizeof item);
                break;
            }
            case VT_BSTR: {
                BSTR text = String();
                std::memcpy(slot, &text, sizeof text);
                break;
            }
            case VT_UNKNOWN:
            case VT_DISPATCH: {
                IDispatch* object = Object();
                std::memcpy(slot, &object, sizeof object);
                break;
            }
            default: {
                auto* bytes = static_cast<unsigned char*>(slot);
                for (UINT b = 0; b < size; ++b) {
                    bytes[b] = in_.ConsumeIntegral<unsigned char>();
                }
                break;
            }
            }
        }
        SafeArrayUnaccessData(array);
        return array;
    }

    // A by-reference value: to a variant, or to the value of one.
    VARIANT Reference(int depth) {
        targets_.push_back(Value(depth));
        VARIANT& target = targets_.back();
        VARIANT v;
        VariantInit(&v);
        const VARTYPE type = target.vt;
        // A value by reference cannot itself be a reference; a variant by
        // reference may hold one.
        if (in_.ConsumeBool() || type == VT_EMPTY || type == VT_NULL || (type & VT_BYREF) != 0) {
            v.vt = VT_BYREF | VT_VARIANT;
            v.pvarVal = &target;
        } else if (type == VT_DECIMAL) {
            v.vt = VT_BYREF | VT_DECIMAL;
            v.byref = &target; // a decimal fills the variant it is stored in
        } else {
            v.vt = static_cast<VARTYPE>(VT_BYREF | type);
            v.byref = &target.llVal;
        }
        return v;
    }

    FuzzedDataProvider& in_;
    IDispatch* object_;
    int nodes_ = 0;
    std::deque<VARIANT> built_;
    std::deque<VARIANT> targets_;
};

} // namespace fuzzing
