// Samples from raw binary values: f64 or f32 in the machine's byte order
// (little-endian on our targets), the time first when there is one, cut into
// whole samples by a ChunkReader.  A file of a length that is not a whole
// number of samples is refused when the source is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "chunk_reader.hpp"
#include "input_stream.hpp"
#include "sample_source.hpp"
#include <recording/binary.hpp>

namespace veltrox_cli {

// Reads a chunk's samples of shape from bytes into chunk.values and
// chunk.timeValues, each value checked to be finite: the parse of every
// binary source.
void parseBinarySamples(std::string_view bytes, const recording::BinaryShape& shape, Chunk& chunk);

class BinarySource : public SampleSource {
public:
    // Throws CommandError for a file whose length is not a whole number of samples.
    BinarySource(InputStream& input, const recording::BinaryShape& shape);

    std::size_t channels() const override { return shape_.values; }
    bool hasTimeColumn() const override { return shape_.timeColumn; }

    bool read(Chunk& chunk) override { return reader_.read(chunk); }
    void mark() override { reader_.mark(); }
    void rewind() override { reader_.rewind(); }

    void parse(Chunk& chunk) const override { parseBinarySamples(chunk.bytes(), shape_, chunk); }
    void checkEnd(const Chunk& chunk, std::uint64_t after) const override;

private:
    recording::BinaryShape shape_;
    ChunkReader reader_;
};

} // namespace veltrox_cli
