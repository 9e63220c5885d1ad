// The unit names the library knows, for messages that list them.
#pragma once

#include <string>
#include <vector>

#include <veltrox/unit_kind.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

// Every name the library accepts for a unit of the kind, in the order it
// tries them, as the unit settings and the calibration file take them: "lb",
// "lbf", "klb", ... for forces.  Names are compared exactly, letter case
// included.
VELTROX_API std::vector<std::string> KnownUnitNames(UnitKind kind);

} // namespace veltrox
