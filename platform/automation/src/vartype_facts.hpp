// What the run time knows about each VARTYPE, in one table: which forms a
// variant of it may take, how many bytes one value fills, what an array of it
// owns, and what kind of number it holds.  Every part of the run time that
// asks such a question about a type reads it here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <automation/abi.h>

namespace automation::detail {

enum class NumberKind : std::uint8_t {
    None,     // not a number (text, objects, errors, dates, Empty, Null)
    Signed,   // a whole number of `size` bytes
    Unsigned, // the same without sign
    Floating, // a float or a double
    Currency, // a 64-bit count of ten-thousandths
    Decimal,  // a 96-bit decimal with scale and sign
    Boolean,  // True (-1) or False (0)
};

struct VarTypeFacts {
    // Bytes of one value: an array element, or what a by-reference variant
    // points at.  A value of more than 8 bytes (a decimal) fills the whole
    // VARIANT, its first word in the place of vt.
    std::uint8_t size = 0;
    bool byValue = false;      // a variant may hold it directly
    bool byReference = false;  // VT_BYREF with it is valid
    bool arrayElement = false; // SafeArrayCreate makes arrays of it
    USHORT arrayFeature = 0;   // what an array of it owns: FADF_BSTR, FADF_VARIANT, ...
    NumberKind number = NumberKind::None;
};

namespace vartype_table {

enum Form : unsigned {
    Value = 1,
    Reference = 2,
    Element = 4,
    Scalar = Value | Reference | Element
};

constexpr std::size_t kEntries = VT_UINT + 1;

constexpr VarTypeFacts entry(std::size_t size, unsigned forms, USHORT feature = 0,
                             NumberKind number = NumberKind::None) {
    return {static_cast<std::uint8_t>(size),
            (forms & Value) != 0,
            (forms & Reference) != 0,
            (forms & Element) != 0,
            feature,
            number};
}

constexpr std::array<VarTypeFacts, kEntries> build() {
    std::array<VarTypeFacts, kEntries> t{};
    t[VT_EMPTY] = entry(0, Value);
    t[VT_NULL] = entry(0, Value);
    t[VT_I1] = entry(1, Scalar, 0, NumberKind::Signed);
    t[VT_UI1] = entry(1, Scalar, 0, NumberKind::Unsigned);
    t[VT_I2] = entry(2, Scalar, 0, NumberKind::Signed);
    t[VT_UI2] = entry(2, Scalar, 0, NumberKind::Unsigned);
    t[VT_I4] = entry(4, Scalar, 0, NumberKind::Signed);
    t[VT_UI4] = entry(4, Scalar, 0, NumberKind::Unsigned);
    t[VT_INT] = entry(4, Scalar, 0, NumberKind::Signed);
    t[VT_UINT] = entry(4, Scalar, 0, NumberKind::Unsigned);
    t[VT_I8] = entry(8, Scalar, 0, NumberKind::Signed);
    t[VT_UI8] = entry(8, Scalar, 0, NumberKind::Unsigned);
    t[VT_R4] = entry(4, Scalar, 0, NumberKind::Floating);
    t[VT_R8] = entry(8, Scalar, 0, NumberKind::Floating);
    t[VT_CY] = entry(8, Scalar, 0, NumberKind::Currency);
    t[VT_DATE] = entry(8, Scalar);
    t[VT_BOOL] = entry(2, Scalar, 0, NumberKind::Boolean);
    t[VT_ERROR] = entry(4, Scalar);
    t[VT_BSTR] = entry(sizeof(BSTR), Scalar, FADF_BSTR);
    t[VT_UNKNOWN] = entry(sizeof(IUnknown*), Scalar, FADF_UNKNOWN);
    t[VT_DISPATCH] = entry(sizeof(IDispatch*), Scalar, FADF_DISPATCH);
    // Decimals live in variants only, never in the arrays made here.
    t[VT_DECIMAL] = entry(16, Value | Reference, 0, NumberKind::Decimal);
    // A variant holds another only by reference.
    t[VT_VARIANT] = entry(sizeof(VARIANT), Reference | Element, FADF_VARIANT);
    return t;
}

inline constexpr std::array<VarTypeFacts, kEntries> kTable = build();
inline constexpr VarTypeFacts kUnknownType{};

} // namespace vartype_table

// The facts of a base type (without VT_ARRAY or VT_BYREF); a type the run
// time does not know has none (size 0, no valid form).
constexpr const VarTypeFacts& factsOf(VARTYPE base) noexcept {
    return base < vartype_table::kEntries ? vartype_table::kTable[base]
                                          : vartype_table::kUnknownType;
}

// Whether vt is a type a variant may have: VT_EMPTY and VT_NULL stand alone,
// VT_VARIANT exists only by reference or as an array's element type, and no
// flag bits other than VT_ARRAY and VT_BYREF are set.
constexpr bool isValidVariantType(VARTYPE vt) noexcept {
    const auto flags = static_cast<VARTYPE>(vt & ~VT_TYPEMASK);
    if ((flags & ~(VT_ARRAY | VT_BYREF)) != 0) {
        return false;
    }
    const VarTypeFacts& facts = factsOf(static_cast<VARTYPE>(vt & VT_TYPEMASK));
    if (flags & VT_ARRAY) {
        return facts.arrayElement;
    }
    if (flags & VT_BYREF) {
        return facts.byReference;
    }
    return facts.byValue;
}

// How deeply arrays may nest inside the variants of arrays for the run time
// to copy, destroy or convert them; deeper data is refused, never recursed into.
inline constexpr int kMaxArrayNesting = 64;

template <class T>
T loadAs(const void* p) noexcept {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The whole number of `size` bytes (1, 2, 4 or 8) at p, with or without sign.
inline std::int64_t loadSigned(const void* p, std::size_t size) noexcept {
    switch (size) {
    case 1:
        return loadAs<std::int8_t>(p);
    case 2:
        return loadAs<std::int16_t>(p);
    case 4:
        return loadAs<std::int32_t>(p);
    default:
        return loadAs<std::int64_t>(p);
    }
}

inline std::uint64_t loadUnsigned(const void* p, std::size_t size) noexcept {
    switch (size) {
    case 1:
        return loadAs<std::uint8_t>(p);
    case 2:
        return loadAs<std::uint16_t>(p);
    case 4:
        return loadAs<std::uint32_t>(p);
    default:
        return loadAs<std::uint64_t>(p);
    }
}

} // namespace automation::detail
