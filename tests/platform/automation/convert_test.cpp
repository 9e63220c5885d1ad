// Conversions that do not depend on the locale, checked in the "C" locale:
// errors, rounding, every kind of variant, dates as numbers.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <automation/convert.hpp>
#include <automation/error.hpp>
#include <automation/text.hpp>
#include <automation/variant.hpp>

#include "error_matchers.hpp"
#include "locale_environment.hpp"

namespace automation {
namespace {

using testsupport::LocaleEnvironment;

// These numbers are the low word of the error codes: 13 is 0x000D, which gives 0x800A000D, and 6
// gives 0x800A0006.
constexpr int kTypeMismatch = 13;
constexpr int kOverflow = 6;
constexpr int kInvalidCall = 5;

using testing_support::errorNumber;

// The payload stays zero unless a test fills it. An object kind is then a null pointer, a
// by-reference kind refers to nothing, and VT_BOOL is False.
VARIANT rawOf(VARTYPE vt) {
    VARIANT v{};
    v.vt = vt;
    return v;
}

// A decimal: magnitude / 10^scale, negative when asked.
VARIANT rawDecimal(std::uint64_t magnitude, unsigned char scale, bool negative) {
    VARIANT v{};
    // A DECIMAL fills the first 16 bytes of a VARIANT and shares its type field. Bytes 0-1 hold
    // the type, 2 the scale, 3 the sign, 4-7 the high part of the magnitude (zero here) and 8-15
    // the low 64 bits. So 12345 with scale 2 and a sign is -123.45.
    unsigned char bytes[16] = {};
    const auto vt = static_cast<VARTYPE>(VT_DECIMAL);
    std::memcpy(bytes, &vt, sizeof vt);
    bytes[2] = scale;
    bytes[3] = negative ? 0x80 : 0;
    std::memcpy(bytes + 8, &magnitude, sizeof magnitude);
    std::memcpy(&v, bytes, sizeof bytes);
    return v;
}

class ConvertTest : public ::testing::Test {
protected:
    // Runs before each test, so the expected texts with a decimal point and month-first dates hold
    // whatever locale the machine has.
    void SetUp() override { LocaleEnvironment::use("C"); }
    LocaleEnvironment environment_;
};

TEST_F(ConvertTest, RaisesTheRunTimesOwnErrors) {
    try {
        textToDouble("abc");
        // Without this line a call that throws nothing would skip the handler, and the test would
        // pass without checking anything.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kTypeMismatch);
        EXPECT_EQ(e.description(), "Type mismatch");
        EXPECT_EQ(e.source(), kRuntimeSource);
        EXPECT_EQ(static_cast<std::uint32_t>(e.scode()), 0x800A000Du);
    }
    try {
        toInt16(Variant::fromDouble(40000.0));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kOverflow);
        EXPECT_EQ(e.description(), "Overflow");
        EXPECT_EQ(static_cast<std::uint32_t>(e.scode()), 0x800A0006u);
    }
}

TEST_F(ConvertTest, RoundsHalfToEven) {
    struct Case {
        double in;
        double out;
    };
    // Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. 4503599627370497 is 2^52 +
    // 1, where doubles have no fraction left. Adding 0.5 and taking the floor would turn it into
    // 4503599627370498, so such values must come back unchanged.
    const std::vector<Case> cases = {
        {0.5, 0.0},          {1.5, 2.0},   {2.5, 2.0},   {3.5, 4.0},
        {-0.5, -0.0},        {-1.5, -2.0}, {-2.5, -2.0}, {2.4999999999, 2.0},
        {2.5000000001, 3.0}, {-3.7, -4.0}, {7.0, 7.0},   {4503599627370497.0, 4503599627370497.0},
        {1e300, 1e300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const double rounded = roundHalfEven(c.in);
        EXPECT_EQ(rounded, c.out);
        // Since -0.0 equals 0.0, the comparison above cannot see a lost sign. Rounding -0.5 must
        // give negative zero.
        EXPECT_EQ(std::signbit(rounded), std::signbit(c.out));
    }
    // NaN is not equal even to itself, so it cannot be a row in the table.
    EXPECT_TRUE(std::isnan(roundHalfEven(std::nan(""))));
    EXPECT_EQ(roundHalfEven(-INFINITY), -INFINITY);
}

TEST_F(ConvertTest, WholeNumbersRoundThenCheckTheirRange) {
    struct Case {
        double in;
        std::optional<std::int16_t> asInt16; // nullopt: Overflow
        std::optional<std::int32_t> asInt32;
    };
    // The range applies to the rounded value, not to the input. -32768.5 ties to -32768 and fits
    // an Int16, while 32767.5 ties to 32768 and overflows. For Int32, 2147483647.5 goes up to
    // 2147483648 and overflows, but -2147483648.5 ties to the minimum and fits.
    const std::vector<Case> cases = {
        {0.5, 0, 0},
        {1.5, 2, 2},
        {2.5, 2, 2},
        {-2.5, -2, -2},
        {7.5, 8, 8},
        {6.5, 6, 6},
        {32767.4, 32767, 32767},
        {32767.5, std::nullopt, 32768},
        {-32768.5, -32768, -32768},
        {-32768.6, std::nullopt, -32769},
        {2147483646.5, std::nullopt, 2147483646},
        {2147483647.5, std::nullopt, std::nullopt},
        {-2147483648.5, std::nullopt, std::numeric_limits<std::int32_t>::min()},
        {std::nan(""), std::nullopt, std::nullopt},
        {INFINITY, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const Variant v = Variant::fromDouble(c.in);
        if (c.asInt16) {
            EXPECT_EQ(toInt16(v), *c.asInt16);
        } else {
            EXPECT_EQ(errorNumber([&] { toInt16(v); }), kOverflow);
        }
        if (c.asInt32) {
            EXPECT_EQ(toInt32(v), *c.asInt32);
        } else {
            EXPECT_EQ(errorNumber([&] { toInt32(v); }), kOverflow);
        }
    }
}

TEST_F(ConvertTest, WholeNumberKindsKeepEveryDigitInTheRangeCheck) {
    VARIANT big = rawOf(VT_I8);
    // 2^31 is one more than the largest Int32. Its negative, tried next, is exactly the smallest
    // one and must pass.
    big.llVal = 2147483648LL;
    EXPECT_EQ(errorNumber([&] { toInt32(Variant::view(big)); }), kOverflow);
    big.llVal = -2147483648LL;
    EXPECT_EQ(toInt32(Variant::view(big)), std::numeric_limits<std::int32_t>::min());

    VARIANT unsignedBig = rawOf(VT_UI8);
    // This is 2^64 - 1. Read as a signed number it would be -1 and would fit, so the check has to
    // treat the value as unsigned.
    unsignedBig.ullVal = 18446744073709551615ULL;
    EXPECT_EQ(errorNumber([&] { toInt32(Variant::view(unsignedBig)); }), kOverflow);

    EXPECT_EQ(toInt16(Variant::fromInt32(-32768)), -32768);
    EXPECT_EQ(errorNumber([&] { toInt16(Variant::fromInt32(32768)); }), kOverflow);
    // True counts as -1, not 1, because VARIANT_TRUE has all its bits set.
    EXPECT_EQ(toInt16(Variant::fromBool(true)), -1);
    EXPECT_EQ(toInt16(Variant()), 0);
    EXPECT_EQ(errorNumber([&] { toInt16(Variant::fromString("abc")); }), kTypeMismatch);
    // Null is a type mismatch, unlike the Empty variant above, which counts as 0.
    EXPECT_EQ(errorNumber([&] { toInt32(Variant::null()); }), kTypeMismatch);
}

// One row per kind of value: whether it is numeric and what toDouble makes of it.
struct KindCase {
    // Shown through SCOPED_TRACE, so a failure says which kind it belongs to.
    const char* name;
    VARIANT raw;
    // Kept apart from value because the two can differ: a date converts to a double but does not
    // count as numeric.
    bool numeric;
    std::optional<double> value; // nullopt: Type mismatch
};

std::vector<KindCase> kindCases() {
    std::vector<KindCase> cases;
    // Takes the variant by value, so v can be refilled for the next row. Assigning rawOf first
    // also clears the payload of the previous kind.
    const auto add = [&](const char* name, VARIANT raw, bool numeric, std::optional<double> value) {
        cases.push_back({name, raw, numeric, value});
    };
    VARIANT v = rawOf(VT_I1);
    v.cVal = -5;
    add("I1", v, true, -5.0);
    v = rawOf(VT_UI1);
    v.bVal = 200;
    add("UI1", v, true, 200.0);
    v = rawOf(VT_I2);
    v.iVal = -300;
    add("I2", v, true, -300.0);
    v = rawOf(VT_UI2);
    v.uiVal = 65535;
    add("UI2", v, true, 65535.0);
    v = rawOf(VT_I4);
    v.lVal = -70000;
    add("I4", v, true, -70000.0);
    v = rawOf(VT_UI4);
    v.ulVal = 4000000000u;
    add("UI4", v, true, 4000000000.0);
    v = rawOf(VT_I8);
    // -2^40 needs more than 32 bits, so a conversion by way of a 32-bit integer would lose it.
    v.llVal = -1LL << 40;
    add("I8", v, true, -1099511627776.0);
    v = rawOf(VT_UI8);
    // 2^63 is exact as a double, but would turn negative if it were read as a signed 64-bit
    // number.
    v.ullVal = 1ULL << 63;
    add("UI8", v, true, 9223372036854775808.0);
    v = rawOf(VT_INT);
    v.intVal = 7;
    add("INT", v, true, 7.0);
    v = rawOf(VT_UINT);
    v.uintVal = 8;
    add("UINT", v, true, 8.0);
    v = rawOf(VT_R4);
    v.fltVal = 0.5f;
    add("R4", v, true, 0.5);
    v = rawOf(VT_R8);
    v.dblVal = -2.25;
    add("R8", v, true, -2.25);
    v = rawOf(VT_CY);
    // Currency is an integer count of ten-thousandths, so 12345 stands for 1.2345.
    v.cyVal.int64 = 12345;
    add("CY", v, true, 1.2345);
    add("DECIMAL", rawDecimal(12345, 2, true), true, -123.45);
    // A DECIMAL's scale ends at 28. A larger one makes the value malformed, so it is not numeric
    // and its conversion is a type mismatch.
    add("DECIMAL with a scale above 28", rawDecimal(1, 29, false), false, std::nullopt);
    v = rawOf(VT_BOOL);
    v.boolVal = VARIANT_TRUE;
    add("True", v, true, -1.0);
    // Only the payload changes, as v still has the type VT_BOOL from the row before.
    v.boolVal = VARIANT_FALSE;
    add("False", v, true, 0.0);
    add("Empty", rawOf(VT_EMPTY), true, 0.0);
    // The one kind in this list with a double value that is still not numeric.
    v = rawOf(VT_DATE);
    v.date = 46378.5;
    add("Date", v, false, 46378.5);
    add("Null", rawOf(VT_NULL), false, std::nullopt);
    v = rawOf(VT_ERROR);
    v.scode = DISP_E_PARAMNOTFOUND;
    add("Error", v, false, std::nullopt);
    // The object pointers in this row and the next are null, so a conversion must refuse them by
    // type without calling through them.
    add("Dispatch", rawOf(VT_DISPATCH), false, std::nullopt);
    add("Unknown", rawOf(VT_UNKNOWN), false, std::nullopt);
    add("Array", rawOf(VT_ARRAY | VT_R8), false, std::nullopt);
    return cases;
}

TEST_F(ConvertTest, NumericTestAndDoubleForEveryKind) {
    for (const auto& c : kindCases()) {
        SCOPED_TRACE(c.name);
        const Variant& v = Variant::view(c.raw);
        EXPECT_EQ(isNumeric(v), c.numeric);
        // A row with a value must convert, and a row without one must fail with exactly a type
        // mismatch. Another error number would not pass.
        if (c.value) {
            EXPECT_DOUBLE_EQ(toDouble(v), *c.value);
        } else {
            EXPECT_EQ(errorNumber([&] { toDouble(v); }), kTypeMismatch);
        }
    }
}

TEST_F(ConvertTest, NumericTestOfText) {
    struct Case {
        const char* text;
        bool numeric;
    };
    // Blanks around a number are allowed, and so are the &H and &o prefixes. A number needs at
    // least one digit, so ".5" and "5." pass but "+." does not, and "1e" lacks its exponent.
    // "1e400" is well formed but too large for a double, so it is not numeric either.
    const std::vector<Case> cases = {
        {"", false},     {" ", false},     {" 12 ", true}, {"1e3", true},  {"-1.5E-3", true},
        {"&H1F", true},  {"&o17", true},   {"abc", false}, {"12a", false}, {"1e", false},
        {"True", false}, {"1e400", false}, {".5", true},   {"5.", true},   {"+.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isNumeric(Variant::fromString(c.text)), c.numeric);
    }
    // Text that is too large is an Overflow, not a type mismatch, because it does read as a
    // number. Text that is too small, on the next line, quietly becomes 0.
    EXPECT_EQ(errorNumber([] { toDouble(Variant::fromString("1e400")); }), kOverflow);
    EXPECT_EQ(toDouble(Variant::fromString("1e-400")), 0.0);
    EXPECT_EQ(toDouble(Variant::fromString("&HFF")), 255.0);
}

TEST_F(ConvertTest, FollowsReferences) {
    double number = 2.5;
    // The variant holds just the address of number, so number must outlive each use of it.
    VARIANT toDoubleRef = rawOf(VT_BYREF | VT_R8);
    toDoubleRef.pdblVal = &number;
    EXPECT_TRUE(isNumeric(Variant::view(toDoubleRef)));
    EXPECT_EQ(toDouble(Variant::view(toDoubleRef)), 2.5);
    EXPECT_EQ(toInt16(Variant::view(toDoubleRef)), 2);

    Bstr text("7.5");
    // pbstrVal is the address of a BSTR, so the pointer needs a variable of its own. The
    // characters still belong to text.
    BSTR textPointer = text.get();
    VARIANT toTextRef = rawOf(VT_BYREF | VT_BSTR);
    toTextRef.pbstrVal = &textPointer;
    // The text is read as 7.5 first and then rounded half to even, which gives 8.
    EXPECT_EQ(toInt16(Variant::view(toTextRef)), 8);
    EXPECT_EQ(toText(Variant::view(toTextRef)), "7.5");

    // A variant that refers to a variant that refers to a Boolean.
    VARIANT_BOOL flag = VARIANT_TRUE;
    VARIANT inner = rawOf(VT_BYREF | VT_BOOL);
    inner.pboolVal = &flag;
    VARIANT outer = rawOf(VT_BYREF | VT_VARIANT);
    outer.pvarVal = &inner;
    EXPECT_TRUE(toBool(Variant::view(outer)));
    EXPECT_EQ(toDouble(Variant::view(outer)), -1.0);

    VARIANT decimal = rawDecimal(275, 2, false);
    VARIANT toDecimalRef = rawOf(VT_BYREF | VT_DECIMAL);
    // The variant decimal starts with the 16 bytes of a DECIMAL, so its address can serve as the
    // address of one. The value is 275 / 10^2 = 2.75.
    toDecimalRef.byref = &decimal;
    EXPECT_EQ(toDouble(Variant::view(toDecimalRef)), 2.75);

    // The address is null. Following it would crash, so conversion must test the pointer first and
    // report a type mismatch, both for a plain value and for a nested variant.
    VARIANT dangling = rawOf(VT_BYREF | VT_I4);
    EXPECT_EQ(errorNumber([&] { toDouble(Variant::view(dangling)); }), kTypeMismatch);
    VARIANT danglingVariant = rawOf(VT_BYREF | VT_VARIANT);
    EXPECT_EQ(errorNumber([&] { toDouble(Variant::view(danglingVariant)); }), kTypeMismatch);
}

TEST_F(ConvertTest, TextToBoolean) {
    struct Case {
        const char* text;
        std::optional<bool> value; // nullopt: Type mismatch
    };
    // The words True and False match in any case and with blanks around them. Other text must read
    // as a number, where anything but zero is true: "2.5" is true and "&H0" is false. Words such
    // as "yes" and "on" are not accepted.
    const std::vector<Case> cases = {
        {"True", true},       {"true", true},
        {"TRUE", true},       {" False ", false},
        {"fAlSe", false},     {"0", false},
        {"-1", true},         {"1", true},
        {"0.0", false},       {"2.5", true},
        {"&H0", false},       {"yes", std::nullopt},
        {"", std::nullopt},   {"Truth", std::nullopt},
        {"on", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.value) {
            EXPECT_EQ(textToBool(c.text), *c.value);
            // The same text must give the same answer directly and wrapped in a variant, for
            // failures as well.
            EXPECT_EQ(toBool(Variant::fromString(c.text)), *c.value);
        } else {
            EXPECT_EQ(errorNumber([&] { textToBool(c.text); }), kTypeMismatch);
            EXPECT_EQ(errorNumber([&] { toBool(Variant::fromString(c.text)); }), kTypeMismatch);
        }
    }
}

TEST_F(ConvertTest, VariantsToBoolean) {
    EXPECT_FALSE(toBool(Variant()));
    EXPECT_TRUE(toBool(Variant::fromBool(true)));
    EXPECT_FALSE(toBool(Variant::fromBool(false)));
    EXPECT_TRUE(toBool(Variant::fromInt16(2)));
    EXPECT_FALSE(toBool(Variant::fromDouble(0.0)));
    // A fraction is true as well. Rounding 0.25 to an integer first would give 0 and the wrong
    // answer.
    EXPECT_TRUE(toBool(Variant::fromDouble(0.25)));
    EXPECT_EQ(errorNumber([] { toBool(Variant::null()); }), kTypeMismatch);
}

TEST_F(ConvertTest, VariantsToText) {
    struct Case {
        const char* name;
        VARIANT raw;
        std::optional<std::string> text; // nullopt: Type mismatch
    };
    VARIANT i2 = rawOf(VT_I2);
    i2.iVal = -5;
    VARIANT i8 = rawOf(VT_I8);
    i8.llVal = 9007199254740993LL; // beyond a double's exact integers
    VARIANT ui8 = rawOf(VT_UI8);
    // The largest unsigned 64-bit value has twenty digits. Going through a double or a signed
    // integer would change the text.
    ui8.ullVal = 18446744073709551615ULL;
    VARIANT r4 = rawOf(VT_R4);
    // The text must have a float's precision. Widened to a double and written with 15 digits, 0.1f
    // would read 0.100000001490116.
    r4.fltVal = 0.1f;
    VARIANT r8 = rawOf(VT_R8);
    r8.dblVal = 12.5;
    VARIANT cy = rawOf(VT_CY);
    // Divided by 10000 this is 1234.5678. The next one, -30000, is exactly -3 and is written
    // without a decimal point.
    cy.cyVal.int64 = 12345678;
    VARIANT cyWhole = rawOf(VT_CY);
    cyWhole.cyVal.int64 = -30000;
    VARIANT yes = rawOf(VT_BOOL);
    yes.boolVal = VARIANT_TRUE;
    VARIANT no = rawOf(VT_BOOL);
    VARIANT error = rawOf(VT_ERROR);
    // A decimal's scale places the point: 5 with scale 3 needs zeros in front and gives 0.005,
    // while 1500 with scale 3 drops its trailing zeros and gives 1.5.
    const std::vector<Case> cases = {
        {"Empty", rawOf(VT_EMPTY), ""},
        {"I2", i2, "-5"},
        {"I8", i8, "9007199254740993"},
        {"UI8", ui8, "18446744073709551615"},
        {"R4", r4, "0.1"},
        {"R8", r8, "12.5"},
        {"CY", cy, "1234.5678"},
        {"CY whole", cyWhole, "-3"},
        {"DECIMAL", rawDecimal(12345, 2, true), "-123.45"},
        {"DECIMAL small", rawDecimal(5, 3, false), "0.005"},
        {"DECIMAL trailing zeros", rawDecimal(1500, 3, false), "1.5"},
        {"True", yes, "True"},
        {"False", no, "False"},
        {"Null", rawOf(VT_NULL), std::nullopt},
        {"Error", error, std::nullopt},
        {"Dispatch", rawOf(VT_DISPATCH), std::nullopt},
        {"Array", rawOf(VT_ARRAY | VT_VARIANT), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Variant& v = Variant::view(c.raw);
        if (c.text) {
            EXPECT_EQ(toText(v), *c.text);
        } else {
            EXPECT_EQ(errorNumber([&] { toText(v); }), kTypeMismatch);
        }
    }
    // Text passes through unchanged; the blanks are trimmed only when it is read as a number or a
    // Boolean.
    EXPECT_EQ(toText(Variant::fromString(" as is ")), " as is ");
}

TEST_F(ConvertTest, DoublesToText) {
    struct Case {
        double value;
        const char* text;
    };
    // At most 15 significant digits are written, so 0.1 + 0.2, which is 0.30000000000000004,
    // becomes 0.3. From 1E+15 upwards an exponent is used, while 123456789012345 is still written
    // out. On the small side 0.0001 stays plain and 0.00001 becomes 1E-05, with at least two
    // exponent digits. Negative zero loses its sign.
    const std::vector<Case> cases = {
        {10.0, "10"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        {1e20, "1E+20"},
        {1e-5, "1E-05"},
        {0.0001, "0.0001"},
        {1.5e15, "1.5E+15"},
        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {-1.5e-300, "-1.5E-300"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-INFINITY, "-Infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(doubleToText(c.value), c.text);
        // In the "C" locale both functions must agree, so one table serves for both.
        EXPECT_EQ(doubleToInvariantText(c.value), c.text);
    }
}

TEST_F(ConvertTest, MakesDatesCountedFromTheLastDaysOf1899) {
    struct Case {
        int year, month, day, hour, minute;
        double second;
        double days;
    };
    // Day 0 is 30 December 1899 and the fraction is the time of day. The table also holds the
    // first and last dates allowed, 1 January 100 and 31 December 9999.
    const std::vector<Case> cases = {
        {1899, 12, 30, 0, 0, 0.0, 0.0},
        {1899, 12, 30, 12, 0, 0.0, 0.5},
        {1900, 1, 1, 0, 0, 0.0, 2.0},
        {2026, 12, 22, 0, 0, 0.0, 46378.0},
        {2026, 12, 22, 18, 0, 0.0, 46378.75},
        {2024, 2, 29, 0, 0, 0.0, 45351.0},
        // Before day 0 the whole part counts back and the time still forward.
        {1899, 12, 29, 6, 0, 0.0, -1.25},
        {1899, 12, 29, 0, 0, 0.0, -1.0},
        {100, 1, 1, 0, 0, 0.0, -657434.0},
        {9999, 12, 31, 0, 0, 0.0, 2958465.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_DOUBLE_EQ(makeDate(c.year, c.month, c.day, c.hour, c.minute, c.second).days, c.days);
    }
    // 13:45:30 is 13 * 3600 + 45 * 60 + 30 = 49530 seconds out of the day's 86400.
    EXPECT_DOUBLE_EQ(makeDate(2026, 12, 22, 13, 45, 30.0).days, 46378.0 + 49530.0 / 86400.0);

    struct Invalid {
        int year, month, day, hour, minute;
        double second;
    };
    // Each row breaks one limit: month 13, 29 February in a common year, 31 April, day 0, a year
    // on either side of the range, then hour 24, minute 60 and second 60. None may roll over into
    // the next day or month.
    const std::vector<Invalid> invalid = {
        {2026, 13, 1, 0, 0, 0.0}, {2026, 2, 29, 0, 0, 0.0}, {2026, 4, 31, 0, 0, 0.0},
        {2026, 1, 0, 0, 0, 0.0},  {99, 1, 1, 0, 0, 0.0},    {10000, 1, 1, 0, 0, 0.0},
        {2026, 1, 1, 24, 0, 0.0}, {2026, 1, 1, 0, 60, 0.0}, {2026, 1, 1, 0, 0, 60.0},
    };
    for (const auto& c : invalid) {
        EXPECT_EQ(
            errorNumber([&] { makeDate(c.year, c.month, c.day, c.hour, c.minute, c.second); }),
            kInvalidCall)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
    }
}

TEST_F(ConvertTest, NumbersAreDatesByValue) {
    EXPECT_EQ(toDate(Variant::fromDouble(46378.75)).days, 46378.75);
    EXPECT_EQ(toDate(Variant::fromInt16(2)).days, 2.0);
    // True is -1 as a number and so becomes the day before day 0.
    EXPECT_EQ(toDate(Variant::fromBool(true)).days, -1.0);
    EXPECT_EQ(toDate(Variant()).days, 0.0);
    EXPECT_EQ(toDate(Variant::fromDate(Date{-1.25})).days, -1.25);
    // Beyond 31 December 9999 or before 1 January 100 there is no date.
    EXPECT_EQ(errorNumber([] { toDate(Variant::fromDouble(2958466.0)); }), kOverflow);
    // One day before the earliest date, -657434. The line above is likewise one day past the
    // latest, 2958465.
    EXPECT_EQ(errorNumber([] { toDate(Variant::fromDouble(-657435.0)); }), kOverflow);
    // NaN compares false with both limits, so a check that only asks whether a value is too small
    // or too large would let it through.
    EXPECT_EQ(errorNumber([] { toDate(Variant::fromDouble(std::nan(""))); }), kOverflow);
    EXPECT_EQ(errorNumber([] { toDate(Variant::null()); }), kTypeMismatch);
    // A Date can hold a number outside the calendar, so writing it as text has to check the range
    // again.
    EXPECT_EQ(errorNumber([] { toText(Variant::fromDate(Date{1e10})); }), kOverflow);
}

TEST_F(ConvertTest, DatesToTextInTheCLocale) {
    struct Case {
        double days;
        const char* text;
    };
    // A whole day is written without a time, and day 0 shows only its time, even at midnight. In
    // the last row 0.9999999 of a day is 86399.99 seconds, which rounds to 86400 and so moves the
    // date on by one.
    const std::vector<Case> cases = {
        {0.0, "00:00:00"},
        {0.5, "12:00:00"},
        {46378.0, "12/22/2026"},
        {46378.0 + 49530.0 / 86400.0, "12/22/2026 13:45:30"},
        {-1.25, "12/29/1899 06:00:00"},
        {-18260.0, "01/01/1850"},
        // Times are written to the second; a time that rounds to midnight
        // belongs to the next day.
        {46378.0 + 0.9999999, "12/23/2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toText(Variant::fromDate(Date{c.days})), c.text);
    }
}

} // namespace
} // namespace automation
