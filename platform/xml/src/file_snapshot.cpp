#include "file_snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace xmldoc {
namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) noexcept : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

bool sameTime(const timespec& a, const timespec& b) noexcept {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameVersion(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

// File timestamps come from a clock that advances in ticks of a few
// milliseconds, so a write in the same tick as the one before it leaves them
// as they were.  A change time this close to the start of the read cannot
// vouch for the content: the file is read again a little later and the two
// texts compared (a writer in the middle of rewriting it would have to stay
// stopped for the whole pause to go unnoticed).
bool tooRecentToTell(const timespec& changed, const timespec& start) noexcept {
    constexpr long long kMarginNs = 50'000'000; // many ticks of any kernel's clock
    const long long changedNs =
        static_cast<long long>(changed.tv_sec) * 1'000'000'000 + changed.tv_nsec;
    const long long startNs = static_cast<long long>(start.tv_sec) * 1'000'000'000 + start.tv_nsec;
    return changedNs >= startNs - kMarginNs;
}

// Reads from offset 0 to the end of the file; false on a read error (errno
// says which) or when the file grows beyond the limit (errno 0).
bool readAll(int fd, std::string& out) {
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (out.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
            errno = 0;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

enum class Outcome { Read, Changed, Unreadable };

std::string systemProblem(int error) {
    return std::strerror(error);
}

std::string tooLarge() {
    return "larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
}

Outcome readOnce(const std::string& path, std::string& text, std::string& problem) {
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME, &start);
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        problem = systemProblem(errno);
        return Outcome::Unreadable;
    }
    struct stat before {};
    if (::fstat(file.get(), &before) != 0) {
        problem = systemProblem(errno);
        return Outcome::Unreadable;
    }
    if (!S_ISREG(before.st_mode)) {
        problem = S_ISDIR(before.st_mode) ? "a folder, not a file" : "not a regular file";
        return Outcome::Unreadable;
    }
    if (before.st_size < 0 || static_cast<std::size_t>(before.st_size) > kMaxFileSize) {
        problem = tooLarge();
        return Outcome::Unreadable;
    }
    text.reserve(static_cast<std::size_t>(before.st_size));
    if (!readAll(file.get(), text)) {
        problem = errno != 0 ? systemProblem(errno) : tooLarge();
        return Outcome::Unreadable;
    }
    struct stat after {};
    struct stat named {};
    if (::fstat(file.get(), &after) != 0 || ::stat(path.c_str(), &named) != 0) {
        return Outcome::Changed;
    }
    if (!sameVersion(before, after) || !sameVersion(after, named) ||
        text.size() != static_cast<std::size_t>(after.st_size)) {
        return Outcome::Changed;
    }
    if (tooRecentToTell(after.st_ctim, start) || tooRecentToTell(after.st_mtim, start)) {
        constexpr timespec kPause{0, 2'000'000};
        ::nanosleep(&kPause, nullptr);
        std::string again;
        again.reserve(text.size());
        struct stat last {};
        if (!readAll(file.get(), again) || again != text || ::fstat(file.get(), &last) != 0 ||
            !sameVersion(after, last)) {
            return Outcome::Changed;
        }
    }
    return Outcome::Read;
}

} // namespace

std::optional<std::string> readFileSnapshot(const std::string& path, std::string& problem) {
    std::string text;
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (readOnce(path, text, problem)) {
        case Outcome::Read:
            return text;
        case Outcome::Unreadable:
            return std::nullopt;
        case Outcome::Changed:
            break;
        }
    }
    problem = "changed while it was read";
    return std::nullopt;
}

} // namespace xmldoc
