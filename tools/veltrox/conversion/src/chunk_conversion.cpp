/*
 * Converts a chunk in one batch, and goes through it sample by sample only after a failure, to
 * learn which row caused it.
 */
#include "chunk_conversion.hpp"

#include <span>

#include "command_error.hpp"

namespace veltrox_cli {

void ChunkConversion::convert(Chunk& c, const SampleSource& source) const {
    c.results.resize(c.samples * axes_);
    const std::span<const double> in(c.voltages(), c.samples * channels_);
    try {
        prepared_->ConvertBatch(in, channels_, c.results, 1);
    } catch (const automation::Error&) {
        const std::span<double> out(c.results);
        for (std::size_t r = 0; r < c.samples; ++r) {
            try {
                prepared_->Convert(in.subspan(r * channels_, channels_),
                                   out.subspan(r * axes_, axes_));
            } catch (const automation::Error& e) {
                // This replaces a problem found in parsing, since the failing sample lies before
                // it.
                c.problem = ChunkProblem{source.placeOfRow(c, r), describe(e)};
                c.samples = r;
                c.results.resize(r * axes_);
                return;
            }
        }
        // No sample failed alone, so the batch's error cannot be tied to a row.
        throw;
    }
}

} // namespace veltrox_cli
