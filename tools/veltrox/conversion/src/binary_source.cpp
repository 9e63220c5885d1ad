/*
 * Turns raw floating-point bytes into samples, with the time split off into its own list. The
 * reader hands out whole samples, parseBinarySamples() decodes them without touching the source's
 * state, and checkEnd() reports a sample cut short at the end of the input.
 */
#include "binary_source.hpp"

#include <cmath>
#include <cstring>

namespace veltrox_cli {

void parseBinarySamples(std::string_view bytes, const recording::BinaryShape& shape, Chunk& c) {
    c.problem.reset();
    const std::size_t perSample = shape.values + (shape.timeColumn ? 1 : 0);
    // The extent keeps the full count even when a bad value below lowers samples.
    c.samples = bytes.size() / shape.sampleBytes();
    c.extent = c.samples;
    c.values.resize(c.samples * shape.values);
    c.timeValues.resize(shape.timeColumn ? c.samples : 0);
    const char* at = bytes.data();
    double* value = c.values.data();
    for (std::size_t r = 0; r < c.samples; ++r) {
        for (std::size_t k = 0; k < perSample; ++k, at += shape.valueBytes) {
            double v;
            if (shape.valueBytes == 8) {
                std::memcpy(&v, at, 8);
            } else {
                float f;
                std::memcpy(&f, at, 4);
                v = f;
            }
            // Samples before the bad one stay usable. The number in the message counts the time
            // column, so with one, the first channel is value 2.
            if (!std::isfinite(v)) {
                c.samples = r;
                c.problem =
                    ChunkProblem{r, "value " + std::to_string(k + 1) + " is not a finite number"};
                return;
            }
            if (shape.timeColumn && k == 0) {
                c.timeValues[r] = v;
            } else {
                *value++ = v;
            }
        }
    }
}

BinarySource::BinarySource(InputStream& input, const recording::BinaryShape& shape)
    : SampleSource(input.name()), shape_(shape), reader_(input, shape.sampleBytes()) {
    if (input.size()) {
        // A file of the wrong length is refused before anything is written.
        if (const recording::Problem p = recording::checkBinaryLength(*input.size(), shape_)) {
            failWhole(recording::describe(p));
        }
    }
}

// This covers input whose size was not known at the start; the reader stops at a cut sample, so
// consumed() is then the total length.
void BinarySource::checkEnd(const Chunk& c, std::uint64_t) const {
    if (c.endProblem == ChunkBytes::EndProblem::CutSample) {
        failWhole(recording::describe(recording::checkBinaryLength(reader_.consumed(), shape_)));
    }
}

} // namespace veltrox_cli
