// Reading a converted recording for pendra-plot: the CSV that veltrox
// convert writes (a header of axis names with units, the time first when the
// input had times, "saturated" last with --flag-saturation) or its HDF5 file.
#pragma once

#include <QString>
#include <stdexcept>

#include "force_recording.hpp"

namespace pendraplot {

// The file or line at fault, then what is wrong.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the file at path into sink, sample by sample: HDF5 when it starts
// with HDF5's signature, else CSV by the rules of the recording format.  The
// CSV must name Fx ... Tz in a header, or hold exactly six values a line.
// Values must be finite, times finite and not decreasing.  Throws
// RecordingError.
void ReadForceRecording(const QString& path, SampleSink& sink);

} // namespace pendraplot
