// The run time's conversions of variants to numbers, Booleans, dates and
// text, with the user's locale (see user_locale.hpp for which locale that
// is).  Every conversion reads the value behind a by-reference variant
// exactly as the same value held by value.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <automation/convert.hpp>
#include <automation/text.hpp>

#include "calendar.hpp"
#include "conversion_support.hpp"
#include "date_text.hpp"
#include "decimal_text.hpp"
#include "number_text.hpp"
#include "vartype_facts.hpp"

namespace automation {
namespace detail {
namespace {

// A whole number held by one of the integer types, or nothing.
struct Whole {
    bool isUnsigned = false;
    std::int64_t s = 0;
    std::uint64_t u = 0;
};

std::optional<Whole> wholeOf(const VARIANT& v) {
    const VarTypeFacts& facts = factsOf(v.vt);
    switch (facts.number) {
    case NumberKind::Signed:
        return Whole{false, loadSigned(&v.llVal, facts.size), 0};
    case NumberKind::Unsigned:
        // Up to 32 bits the value fits the signed form, as the run time keeps it.
        if (facts.size < 8) {
            return Whole{false, static_cast<std::int64_t>(loadUnsigned(&v.llVal, facts.size)), 0};
        }
        return Whole{true, 0, v.ullVal};
    default:
        return std::nullopt;
    }
}

std::string wholeText(const Whole& whole) {
    return whole.isUnsigned ? std::to_string(whole.u) : std::to_string(whole.s);
}

double decimalValue(const VARIANT& v) {
    const auto text = decimalText(v);
    if (!text) {
        typeMismatch();
    }
    return readPlainDecimal(*text).value;
}

// The value as a double for every kind that converts to a number; Type
// mismatch for the others.  Dates count as numbers here (their days).
double numberOf(const VARIANT& v) {
    if (const auto whole = wholeOf(v)) {
        return whole->isUnsigned ? static_cast<double>(whole->u) : static_cast<double>(whole->s);
    }
    switch (factsOf(v.vt).number) {
    case NumberKind::Floating:
        return v.vt == VT_R4 ? static_cast<double>(v.fltVal) : v.dblVal;
    case NumberKind::Currency:
        return static_cast<double>(v.cyVal.int64) / 10000.0;
    case NumberKind::Decimal:
        return decimalValue(v);
    case NumberKind::Boolean:
        return v.boolVal != 0 ? -1.0 : 0.0;
    default:
        break;
    }
    switch (v.vt) {
    case VT_EMPTY:
        return 0.0;
    case VT_DATE:
        return v.date;
    case VT_BSTR:
        return textToDouble(bstrToUtf8(v.bstrVal));
    default:
        typeMismatch();
    }
}

template <class Int>
Int toWhole(const Variant& value) {
    const ValueView view = value.resolve();
    const VARIANT& v = view.raw();
    if (const auto whole = wholeOf(v)) {
        constexpr auto lowest = static_cast<std::int64_t>(std::numeric_limits<Int>::min());
        constexpr auto highest = static_cast<std::int64_t>(std::numeric_limits<Int>::max());
        if (whole->isUnsigned ? whole->u > static_cast<std::uint64_t>(highest)
                              : (whole->s < lowest || whole->s > highest)) {
            overflow();
        }
        return static_cast<Int>(whole->isUnsigned ? static_cast<std::int64_t>(whole->u) : whole->s);
    }
    return roundedWhole<Int>(numberOf(v));
}

} // namespace
} // namespace detail

using namespace detail;

bool isNumeric(const Variant& value) {
    const ValueView view = value.resolve();
    const VARIANT& v = view.raw();
    switch (factsOf(v.vt).number) {
    case NumberKind::None:
        break;
    case NumberKind::Decimal:
        return decimalText(v).has_value();
    default:
        return true;
    }
    switch (v.vt) {
    case VT_EMPTY:
        return true;
    case VT_BSTR:
        return readNumber(bstrToUtf8(v.bstrVal)).status == ReadStatus::Ok;
    default:
        return false;
    }
}

double toDouble(const Variant& value) {
    return numberOf(value.resolve().raw());
}

std::int16_t toInt16(const Variant& value) {
    return toWhole<std::int16_t>(value);
}

std::int32_t toInt32(const Variant& value) {
    return toWhole<std::int32_t>(value);
}

bool toBool(const Variant& value) {
    const ValueView view = value.resolve();
    const VARIANT& v = view.raw();
    if (v.vt == VT_BSTR) {
        return textToBool(bstrToUtf8(v.bstrVal));
    }
    return numberOf(v) != 0.0;
}

Date toDate(const Variant& value) {
    const ValueView view = value.resolve();
    const VARIANT& v = view.raw();
    switch (v.vt) {
    case VT_DATE:
        return Date{v.date};
    case VT_BSTR:
        return textToDate(bstrToUtf8(v.bstrVal));
    default:
        break;
    }
    const double days = numberOf(v);
    if (!(days > kFirstDay - 1.0 && days < kLastDay + 1.0)) {
        overflow();
    }
    return Date{days};
}

std::string toText(const Variant& value) {
    const ValueView view = value.resolve();
    const VARIANT& v = view.raw();
    if (const auto whole = wholeOf(v)) {
        return wholeText(*whole);
    }
    switch (factsOf(v.vt).number) {
    case NumberKind::Floating:
        // A single has about seven significant digits; more would show the
        // binary approximation (0.1 as 0.100000001490116).
        return v.vt == VT_R4 ? withDecimalSeparator(generalText(static_cast<double>(v.fltVal), 7),
                                                    userNumberFacts()->decimalSeparator)
                             : doubleToText(v.dblVal);
    case NumberKind::Currency:
        return withDecimalSeparator(currencyText(v.cyVal.int64),
                                    userNumberFacts()->decimalSeparator);
    case NumberKind::Decimal: {
        const auto text = decimalText(v);
        if (!text) {
            typeMismatch();
        }
        return withDecimalSeparator(*text, userNumberFacts()->decimalSeparator);
    }
    case NumberKind::Boolean:
        return v.boolVal != 0 ? "True" : "False";
    default:
        break;
    }
    switch (v.vt) {
    case VT_EMPTY:
        return {};
    case VT_DATE:
        return dateText(v.date);
    case VT_BSTR:
        return bstrToUtf8(v.bstrVal);
    default:
        typeMismatch();
    }
}

} // namespace automation
