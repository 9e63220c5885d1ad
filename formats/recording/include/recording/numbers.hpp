// Numbers of a recording: exactly what strtod reads in the C locale
// (correctly rounded), apart from hexadecimal forms and a leading zero before
// further digits, and finite only; the user's locale is never consulted.  No allocation, no state.
#pragma once

#include <string_view>

namespace recording {

enum class NumberKind : unsigned char {
    Number,      // a finite number
    NotFinite,   // "nan", "inf", "-infinity", "1e999": a number's form, not a finite value
    LeadingZero, // "013618", "-007", "00": digits after a leading zero, refused
    Word,        // anything else (a name, "1.2.3", "0x10", "+-1")
    Empty,       // no text
};

// The finite number a whole field holds (no blanks around it).
bool parseNumber(std::string_view field, double& value) noexcept;

// What a whole field is, for telling a header from a sample.
NumberKind classifyField(std::string_view field) noexcept;

} // namespace recording
