#include "script_output.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

namespace veltrox::scripts {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor on every path; release() hands the close to the caller.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    // Closes now and reports whether the close succeeded.
    bool close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// While alive, SIGPIPE is held back on this thread, so a pipe whose reader
// went away makes write() fail with EPIPE instead of ending the process; a
// SIGPIPE raised meanwhile is taken off the thread's pending set.
class PipeSignalHeld {
public:
    PipeSignalHeld() noexcept {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~PipeSignalHeld() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{0, 0};
                sigtimedwait(&pipe_, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool wasPending_ = false;
};

bool writeAll(int fd, std::string_view text) {
    PipeSignalHeld held;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The name path leads to once every link in its last component is followed
// (links in the folders above it are the kernel's business).  nullopt for a
// loop or an unreadable link.
std::optional<std::string> followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return errno == ENOENT ? std::optional<std::string>(path) : std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) {
            return path;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
            return std::nullopt;
        }
        const fs::path next(std::string(target.data(), static_cast<std::size_t>(n)));
        path = next.is_absolute() ? next.string() : (fs::path(path).parent_path() / next).string();
    }
    return std::nullopt;
}

// A short name (NAME_MAX leaves no room for one derived from a long target's
// name) that begins with a full stop and is unlikely to be taken.
std::string temporaryName() {
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto t =
            static_cast<unsigned long>(std::clock()) ^ static_cast<unsigned long>(::getpid());
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<unsigned char>(t >> (8 * i));
        }
    }
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuv";
    std::string name = ".vs";
    for (const unsigned char b : bytes) {
        name += digits[b & 31u];
        name += digits[(b >> 5) & 7u];
    }
    return name;
}

// Opens the target itself and writes the text through it.  O_NONBLOCK makes
// opening a FIFO without a reader fail at once; it is cleared again so that
// the writes wait for a reader that is slow to take the text.
bool writeThrough(const std::string& path, std::string_view text, bool create) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
    Descriptor file(::open(path.c_str(), flags, 0666));
    if (file.get() < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        return false;
    }
    const bool regular = S_ISREG(st.st_mode);
    if (regular && ::ftruncate(file.get(), 0) != 0) {
        return false;
    }
    if (!writeAll(file.get(), text) || (regular && ::fsync(file.get()) != 0)) {
        return false;
    }
    return file.close();
}

enum class Replacement { Written, Failed, NotHere };

// Writes a new file beside path and renames it over path.  NotHere when this
// folder lets us make no new file, or not rename one over path.
Replacement replaceAtomically(const std::string& path, std::string_view text,
                              const struct stat* old) {
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = (dir / temporaryName()).string();
        // The kernel applies the umask to 0666; nothing process-wide changes.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return errno == EACCES || errno == EPERM ? Replacement::NotHere : Replacement::Failed;
    }
    Descriptor file(fd);
    bool ok = true;
    if (old != nullptr) {
        // The new file takes the place of the old one with its permissions
        // and, where we may set it, its owner.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            [[maybe_unused]] const int owned = ::fchown(fd, old->st_uid, old->st_gid);
        }
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    }
    ok = ok && writeAll(fd, text) && ::fsync(fd) == 0;
    ok = file.close() && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return Replacement::Failed;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return error == EACCES || error == EPERM ? Replacement::NotHere : Replacement::Failed;
    }
    // Make the rename itself durable.
    Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
    return Replacement::Written;
}

} // namespace

bool WriteWholeFile(const std::string& requested, std::string_view text) {
    if (requested.empty() || requested.find('\0') != std::string::npos) {
        return false;
    }
    const std::optional<std::string> path = followLinks(requested);
    if (!path) {
        return false;
    }
    struct stat st {};
    const bool exists = ::lstat(path->c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return false;
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            return writeThrough(*path, text, false);
        }
        // A file its owner protected from writing stays protected.
        if (::access(path->c_str(), W_OK) != 0) {
            return false;
        }
        if (st.st_nlink > 1) {
            return writeThrough(*path, text, false);
        }
    }
    switch (replaceAtomically(*path, text, exists ? &st : nullptr)) {
    case Replacement::Written:
        return true;
    case Replacement::NotHere:
        return writeThrough(*path, text, true);
    case Replacement::Failed:
        break;
    }
    return false;
}

} // namespace veltrox::scripts
