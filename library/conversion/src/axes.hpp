// The output axes of a calibration: one Axis per axis element of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <automation/dispatch.hpp>
#include <automation/keyed_collection.hpp>

#include <veltrox/calibration_description.hpp>

#include "file_reading.hpp"
#include "xmldoc/document.hpp"

namespace veltrox {

class Axis final : public automation::RefCounted<Axis> {
public:
    Axis() = default;

    std::string Name() const { return name_; }
    double Max() const { return max_; }
    // Reads the axis through reading, its texts into description.
    void LoadFromElement(const xmldoc::Node& element, FileReading& reading,
                         AxisDescription& description);
    // The same, for an element read on its own.
    void LoadFromElement(const xmldoc::Node& element);
    // Values at gauge; the run time's Subscript out of range outside the array.
    double GetValue(std::int16_t gauge) const;
    double GetScale() const { return scale_; }
    // The coefficients as read, trailing 0.0 included.
    const std::vector<double>& Values() const { return values_; }

private:
    friend class automation::RefCounted<Axis>;
    ~Axis() = default;

    std::vector<double> values_;
    std::string name_;
    double max_ = 0.0;
    double scale_ = 0.0;
};

class Axes final : public automation::RefCounted<Axes> {
public:
    Axes() = default;

    // A number is a 1-based position, a string an axis name without regard to
    // letter case; every failure raises errBadAxisName.
    automation::ComPtr<Axis> Item(const automation::Variant& key) const;
    // The axis at a 1-based position (errBadAxisName outside 1..count).
    automation::ComPtr<Axis> ItemAt(std::size_t position) const;
    double Count() const { return static_cast<double>(items_.count()); }
    std::size_t size() const { return items_.count(); }
    // Creates an axis filed under name; the keyed collection's duplicate-key failure otherwise.
    automation::ComPtr<Axis> AddNew(std::string_view name);

private:
    friend class automation::RefCounted<Axes>;
    ~Axes() = default;

    automation::KeyedCollection<Axis> items_;
};

} // namespace veltrox
