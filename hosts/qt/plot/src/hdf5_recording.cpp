// The HDF5 side of ReadForceRecording, through the project's HDF5 file
// component: the datasets read a slice of rows at a time.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <hdf5file/error.hpp>
#include <hdf5file/layout.hpp>
#include <hdf5file/reader.hpp>
#include <string>
#include <vector>

#include "csv_recording.hpp"

namespace pendraplot {
namespace {

// Rows read at a time: a few megabytes of values.
constexpr std::uint64_t kSliceRows = 1 << 16;

// Both callers pass a value that is not finite, so the text is a form of nan or inf; a finite
// double would fit too, at 24 characters or fewer.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

// Checks the layout of all datasets first, then streams the rows. A bad value or time is found
// only when its slice is reached, so the sink may already hold earlier samples when this throws.
void ReadHdf5Recording(const QString& path, SampleSink& sink) {
    try {
        const hdf5file::Reader reader(path.toStdString());
        const std::string file = reader.Path();
        const auto shape = reader.DatasetShape(hdf5file::kForcesDataset);
        const auto columns =
            reader.StringsAttribute(hdf5file::kForcesDataset, hdf5file::kColumnsAttribute);
        const auto units =
            reader.StringsAttribute(hdf5file::kForcesDataset, hdf5file::kUnitsAttribute);
        if (shape.columns != kAxes) {
            throw RecordingError(file + ": " + hdf5file::kForcesDataset + " has " +
                                 std::to_string(shape.columns) + " columns, expected 6");
        }
        // Column names may be absent, but if present they must match in order, because the sink
        // gets the values by position alone.
        if (columns) {
            for (std::size_t axis = 0; axis < kAxes; ++axis) {
                // The size is tested first, so a short list is never indexed past its end.
                if (columns->size() != kAxes || (*columns)[axis] != kAxisNames[axis]) {
                    throw RecordingError(file + ": the columns of " +
                                         std::string(hdf5file::kForcesDataset) +
                                         " are not Fx, Fy, Fz, Tx, Ty, Tz");
                }
            }
        }
        RecordingInfo info;
        // Units count only when there is one per axis; Fx then speaks for the forces and Tx, entry
        // 3, for the torques. Otherwise both stay empty.
        if (units && units->size() == kAxes) {
            info.forceUnit = QString::fromStdString((*units)[0]);
            info.torqueUnit = QString::fromStdString((*units)[3]);
        }
        info.timed = reader.HasDataset(hdf5file::kTimeDataset);
        if (info.timed) {
            const auto times = reader.DatasetShape(hdf5file::kTimeDataset);
            // The loop below reads the same row range from each dataset, so their lengths must
            // agree.
            if (times.rows != shape.rows || times.columns != 1) {
                throw RecordingError(file + ": /time and /ft differ in length");
            }
        }
        info.flagged = reader.HasDataset(hdf5file::kSaturatedDataset);
        if (info.flagged) {
            const auto flags = reader.DatasetShape(hdf5file::kSaturatedDataset);
            if (flags.columns != 1) {
                throw RecordingError(file + ": the dataset " +
                                     std::string(hdf5file::kSaturatedDataset) +
                                     " must have one value per sample");
            }
            if (flags.rows != shape.rows) {
                throw RecordingError(file + ": /saturated and /ft differ in length");
            }
        }
        sink.Start(info);

        // One set of buffers serves every slice; those of absent datasets stay empty and must not
        // be indexed.
        std::vector<double> values(kSliceRows * kAxes);
        std::vector<double> times(info.timed ? kSliceRows : 0);
        std::vector<double> flags(info.flagged ? kSliceRows : 0);
        // Kept outside the slice loop, so the order of times is also checked from one slice to the
        // next.
        double previous = 0.0;
        for (std::uint64_t first = 0; first < shape.rows; first += kSliceRows) {
            // The last slice may be short: 100000 rows are read as 65536 and then 34464. With no
            // rows the loop is skipped and the sink gets Start alone.
            const std::uint64_t count = std::min(kSliceRows, shape.rows - first);
            const std::span<double> slice(values.data(), count * kAxes);
            reader.ReadRows(hdf5file::kForcesDataset, first, count, slice);
            if (info.timed) {
                reader.ReadRows(hdf5file::kTimeDataset, first, count, {times.data(), count});
            }
            if (info.flagged) {
                reader.ReadRows(hdf5file::kSaturatedDataset, first, count, {flags.data(), count});
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint64_t row = first + i;
                // A view of six values in the slice buffer, row 2 of the slice starting at
                // values[12]. The next slice overwrites them, so a sink must copy what it wants to
                // keep.
                const std::span<const double, kAxes> sample(&values[i * kAxes], kAxes);
                for (std::size_t axis = 0; axis < kAxes; ++axis) {
                    if (!std::isfinite(sample[axis])) {
                        throw RecordingError(file + ": " + hdf5file::kForcesDataset + "[" +
                                             std::to_string(row) + ", " + std::to_string(axis) +
                                             "] (" + kAxisNames[axis] +
                                             ") is not a finite number: " + Number(sample[axis]));
                    }
                }
                double position = static_cast<double>(row);
                if (info.timed) {
                    position = times[i];
                    if (!std::isfinite(position)) {
                        throw RecordingError(file + ": " + hdf5file::kTimeDataset + "[" +
                                             std::to_string(row) +
                                             "] is not a finite number: " + Number(position));
                    }
                    // The first row has no predecessor, so a recording may start at a negative
                    // time; equal times pass. The message counts samples from 1, so row 4 is
                    // reported as sample 5.
                    if (row > 0 && position < previous) {
                        throw RecordingError(file + ": the time goes back at sample " +
                                             std::to_string(row + 1));
                    }
                    previous = position;
                }
                // Testing flagged first keeps the empty flags buffer from being read.
                sink.Sample(position, sample, info.flagged && flags[i] != 0.0);
            }
        }
    } catch (const hdf5file::Error& error) {
        // Callers then have one type to catch for a bad recording. The RecordingErrors thrown
        // above are not hdf5file errors and pass by this handler unchanged.
        throw RecordingError(error.what());
    }
}

} // namespace pendraplot
