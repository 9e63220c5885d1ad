// The HDF5 side of ReadForceRecording, through the project's HDF5 file
// component.

#include <hdf5file/error.hpp>
#include <hdf5file/layout.hpp>
#include <hdf5file/reader.hpp>
#include <string>

#include "csv_recording.hpp"

namespace pendraplot {

// Loads the whole recording into memory, checking each dataset's length against the rows of the
// forces dataset. Errors of the HDF5 component leave as RecordingError, so a caller has one type
// to catch.
ForceRecording ReadHdf5Recording(const QString& path) {
    try {
        const hdf5file::Reader reader(path.toStdString());
        const std::string file = reader.Path();
        const auto shape = reader.DatasetShape(hdf5file::kForcesDataset);
        const auto columns =
            reader.StringsAttribute(hdf5file::kForcesDataset, hdf5file::kColumnsAttribute);
        const auto units =
            reader.StringsAttribute(hdf5file::kForcesDataset, hdf5file::kUnitsAttribute);
        // The buffer size and the indexing below assume six values per row, so the width is
        // settled before anything is read.
        if (shape.columns != kAxes) {
            throw RecordingError(file + ": " + hdf5file::kForcesDataset + " has " +
                                 std::to_string(shape.columns) + " columns, expected 6");
        }
        // The column names are optional: without them the columns are taken to be in the expected
        // order, but names that are present must match exactly, case included.
        if (columns) {
            for (std::size_t axis = 0; axis < kAxes; ++axis) {
                if (columns->size() != kAxes || (*columns)[axis] != kAxisNames[axis]) {
                    throw RecordingError(file + ": the columns of " +
                                         std::string(hdf5file::kForcesDataset) +
                                         " are not Fx, Fy, Fz, Tx, Ty, Tz");
                }
            }
        }
        ForceRecording result;
        // Units are taken from the first force and the first torque column. Without six of them
        // both strings stay empty, and the figure then leaves out the brackets in its axis titles.
        if (units && units->size() == kAxes) {
            result.forceUnit = QString::fromStdString((*units)[0]);
            result.torqueUnit = QString::fromStdString((*units)[3]);
        }
        // Rows arrive one after another and are split into one vector per axis: Ty (axis 4) of row
        // 2 is rows[2 * 6 + 4], that is rows[16].
        std::vector<double> rows(shape.rows * kAxes);
        reader.ReadRows(hdf5file::kForcesDataset, 0, shape.rows, rows);
        for (std::size_t axis = 0; axis < kAxes; ++axis) {
            auto& values = result.values[axis];
            values.resize(shape.rows);
            for (std::uint64_t i = 0; i < shape.rows; ++i) {
                values[i] = rows[i * kAxes + axis];
            }
        }
        result.timed = reader.HasDataset(hdf5file::kTimeDataset);
        if (result.timed) {
            if (reader.DatasetShape(hdf5file::kTimeDataset).rows != shape.rows) {
                throw RecordingError(file + ": /time and /ft differ in length");
            }
            result.position.resize(shape.rows);
            reader.ReadRows(hdf5file::kTimeDataset, 0, shape.rows, result.position);
            for (std::size_t i = 1; i < result.position.size(); ++i) {
                // Equal times pass. The negated comparison also refuses a NaN next to any other
                // sample, which a plain less-than would let through; the binary searches over
                // position depend on this order. The message counts samples from 1.
                if (!(result.position[i] >= result.position[i - 1])) {
                    throw RecordingError(file + ": the time goes back at sample " +
                                         std::to_string(i + 1));
                }
            }
        } else {
            result.position.resize(shape.rows);
            for (std::uint64_t i = 0; i < shape.rows; ++i) {
                result.position[i] = static_cast<double>(i);
            }
        }
        if (reader.HasDataset(hdf5file::kSaturatedDataset)) {
            // When the dataset is absent the vector stays empty, which means unknown rather than
            // not saturated.
            result.saturated = reader.ReadFlags(hdf5file::kSaturatedDataset);
            if (result.saturated.size() != shape.rows) {
                throw RecordingError(file + ": /saturated and /ft differ in length");
            }
        }
        return result;
    } catch (const hdf5file::Error& error) {
        throw RecordingError(error.what());
    }
}

} // namespace pendraplot
