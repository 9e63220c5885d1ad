// Where results go: standard output, or a file whose new content appears
// only when the run succeeds.  A file is written through a
// files::FileReplacement, opened when the sink is made (so a folder, a
// missing folder or a file we may not write is refused before any work) and
// committed by commit(); on any other end (an error, an exception, SIGINT,
// SIGTERM, SIGHUP) its temporary file is removed and an existing file of the
// final name is left as it was.  The temporary file has no name where the
// file system allows, so that even SIGKILL leaves nothing; one that a
// library writes by its name (HDF5) has one, and the next run in that folder
// removes it if this one dies without a chance to.  A FIFO or a device is written through; a
// FIFO without a reader is waited on, as a shell's redirection does.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <files/file_replacement.hpp>

namespace veltrox_cli {

// How the output is written: as bytes through the sink, or by a library
// that opens the file by a path itself (the sink's temporaryPath()).
enum class OutputAccess { Bytes, ByPath };

class OutputSink {
public:
    // path empty or "-": standard output, whose pipe is given room for
    // 1 MiB where the system allows.  Throws CommandError when the file
    // cannot be written.  ByPath: the file must be a regular file or a new
    // one; anything else (standard output, a FIFO, a device) is refused.
    explicit OutputSink(const std::string& path, OutputAccess access = OutputAccess::Bytes);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Buffers text, writing it out once the buffer is full.
    void write(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kBufferSize) {
            flush();
        }
    }
    std::string& buffer() { return buffer_; }
    // Writes what is buffered.  Throws CommandError when writing fails.
    void flush();
    // Writes what is buffered, then text, without copying it.
    void writeDirect(std::string_view text);

    // Flushes, and for a file closes it and gives it its final name.
    void commit();
    // The temporary file a library that writes by path fills; commit()
    // gives it its final name.  Empty unless made with OutputAccess::ByPath.
    const std::string& temporaryPath() const { return temporaryPath_; }
    // True for a terminal on standard output.
    bool isTerminal() const { return terminal_; }

    static constexpr std::size_t kBufferSize = 1 << 20;

private:
    void writeAll(std::string_view text);
    [[noreturn]] void failFile() const;

    std::unique_ptr<files::FileReplacement> file_; // none: standard output
    std::string buffer_;
    std::string temporaryPath_;
    bool terminal_ = false;
};

} // namespace veltrox_cli
