// Filling a Calibration from its element of the calibration file.
#include <string>
#include <vector>

#include <automation/convert.hpp>
#include <veltrox/unit_names.hpp>

#include "calibration_internals.hpp"
#include "file_reading.hpp"
#include "tool_transform_internals.hpp"
#include "units.hpp"
#include "value_reading.hpp"

namespace veltrox {
namespace {

// What an unknown unit name is not, with the names the library knows.
std::string notAUnit(UnitKind kind, const char* what) {
    std::string text = std::string("not ") + what + " unit name (known: ";
    const std::vector<std::string> names = KnownUnitNames(kind);
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    return text + ")";
}

} // namespace

// The steps run strictly in this order, so that the first failure in the file
// is the one reported: attributes of the element first (units checked and
// respelled before the children are read, so a BasicTransform may stand
// anywhere among them), then the child nodes in document order.  Every
// attribute goes through reading, which keeps its text for the description
// and names it when the step after it fails.
void CalibrationInternals::LoadFromElement(const xmldoc::Node& element, std::int16_t gaugeCount,
                                           FileReading& reading) {
    CalibrationDescription& d = c_.description_;
    d = CalibrationDescription{};
    d.line = element.line();

    c_.numGages_ = gaugeCount;
    c_.partNumber_ = reading.Text(element, "PartNumber", true, "");
    d.calDate = reading.Text(element, "CalDate", true, "", "not a date");
    c_.calDate_ = automation::textToDate(d.calDate);

    c_.calForceUnits_ = reading.Text(element, "ForceUnits", false, "");
    c_.calTorqueUnits_ = reading.Text(element, "TorqueUnits", false, "");
    if (!c_.calForceUnits_.empty()) {
        reading.Focus(element, "ForceUnits", c_.calForceUnits_,
                      notAUnit(UnitKind::Force, "a force"));
        mdlPublic::ForceFactor(c_.calForceUnits_);
    }
    if (!c_.calTorqueUnits_.empty()) {
        reading.Focus(element, "TorqueUnits", c_.calTorqueUnits_,
                      notAUnit(UnitKind::Torque, "a torque"));
        mdlPublic::TorqueFactor(c_.calTorqueUnits_);
    }
    c_.forceUnits_ = c_.calForceUnits_;
    c_.torqueUnits_ = c_.calTorqueUnits_;

    c_.calDistUnits_ = reading.Text(element, "DistUnits", false, "");
    c_.calAngleUnits_ = reading.Text(element, "AngleUnits", false, "degrees");
    if (!c_.calDistUnits_.empty()) {
        reading.Focus(element, "DistUnits", c_.calDistUnits_,
                      notAUnit(UnitKind::Distance, "a distance"));
        mdlPublic::DistFactor(c_.calDistUnits_);
    }
    if (!c_.calAngleUnits_.empty()) {
        reading.Focus(element, "AngleUnits", c_.calAngleUnits_,
                      notAUnit(UnitKind::Angle, "an angle"));
        mdlPublic::AngleFactor(c_.calAngleUnits_);
    }
    c_.distUnits_ = c_.calDistUnits_;
    c_.angleUnits_ = c_.calAngleUnits_;

    c_.tempCompAvailable_ = false;
    internalsOf(c_.toolTransforms_)
        .SetUnits(c_.distUnits_, c_.angleUnits_, c_.calDistUnits_, c_.calAngleUnits_);
    internalsOf(c_.basicTransforms_)
        .SetUnits(c_.calDistUnits_, c_.calAngleUnits_, c_.calDistUnits_, c_.calAngleUnits_);

    c_.outputMode_ = reading.Text(element, "OutputMode", false, "Ground Referenced Differential");
    d.outputRange = reading.Number(element, "OutputRange", false, "10");
    c_.outputRange_ = d.outputRange.value;
    d.outputBipolar =
        reading.Text(element, "OutputBipolar", false, "True", "not True, False or a number");
    c_.outputBipolar_ = automation::textToBool(d.outputBipolar);

    for (const xmldoc::Node& child : element.children()) {
        const std::string name = child.localName();
        if (name == "Axis") {
            const std::string axisName = reading.Text(
                child, "Name", true, "",
                "the same name as an earlier axis of the calibration (letter case aside)");
            AxisDescription& axis = d.axes.emplace_back();
            c_.axes_->AddNew(axisName)->LoadFromElement(child, reading, axis);
        } else if (name == "BasicTransform") {
            for (const char* axis : {"Dx", "Dy", "Dz", "Rx", "Ry", "Rz"}) {
                ReadBasicTransformAxis(child, axis, reading);
            }
        } else if (name == "BiasSlope") {
            d.biasSlopes = reading.NumberList(child, "values", c_.biasSlopes_);
            c_.tempCompAvailable_ = true;
            c_.tempCompEnabled_ = true;
        } else if (name == "GainSlope") {
            d.gainSlopes = reading.NumberList(child, "values", c_.gainSlopes_);
            c_.tempCompAvailable_ = true;
        } else if (name == "Thermistor" || name == "Thermister") {
            d.thermistor = reading.Number(child, "value", true, "");
            c_.thermistor_ = d.thermistor->value;
        }
        // Any other element, text and comments are not part of the format.
    }

    c_.matrixDirty_ = true;
}

// A translation is in the calibration's distance units, a rotation in its
// angle units; a zero (or unreadable) value adds nothing.
void CalibrationInternals::ReadBasicTransformAxis(const xmldoc::Node& element,
                                                  std::string_view axisName, FileReading& reading) {
    const bool translation = !axisName.empty() && axisName.front() == 'D';
    const std::string& unit = translation ? c_.calDistUnits_ : c_.calAngleUnits_;
    const NumberText value =
        reading.Number(element, axisName, false, "0",
                       translation ? "not 0, while the calibration has no DistUnits"
                                   : "not 0, while the calibration's AngleUnits are empty");
    if (value.written) {
        c_.description_.basicTransforms.push_back(
            {std::string(axisName), value, std::string(unit)});
    }
    internalsOf(c_.basicTransforms_).AddIfNonzero(axisName, value.value, unit);
}

} // namespace veltrox
