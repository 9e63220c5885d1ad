// Rows of results as the output formats write them: CSV text (a header of
// axis names and units, then one line per sample) or raw little-endian f64
// values, the time column first and the saturation flag last when asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrox_cli {

enum class OutputFormat { Csv, F64, Hdf5 }; // HDF5 files are written by hdf5file::Writer

// Limits beyond which a sample counts as saturated.
struct SaturationLimits {
    double lowVolts = 0.0, highVolts = 0.0; // the calibration's output range
    std::size_t gauges = 0;                 // channels compared with the range
    std::vector<double> maxLoads;           // per axis, in the units of the results
};

// What one block of rows holds, for the writer.
struct ResultRows {
    std::size_t rows = 0;
    std::size_t axes = 0;
    std::size_t channels = 0;
    const double* voltages = nullptr;            // rows × channels
    const double* results = nullptr;             // rows × axes
    const std::string_view* timeTexts = nullptr; // CSV input with a time column
    const double* timeValues = nullptr;          // binary input with a time column, or times made
    const std::uint8_t* flags = nullptr;         // with saturation limits: 1 for a saturated sample
};

class SampleWriter {
public:
    // precision: significant digits of the results in CSV output, 1 to 17;
    // 0 for the shortest text that reads back exactly.
    SampleWriter(OutputFormat format, bool timeColumn, const SaturationLimits* saturation,
                 int precision = 0);

    // The CSV header line (nothing for f64): time title, axis titles, "saturated".
    std::string header(std::string_view timeTitle, const std::vector<std::string>& axes) const;

    // Sets flags (resized to rows.rows) to 1 for each sample saturated, as
    // its voltages and its results say; returns how many are.  Needs
    // saturation limits.
    std::uint64_t flag(const ResultRows& rows, std::vector<std::uint8_t>& flags) const;

    // Appends the rows to out, with rows.flags when flagging saturation.
    // Throws CommandError for a time text that f64 output cannot hold.
    void append(const ResultRows& rows, std::string& out) const;

private:
    bool saturated(const double* volts, const double* results) const;

    OutputFormat format_;
    bool timeColumn_;
    const SaturationLimits* saturation_;
    int precision_;
};

} // namespace veltrox_cli
