// The four kinds of unit a calibration works in.
#pragma once

namespace veltrox {

enum class UnitKind { Force, Torque, Distance, Angle };

} // namespace veltrox
