/*
 * Collects output in a buffer and sends it to standard output, or to a temporary file that takes
 * the requested name at the end. The constructor picks the destination, and an empty path_
 * afterwards stands for standard output in the other methods. Text passes through flush() or
 * writeDirect() to writeAll(), which hands file output to writeAt(). A file sink must end with
 * commit(), since its destructor otherwise discards what was written.
 */
#include "output_sink.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_error.hpp"

namespace veltrox_cli {
namespace {

// The temporary file a signal must remove: a fixed buffer, so that the
// handler needs nothing that is not safe in a signal handler.
char pendingPath[4096];
// True only while a temporary file exists under the name in pendingPath; the handler removes
// nothing before that.
std::atomic<bool> pending{false};

extern "C" void removePendingAndExit(int signal) {
    if (pending.load()) {
        ::unlink(pendingPath);
    }
    // With the default action back, the raised signal ends the process, so the parent sees a death
    // by signal and not an ordinary exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchSignals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = removePendingAndExit;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
    }
}

} // namespace

OutputSink::OutputSink(const std::string& path) {
    // write() appends before it tests the size, so the buffer can pass kBufferSize by one text.
    // The extra 64 KiB lets texts up to that length fit without a reallocation.
    buffer_.reserve(kBufferSize + (64 << 10));
    if (path.empty() || path == "-") {
        fd_ = STDOUT_FILENO;
        terminal_ = ::isatty(fd_) != 0;
        return;
    }
    path_ = path;
    // "out/data.csv" gives the folder "out/" and the temporary name
    // "out/.data.csv.partial-XXXXXX". Staying in the same folder keeps both names on one file
    // system, which rename() needs.
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        throw CommandError("cannot write " + path + ": not a file name");
    }
    temporary_ = folder + "." + base + ".partial-XXXXXX";
    // Equality is refused too, because the terminating zero needs the last byte.
    if (temporary_.size() >= sizeof pendingPath) {
        throw CommandError("cannot write " + path + ": the path is too long");
    }
    std::strcpy(pendingPath, temporary_.c_str());
    watchSignals();
    // The X's are replaced in place, so the handler's buffer holds the real name, which is then
    // copied back to temporary_.
    fd_ = ::mkostemp(pendingPath, O_CLOEXEC);
    if (fd_ < 0) {
        throw CommandError("cannot write " + path + ": " + std::strerror(errno));
    }
    temporary_ = pendingPath;
    pending.store(true);
    // mkstemp makes the file private; give it the mode a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

OutputSink::~OutputSink() {
    if (!path_.empty() && !committed_) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
        pending.store(false);
    }
}

void OutputSink::writeAt(std::uint64_t offset, std::string_view text) const {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(offset));
        if (n < 0) {
            // An interrupted call wrote nothing, so the same range is tried again.
            if (errno == EINTR) {
                continue;
            }
            throw CommandError("cannot write " + path_ + ": " + std::strerror(errno));
        }
        p += n;
        offset += static_cast<std::uint64_t>(n);
        left -= static_cast<std::size_t>(n);
    }
}

void OutputSink::writeAll(std::string_view text) {
    if (positional()) {
        writeAt(offset_, text);
        offset_ += text.size();
        return;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw CommandError(std::string("cannot write standard output: ") +
                               std::strerror(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void OutputSink::flush() {
    writeAll(buffer_);
    buffer_.clear();
}

void OutputSink::writeDirect(std::string_view text) {
    if (buffer_.size() + text.size() < kBufferSize) {
        buffer_.append(text);
        return;
    }
    // Earlier text must go out first to keep the order.
    flush();
    writeAll(text);
}

void OutputSink::commit() {
    flush();
    if (path_.empty()) {
        return;
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        throw CommandError("cannot write " + path_ + ": " + std::strerror(errno));
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        // Saved because unlink() may change errno before the message is built.
        const int e = errno;
        ::unlink(temporary_.c_str());
        pending.store(false);
        // Set on failure too: the descriptor is closed and the file removed, so the destructor
        // must do neither again.
        committed_ = true;
        throw CommandError("cannot write " + path_ + ": " + std::strerror(e));
    }
    pending.store(false);
    committed_ = true;
}

} // namespace veltrox_cli
