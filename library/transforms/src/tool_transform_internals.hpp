// What the library itself does with ToolTransform and ToolTransforms beyond
// their public members: the checks of axes and units, the matrices of single
// transforms, the units and built-in transforms of a calibration's list and
// its combined matrix.  Not part of the installed headers.
#pragma once

#include <string>
#include <string_view>

#include <veltrox/matrix.hpp>
#include <veltrox/tool_transform.hpp>
#include <veltrox/tool_transforms.hpp>

#include "internals_of.hpp"

namespace veltrox {

class ToolTransformInternals {
public:
    explicit ToolTransformInternals(const ToolTransform& transform) : t_(transform) {}

    static void CheckAxis(std::string_view name) { ToolTransform::CheckAxis(name); }
    void CheckUnits(std::string& name) const { t_.CheckUnits(name); }
    Matrix BuildMatrix(std::string& distUnits, std::string& angleUnits, double factor) const {
        return t_.BuildMatrix(distUnits, angleUnits, factor);
    }
    double ValueInUnits(std::string& targetUnits, bool isDistance) const {
        return t_.ValueInUnits(targetUnits, isDistance);
    }
    static Matrix RotationMatrix(double a, double b, double c) {
        return ToolTransform::RotationMatrix(a, b, c);
    }
    static Matrix TranslationMatrix(double dx, double dy, double dz) {
        return ToolTransform::TranslationMatrix(dx, dy, dz);
    }

private:
    const ToolTransform& t_;
};

class ToolTransformsInternals {
public:
    explicit ToolTransformsInternals(ToolTransforms& transforms) : l_(transforms) {}

    void SetUnits(std::string_view defaultDistUnits, std::string_view defaultAngleUnits,
                  std::string_view calDistUnits, std::string_view calAngleUnits) {
        l_.SetUnits(defaultDistUnits, defaultAngleUnits, calDistUnits, calAngleUnits);
    }
    void AddIfNonzero(std::string_view axis, double value, std::string_view units) {
        l_.AddIfNonzero(axis, value, units);
    }
    Matrix CombinedMatrix(double factor) const { return l_.CombinedMatrix(factor); }

private:
    ToolTransforms& l_;
};

inline ToolTransformInternals internalsOf(const ToolTransform& transform) {
    return ToolTransformInternals(transform);
}
inline ToolTransformsInternals internalsOf(ToolTransforms& transforms) {
    return ToolTransformsInternals(transforms);
}

} // namespace veltrox
