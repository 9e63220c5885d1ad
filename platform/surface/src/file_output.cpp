#include "surface/file_output.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace surface {

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Closes the descriptor when it goes out of scope, unless Close was called.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const noexcept { return fd_; }
    // close() reports errors of writes the kernel had not finished, so its
    // result counts.
    std::error_code Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code() : LastError();
    }

private:
    int fd_;
};

std::error_code WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Devices and pipes cannot be flushed; for them there is nothing to wait for.
std::error_code Flush(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) {
        return {};
    }
    return LastError();
}

// Writes bytes into the file at path itself.
std::error_code WriteInPlace(const std::string& path, std::string_view bytes) {
    // Non-blocking, so that a pipe without a reader fails instead of hanging;
    // writes block again once the file is open.
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return LastError();
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
        return LastError();
    }
    if (const auto error = WriteAll(fd.Get(), bytes)) {
        return error;
    }
    if (const auto error = Flush(fd.Get())) {
        return error;
    }
    return fd.Close();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a chain of dangling links ends at: where the new file is made.
std::error_code FollowDanglingLink(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            return errno == ENOENT ? std::error_code() : LastError();
        }
        if (!S_ISLNK(status.st_mode)) {
            return {};
        }
        std::array<char, PATH_MAX> link{};
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0) {
            return LastError();
        }
        if (static_cast<std::size_t>(length) == link.size()) {
            return std::make_error_code(std::errc::filename_too_long);
        }
        const std::string target(link.data(), static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

// A new, empty file in folder under a short name of its own; the kernel gives
// it 0666 less the umask.
int CreateTemporary(const std::string& folder, std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/.pendra-";
        for (int i = 0; i < 8; ++i) {
            name += kLetters[pick(random)];
        }
        name += ".tmp";
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

std::error_code WriteBeside(const std::string& target, const struct stat* old,
                            std::string_view bytes) {
    std::string temporary;
    Descriptor fd(CreateTemporary(FolderOf(target), temporary));
    if (fd.Get() < 0) {
        const int reason = errno;
        if (old != nullptr && (reason == EACCES || reason == EPERM)) {
            return WriteInPlace(target, bytes);
        }
        return {reason, std::generic_category()};
    }
    std::error_code error;
    // A permission that cannot be carried over (the file is someone else's)
    // leaves the new file with the default one.
    if (old != nullptr) {
        ::fchmod(fd.Get(), old->st_mode & 07777);
    }
    error = WriteAll(fd.Get(), bytes);
    if (!error) {
        error = Flush(fd.Get());
    }
    const std::error_code closed = fd.Close();
    if (!error) {
        error = closed;
    }
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = LastError();
    }
    if (error) {
        ::unlink(temporary.c_str());
    }
    return error;
}

} // namespace

std::error_code WriteFileReplacing(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            return std::make_error_code(std::errc::is_a_directory);
        }
        if (!S_ISREG(status.st_mode)) {
            return WriteInPlace(path, bytes);
        }
        // Replace the file itself, wherever links lead to it.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            return LastError();
        }
        const std::string target(resolved);
        std::free(resolved);
        return WriteBeside(target, &status, bytes);
    }
    if (errno != ENOENT) {
        return LastError();
    }
    std::string target = path;
    if (const auto error = FollowDanglingLink(target)) {
        return error;
    }
    return WriteBeside(target, nullptr, bytes);
}

} // namespace surface
