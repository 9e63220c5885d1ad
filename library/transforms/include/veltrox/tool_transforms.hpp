// An ordered list of tool transforms with default and computation units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <automation/dispatch.hpp>
#include <automation/keyed_collection.hpp>
#include <veltrox/matrix.hpp>
#include <veltrox/tool_transform.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

class ToolTransformsInternals;

class VELTROX_API ToolTransforms final : public automation::DispatchObject<ToolTransforms> {
public:
    static const automation::InterfaceDesc& Interface();

    ToolTransforms() = default;

    void SetAsArray(const automation::Variant& values, std::string_view distUnits = {},
                    std::string_view angleUnits = {});
    automation::ComPtr<ToolTransform> Add(std::string_view axis, double value,
                                          std::string_view units = {});
    automation::ComPtr<ToolTransform> Item(const automation::Variant& index) const;
    std::int32_t Count() const;
    void Remove(const automation::Variant& index);
    void RemoveAll();
    automation::ComPtr<IUnknown> NewEnum() const;

private:
    friend class automation::DispatchObject<ToolTransforms>;
    // The library's own operations on the list (units, built-in transforms,
    // the combined matrix).
    friend class ToolTransformsInternals;
    ~ToolTransforms() = default;

    void SetUnits(std::string_view defaultDistUnits, std::string_view defaultAngleUnits,
                  std::string_view calDistUnits, std::string_view calAngleUnits);
    void AddIfNonzero(std::string_view axis, double value, std::string_view units);
    Matrix CombinedMatrix(double factor) const;

    // A transform filled as Add fills it, not yet appended to the list.
    automation::ComPtr<ToolTransform> NewTransform(std::string_view axis, double value,
                                                   std::string_view units) const;

    automation::KeyedCollection<ToolTransform> items_;
    std::string defaultDistUnits_;
    std::string defaultAngleUnits_;
    std::string calDistUnits_;
    std::string calAngleUnits_;
};

} // namespace veltrox
