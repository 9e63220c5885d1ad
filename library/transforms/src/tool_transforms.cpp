#include <veltrox/tool_transforms.hpp>

#include <array>
#include <vector>

#include "errors.hpp"
#include "identifiers.hpp"
#include "matrix_procedures.hpp"
#include "tool_transform_internals.hpp"
#include "value_reading.hpp"

namespace veltrox {
namespace {

// SetAsArray's element k moves along or about this axis.
constexpr std::array<std::string_view, 6> kArrayAxes{"Dx", "Dy", "Dz", "Rx", "Ry", "Rz"};

} // namespace

const automation::InterfaceDesc& ToolTransforms::Interface() {
    using automation::byRefParam;
    using automation::get;
    using automation::method;
    using automation::optionalParam;
    using automation::param;
    static const automation::InterfaceDesc desc =
        automation::dualInterface<VELTROX_ToolTransforms>({
            "_ToolTransforms",
            kIidToolTransforms,
            "ToolTransforms",
            kClsidToolTransforms,
            "Represents a collection of tool transforms for a Calibration.",
            1270,
            &Module(),
            {
                method<&ToolTransforms::SetAsArray>(
                    "SetAsArray", VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY,
                    {byRefParam("Values"), optionalParam("DistUnits"), optionalParam("AngleUnits")},
                    "Sets six axes of tool transforms at once."),
                method<&ToolTransforms::Add>(
                    "Add", VELTROX_DISPID_TOOLTRANSFORMS_ADD,
                    {param("Axis"), param("Value"), optionalParam("Units")},
                    "Adds a ToolTransform object to the collection."),
                get<&ToolTransforms::Item>("Item", VELTROX_DISPID_TOOLTRANSFORMS_ITEM,
                                           {param("Index")},
                                           "Returns the specified ToolTransform object ."),
                get<&ToolTransforms::Count>(
                    "Count", VELTROX_DISPID_TOOLTRANSFORMS_COUNT,
                    "Returns an integer representing the number of tool transforms defined. "),
                method<&ToolTransforms::Remove>("Remove", VELTROX_DISPID_TOOLTRANSFORMS_REMOVE,
                                                {param("Index")},
                                                "Removes the indicated ToolTransform object."),
                method<&ToolTransforms::RemoveAll>(
                    "RemoveAll", VELTROX_DISPID_TOOLTRANSFORMS_REMOVEALL, {},
                    "Removes all ToolTransform objects from the collection."),
                method<&ToolTransforms::NewEnum>(
                    "NewEnum", VELTROX_DISPID_TOOLTRANSFORMS_NEWENUM, {},
                    "Returns an enumerator over the tool transforms in collection order.")
                    .hide(),
            },
        });
    return desc;
}

// ---- Public members -------------------------------------------------------------

// The new list is built completely before it replaces the old one: a failure
// anywhere (no array, a wrong element count, a non-numeric element, a nonzero
// element whose units are unknown) leaves the members exactly as they were.
// The unit names are checked only for the elements that become members, so
// an all-zero array empties the list whatever names it would have used.
void ToolTransforms::SetAsArray(const automation::Variant& values, std::string_view distUnits,
                                std::string_view angleUnits) {
    const std::string dist(distUnits.empty() ? std::string_view(defaultDistUnits_) : distUnits);
    const std::string angle(angleUnits.empty() ? std::string_view(defaultAngleUnits_) : angleUnits);

    const automation::ValueView resolved = values.resolve();
    const automation::Variant& source = *resolved;
    if (!source.isArray()) {
        automation::raise(automation::RuntimeError::TypeMismatch);
    }
    const automation::SafeArrayView array = source.array();
    if (!array) {
        automation::raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    if (array.count(1) != kArrayAxes.size()) {
        raise(Failure::BadTTCount);
    }
    std::vector<double> numbers;
    if (!mdlPublic::ReadNumericArray(source, numbers)) {
        raise(Failure::BadTTNotNumeric);
    }

    automation::KeyedCollection<ToolTransform> replacement;
    for (std::size_t k = 0; k < kArrayAxes.size(); ++k) {
        if (numbers[k] != 0.0) {
            replacement.add(NewTransform(kArrayAxes[k], numbers[k], k < 3 ? dist : angle));
        }
    }
    items_ = std::move(replacement);
}

automation::ComPtr<ToolTransform> ToolTransforms::Add(std::string_view axis, double value,
                                                      std::string_view units) {
    automation::ComPtr<ToolTransform> transform = NewTransform(axis, value, units);
    items_.add(transform);
    return transform;
}

// Any failure to find the member becomes the collection's own error.
automation::ComPtr<ToolTransform> ToolTransforms::Item(const automation::Variant& index) const {
    try {
        return items_.item(index);
    } catch (const automation::Error&) {
        raise(Failure::BadTTIndex);
    }
}

std::int32_t ToolTransforms::Count() const {
    return static_cast<std::int32_t>(items_.count());
}

void ToolTransforms::Remove(const automation::Variant& index) {
    try {
        items_.remove(index);
    } catch (const automation::Error&) {
        raise(Failure::BadTTIndex);
    }
}

void ToolTransforms::RemoveAll() {
    for (std::size_t position = items_.count(); position >= 1; --position) {
        items_.removeAt(position);
    }
}

automation::ComPtr<IUnknown> ToolTransforms::NewEnum() const {
    return items_.enumerator(*Interface().module);
}

// ---- Internal operations --------------------------------------------------------

void ToolTransforms::SetUnits(std::string_view defaultDistUnits, std::string_view defaultAngleUnits,
                              std::string_view calDistUnits, std::string_view calAngleUnits) {
    defaultDistUnits_.assign(defaultDistUnits);
    defaultAngleUnits_.assign(defaultAngleUnits);
    calDistUnits_.assign(calDistUnits);
    calAngleUnits_.assign(calAngleUnits);
}

void ToolTransforms::AddIfNonzero(std::string_view axis, double value, std::string_view units) {
    if (value != 0.0) {
        Add(axis, value, units);
    }
}

// M = Tn * ... * T2 * T1 for the members T1 ... Tn in list order: the first
// member acts first on an F/T vector, each later one moves and turns the frame
// the earlier ones produced.  Every member is expressed in the computation
// units CalDistUnits and CalAngleUnits; an empty list gives the identity.
Matrix ToolTransforms::CombinedMatrix(double factor) const {
    std::string distUnits = calDistUnits_;
    std::string angleUnits = calAngleUnits_;
    Matrix combined = mdlPublic::IdentityMatrix(6);
    items_.forEach([&](const automation::ComPtr<ToolTransform>& transform) {
        combined = mdlPublic::MatrixTimesMatrix(
            internalsOf(transform).BuildMatrix(distUnits, angleUnits, factor), combined);
    });
    return combined;
}

// A new transform filled as Add fills it, not yet in the list: an empty unit
// name takes the default of the axis's kind ("D..." is a translation), then
// the axis is checked and set, then the units (checked against that axis and
// canonicalised), then the value.
automation::ComPtr<ToolTransform> ToolTransforms::NewTransform(std::string_view axis, double value,
                                                               std::string_view units) const {
    std::string_view chosen = units;
    if (chosen.empty()) {
        chosen = (!axis.empty() && axis.front() == 'D') ? defaultDistUnits_ : defaultAngleUnits_;
    }
    automation::ComPtr<ToolTransform> transform = automation::make<ToolTransform>();
    ToolTransformInternals::CheckAxis(axis);
    transform->LetAxis(axis);
    transform->LetUnits(chosen);
    transform->LetValue(value);
    return transform;
}

} // namespace veltrox
