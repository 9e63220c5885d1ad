// Filling a Calibration from its element of the calibration file.
#include <string>

#include <automation/convert.hpp>

#include "calibration_internals.hpp"
#include "tool_transform_internals.hpp"
#include "units.hpp"
#include "value_reading.hpp"

namespace veltrox {

// The steps run strictly in this order, so that the first failure in the file
// is the one reported: attributes of the element first (units checked and
// respelled before the children are read, so a BasicTransform may stand
// anywhere among them), then the child nodes in document order.
void CalibrationInternals::LoadFromElement(const xmldoc::Node& element, std::int16_t gaugeCount) {
    using mdlPublic::ReadAttribute;

    c_.numGages_ = gaugeCount;
    c_.partNumber_ = ReadAttribute(element, "PartNumber", true, "");
    c_.calDate_ = automation::textToDate(ReadAttribute(element, "CalDate", true, ""));

    c_.calForceUnits_ = ReadAttribute(element, "ForceUnits", false, "");
    c_.calTorqueUnits_ = ReadAttribute(element, "TorqueUnits", false, "");
    if (!c_.calForceUnits_.empty()) {
        mdlPublic::ForceFactor(c_.calForceUnits_);
    }
    if (!c_.calTorqueUnits_.empty()) {
        mdlPublic::TorqueFactor(c_.calTorqueUnits_);
    }
    c_.forceUnits_ = c_.calForceUnits_;
    c_.torqueUnits_ = c_.calTorqueUnits_;

    c_.calDistUnits_ = ReadAttribute(element, "DistUnits", false, "");
    c_.calAngleUnits_ = ReadAttribute(element, "AngleUnits", false, "degrees");
    if (!c_.calDistUnits_.empty()) {
        mdlPublic::DistFactor(c_.calDistUnits_);
    }
    if (!c_.calAngleUnits_.empty()) {
        mdlPublic::AngleFactor(c_.calAngleUnits_);
    }
    c_.distUnits_ = c_.calDistUnits_;
    c_.angleUnits_ = c_.calAngleUnits_;

    c_.tempCompAvailable_ = false;
    internalsOf(c_.toolTransforms_)
        .SetUnits(c_.distUnits_, c_.angleUnits_, c_.calDistUnits_, c_.calAngleUnits_);
    internalsOf(c_.basicTransforms_)
        .SetUnits(c_.calDistUnits_, c_.calAngleUnits_, c_.calDistUnits_, c_.calAngleUnits_);

    c_.outputMode_ = ReadAttribute(element, "OutputMode", false, "Ground Referenced Differential");
    c_.outputRange_ = mdlPublic::ReadNumber(ReadAttribute(element, "OutputRange", false, "10"));
    c_.outputBipolar_ =
        automation::textToBool(ReadAttribute(element, "OutputBipolar", false, "True"));

    for (const xmldoc::Node& child : element.children()) {
        const std::string name = child.localName();
        if (name == "Axis") {
            const std::string axisName = ReadAttribute(child, "Name", true, "");
            c_.axes_->AddNew(axisName)->LoadFromElement(child);
        } else if (name == "BasicTransform") {
            for (const char* axis : {"Dx", "Dy", "Dz", "Rx", "Ry", "Rz"}) {
                ReadBasicTransformAxis(child, axis);
            }
        } else if (name == "BiasSlope") {
            c_.biasSlopes_ = mdlPublic::ParseNumberList(ReadAttribute(child, "values", true, ""));
            c_.tempCompAvailable_ = true;
            c_.tempCompEnabled_ = true;
        } else if (name == "GainSlope") {
            c_.gainSlopes_ = mdlPublic::ParseNumberList(ReadAttribute(child, "values", true, ""));
            c_.tempCompAvailable_ = true;
        } else if (name == "Thermistor" || name == "Thermister") {
            c_.thermistor_ = mdlPublic::ReadNumber(ReadAttribute(child, "value", true, ""));
        }
        // Any other element, text and comments are not part of the format.
    }

    c_.matrixDirty_ = true;
}

// A translation is in the calibration's distance units, a rotation in its
// angle units; a zero (or unreadable) value adds nothing.
void CalibrationInternals::ReadBasicTransformAxis(const xmldoc::Node& element,
                                                  std::string_view axisName) {
    const bool translation = !axisName.empty() && axisName.front() == 'D';
    const std::string& unit = translation ? c_.calDistUnits_ : c_.calAngleUnits_;
    const double value =
        mdlPublic::ReadNumber(mdlPublic::ReadAttribute(element, axisName, false, "0"));
    internalsOf(c_.basicTransforms_).AddIfNonzero(axisName, value, unit);
}

} // namespace veltrox
