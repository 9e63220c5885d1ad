// Property exchange: one function of the control (DoPropExchange) describes
// its persistent properties once, and the framework runs it to load them from
// a property bag, save them into one, or reset them to their defaults.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/export.hpp"
#include "control/property_bag.hpp"

namespace control {

// A persistence version: the layout of the saved properties.
struct PersistVersion {
    std::uint16_t major = 1;
    std::uint16_t minor = 0;
    friend bool operator==(const PersistVersion&, const PersistVersion&) = default;
};

class CONTROL_API PropExchange {
public:
    enum class Mode { Load, Save, Reset };

    static PropExchange Loading(const PropertyBag& bag) noexcept { return {Mode::Load, &bag}; }
    static PropExchange Saving(PropertyBag& bag) noexcept { return {Mode::Save, &bag}; }
    static PropExchange Resetting() noexcept { return {Mode::Reset, nullptr}; }

    Mode GetMode() const noexcept { return mode_; }
    // Values flow into the control: a load, and a reset (which loads the defaults).
    bool IsLoading() const noexcept { return mode_ != Mode::Save; }

    // The version is kept under kVersionName as "major.minor".  Saving writes
    // current; loading reads it and returns what was stored (current when the
    // bag has none or holds no readable version); a reset returns current.
    PersistVersion ExchangeVersion(PersistVersion current);

    // Exchanges one property by name.  Loading takes the stored value, or
    // defaultValue when the bag has none or its text is not a number; a reset
    // takes defaultValue; saving stores value.  Returns whether the value came
    // from the bag (always true when saving).
    bool ExchangeDouble(std::string_view name, double& value, double defaultValue);
    bool ExchangeInt32(std::string_view name, std::int32_t& value, std::int32_t defaultValue);

    // The name under which ExchangeVersion keeps the version; names that begin
    // with '_' belong to the framework.
    static constexpr std::string_view kVersionName = "_Version";

private:
    PropExchange(Mode mode, const PropertyBag* bag) noexcept
        : mode_(mode), bag_(const_cast<PropertyBag*>(bag)) {}

    Mode mode_;
    PropertyBag* bag_; // written to only in Save mode
};

// A double property by name with its default (the customary spelling).
inline bool PX_Double(PropExchange& px, std::string_view name, double& value, double defaultValue) {
    return px.ExchangeDouble(name, value, defaultValue);
}

} // namespace control
