/*
 * Wraps a POSIX file descriptor, either opened here or borrowed from standard input. The
 * constructor settles the descriptor, the name used in messages and the size; readSome then makes
 * one successful read, and readFull repeats it until the buffer is full or the input ends.
 */
#include "input_stream.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_error.hpp"

namespace veltrox_cli {

InputStream::InputStream(const std::string& path) {
    if (path.empty() || path == "-") {
        fd_ = STDIN_FILENO;
        name_ = "standard input";
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            throw CommandError("cannot open " + path + ": " + std::strerror(errno));
        }
        owned_ = true;
        name_ = path;
    }
    struct stat st {};
    // Asks about the descriptor, not the path, so standard input redirected from a regular file
    // has a size too.
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<std::uint64_t>(st.st_size);
    } else if (owned_ && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        throw CommandError("cannot read " + path + ": it is a directory");
    }
}

InputStream::~InputStream() {
    if (owned_) {
        ::close(fd_);
    }
}

std::size_t InputStream::readSome(char* to, std::size_t max) {
    for (;;) {
        const ssize_t n = ::read(fd_, to, max);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        // A signal that arrived before any byte did is no failure; the read is tried again.
        if (errno != EINTR) {
            throw CommandError("cannot read " + name_ + ": " + std::strerror(errno));
        }
    }
}

std::size_t InputStream::readFull(char* to, std::size_t max) {
    std::size_t done = 0;
    while (done < max) {
        const std::size_t n = readSome(to + done, max - done);
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

} // namespace veltrox_cli
