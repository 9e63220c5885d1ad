// Where the results of a conversion go: CSV text, raw f64 values, or an HDF5
// file.  A sink formats a chunk's results on any worker thread, after the
// ordered stage, and writes the chunks in order on the writing thread.
#pragma once

#include <cstddef>

#include "chunk.hpp"

namespace veltrox_cli {

// The columns of the output: the time first when there is one, then the
// axes, then the saturation flag when asked.
struct ResultColumns {
    // Where each sample's time is: none, the input's time texts
    // (chunk.rows.times), its time values (chunk.timeValues) or seconds
    // (chunk.seconds).
    enum class Times { None, Texts, Values, Seconds } times = Times::None;
    std::size_t axes = 0;
    bool saturation = false;
};

class ResultSink {
public:
    virtual ~ResultSink() = default;

    // What comes before the results (a CSV header).
    virtual void begin() {}
    // Formats a chunk's results into chunk.out.  Any thread, several chunks
    // at once.  Throws CommandError for a time the format cannot hold.
    virtual void format(Chunk& chunk) const = 0;
    // Writes a formatted chunk.  The chunks come in order.
    virtual void write(Chunk& chunk) = 0;
    // Writes what is left once every chunk is written; the output is then
    // complete (and committed by its OutputSink).
    virtual void finish() {}
};

} // namespace veltrox_cli
