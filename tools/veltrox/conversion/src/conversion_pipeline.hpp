// The conversion of a whole recording in constant memory, the same way for
// every input and output: a source of chunks (CSV text, binary values, an
// HDF5 dataset), stages, and a sink of results (CSV, f64, HDF5).  Chunks are
// read on the calling thread; parsed, converted and checked for saturation
// on worker threads, several chunks at once; passed in order through the
// ordered stage (the filter, the decimation: what must see the samples in
// turn); formatted on the workers again; and written in order on a thread of
// their own.  A pipe's chunk ends as soon as the input is idle, so a line
// that comes alone is written at once.  A tare from the first samples reads
// them first, in the same way, summing them in order, then reads them again
// to convert them (the input seeks back, or keeps what it read: see
// InputStream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "force_stream.hpp"
#include <hdf5file/writer.hpp>
#include <veltrox/calibration.hpp>

namespace veltrox_cli {

enum class InputFormat { Csv, F64, F32, Hdf5 };
enum class OutputFormat { Csv, F64, Hdf5 };

struct PipelineSettings {
    InputFormat input = InputFormat::Csv;
    OutputFormat output = OutputFormat::Csv;
    bool timeColumn = false; // the first column is a time column, whatever the header says
    std::size_t gauges = 0;  // the sensor's gauge count
    std::size_t binaryChannels =
        0;                    // values per binary sample, the time not counted; 0: the default
    std::size_t biasRows = 0; // tare with the mean of the first samples
    bool flagSaturation = false;
    unsigned threads = 1;
    std::string inputPath;  // empty: standard input
    std::string outputPath; // empty: standard output
    std::string dataset;    // HDF5 input: the dataset of voltages
    int precision = 0;      // CSV output: significant digits; 0: the shortest exact form
    // The filter, the decimation and the time base (its axes are set here).
    StreamSettings stream;
    // HDF5 output: the set-up, for the file's root (the bias, the filter
    // and the rate are added here).
    hdf5file::RootAttributes setup;
    std::vector<double> bias; // the voltages --bias gave, for the record
};

struct PipelineReport {
    std::uint64_t samples = 0;
    std::uint64_t saturated = 0;
};

// Runs the conversion.  Throws CommandError for bad input (naming the line,
// counted from 1 with the header, or the sample) and for files that cannot
// be read or written, automation::Error for the library's errors.  The
// output file appears only when the run succeeds.  A tare sets the
// calibration's bias.
PipelineReport runConversion(veltrox::Calibration& calibration, const PipelineSettings& settings);

} // namespace veltrox_cli
