// The four unit lookups.  Each table lists the accepted names in the order in
// which they are tested, the factor (how many of the named unit make one
// reference unit) and the spelling written back into the caller's string.
// The constants are written exactly as the unit vocabulary defines them: the
// foot is 0.08333333333, not 1/12, and the radian uses 3.14159265358979, not
// the full double-precision pi.
#include "units.hpp"

#include <array>
#include <string_view>

#include <veltrox/unit_names.hpp>

#include "errors.hpp"

namespace veltrox::mdlPublic {
namespace {

struct UnitRow {
    std::string_view name;
    double factor;
    // The spelling the caller's string gets on a match; empty leaves it as given.
    std::string_view canonical;
};

constexpr std::array<UnitRow, 8> kForceUnits{{
    {"lb", 1.0, "lb"},
    {"lbf", 1.0, "lb"},
    {"klb", 0.001, {}},
    {"klbf", 0.001, {}},
    {"N", 4.44822161526, {}},
    {"kN", 0.00444822161526, {}},
    {"kg", 0.45359237, {}}, // kilogram-force
    {"g", 453.59237, {}},   // gram-force
}};

constexpr std::array<UnitRow, 16> kTorqueUnits{{
    {"in-lb", 1.0, "in-lb"},
    {"in-lbf", 1.0, "in-lb"},
    {"lb-in", 1.0, "in-lb"},
    {"lbf-in", 1.0, "in-lb"},
    {"ft-lb", 0.08333333333, "ft-lb"},
    {"lb-ft", 0.08333333333, "ft-lb"},
    {"ft-lbf", 0.08333333333, "ft-lb"},
    {"lbf-ft", 0.08333333333, "ft-lb"},
    {"N-m", 0.112984829028, "Nm"},
    {"Nm", 0.112984829028, "Nm"},
    {"N-mm", 112.984829028, "Nmm"},
    {"Nmm", 112.984829028, "Nmm"},
    {"kg-cm", 1.1521246198, "kgcm"},
    {"kgcm", 1.1521246198, "kgcm"},
    {"kN-m", 0.000112984829028, "kNm"},
    {"kNm", 0.000112984829028, "kNm"},
}};

constexpr std::array<UnitRow, 5> kDistanceUnits{{
    {"in", 1.0, {}},
    {"m", 0.0254, {}},
    {"cm", 2.54, {}},
    {"mm", 25.4, {}},
    {"ft", 0.08333333333, {}},
}};

// The factor of the radian rows is computed at the call (see AngleFactor).
constexpr double kRadianRow = 0.0;

constexpr std::array<UnitRow, 7> kAngleUnits{{
    {"deg", 1.0, "degrees"},
    {"degrees", 1.0, "degrees"},
    {"degree", 1.0, "degrees"},
    {"\u00B0", 1.0, "degrees"}, // the degree sign, one character
    {"rad", kRadianRow, "radians"},
    {"radians", kRadianRow, "radians"},
    {"radian", kRadianRow, "radians"},
}};

template <std::size_t N>
const UnitRow* findUnit(const std::array<UnitRow, N>& table, std::string_view name) {
    for (const UnitRow& row : table) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

template <std::size_t N>
std::vector<std::string> namesOf(const std::array<UnitRow, N>& table) {
    std::vector<std::string> names;
    names.reserve(N);
    for (const UnitRow& row : table) {
        names.emplace_back(row.name);
    }
    return names;
}

// The first exact match decides; the caller's string is only rewritten once
// the name is known to be good.
template <std::size_t N>
const UnitRow& lookUp(const std::array<UnitRow, N>& table, UnitKind kind, std::string& name) {
    const UnitRow* row = findUnit(table, name);
    if (row == nullptr) {
        raiseBadUnits(kind, name);
    }
    if (!row->canonical.empty()) {
        name.assign(row->canonical);
    }
    return *row;
}

} // namespace

double ForceFactor(std::string& name) {
    return lookUp(kForceUnits, UnitKind::Force, name).factor;
}

double TorqueFactor(std::string& name) {
    return lookUp(kTorqueUnits, UnitKind::Torque, name).factor;
}

double DistFactor(std::string& name) {
    return lookUp(kDistanceUnits, UnitKind::Distance, name).factor;
}

double AngleFactor(std::string& name) {
    const UnitRow& row = lookUp(kAngleUnits, UnitKind::Angle, name);
    if (row.canonical == "radians") {
        // Radians in one degree, from the 15-digit pi constant: 0.017453292519943278.
        const double pi = 3.14159265358979;
        return pi / 180.0;
    }
    return row.factor;
}

} // namespace veltrox::mdlPublic

namespace veltrox {

std::vector<std::string> KnownUnitNames(UnitKind kind) {
    switch (kind) {
    case UnitKind::Force:
        return mdlPublic::namesOf(mdlPublic::kForceUnits);
    case UnitKind::Torque:
        return mdlPublic::namesOf(mdlPublic::kTorqueUnits);
    case UnitKind::Distance:
        return mdlPublic::namesOf(mdlPublic::kDistanceUnits);
    case UnitKind::Angle:
        return mdlPublic::namesOf(mdlPublic::kAngleUnits);
    }
    return {};
}

} // namespace veltrox
