/*
 * Reads a file or standard input and lets the bytes from a mark on be read a second time. After
 * mark(), a regular file only remembers its offset, while for other inputs readSome() copies what
 * it reads through keep(). After rewind(), readSome() serves those copies through readKept() until
 * they run out, then turns back to the descriptor. readFull() is built on readSome(), so it
 * crosses that change unnoticed.
 */
#include "input_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_error.hpp"
#include "pipe_size.hpp"

namespace veltrox_cli {
namespace {

// Kept bytes of a pipe held in memory; beyond them, a temporary file.
constexpr std::size_t kKeptInMemory = 8 << 20;

} // namespace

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
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<std::uint64_t>(st.st_size);
    } else if (S_ISFIFO(st.st_mode)) {
        widenPipe(fd_);
    } else if (owned_ && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        throw CommandError("cannot read " + path + ": it is a directory");
    }
}

InputStream::~InputStream() {
    // Standard input was not opened here and stays open.
    if (owned_) {
        ::close(fd_);
    }
}

std::size_t InputStream::readInput(char* to, std::size_t max) {
    for (;;) {
        const ssize_t n = ::read(fd_, to, max);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        // A signal that interrupts the read before any byte has come is no error: the read is
        // tried again.
        if (errno != EINTR) {
            throw CommandError("cannot read " + name_ + ": " + std::strerror(errno));
        }
    }
}

std::size_t InputStream::readSome(char* to, std::size_t max) {
    if (replaying_) {
        return readKept(to, max);
    }
    const std::size_t n = readInput(to, max);
    if (keeping_) {
        keep(to, n);
    }
    return n;
}

std::size_t InputStream::readFull(char* to, std::size_t max) {
    std::size_t done = 0;
    // A pipe may give fewer bytes than asked for, so only a count of 0 counts as the end.
    while (done < max) {
        const std::size_t n = readSome(to + done, max - done);
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

bool InputStream::idle() const {
    if (isFile() || replaying_) {
        return false;
    }
    // With a timeout of 0, poll returns at once. A closed pipe counts as ready, and a failed poll
    // gives -1, so neither is idle and the next read tells what happened.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

void InputStream::mark() {
    if (isFile()) {
        // The offset is asked for, not taken as 0, since standard input redirected from a file may
        // already be partly read.
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at < 0) {
            throw CommandError("cannot read " + name_ + " twice: " + std::strerror(errno));
        }
        markOffset_ = static_cast<std::uint64_t>(at);
        return;
    }
    keeping_ = true;
    kept_.clear();
    kept_.reserve(kKeptInMemory); // address space only: pages count once written
    spill_.reset();
    spilled_ = 0;
}

void InputStream::keep(const char* bytes, std::size_t n) {
    // Fills the room left in memory first; the inner min keeps the subtraction from wrapping. With
    // 8388600 bytes kept and 100 new ones, 8 go to memory and 92 to the file. Once anything has
    // spilled, memory is full, so the order of the bytes holds.
    const std::size_t inMemory = std::min(n, kKeptInMemory - std::min(kKeptInMemory, kept_.size()));
    kept_.append(bytes, inMemory);
    if (inMemory == n) {
        return;
    }
    if (!spill_) {
        spill_.reset(std::tmpfile()); // already unlinked: gone with the process
        if (!spill_) {
            throw CommandError("cannot keep the samples of " + name_ +
                               " for the tare: " + std::strerror(errno));
        }
    }
    if (std::fwrite(bytes + inMemory, 1, n - inMemory, spill_.get()) != n - inMemory) {
        throw CommandError("cannot keep the samples of " + name_ +
                           " for the tare: " + std::strerror(errno));
    }
    spilled_ += n - inMemory;
}

std::size_t InputStream::readKept(char* to, std::size_t max) {
    std::size_t n = 0;
    if (replayAt_ < kept_.size()) {
        n = std::min(max, kept_.size() - replayAt_);
        std::memcpy(to, kept_.data() + replayAt_, n);
        replayAt_ += n;
    } else if (spillRead_ < spilled_) {
        // Never asks for more than was spilled, so a count of 0 here means a failure, not the end.
        n = std::fread(
            to, 1, static_cast<std::size_t>(std::min<std::uint64_t>(max, spilled_ - spillRead_)),
            spill_.get());
        if (n == 0) {
            throw CommandError("cannot read the kept samples of " + name_ + " again");
        }
        spillRead_ += n;
    }
    // Must happen in the call that returns the last kept byte: one more pass through here would
    // return 0, which callers take as the end of the input.
    endReplayWhenDone();
    return n;
}

// Once every kept byte is read again, reads go to the input and idle() asks it.
void InputStream::endReplayWhenDone() {
    if (replayAt_ == kept_.size() && spillRead_ == spilled_) {
        replaying_ = false;
        kept_ = std::string();
        spill_.reset();
        spilled_ = spillRead_ = 0;
    }
}

void InputStream::rewind() {
    if (isFile()) {
        if (::lseek(fd_, static_cast<off_t>(markOffset_), SEEK_SET) < 0) {
            throw CommandError("cannot read " + name_ + " twice: " + std::strerror(errno));
        }
        return;
    }
    keeping_ = false;
    replaying_ = true;
    replayAt_ = 0;
    spillRead_ = 0;
    // A stdio stream last written to must be flushed or repositioned before it is read.
    if (spill_ && (std::fflush(spill_.get()) != 0 || std::fseek(spill_.get(), 0, SEEK_SET) != 0)) {
        throw CommandError("cannot read the kept samples of " + name_ + " again");
    }
    endReplayWhenDone(); // nothing kept
}

} // namespace veltrox_cli
