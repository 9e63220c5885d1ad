// A calibration's life cycle, its settings and stored data, and its member table.
#include <veltrox/calibration.hpp>

#include <cstring>

#include <string>

#include <automation/arithmetic.hpp>
#include <automation/convert.hpp>

#include "axes.hpp"
#include "errors.hpp"
#include "identifiers.hpp"
#include "tool_transform_internals.hpp"
#include "units.hpp"

namespace veltrox {

const automation::InterfaceDesc& Calibration::Interface() {
    using automation::byRefParam;
    using automation::optionalParam;
    using automation::param;
    using C = Calibration;
    static const automation::InterfaceDesc desc = automation::dualInterface<VELTROX_Calibration>({
        "_Calibration",
        kIidCalibration,
        "Calibration",
        kClsidCalibration,
        "This class represents a transducer calibration. It contains many settings for "
        "configuring the system, as well as routines for converting raw data into actual forces "
        "and torques.",
        1230,
        &Module(),
        {
            automation::method<static_cast<automation::Variant (C::*)(
                const automation::Variant&, std::string_view, std::string_view)>(&C::ConvertToFT)>(
                "ConvertToFT", VELTROX_DISPID_CALIBRATION_CONVERTTOFT,
                {byRefParam("Voltages"), optionalParam("ForceUnits"), optionalParam("TorqueUnits")},
                "Converts an array of raw gage readings into calibrated force/torque output."),
            automation::method<&C::GetMatrix>(
                "GetMatrix", VELTROX_DISPID_CALIBRATION_GETMATRIX,
                {optionalParam("ForceUnits"), optionalParam("TorqueUnits")},
                "Returns a variant array containing a working calibration matrix."),
            automation::method<&C::Bias>("Bias", VELTROX_DISPID_CALIBRATION_BIAS,
                                         {byRefParam("Voltages")}),
            automation::method<&C::ClearBias>("ClearBias", VELTROX_DISPID_CALIBRATION_CLEARBIAS),
            automation::get<&C::CalDate>("CalDate", VELTROX_DISPID_CALIBRATION_CALDATE,
                                         "Gets the date of the most recent calibration."),
            automation::get<&C::ForceUnits>(
                "ForceUnits", VELTROX_DISPID_CALIBRATION_FORCEUNITS,
                "Returns/sets the output force units of the transducer for this calibration."),
            automation::let<&C::LetForceUnits>(
                "ForceUnits", VELTROX_DISPID_CALIBRATION_FORCEUNITS,
                "Returns/sets the output force units of the transducer for this calibration."),
            automation::get<&C::TorqueUnits>(
                "TorqueUnits", VELTROX_DISPID_CALIBRATION_TORQUEUNITS,
                "Returns/sets the output torque units of the transducer for this calibration."),
            automation::let<&C::LetTorqueUnits>(
                "TorqueUnits", VELTROX_DISPID_CALIBRATION_TORQUEUNITS,
                "Returns/sets the output torque units of the transducer for this calibration."),
            automation::get<&C::DistUnits>(
                "DistUnits", VELTROX_DISPID_CALIBRATION_DISTUNITS,
                "Returns/sets the output distance units of the transducer for this calibration."),
            automation::let<&C::LetDistUnits>(
                "DistUnits", VELTROX_DISPID_CALIBRATION_DISTUNITS,
                "Returns/sets the output distance units of the transducer for this calibration."),
            automation::get<&C::AngleUnits>(
                "AngleUnits", VELTROX_DISPID_CALIBRATION_ANGLEUNITS,
                "Returns/sets the output angle units of the transducer for this calibration."),
            automation::let<&C::LetAngleUnits>(
                "AngleUnits", VELTROX_DISPID_CALIBRATION_ANGLEUNITS,
                "Returns/sets the output angle units of the transducer for this calibration."),
            automation::get<&C::PartNumber>(
                "PartNumber", VELTROX_DISPID_CALIBRATION_PARTNUMBER,
                "Returns a string containing the calibration's part number."),
            automation::get<&C::Index>("Index", VELTROX_DISPID_CALIBRATION_INDEX),
            automation::get<&C::ToolTransforms>(
                "ToolTransforms", VELTROX_DISPID_CALIBRATION_TOOLTRANSFORMS,
                "Returns the sensor's tool transforms in a ToolTransforms collection."),
            automation::get<&C::TempCompAvailable>(
                "TempCompAvailable", VELTROX_DISPID_CALIBRATION_TEMPCOMPAVAILABLE,
                "Returns a Boolean which determines whether or not this calibration has the "
                "temperature compensation option."),
            automation::get<&C::TempCompEnabled>(
                "TempCompEnabled", VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED,
                "Returns/sets a Boolean which determines whether or not temperature compensation "
                "is applied when ConvertToFT is called."),
            automation::let<&C::LetTempCompEnabled>(
                "TempCompEnabled", VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED,
                "Returns/sets a Boolean which determines whether or not temperature compensation "
                "is applied when ConvertToFT is called."),
            automation::get<&C::BiasSlopes>("BiasSlopes", VELTROX_DISPID_CALIBRATION_BIASSLOPES,
                                            {param("Index")}),
            automation::get<&C::GainSlopes>("GainSlopes", VELTROX_DISPID_CALIBRATION_GAINSLOPES,
                                            {param("Index")}),
            automation::get<&C::Thermistor>("Thermistor", VELTROX_DISPID_CALIBRATION_THERMISTOR),
            automation::method<&C::ResetDefaults>(
                "ResetDefaults", VELTROX_DISPID_CALIBRATION_RESETDEFAULTS, {},
                "Restores units and other settings to their default values."),
            automation::get<&C::AxisName>("AxisName", VELTROX_DISPID_CALIBRATION_AXISNAME,
                                          {param("Index")}),
            automation::get<&C::NumAxes>("NumAxes", VELTROX_DISPID_CALIBRATION_NUMAXES),
            automation::get<&C::AxisMaxLoad>("AxisMaxLoad", VELTROX_DISPID_CALIBRATION_AXISMAXLOAD,
                                             {param("Index")}),
            automation::get<&C::OutputMode>(
                "OutputMode", VELTROX_DISPID_CALIBRATION_OUTPUTMODE,
                "Returns a string containing the transducer's output type, typically \"Ground "
                "Referenced Differential\" (one signal output and one ground reference output per "
                "channel) or \"True Differential\" (two corresponding signal outputs per "
                "channel)."),
            automation::get<&C::OutputRange>(
                "OutputRange", VELTROX_DISPID_CALIBRATION_OUTPUTRANGE,
                "Returns a double representing the transducer's total range of output voltage. For "
                "example, a transducer with OutputBipolar = True and OutputRange = 10 would have "
                "an "
                "output range of -5...5 V."),
            automation::get<&C::OutputBipolar>(
                "OutputBipolar", VELTROX_DISPID_CALIBRATION_OUTPUTBIPOLAR,
                "Returns a Boolean representing the polarity of transducer's output. A value of "
                "True represents a bipolar voltage range, such as -5...5 V. False represents a "
                "unipolar voltage range, such as 0...10 V."),
        },
    });
    return desc;
}

namespace {

// The identifier that only Calibrations of this library answer, with their
// private identity record.  It names no interface and is never published.
constexpr automation::Guid kIidCalibrationIdentity =
    automation::Guid::parse("13e014d8-9cd6-4cf6-ae83-94475e2d347f");

// The first word of every identity record: its address is this library's own,
// so no other object can hold it in that place.
constexpr char kIdentityKey = 0;

} // namespace

Calibration::Calibration()
    : axes_(automation::make<veltrox::Axes>()),
      basicTransforms_(automation::make<veltrox::ToolTransforms>()),
      toolTransforms_(automation::make<veltrox::ToolTransforms>()), identityRecord_{&kIdentityKey,
                                                                                    this} {}

Calibration::~Calibration() = default;

void* Calibration::otherInterface(const automation::Guid& iid) noexcept {
    if (iid == kIidCalibrationIdentity) {
        return &identityRecord_;
    }
    return DispatchObject<Calibration>::otherInterface(iid);
}

// Any object may answer the private identifier; what it gives back is ours
// only when its first word is our key.  Every interface pointer leads to at
// least one word (its table of functions), so reading it is safe whatever
// the object is.  A foreign answer holds a reference of the foreign object,
// which is given back; ours holds one of the Calibration, which is adopted.
automation::ComPtr<Calibration> Calibration::FromDispatch(IDispatch* object) {
    if (!object) {
        return nullptr;
    }
    void* answer = nullptr;
    if (FAILED(object->QueryInterface(kIidCalibrationIdentity.abi(), &answer)) || !answer) {
        return nullptr;
    }
    const void* key = nullptr;
    std::memcpy(&key, answer, sizeof key);
    if (key != &kIdentityKey) {
        static_cast<IUnknown*>(answer)->Release();
        return nullptr;
    }
    return automation::ComPtr<Calibration>::attach(static_cast<IdentityRecord*>(answer)->self);
}

automation::Date Calibration::CalDate() const {
    return calDate_;
}

std::string Calibration::ForceUnits() const {
    return forceUnits_;
}

// The factor functions check the name and may respell the copy to its
// canonical form; the property keeps its old value when they raise.
void Calibration::LetForceUnits(std::string_view units) {
    std::string name(units);
    mdlPublic::ForceFactor(name);
    forceUnits_ = std::move(name);
    matrixDirty_ = true;
}

std::string Calibration::TorqueUnits() const {
    return torqueUnits_;
}

void Calibration::LetTorqueUnits(std::string_view units) {
    std::string name(units);
    mdlPublic::TorqueFactor(name);
    torqueUnits_ = std::move(name);
    matrixDirty_ = true;
}

std::string Calibration::DistUnits() const {
    return distUnits_;
}

// The tool transforms take the new distance unit as the default for values
// given without units.
void Calibration::LetDistUnits(std::string_view units) {
    std::string name(units);
    mdlPublic::DistFactor(name);
    distUnits_ = std::move(name);
    internalsOf(toolTransforms_).SetUnits(distUnits_, angleUnits_, calDistUnits_, calAngleUnits_);
    matrixDirty_ = true;
}

std::string Calibration::AngleUnits() const {
    return angleUnits_;
}

void Calibration::LetAngleUnits(std::string_view units) {
    std::string name(units);
    mdlPublic::AngleFactor(name);
    angleUnits_ = std::move(name);
    internalsOf(toolTransforms_).SetUnits(distUnits_, angleUnits_, calDistUnits_, calAngleUnits_);
    matrixDirty_ = true;
}

std::string Calibration::PartNumber() const {
    return partNumber_;
}

std::int16_t Calibration::Index() const {
    return index_;
}

// The caller may change the collection through the returned reference, so
// every successful read marks the working matrix stale.
automation::ComPtr<veltrox::ToolTransforms> Calibration::ToolTransforms() {
    if (axes_->Count() != 6.0) {
        raise(Failure::NoTTAllowed);
    }
    matrixDirty_ = true;
    return toolTransforms_;
}

// The stored bias reading and the built-in transforms stay as they are.
void Calibration::ResetDefaults() {
    tempCompEnabled_ = tempCompAvailable_;
    forceUnits_ = calForceUnits_;
    torqueUnits_ = calTorqueUnits_;
    distUnits_ = calDistUnits_;
    angleUnits_ = calAngleUnits_;
    toolTransforms_->RemoveAll();
    matrixDirty_ = true;
    matrixForceUnits_.clear();
    matrixTorqueUnits_.clear();
    internalsOf(toolTransforms_).SetUnits(distUnits_, angleUnits_, calDistUnits_, calAngleUnits_);
}

std::string Calibration::AxisName(const automation::Variant& index) {
    return axes_->Item(index)->Name();
}

std::int16_t Calibration::NumAxes() {
    return automation::toInt16(automation::Variant::fromDouble(axes_->Count()));
}

// Max is held in the calibration's own units: it is scaled by the ratio of the
// current unit's factor to the calibration unit's factor, multiplying first.
// An axis whose name starts with a capital F is a force axis; every other one
// is a torque axis.
double Calibration::AxisMaxLoad(const automation::Variant& index) {
    const std::string name = axes_->Item(index)->Name();
    double a = 0.0;
    double b = 0.0;
    if (!name.empty() && name.front() == 'F') {
        std::string current = forceUnits_;
        std::string calibrated = calForceUnits_;
        a = mdlPublic::ForceFactor(current);
        b = mdlPublic::ForceFactor(calibrated);
    } else {
        std::string current = torqueUnits_;
        std::string calibrated = calTorqueUnits_;
        a = mdlPublic::TorqueFactor(current);
        b = mdlPublic::TorqueFactor(calibrated);
    }
    const double max = axes_->Item(index)->Max();
    return automation::checkedDivide(automation::checkedMultiply(a, max), b);
}

std::string Calibration::OutputMode() const {
    return outputMode_;
}

double Calibration::OutputRange() const {
    return outputRange_;
}

bool Calibration::OutputBipolar() const {
    return outputBipolar_;
}

} // namespace veltrox
