/*
 * Packs each sample of a chunk into consecutive doubles in the chunk's own output buffer. It
 * touches no state of the sink, so several chunks can be formatted at once as long as each has its
 * own buffer.
 */
#include "f64_sink.hpp"

#include <cstring>

#include "command_error.hpp"
#include <recording/numbers.hpp>

namespace veltrox_cli {

void F64Sink::format(Chunk& c) const {
    using Times = ResultColumns::Times;
    const std::size_t rows = c.samples;
    const std::size_t axes = columns_.axes;
    const std::size_t perRow =
        axes + (columns_.times != Times::None ? 1 : 0) + (columns_.saturation ? 1 : 0);
    // The buffer gets its exact size here and put checks no bounds, so perRow must match what the
    // loop writes. A time, 6 axes and saturation make 8 doubles, or 64 bytes a row.
    c.out.resize(rows * perRow * sizeof(double));
    char* p = c.out.data();
    const auto put = [&p](double v) {
        std::memcpy(p, &v, sizeof v); // the host's order: little-endian on our targets
        p += sizeof v;
    };
    for (std::size_t row = 0; row < rows; ++row) {
        switch (columns_.times) {
        case Times::None:
            break;
        case Times::Texts: {
            double t = 0.0;
            if (!recording::parseNumber(c.rows.times[row], t)) {
                // Leaves no half-filled buffer behind when the exception goes out.
                c.out.clear();
                throw CommandError("the time column holds \"" + std::string(c.rows.times[row]) +
                                   "\", which f64 output cannot hold");
            }
            put(t);
            break;
        }
        case Times::Values:
            put(c.timeValues[row]);
            break;
        case Times::Seconds:
            put(c.seconds[row]);
            break;
        }
        const double* results = c.results.data() + row * axes;
        for (std::size_t a = 0; a < axes; ++a) {
            put(results[a]);
        }
        if (columns_.saturation) {
            put(c.flags[row] != 0 ? 1.0 : 0.0);
        }
    }
}

} // namespace veltrox_cli
