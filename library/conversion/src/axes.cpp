// The output axes of a calibration and the reading of one axis element.
#include "axes.hpp"

#include "errors.hpp"
#include "value_reading.hpp"

namespace veltrox {

// Attributes are read in a fixed order: scale, Name, max, values.  Only scale
// is optional; a missing Name, max or values fails the load with the
// missing-attribute error naming this element.
void Axis::LoadFromElement(const xmldoc::Node& element, FileReading& reading,
                           AxisDescription& description) {
    description.line = element.line();
    description.scale = reading.Number(element, "scale", false, "1");
    scale_ = description.scale.value;
    name_ = reading.Text(element, "Name", true, "");
    description.name = name_;
    description.max = reading.Number(element, "max", true, "");
    max_ = description.max.value;
    description.values = reading.NumberList(element, "values", values_);
}

void Axis::LoadFromElement(const xmldoc::Node& element) {
    FileReading reading;
    AxisDescription description;
    LoadFromElement(element, reading, description);
}

double Axis::GetValue(std::int16_t gauge) const {
    if (gauge < 0 || static_cast<std::size_t>(gauge) >= values_.size()) {
        raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    return values_[static_cast<std::size_t>(gauge)];
}

// The collection's own failure (position out of range, unknown name, an index
// of another kind) is replaced by errBadAxisName: nothing else leaves Item.
automation::ComPtr<Axis> Axes::Item(const automation::Variant& key) const {
    try {
        return items_.item(key);
    } catch (const automation::Error&) {
        raise(Failure::BadAxisName);
    }
}

automation::ComPtr<Axis> Axes::ItemAt(std::size_t position) const {
    if (position < 1 || position > items_.count()) {
        raise(Failure::BadAxisName);
    }
    return items_.at(position);
}

// The new axis is only kept when the collection accepts its name; a duplicate
// (without regard to letter case) raises the collection's own failure and the
// axis is released again.
automation::ComPtr<Axis> Axes::AddNew(std::string_view name) {
    automation::ComPtr<Axis> axis = automation::make<Axis>();
    items_.add(axis, name);
    return axis;
}

} // namespace veltrox
