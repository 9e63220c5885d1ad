// The input of a conversion: a file or standard input, read with read(2), so
// that on a pipe every read returns as soon as some bytes have come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace veltrox_cli {

class InputStream {
public:
    // path empty or "-": standard input.  Throws CommandError when the file
    // cannot be opened.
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

private:
    int fd_ = -1;
    bool owned_ = false;
    std::string name_;
    std::optional<std::uint64_t> size_;
};

} // namespace veltrox_cli
