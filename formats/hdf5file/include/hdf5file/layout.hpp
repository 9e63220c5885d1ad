// How a converted recording is laid out in an HDF5 file, stated once for the
// writer and every reader:
//
//   /ft          float64, samples x axes, chunked and extendible along the
//                samples; attributes "columns" (the axis names, Fx ... Tz)
//                and "units" (each axis's unit), both lists of strings
//   /time        float64, one per sample, attribute "units" = "s"; only when
//                the input had times or a rate
//   /saturated   uint8, one per sample, 1 where the sample was saturated;
//                only when saturation was flagged
//   /voltages    float64, samples x channels, the gauge voltages (and the
//                thermistor) the forces were converted from, attribute
//                "columns"; only in a recording of live voltages
//   /            attributes describing the set-up that made the file
//                (strings, lists of strings or lists of numbers); with a
//                sample rate, "rate" is that of the samples stored (the
//                input's divided by a decimation) and "input_rate" the
//                input's
#pragma once

namespace hdf5file {

inline constexpr const char* kForcesDataset = "/ft";
inline constexpr const char* kTimeDataset = "/time";
inline constexpr const char* kSaturatedDataset = "/saturated";
inline constexpr const char* kVoltagesDataset = "/voltages";
inline constexpr const char* kColumnsAttribute = "columns";
inline constexpr const char* kUnitsAttribute = "units";

} // namespace hdf5file
