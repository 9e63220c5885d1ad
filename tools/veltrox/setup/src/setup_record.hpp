// The set-up behind a converted recording, as attributes of an HDF5 file's
// root: what a reader needs to know where the numbers came from.
#pragma once

#include <string>
#include <vector>

#include <hdf5file/writer.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/ft_sensor.hpp>

namespace veltrox_cli {

// Root attribute names.
inline constexpr const char* kSerialAttribute = "serial";
inline constexpr const char* kPartNumberAttribute = "part_number";
inline constexpr const char* kForceUnitsAttribute = "force_units";
inline constexpr const char* kTorqueUnitsAttribute = "torque_units";
inline constexpr const char* kTransformsAttribute = "transforms";
inline constexpr const char* kScriptAttribute = "script";
inline constexpr const char* kVersionAttribute = "library_version";
inline constexpr const char* kBiasAttribute = "bias_voltages";
inline constexpr const char* kFilterAttribute = "filter";
// The rate of the stored samples (after a decimation), and of the input.
inline constexpr const char* kRateAttribute = "rate";
inline constexpr const char* kInputRateAttribute = "input_rate";

// The sensor's serial, the calibration's part number and units, its tool
// transforms ("Dz=25 mm"), the library's script text of the whole set-up and
// the library's version.  Throws CommandError when the script text cannot be
// made.
hdf5file::RootAttributes setupAttributes(veltrox::FTSensor& sensor,
                                         veltrox::Calibration& calibration);

// The axes of a calibration as HDF5 columns: name and unit.
std::vector<hdf5file::Column> axisColumns(veltrox::Calibration& calibration);

} // namespace veltrox_cli
