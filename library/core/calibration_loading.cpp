// Filling a Calibration from its element of the calibration file, and the
// setters with which the collection and the sensor adjust it.
#include <string>

#include "automation/convert.hpp"
#include "conversion/calibration.hpp"
#include "core/mdl_public.hpp"
#include "transforms/units.hpp"

namespace veltrox {

// The steps run strictly in this order, so that the first failure in the file
// is the one reported: attributes of the element first (units checked and
// respelled before the children are read, so a BasicTransform may stand
// anywhere among them), then the child nodes in document order.
void Calibration::LoadFromElement(const xmldoc::Node& element, std::int16_t gaugeCount) {
    using mdlPublic::ReadAttribute;

    numGages_ = gaugeCount;
    partNumber_ = ReadAttribute(element, "PartNumber", true, "");
    calDate_ = automation::textToDate(ReadAttribute(element, "CalDate", true, ""));

    calForceUnits_ = ReadAttribute(element, "ForceUnits", false, "");
    calTorqueUnits_ = ReadAttribute(element, "TorqueUnits", false, "");
    if (!calForceUnits_.empty()) {
        mdlPublic::ForceFactor(calForceUnits_);
    }
    if (!calTorqueUnits_.empty()) {
        mdlPublic::TorqueFactor(calTorqueUnits_);
    }
    forceUnits_ = calForceUnits_;
    torqueUnits_ = calTorqueUnits_;

    calDistUnits_ = ReadAttribute(element, "DistUnits", false, "");
    calAngleUnits_ = ReadAttribute(element, "AngleUnits", false, "degrees");
    if (!calDistUnits_.empty()) {
        mdlPublic::DistFactor(calDistUnits_);
    }
    if (!calAngleUnits_.empty()) {
        mdlPublic::AngleFactor(calAngleUnits_);
    }
    distUnits_ = calDistUnits_;
    angleUnits_ = calAngleUnits_;

    tempCompAvailable_ = false;
    toolTransforms_->SetUnits(distUnits_, angleUnits_, calDistUnits_, calAngleUnits_);
    basicTransforms_->SetUnits(calDistUnits_, calAngleUnits_, calDistUnits_, calAngleUnits_);

    outputMode_ = ReadAttribute(element, "OutputMode", false, "Ground Referenced Differential");
    outputRange_ = mdlPublic::ReadNumber(ReadAttribute(element, "OutputRange", false, "10"));
    outputBipolar_ = automation::textToBool(ReadAttribute(element, "OutputBipolar", false, "True"));

    for (const xmldoc::Node& child : element.children()) {
        const std::string name = child.localName();
        if (name == "Axis") {
            const std::string axisName = ReadAttribute(child, "Name", true, "");
            GetAxes()->AddNew(axisName)->LoadFromElement(child);
        } else if (name == "BasicTransform") {
            for (const char* axis : {"Dx", "Dy", "Dz", "Rx", "Ry", "Rz"}) {
                ReadBasicTransformAxis(child, axis);
            }
        } else if (name == "BiasSlope") {
            biasSlopes_ = mdlPublic::ParseNumberList(ReadAttribute(child, "values", true, ""));
            tempCompAvailable_ = true;
            tempCompEnabled_ = true;
        } else if (name == "GainSlope") {
            gainSlopes_ = mdlPublic::ParseNumberList(ReadAttribute(child, "values", true, ""));
            tempCompAvailable_ = true;
        } else if (name == "Thermistor" || name == "Thermister") {
            thermistor_ = mdlPublic::ReadNumber(ReadAttribute(child, "value", true, ""));
        }
        // Any other element, text and comments are not part of the format.
    }

    matrixDirty_ = true;
}

// A translation is in the calibration's distance units, a rotation in its
// angle units; a zero (or unreadable) value adds nothing.
void Calibration::ReadBasicTransformAxis(const xmldoc::Node& element, std::string_view axisName) {
    const bool translation = !axisName.empty() && axisName.front() == 'D';
    const std::string& unit = translation ? calDistUnits_ : calAngleUnits_;
    const double value =
        mdlPublic::ReadNumber(mdlPublic::ReadAttribute(element, axisName, false, "0"));
    basicTransforms_->AddIfNonzero(axisName, value, unit);
}

void Calibration::SetIndex(std::int16_t value) {
    index_ = value;
}

void Calibration::SetOutputMode(std::string_view value) {
    outputMode_ = value;
}

void Calibration::SetOutputRange(double value) {
    outputRange_ = value;
}

void Calibration::SetOutputBipolar(bool value) {
    outputBipolar_ = value;
}

} // namespace veltrox
