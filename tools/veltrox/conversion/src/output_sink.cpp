#include "output_sink.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "command_error.hpp"
#include "pipe_size.hpp"

namespace veltrox_cli {
namespace {

// The temporary file a signal must remove: a fixed buffer, so that the
// handler needs nothing that is not safe in a signal handler.
char pendingPath[4096];
std::atomic<bool> pending{false};

extern "C" void removePendingAndExit(int signal) {
    if (pending.load()) {
        ::unlink(pendingPath);
    }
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

OutputSink::OutputSink(const std::string& path, OutputAccess access) {
    const bool byPath = access == OutputAccess::ByPath;
    buffer_.reserve(kBufferSize + (64 << 10));
    if (path.empty() || path == "-") {
        if (byPath) {
            throw CommandError("HDF5 output needs -o with a regular file");
        }
        terminal_ = ::isatty(STDOUT_FILENO) != 0;
        widenPipe(STDOUT_FILENO);
        return;
    }
    if (byPath) {
        // A FIFO or a device is refused before it is opened (opening a FIFO
        // would wait for a reader).
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            throw CommandError(path + ": HDF5 output needs -o with a regular file");
        }
    }
    watchSignals();
    file_ = std::make_unique<files::FileReplacement>(
        path, files::ReplacementOptions{.waitForReader = !byPath, .named = byPath});
    if (file_->failed()) {
        failFile();
    }
    if (byPath) {
        const files::ReplacementMethod method = file_->method();
        if (method != files::ReplacementMethod::Rename &&
            method != files::ReplacementMethod::CopyIn) {
            file_->abandon();
            throw CommandError(path + ": HDF5 output needs -o with a regular file");
        }
        temporaryPath_ = file_->temporaryPath();
    }
    const std::string& temporary = file_->temporaryPath();
    if (!temporary.empty() && temporary.size() < sizeof pendingPath) {
        std::memcpy(pendingPath, temporary.c_str(), temporary.size() + 1);
        pending.store(true);
    }
}

OutputSink::~OutputSink() {
    // An uncommitted file's temporary file is removed before the signal
    // handler forgets it.
    if (file_) {
        file_->abandon();
    }
    pending.store(false);
}

void OutputSink::failFile() const {
    const files::FileError& error = file_->error();
    throw CommandError("cannot write " + error.path + ": " + error.reason.message());
}

void OutputSink::writeAll(std::string_view text) {
    if (file_) {
        if (!file_->write(text)) {
            failFile();
        }
        return;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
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
    flush();
    writeAll(text);
}

void OutputSink::commit() {
    flush();
    if (!file_) {
        return;
    }
    // The file gets its final name (or the temporary file is removed) before
    // the signal handler forgets it.
    const bool committed = file_->commit();
    pending.store(false);
    if (!committed) {
        failFile();
    }
}

} // namespace veltrox_cli
