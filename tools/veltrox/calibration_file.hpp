// What a calibration file holds beyond what the library's public members
// show: each axis's divisor and coefficient count, the built-in transforms,
// the lengths of the slope lists.  `info` and `check` read it for a file the
// library has already loaded, to describe it and to name the axis or gauge
// behind a finding; the library stays the judge of what converts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace veltrox_cli {

struct FileAxis {
    std::string name;
    double scale = 1.0;     // the divisor of the coefficients
    std::size_t values = 0; // numbers in its coefficient list
    double max = 0.0;       // its rated load, in the calibration's units
};

struct FileTransform {
    std::string axis; // Dx, Dy, Dz, Rx, Ry, Rz
    double value = 0.0;
};

struct FileCalibration {
    std::vector<FileAxis> axes;
    std::vector<FileTransform> builtIn; // the non-zero BasicTransform values, in order
    std::optional<std::size_t> biasSlopes, gainSlopes; // list lengths, when present
};

// The calibrations of the file in document order; empty when it cannot be read.
std::vector<FileCalibration> readCalibrationFile(const std::string& path);

// The leading number of a text as calibration files are read: blanks
// ignored, a full stop as decimal separator, 0 when there is none.
double leadingNumber(const std::string& text);

} // namespace veltrox_cli
