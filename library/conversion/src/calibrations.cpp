// The calibrations of one loaded file, found by position or by part number.
#include <veltrox/calibrations.hpp>

#include <limits>

#include "calibration_internals.hpp"
#include "errors.hpp"
#include "identifiers.hpp"

namespace veltrox {

const automation::InterfaceDesc& Calibrations::Interface() {
    static const automation::InterfaceDesc desc = automation::dualInterface<VELTROX_Calibrations>({
        "_Calibrations",
        kIidCalibrations,
        "Calibrations",
        kClsidCalibrations,
        "Represents a collection of Calibration objects for a FTSensor.",
        1240,
        &Module(),
        {
            automation::get<static_cast<automation::ComPtr<Calibration> (Calibrations::*)(
                const automation::Variant&) const>(&Calibrations::Item)>(
                "Item", VELTROX_DISPID_CALIBRATIONS_ITEM, {automation::param("Index")},
                "Returns the specified Calibration object."),
            automation::get<&Calibrations::Count>(
                "Count", VELTROX_DISPID_CALIBRATIONS_COUNT,
                "Returns an integer representing the number of calibrations of this transducer "
                "system."),
            automation::method<&Calibrations::NewEnum>(
                "NewEnum", VELTROX_DISPID_CALIBRATIONS_NEWENUM, {},
                "Returns an enumerator over the calibrations in file order.")
                .hide(),
        },
    });
    return desc;
}

// Whatever makes the lookup fail (a position outside 1..count, an unknown or
// empty part number, an index that is neither a number nor a string) is
// reported as errBadCalName and as nothing else.
automation::ComPtr<Calibration> Calibrations::Item(const automation::Variant& index) const {
    try {
        return items_.item(index);
    } catch (const automation::Error&) {
        raise(Failure::BadCalName);
    }
}

automation::ComPtr<Calibration> Calibrations::Item(std::int32_t position) const {
    return Item(automation::Variant::fromInt32(position));
}

automation::ComPtr<Calibration> Calibrations::Item(std::string_view partNumber) const {
    return Item(automation::Variant::fromString(partNumber));
}

double Calibrations::Count() const {
    return static_cast<double>(items_.count());
}

automation::ComPtr<IUnknown> Calibrations::NewEnum() const {
    return items_.enumerator(*Interface().module);
}

// A calibration with an empty part number is filed without a key and is
// reachable by position only.  A duplicate part number raises the keyed
// collection's own failure; the new calibration is then released and the
// caller's load reports the failure.
automation::ComPtr<Calibration> Calibrations::AddNew(std::string_view partNumber) {
    automation::ComPtr<Calibration> calibration = automation::make<Calibration>();
    if (partNumber.empty()) {
        items_.add(calibration);
    } else {
        items_.add(calibration, partNumber);
    }
    // The position is held as a 16-bit integer, like every Index.
    if (items_.count() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
        raise(automation::RuntimeError::Overflow);
    }
    internalsOf(calibration).SetIndex(static_cast<std::int16_t>(items_.count()));
    return calibration;
}

} // namespace veltrox
