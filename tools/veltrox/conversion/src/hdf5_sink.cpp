/*
 * Passes each chunk's samples to an HDF5 writer that is made on first need, by the first chunk
 * that has samples or else by finish(). The layout is asked for only then, inside the same try
 * block, so an hdf5file::Error from it is reported like one from the writer.
 */
#include "hdf5_sink.hpp"

#include <span>

#include "command_error.hpp"

namespace veltrox_cli {

Hdf5Sink::Hdf5Sink(OutputSink& out, std::string outputPath, const ResultColumns& columns,
                   std::function<hdf5file::WriterLayout()> layout)
    : out_(out), outputPath_(std::move(outputPath)), columns_(columns), layout_(std::move(layout)) {
}

void Hdf5Sink::open() {
    try {
        writer_.emplace(out_.temporaryPath(), layout_());
    } catch (const hdf5file::Error& e) {
        fail(e);
    }
}

void Hdf5Sink::write(Chunk& c) {
    if (c.samples == 0) {
        return; // a first sample held back: the rate may not be known yet
    }
    if (!writer_) {
        open();
    }
    const bool timed = columns_.times == ResultColumns::Times::Seconds;
    try {
        writer_->Append(std::span<const double>(c.results.data(), c.samples * columns_.axes),
                        timed ? std::span<const double>(c.seconds.data(), c.samples)
                              : std::span<const double>(),
                        columns_.saturation
                            ? std::span<const std::uint8_t>(c.flags.data(), c.samples)
                            : std::span<const std::uint8_t>());
    } catch (const hdf5file::Error& e) {
        fail(e);
    }
}

void Hdf5Sink::finish() {
    if (!writer_) {
        open();
    }
    try {
        // Closed here, not left to the destructor, so that an error in closing still reaches the
        // caller as a CommandError.
        writer_->Close();
    } catch (const hdf5file::Error& e) {
        fail(e);
    }
}

// The HDF5 library's error, naming the file the user asked for rather than
// the temporary file it writes.
void Hdf5Sink::fail(const hdf5file::Error& e) const {
    std::string what = e.what();
    const std::string& temporary = out_.temporaryPath();
    // An empty path would match every message at position 0, and the replace would then put
    // outputPath_ in front of text that names no file.
    if (!temporary.empty() && what.compare(0, temporary.size(), temporary) == 0) {
        what.replace(0, temporary.size(), outputPath_);
    }
    throw CommandError(what);
}

} // namespace veltrox_cli
