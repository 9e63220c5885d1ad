// The conversion of a whole recording, block by block in constant memory:
// read (and on several threads parse) a block of samples, tare with the first
// samples when asked, convert the block in one batch call, write it.  On a
// pipe a block is whatever has arrived, so every line is converted and
// written as soon as it is complete.  A file, once the bias is known, is
// read in chunks that worker threads parse, convert and format while the
// chunks before them are written, in order, on a thread of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sample_writer.hpp"
#include <veltrox/calibration.hpp>

namespace veltrox_cli {

enum class InputFormat { Csv, F64, F32 };

struct PipelineSettings {
    InputFormat input = InputFormat::Csv;
    OutputFormat output = OutputFormat::Csv;
    bool timeColumn = false;
    std::size_t gauges = 0;         // the sensor's gauge count
    std::size_t binaryChannels = 0; // values per binary sample, the time column not counted
    std::size_t biasRows = 0;       // tare with the mean of the first samples
    bool flagSaturation = false;
    unsigned threads = 1;
    std::string inputPath;  // empty: standard input
    std::string outputPath; // empty: standard output
};

struct PipelineReport {
    std::uint64_t samples = 0;
    std::uint64_t saturated = 0;
};

// Runs the conversion.  Throws CommandError for bad input (naming the line,
// counted from 1 with the header, or the sample) and for files that cannot
// be read or written, automation::Error for the library's errors.  The
// output file appears only when the run succeeds.
PipelineReport runConversion(veltrox::Calibration& calibration, const PipelineSettings& settings);

} // namespace veltrox_cli
