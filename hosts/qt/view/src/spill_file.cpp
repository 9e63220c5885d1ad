/*
 * Keeps appended bytes in a temporary file without a name, the newest of them still in memory. The
 * file holds the first written_ bytes and pending_ follows on directly, so an offset below
 * written_ is read from the file and the rest from pending_. A failure sets error_, after which
 * Append refuses until Clear has emptied the file.
 */
#include "spill_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pendraview {

namespace {

// Appends are written in pieces of this size.
constexpr std::size_t kPiece = 1 << 20;

std::string Reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

SpillFile::SpillFile(std::string folder) {
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string path = folder + "/pendra-view-XXXXXX";
        // mkostemp replaces the X's in path itself, so the unlink below gets the real name.
        fd_ = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error_ = Reason(("cannot make a temporary file in " + folder).c_str(), errno);
            return;
        }
        ::unlink(path.c_str());
    }
    pending_.reserve(kPiece);
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool SpillFile::WritePending() {
    const char* at = pending_.data();
    std::size_t left = pending_.size();
    while (left > 0) {
        // pwrite may take fewer bytes than asked: at, left and written_ move on by n, and the loop
        // goes on from there.
        const ssize_t n = ::pwrite(fd_, at, left, static_cast<off_t>(written_));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error_ = Reason("cannot write the temporary file", n < 0 ? errno : ENOSPC);
            return false;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    pending_.clear();
    return true;
}

bool SpillFile::Append(const void* bytes, std::size_t size) {
    if (Failed()) {
        return false;
    }
    const char* from = static_cast<const char*>(bytes);
    pending_.insert(pending_.end(), from, from + size);
    if (pending_.size() >= kPiece && !WritePending()) {
        // What was not written is not kept: the size stays what the file holds.
        pending_.clear();
        return false;
    }
    return true;
}

bool SpillFile::Read(std::uint64_t offset, std::size_t size, void* out) const {
    if (offset + size > Size()) {
        return false;
    }
    char* to = static_cast<char*>(out);
    // With 1,048,576 bytes written and 100 pending, 10 bytes from offset 1,048,570 come as 6 from
    // the file and 4 from the start of pending_.
    while (size > 0 && offset < written_) {
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, written_ - offset));
        const ssize_t n = ::pread(fd_, to, part, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        to += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    if (size > 0) {
        std::memcpy(to, pending_.data() + (offset - written_), size);
    }
    return true;
}

void SpillFile::Clear() {
    pending_.clear();
    written_ = 0;
    if (fd_ >= 0) {
        // The error goes only once the file is empty; where no file could be made it stays, and so
        // does the failed state.
        if (::ftruncate(fd_, 0) == 0) {
            error_.clear();
        }
    }
}

} // namespace pendraview
