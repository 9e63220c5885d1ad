#include <veltrox/tool_transform.hpp>

#include <array>
#include <cmath>

#include <automation/arithmetic.hpp>

#include "errors.hpp"
#include "identifiers.hpp"
#include "matrix_procedures.hpp"
#include "units.hpp"

namespace veltrox {
namespace {

constexpr std::array<std::string_view, 6> kAxisNames{"Dx", "Dy", "Dz", "Rx", "Ry", "Rz"};

bool isTranslation(std::string_view axis) {
    return axis == "Dx" || axis == "Dy" || axis == "Dz";
}
bool isRotation(std::string_view axis) {
    return axis == "Rx" || axis == "Ry" || axis == "Rz";
}

constexpr std::string_view kAxisHelp =
    "Returns the axis of the transform in a string, such as \"Dx\" for a translation along the "
    "X-axis, or \"Rz\" for a rotation about the Z-axis.";
constexpr std::string_view kValueHelp =
    "Returns a double containing the magnitude of the coordinate system translation or rotation.";
constexpr std::string_view kUnitsHelp = "Returns the units of the translation or rotation.";

} // namespace

const automation::InterfaceDesc& ToolTransform::Interface() {
    using automation::get;
    using automation::let;
    using automation::param;
    // Each property's let comes before its get.
    static const automation::InterfaceDesc desc = automation::dualInterface<VELTROX_ToolTransform>({
        "_ToolTransform",
        kIidToolTransform,
        "ToolTransform",
        kClsidToolTransform,
        "Represents a tool transformation that modifies the F/T system's coordinate system.",
        1260,
        &Module(),
        {
            let<&ToolTransform::LetAxis>("Axis", VELTROX_DISPID_TOOLTRANSFORM_AXIS,
                                         {param("AxisName")}, kAxisHelp),
            get<&ToolTransform::Axis>("Axis", VELTROX_DISPID_TOOLTRANSFORM_AXIS, kAxisHelp),
            let<&ToolTransform::LetValue>("Value", VELTROX_DISPID_TOOLTRANSFORM_VALUE,
                                          {param("Value")}, kValueHelp),
            get<&ToolTransform::Value>("Value", VELTROX_DISPID_TOOLTRANSFORM_VALUE, kValueHelp),
            let<&ToolTransform::LetUnits>("Units", VELTROX_DISPID_TOOLTRANSFORM_UNITS,
                                          {param("Units")}, kUnitsHelp),
            get<&ToolTransform::Units>("Units", VELTROX_DISPID_TOOLTRANSFORM_UNITS, kUnitsHelp),
        },
    });
    return desc;
}

// ---- Public members -------------------------------------------------------------

void ToolTransform::LetAxis(std::string_view axisName) {
    CheckAxis(axisName);
    axis_.assign(axisName);
}

std::string ToolTransform::Axis() const {
    return axis_;
}

void ToolTransform::LetValue(double value) {
    value_ = value;
}

double ToolTransform::Value() const {
    return value_;
}

// The units are checked against the axis held at this moment; an angle name is
// stored in its canonical spelling ("degrees" or "radians").
void ToolTransform::LetUnits(std::string_view units) {
    std::string checked(units);
    CheckUnits(checked);
    units_ = std::move(checked);
}

std::string ToolTransform::Units() const {
    return units_;
}

// ---- Internal operations --------------------------------------------------------

void ToolTransform::CheckAxis(std::string_view name) {
    for (std::string_view axis : kAxisNames) {
        if (name == axis) {
            return;
        }
    }
    raise(Failure::BadTTAxis);
}

// A transform whose axis is not set yet accepts any units: Add always sets the
// axis first, so the units are checked there.
void ToolTransform::CheckUnits(std::string& name) const {
    if (isTranslation(axis_)) {
        mdlPublic::DistFactor(name);
    } else if (isRotation(axis_)) {
        mdlPublic::AngleFactor(name);
    }
}

// Translations: d = Value / DistFactor(Units) * DistFactor(distUnits) * factor,
// put in the slot of the axis.  Rotations: theta = Value in angleUnits divided
// by AngleFactor(angleUnits), i.e. the value in degrees; factor is not used.
// A transform without an axis (never handed out by the collection) moves nothing.
Matrix ToolTransform::BuildMatrix(std::string& distUnits, std::string& angleUnits,
                                  double factor) const {
    if (isTranslation(axis_)) {
        const double d = automation::checkedMultiply(ValueInUnits(distUnits, true), factor);
        return TranslationMatrix(axis_ == "Dx" ? d : 0.0, axis_ == "Dy" ? d : 0.0,
                                 axis_ == "Dz" ? d : 0.0);
    }
    if (isRotation(axis_)) {
        const double valueInUnits = ValueInUnits(angleUnits, false);
        const double theta =
            automation::checkedDivide(valueInUnits, mdlPublic::AngleFactor(angleUnits));
        return RotationMatrix(axis_ == "Rx" ? theta : 0.0, axis_ == "Ry" ? theta : 0.0,
                              axis_ == "Rz" ? theta : 0.0);
    }
    return mdlPublic::IdentityMatrix(6);
}

// Value / F(Units) * F(targetUnits), divided first; F(Units) is looked up
// first, so a transform whose units no longer suit its axis names its own
// units in the error.  The stored units are canonical already, so looking up a
// copy of them changes nothing.
double ToolTransform::ValueInUnits(std::string& targetUnits, bool isDistance) const {
    std::string own = units_;
    const auto factor = isDistance ? &mdlPublic::DistFactor : &mdlPublic::AngleFactor;
    const double ownFactor = factor(own);
    const double quotient = automation::checkedDivide(value_, ownFactor);
    return automation::checkedMultiply(quotient, factor(targetUnits));
}

// The components of an unchanged F/T vector in a frame turned by a about x, b
// about y and c about z (degrees).  R, applied to forces and to torques alike,
// is the transpose of Rx(a) * Ry(b) * Rz(c):
//
//   |  cb*cc    sa*sb*cc + sc*ca    sc*sa - ca*sb*cc |
//   | -cb*sc   -sa*sb*sc + cc*ca    ca*sb*sc + cc*sa |
//   |  sb      -sa*cb               ca*cb            |
//
// The angles become radians through the 15-digit pi constant, so cos 90 is
// about 1.6e-15 rather than 0; a zero angle gives exact zeros and ones.
Matrix ToolTransform::RotationMatrix(double a, double b, double c) {
    const double toRadians = 3.14159265358979 / 180.0;
    const double ra = a * toRadians;
    const double rb = b * toRadians;
    const double rc = c * toRadians;
    const double sa = std::sin(ra);
    const double ca = std::cos(ra);
    const double sb = std::sin(rb);
    const double cb = std::cos(rb);
    const double sc = std::sin(rc);
    const double cc = std::cos(rc);

    const std::array<std::array<double, 3>, 3> r{{
        {cb * cc, sa * sb * cc + sc * ca, sc * sa - ca * sb * cc},
        {-cb * sc, -sa * sb * sc + cc * ca, ca * sb * sc + cc * sa},
        {sb, -sa * cb, ca * cb},
    }};

    Matrix m(6, 6);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            m(kFx + i, kFx + j) = r[i][j];
            m(kTx + i, kTx + j) = r[i][j];
        }
    }
    return m;
}

// The torque about a point displaced by d = (dx, dy, dz) from the old origin:
// F' = F, T' = T - d x F, i.e.
//   T'x = Tx + dz*Fy - dy*Fz,  T'y = Ty - dz*Fx + dx*Fz,  T'z = Tz + dy*Fx - dx*Fy.
Matrix ToolTransform::TranslationMatrix(double dx, double dy, double dz) {
    Matrix m = mdlPublic::IdentityMatrix(6);
    m(kTx, kFy) = dz;
    m(kTx, kFz) = -dy;
    m(kTy, kFx) = -dz;
    m(kTy, kFz) = dx;
    m(kTz, kFx) = dy;
    m(kTz, kFy) = -dx;
    return m;
}

} // namespace veltrox
