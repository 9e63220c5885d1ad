// A chunk of a recording on its way through a conversion: the bytes its
// source read, the samples parsed from them, their results and the bytes its
// sink writes.  A fixed number of chunks is used over and over, so each keeps
// its buffers from one use to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chunk_reader.hpp"
#include <recording/rows.hpp>

namespace veltrox_cli {

// What stops a chunk: its line (text) or sample (binary) within the chunk,
// from 0, and what is wrong.
struct ChunkProblem {
    std::uint64_t at = 0;
    std::string what;
};

struct Chunk : ChunkBytes {
    // The samples, as the source parses them.
    recording::Rows rows;           // text input: voltages, time texts, lines
    std::vector<double> values;     // binary input: samples × channels
    std::vector<double> timeValues; // binary input with a time column, in seconds
    std::size_t samples = 0;        // samples parsed; after the ordered stage, those kept
    std::uint64_t extent = 0;       // lines (text) or samples (binary) the chunk covers
    std::uint64_t place = 0;        // its first line or sample in the input, from 1

    // The results and what goes with them.
    std::vector<double> results;     // samples × axes
    std::vector<double> seconds;     // the times in seconds, when needed as numbers
    std::vector<std::uint8_t> flags; // 1 for a saturated sample, from the raw samples
    std::uint64_t converted = 0;     // samples converted, before decimation
    std::uint64_t flagged = 0;       // of those, saturated
    // The number (from 0) of the first sample kept, and the step between
    // the numbers of the samples kept; made times come from them.
    std::uint64_t firstSample = 0;
    std::uint64_t sampleStep = 1;

    std::string out; // the bytes the sink writes
    std::optional<ChunkProblem> problem;

    const double* voltages() const { return values.empty() ? rows.values.data() : values.data(); }
};

} // namespace veltrox_cli
