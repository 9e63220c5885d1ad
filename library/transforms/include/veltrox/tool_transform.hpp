// One elementary move of the reporting frame: a translation along or a
// rotation about one axis, with its magnitude and units.
#pragma once

#include <string>
#include <string_view>

#include <automation/dispatch.hpp>
#include <veltrox/matrix.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

class ToolTransformInternals;

class VELTROX_API ToolTransform final : public automation::DispatchObject<ToolTransform> {
public:
    static const automation::InterfaceDesc& Interface();

    ToolTransform() = default;

    void LetAxis(std::string_view axisName);
    std::string Axis() const;
    void LetValue(double value);
    double Value() const;
    void LetUnits(std::string_view units);
    std::string Units() const;

private:
    friend class automation::DispatchObject<ToolTransform>;
    // The library's own operations on a transform (checks, matrices).
    friend class ToolTransformInternals;
    ~ToolTransform() = default;

    static void CheckAxis(std::string_view name);
    void CheckUnits(std::string& name) const;
    Matrix BuildMatrix(std::string& distUnits, std::string& angleUnits, double factor) const;
    double ValueInUnits(std::string& targetUnits, bool isDistance) const;
    static Matrix RotationMatrix(double a, double b, double c);
    static Matrix TranslationMatrix(double dx, double dy, double dz);

    std::string axis_;
    double value_ = 0.0;
    std::string units_;
};

} // namespace veltrox
