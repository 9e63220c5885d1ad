// The input of a conversion: a file or standard input, read with read(2), so
// that on a pipe every read returns as soon as some bytes have come.  The
// input can be read twice from a marked point (the tare reads its samples
// before they are converted): a file seeks back; a pipe's bytes from the mark
// on are kept, the first few MiB in memory and the rest in an unlinked
// temporary file, so that memory stays bounded however far the mark lies
// behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace veltrox_cli {

class InputStream {
public:
    // path empty or "-": standard input.  A pipe is given room for 1 MiB
    // where the system allows, so that a stream in bulk comes in full
    // chunks.  Throws CommandError when the file cannot be opened.
    explicit InputStream(const std::string& path);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // What messages call the input: its path, or "standard input".
    const std::string& name() const { return name_; }
    // The size of a regular file; nothing for a pipe or a terminal.
    std::optional<std::uint64_t> size() const { return size_; }
    // True for a regular file: reads may wait for more bytes without delaying anyone.
    bool isFile() const { return size_.has_value(); }

    // Reads at most max bytes into to; 0 at the end.  Throws CommandError on a read error.
    std::size_t readSome(char* to, std::size_t max);
    // Fills to with exactly max bytes unless the input ends first; returns how many.
    std::size_t readFull(char* to, std::size_t max);
    // True when a read would wait: nothing has arrived and the input has not
    // ended.  Never for a file, nor while kept bytes are read again.
    bool idle() const;

    // Reads from here on can be read again after rewind(); a later mark
    // replaces an earlier one.  Throws CommandError when a pipe's bytes
    // cannot be kept.
    void mark();
    // The next reads return the bytes from the mark on again, then go on
    // with the input; the mark is gone.
    void rewind();

private:
    std::size_t readInput(char* to, std::size_t max);
    void keep(const char* bytes, std::size_t n);
    std::size_t readKept(char* to, std::size_t max);
    void endReplayWhenDone();

    int fd_ = -1;
    bool owned_ = false;
    std::string name_;
    std::optional<std::uint64_t> size_;

    // The mark of a file: its offset.
    std::uint64_t markOffset_ = 0;
    // The mark of a pipe: the bytes read since, in memory and then in spill_.
    bool keeping_ = false;
    std::string kept_;
    struct CloseFile {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, CloseFile> spill_;
    std::uint64_t spilled_ = 0;
    // Kept bytes being read again: the offset reached in kept_, then in spill_.
    bool replaying_ = false;
    std::size_t replayAt_ = 0;
    std::uint64_t spillRead_ = 0;
};

} // namespace veltrox_cli
