// Where results go: standard output, or a file that appears only when the
// run succeeds.  A file is written under a temporary name beside its final
// path and renamed over it by commit(); on any other end (an error, an
// exception, SIGINT, SIGTERM, SIGHUP) the temporary file is removed and an
// existing file of the final name is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrox_cli {

class OutputSink {
public:
    // path empty or "-": standard output.  Throws CommandError when the
    // temporary file cannot be created.
    explicit OutputSink(const std::string& path);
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
    // True for a terminal on standard output.
    bool isTerminal() const { return terminal_; }

    static constexpr std::size_t kBufferSize = 1 << 20;

private:
    void writeAll(std::string_view text);
    // A file of our own is written at offsets (pwrite), so that what its
    // position is never matters.
    bool positional() const { return !path_.empty(); }
    void writeAt(std::uint64_t offset, std::string_view text) const;

    int fd_ = -1;
    std::uint64_t offset_ = 0; // bytes of a file written so far
    std::string path_;
    std::string temporary_;
    std::string buffer_;
    bool committed_ = false;
    bool terminal_ = false;
};

} // namespace veltrox_cli
