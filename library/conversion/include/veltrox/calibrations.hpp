// The calibrations of one loaded calibration file, in file order.
#pragma once

#include <cstdint>
#include <string_view>

#include <automation/dispatch.hpp>
#include <automation/keyed_collection.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

class CalibrationsInternals;

class VELTROX_API Calibrations final : public automation::DispatchObject<Calibrations> {
public:
    static const automation::InterfaceDesc& Interface();

    Calibrations() = default;

    // A number is a 1-based position, a string a part number without regard
    // to letter case; every failure raises errBadCalName.
    automation::ComPtr<Calibration> Item(const automation::Variant& index) const;
    // The same lookup for C++ callers: by 1-based position or by part number.
    automation::ComPtr<Calibration> Item(std::int32_t position) const;
    automation::ComPtr<Calibration> Item(std::string_view partNumber) const;
    double Count() const;
    automation::ComPtr<IUnknown> NewEnum() const;

private:
    friend class automation::DispatchObject<Calibrations>;
    // The sensor fills the collection when it reads a calibration file.
    friend class CalibrationsInternals;
    ~Calibrations() = default;

    // Creates a calibration, files it under its part number (none when empty)
    // and gives it its position.
    automation::ComPtr<Calibration> AddNew(std::string_view partNumber);

    automation::KeyedCollection<Calibration> items_;
};

} // namespace veltrox
