/*
 * Gathers the numbers of a sensor and a calibration that are written but not exact, and either
 * words one for a report or stops a command with CommandError. Collector applies that test and
 * appends to a list its caller owns, while NumGages has a stricter test of its own. Each finding
 * carries a NumberUse, and refuseLooseNumbers goes by that alone to pick the findings that stop a
 * conversion.
 */
#include "loose_numbers.hpp"

#include <algorithm>

#include <veltrox/calibration_description.hpp>

#include "command_error.hpp"
#include "number_text.hpp"

namespace veltrox_cli {
namespace {

// Holds a reference to the caller's vector, not a copy, so the vector must outlive the Collector
// and findings stay in the order of the calls.
class Collector {
public:
    explicit Collector(std::vector<LooseNumber>& out) : out_(out) {}

    void number(NumberUse use, const std::string& where, const std::string& what,
                const char* element, const char* attribute, const veltrox::NumberText& n) {
        // A number not marked as written is passed over even when it is not exact.
        if (n.written && !n.exact) {
            out_.push_back(
                {use, where, what, element, attribute, n.text, numberText(n.value), n.line});
        }
    }

    // Each item of a list, by the gauge it stands for.
    void list(NumberUse use, const std::string& where, const std::string& what, const char* element,
              const veltrox::NumberListText& values) {
        for (std::size_t g = 0; g < values.items.size(); ++g) {
            // The gauge is the item's position from 0: if only the second of six items is loose,
            // the one finding ends in ", gauge 1".
            number(use, where + ", gauge " + std::to_string(g), what, element, "values",
                   values.items[g]);
        }
    }

private:
    std::vector<LooseNumber>& out_;
};

} // namespace

std::string calibrationName(veltrox::Calibration& calibration) {
    std::string name = "calibration " + std::to_string(calibration.Index());
    if (!calibration.PartNumber().empty()) {
        name += " (" + calibration.PartNumber() + ")";
    }
    return name;
}

std::vector<LooseNumber> looseSensorNumbers(const veltrox::FTSensor& sensor) {
    std::vector<LooseNumber> out;
    const veltrox::SensorDescription& file = sensor.Description();
    Collector(out).number(NumberUse::Description, "sensor", "InputRange", "FTSensor", "InputRange",
                          file.inputRange);
    const std::string& gauges = file.numGages;
    // Digits alone pass: "6" does, while "6.0", " 6", "-6" and an empty text are each reported.
    const bool digits =
        !gauges.empty() && gauges.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
        out.push_back({NumberUse::Conversion, "sensor", "NumGages", "FTSensor", "NumGages", gauges,
                       std::to_string(std::max(sensor.NumChannels() - 1, 0)), file.line});
    }
    return out;
}

std::vector<LooseNumber> looseCalibrationNumbers(veltrox::Calibration& calibration) {
    std::vector<LooseNumber> out;
    Collector c(out);
    const veltrox::CalibrationDescription& file = calibration.Description();
    const std::string where = calibrationName(calibration);
    c.number(NumberUse::Description, where, "OutputRange", "Calibration", "OutputRange",
             file.outputRange);
    for (const veltrox::AxisDescription& axis : file.axes) {
        const std::string at = where + ", axis " + axis.name;
        c.number(NumberUse::Conversion, at, "scale", "Axis", "scale", axis.scale);
        // Marked Description, so a loose rated load is listed but never stops a conversion, unlike
        // the scale and coefficients of the same axis.
        c.number(NumberUse::Description, at, "rated load", "Axis", "max", axis.max);
        c.list(NumberUse::Conversion, at, "coefficient", "Axis", axis.values);
    }
    for (const veltrox::BasicTransformDescription& t : file.basicTransforms) {
        // The attribute is named by the transform's own axis. LooseNumber copies the text into a
        // string, so the pointer only has to last for this call.
        c.number(NumberUse::Conversion, where + ", built-in transform " + t.axis, "value",
                 "BasicTransform", t.axis.c_str(), t.value);
    }
    if (file.biasSlopes) {
        c.list(NumberUse::Compensation, where, "bias slope", "BiasSlope", *file.biasSlopes);
    }
    if (file.gainSlopes) {
        c.list(NumberUse::Compensation, where, "gain slope", "GainSlope", *file.gainSlopes);
    }
    if (file.thermistor) {
        c.number(NumberUse::Compensation, where, "thermistor reference", "Thermistor", "value",
                 *file.thermistor);
    }
    return out;
}

std::string describeForCheck(const LooseNumber& number) {
    // NumGages has its own sentence because a text such as "6.5" is exactly a number and yet not a
    // whole one.
    if (number.what == "NumGages") {
        return "NumGages " + quotedText(number.text) +
               " is not written as a whole number; the library rounds it";
    }
    std::string text = number.what + " " + quotedText(number.text) +
                       " is not exactly a number; the library reads " + number.reads;
    if (number.line > 0) {
        text += " (line " + std::to_string(number.line) + ")";
    }
    return text;
}

void refuseLooseNumbers(const veltrox::FTSensor& sensor, veltrox::Calibration& calibration,
                        bool compensated, bool accept) {
    if (accept) {
        return;
    }
    // Sensor findings go in ahead of the calibration's, so a loose NumGages is the one named in
    // the message when both have some.
    std::vector<LooseNumber> found = looseSensorNumbers(sensor);
    for (LooseNumber& n : looseCalibrationNumbers(calibration)) {
        found.push_back(std::move(n));
    }
    // These pointers refer to elements of found, which must not grow or be reordered from here on.
    std::vector<const LooseNumber*> feeding;
    for (const LooseNumber& n : found) {
        // Compensation numbers count only when the caller compensates; Description numbers match
        // neither case and are dropped.
        if (n.use == NumberUse::Conversion || (n.use == NumberUse::Compensation && compensated)) {
            feeding.push_back(&n);
        }
    }
    if (feeding.empty()) {
        return;
    }
    const LooseNumber& first = *feeding.front();
    std::string text = sensor.CalFilePath();
    if (first.line > 0) {
        text += ":" + std::to_string(first.line);
    }
    text += ": " + first.element + "/@" + first.attribute + " " + quotedText(first.text) + " (" +
            first.where + "): not exactly a number; the library reads " + first.reads;
    const std::size_t more = feeding.size() - 1;
    text += "\nthe conversion would use ";
    // The count includes the finding already named: with three in feeding, more is 2 and the text
    // says "3 numbers".
    text += more == 0 ? std::string("a number")
                      : std::to_string(feeding.size()) + " numbers (`veltrox check` lists them)";
    text += " that the file does not write exactly; ";
    text += kAcceptLooseNumbers;
    text += " goes on with what the library reads";
    throw CommandError(text);
}

} // namespace veltrox_cli
