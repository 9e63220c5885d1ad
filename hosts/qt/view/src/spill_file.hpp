// A file of bytes appended and read back, that no one else can open and
// that goes when it is closed or the process ends: made unlinked
// (O_TMPFILE) in the temporary folder, or made and unlinked at once where
// the file system cannot.  Appends are gathered in memory and written in
// large pieces; reads see the gathered bytes too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pendraview {

class SpillFile {
public:
    // folder empty: $TMPDIR, else /tmp.  A file that cannot be made leaves
    // the object failed (Error() says why); appends then do nothing.
    explicit SpillFile(std::string folder = {});
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // False once a write failed (disk full); the bytes of that append and
    // all after it are not kept.
    bool Append(const void* bytes, std::size_t size);
    // Copies size bytes from offset into out; false when they are not all
    // kept or cannot be read.
    bool Read(std::uint64_t offset, std::size_t size, void* out) const;
    // Forgets everything (the file is emptied), and a failure with it.
    void Clear();

    // The bytes kept.
    std::uint64_t Size() const noexcept { return written_ + pending_.size(); }
    bool Failed() const noexcept { return !error_.empty(); }
    const std::string& Error() const noexcept { return error_; }

private:
    bool WritePending();

    int fd_ = -1;
    std::uint64_t written_ = 0; // bytes in the file
    std::vector<char> pending_; // bytes after them, not yet written
    std::string error_;
};

} // namespace pendraview
