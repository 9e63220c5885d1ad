// The shared procedures of mdlPublic: attribute reading, lenient number reading,
// number lists and numeric arrays.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <automation/variant.hpp>
#include <veltrox/calibration_description.hpp>

#include "xmldoc/document.hpp"

namespace veltrox::mdlPublic {

// The text of element's attribute named exactly name.  An absent attribute
// raises errParseCalFile "Calibration file is missing a required attribute: "
// element "/@" name when required, and gives defaultValue otherwise.
std::string ReadAttribute(const xmldoc::Node& element, std::string_view name, bool required,
                          std::string_view defaultValue);

// The numbers of a tab- or space-separated list, each read by ReadNumber, in a
// 0-based array with one trailing 0.0 element (an empty text gives 0.0, 0.0).
// Raises the run time's Overflow when a position exceeds 32767 characters.
std::vector<double> ParseNumberList(std::string_view text);
// The same, and when items is not null, each number's own text and reading
// appended to it (text, value, exact; written true).
std::vector<double> ParseNumberList(std::string_view text, std::vector<NumberText>* items);

// text without its leading tabs and spaces.
std::string_view TrimLeadingBlanks(std::string_view text);

template <class T>
T MinOf(T a, T b) {
    return a < b ? a : b;
}

// Replaces target by the elements of the one-dimensional array in source
// (any element type, any lower bound), converted to double.  Returns false at
// the first element that is not numeric; target then holds the values so far
// followed by zeros.  Raises the run time's Type mismatch when source holds no
// array (target untouched).
bool ReadNumericArray(const automation::Variant& source, std::vector<double>& target);

// The leading number of text: blanks (space, tab, line feed) skipped anywhere,
// full stop as decimal separator, exponent E or D; 0.0 when text does not
// begin with a number; &H and &O forms read as hexadecimal and octal.  Never fails.
double ReadNumber(std::string_view text);

// ReadNumber's value, and whether the text is exactly that number.
struct NumberReading {
    double value = 0.0;
    bool exact = false;
};
NumberReading ReadNumberExactly(std::string_view text);

} // namespace veltrox::mdlPublic
