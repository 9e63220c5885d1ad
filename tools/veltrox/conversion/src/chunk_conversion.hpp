// A chunk's voltages into forces and torques through a prepared conversion,
// on any worker thread.
#pragma once

#include <cstddef>

#include "chunk.hpp"
#include "sample_source.hpp"
#include <veltrox/prepared_conversion.hpp>

namespace veltrox_cli {

class ChunkConversion {
public:
    ChunkConversion(automation::ComPtr<veltrox::PreparedConversion> prepared, std::size_t channels,
                    std::size_t axes)
        : prepared_(std::move(prepared)), channels_(channels), axes_(axes) {}

    // Converts the chunk's samples into chunk.results.  A sample the library
    // cannot convert comes before the line refused after the samples:
    // converting the samples one by one then finds it, with the error it
    // raises alone, and it becomes the chunk's problem.
    void convert(Chunk& chunk, const SampleSource& source) const;

private:
    automation::ComPtr<veltrox::PreparedConversion> prepared_;
    std::size_t channels_;
    std::size_t axes_;
};

} // namespace veltrox_cli
