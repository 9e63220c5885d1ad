// What the library read from a calibration file, for tools that describe or
// check one without reading it again: each number with the text it was read
// from, the parts of a calibration that the dispatch members do not show, and
// the cause of a load that failed.  Plain values, filled by the library's
// loader alone; the numbers here are the very ones that conversions use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrox {

// One number of the file: an attribute that is read as a number, or one item
// of a number list.
struct NumberText {
    // The text as the file writes it (one item of a list without its
    // separators), or the default text when the attribute is absent.
    std::string text;
    // What the library reads from the text: its leading number, 0 when
    // there is none ("abc", "nan", "0x10" read 0; "1,5" and "1.5xyz" read 1 and 1.5).
    double value = 0.0;
    // The text is exactly one number, blanks around it aside, and value is
    // that number: no other characters, no blank inside it, not beyond the
    // range of a double.
    bool exact = false;
    // The file writes the text; false when the attribute is absent and its
    // default stands.
    bool written = false;
    // The line of the element that carries it, counted from 1 (0: unknown).
    long line = 0;
};

// A number list (an axis's coefficients, a slope list).
struct NumberListText {
    std::string text;              // the attribute's whole text
    std::vector<NumberText> items; // its numbers in order; the library stores one 0 after them
    long line = 0;                 // the line of the element that carries it
};

struct AxisDescription {
    std::string name;
    long line = 0;         // the line of the Axis element
    NumberText scale;      // the divisor of the coefficients (default "1")
    NumberText max;        // the rated load, in the calibration's own units
    NumberListText values; // the coefficients, one per gauge
};

// One attribute of a BasicTransform element that the file writes.
struct BasicTransformDescription {
    std::string axis;  // "Dx", "Dy", "Dz", "Rx", "Ry" or "Rz"
    NumberText value;  // in units
    std::string units; // the calibration's distance units for Dx..Dz, angle units for Rx..Rz
    // A value other than 0 makes a built-in transform of the calibration; 0
    // (whatever its text) adds none.
    bool builtIn() const { return value.value != 0.0; }
};

struct CalibrationDescription {
    long line = 0;             // the line of the Calibration element
    std::string calDate;       // the CalDate text
    NumberText outputRange;    // as the file gives it (a sensor InputRange of 10 overrides it)
    std::string outputBipolar; // the OutputBipolar text, or its default
    std::vector<AxisDescription> axes;
    // Every Dx..Rz attribute of every BasicTransform element, in file order.
    std::vector<BasicTransformDescription> basicTransforms;
    // The lists of the last BiasSlope and GainSlope elements, when there are any.
    std::optional<NumberListText> biasSlopes;
    std::optional<NumberListText> gainSlopes;
    // The value of the last Thermistor (or Thermister) element, when there is one.
    std::optional<NumberText> thermistor;
};

// What the file's root element says beyond the sensor's own members.
struct SensorDescription {
    long line = 0;         // the line of the root element
    std::string numGages;  // the NumGages text, converted to a count wherever it is used
    NumberText inputRange; // read as a number; exactly 10 overrides every output description
};

// Why a calibration file did not load: extra information beside the
// library's error, whose number and description stay as they are.
struct LoadFailure {
    enum class Kind {
        Unreadable, // the file cannot be read: missing, not a file, too large
        Malformed,  // not a well-formed XML document
        External,   // the document refers to an entity outside the file, which is never read
        Content,    // the document's content: a wrong root, a missing or bad attribute
    };
    Kind kind = Kind::Content;
    std::string path;    // the path the load was given
    long line = 0;       // where, counted from 1; 0 when the failure has no place
    long column = 0;     // the parser's column for Malformed, else 0
    std::string element; // the element's qualified name; empty when the failure is the file's
    // The attribute whose value failed (or is missing); empty when none.
    std::string attribute;
    // The attribute's text; nullopt when the attribute is absent.
    std::optional<std::string> value;
    // What is wrong, in words: the system's or the parser's message, or
    // what the attribute should hold ("a whole number from -32768 to 32767").
    std::string problem;
};

} // namespace veltrox
