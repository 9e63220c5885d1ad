#include "files/file_replacement.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace files {
namespace {

// Links followed before the chain counts as a loop, as the kernel counts.
constexpr int kMaxLinkHops = 40;
// How much of the target's name the name of its new file repeats (NAME_MAX
// leaves no room for all of a long one).
constexpr std::size_t kNameShown = 40;
// A new file's bytes are handed to the disk every so many, while more are
// written, so that the flush at commit waits for the last few only.
constexpr std::uint64_t kWriteBackStep = 8 << 20;

// The folder that holds name ("." for a name without one).
std::string folderOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string lastComponent(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The name path leads to once every link in its last component is followed
// (links in the folders above are the kernel's to follow); 0, or the reason
// it cannot be followed.  A name that does not exist ends the chain.
int followLinks(const std::string& path, std::string& name) {
    name = path;
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(st.st_mode)) {
            return 0;
        }
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(name.c_str(), text.data(), text.size());
        if (n < 0) {
            return errno;
        }
        if (n == 0 || static_cast<std::size_t>(n) >= text.size()) {
            return ENAMETOOLONG; // changed while we read it, or empty
        }
        const std::string next(text.data(), static_cast<std::size_t>(n));
        name = next.front() == '/' || name.find('/') == std::string::npos
                   ? next
                   : folderOf(name) + "/" + next;
    }
    return ELOOP;
}

// Eight letters or digits, different at every call.
std::string randomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        // Without the kernel's randomness: the clock, the process and a count,
        // mixed (splitmix64), are enough for a name that O_EXCL checks anyway.
        static std::atomic<std::uint64_t> count{0};
        bits = static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++count;
        bits += 0x9e3779b97f4a7c15;
        bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9;
        bits = (bits ^ (bits >> 27)) * 0x94d049bb133111eb;
        bits ^= bits >> 31;
    }
    std::string letters;
    for (int i = 0; i < 8; ++i, bits /= 36) {
        letters += kLetters[bits % 36];
    }
    return letters;
}

// A short tag of this machine (its host name, hashed), so that a named new
// file on a folder that several machines share is only ever judged by a
// process of the machine that made it.
const std::string& machineTag() {
    static const std::string tag = [] {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        std::uint32_t hash = 2166136261u; // FNV-1a
        for (const char* c = host; *c != '\0'; ++c) {
            hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        }
        char text[9];
        std::snprintf(text, sizeof text, "%08x", hash);
        return std::string(text);
    }();
    return tag;
}

constexpr char kPartial[] = ".partial-";

// The name of a new file beside target, named after it with a full stop in
// front, then the process, the machine and eight random letters:
// ".scene.png.partial-4711-0a1b2c3d-k3x9q0aa".  The process and the machine
// let a later run tell the file of a process that died (see
// removeDeadRunsFiles).
std::string nameBeside(const std::string& target) {
    return folderOf(target) + "/." + lastComponent(target).substr(0, kNameShown) + kPartial +
           std::to_string(::getpid()) + "-" + machineTag() + "-" + randomLetters();
}

bool allOf(std::string_view text, bool (*allowed)(char)) {
    for (const char c : text) {
        if (!allowed(c)) {
            return false;
        }
    }
    return !text.empty();
}

// The process that made name, when name is one of nameBeside's made on this
// machine; 0 for any other name.
pid_t madeBy(std::string_view name) {
    const std::size_t partial = name.rfind(kPartial);
    if (name.empty() || name.front() != '.' || partial == std::string_view::npos) {
        return 0;
    }
    std::string_view rest = name.substr(partial + sizeof kPartial - 1);
    const std::size_t dash = rest.find('-');
    const std::string_view pid = rest.substr(0, dash);
    if (dash == std::string_view::npos || pid.size() > 9 ||
        !allOf(pid, [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    rest.remove_prefix(dash + 1);
    const std::string& machine = machineTag();
    if (rest.size() != machine.size() + 1 + 8 || rest.substr(0, machine.size()) != machine ||
        rest[machine.size()] != '-' || !allOf(rest.substr(machine.size() + 1), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        })) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

// Removes from folder the named new files that runs which died before their
// commit (killed with SIGKILL, a crash, a power cut) left: only names of
// nameBeside's pattern made on this machine, only regular files of one name
// that belong to this user, only when the process that made them is gone.
// A live process's file, another user's, another machine's or any other
// name is never touched.
void removeDeadRunsFiles(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const int fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t owner = madeBy(entry->d_name);
        if (owner <= 0 || owner == ::getpid()) {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || st.st_nlink != 1) {
            continue;
        }
        if (::kill(owner, 0) == 0 || errno != ESRCH) {
            continue; // alive, or a process we may not signal: alive
        }
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(listing);
}

// A named new, empty file beside target (nameBeside); 0 or the reason none
// can be made.  The kernel gives it 0666 less the umask (and the folder's
// default ACL), so the process's umask is never read, which would change it
// for every thread.
int createNamed(const std::string& target, std::string& name, int& fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = nameBeside(target);
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                    0666);
        if (fd >= 0) {
            return 0;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int reason = errno;
    name.clear();
    return reason;
}

// The path by which an open file without a name can be linked into a folder.
std::string linkablePath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A new, empty file in target's folder; 0 or the reason none can be made.
// Where the file system allows and unless named, it has no name (name stays
// empty) until the commit links it in: a process killed before then leaves
// nothing behind.  Otherwise it is named as nameBeside says, and files that
// dead runs left so are removed first.  Mode and ACL as createNamed says.
int createNew(const std::string& target, bool named, std::string& name, int& fd) {
    name.clear();
    const std::string folder = folderOf(target);
    if (!named) {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The link at commit goes through /proc; without it, a name.
            if (::access(linkablePath(fd).c_str(), F_OK) == 0) {
                removeDeadRunsFiles(folder);
                return 0;
            }
            ::close(fd);
            fd = -1;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno; // the folder's own refusal: missing, not writable...
        }
    }
    const int reason = createNamed(target, name, fd);
    if (reason == 0) {
        removeDeadRunsFiles(folder);
    }
    return reason;
}

// Links the file without a name open as fd in at target, replacing what is
// there; 0 or the reason.  Over an existing file it is linked at a new name
// first and renamed over it, so that readers see the old file or the new.
int linkIn(int fd, const std::string& target) {
    const std::string from = linkablePath(fd);
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno != EEXIST) {
        return errno;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = nameBeside(target);
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        if (::rename(name.c_str(), target.c_str()) != 0) {
            const int reason = errno;
            ::unlink(name.c_str());
            return reason;
        }
        return 0;
    }
    return EEXIST;
}

// Gives the new file fd the place of the old one, as far as the process may:
// its permission bits always, its owner and group where allowed (root; a
// member of the old file's group may at least keep that).
bool keepOwnerAndMode(int fd, const struct stat& old) {
    struct stat mine {};
    if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            [[maybe_unused]] const int group = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
    }
    // After fchown, which clears the set-user-ID and set-group-ID bits.
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// While alive, SIGPIPE is held back on this thread, so that a FIFO whose
// reader went away makes write() fail with EPIPE instead of ending the
// process; a SIGPIPE raised meanwhile is taken off the thread's pending set.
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

// 0 or the reason the bytes could not all be written.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Flushes fd to disk; 0 or the reason.  FIFOs and devices that cannot be
// flushed say so with EINVAL or EROFS: for them there is nothing to wait for.
int flushToDisk(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) {
        return 0;
    }
    return errno;
}

// Closes fd and sets it to -1; 0 or the reason.  close() reports errors of
// writes the kernel had not finished, so its result counts.  After EINTR the
// descriptor is closed all the same on Linux.
int closeChecked(int& fd) {
    const int closing = fd;
    fd = -1;
    return ::close(closing) == 0 || errno == EINTR ? 0 : errno;
}

// Copies the first size bytes of from into to at its position; 0 or the reason.
int copyInto(int from, int to, std::uint64_t size) {
    off_t offset = 0;
    while (static_cast<std::uint64_t>(offset) < size) {
        const ssize_t n = ::copy_file_range(
            from, &offset, to, nullptr,
            static_cast<std::size_t>(size - static_cast<std::uint64_t>(offset)), 0);
        if (n > 0) {
            continue;
        }
        if (n == 0) {
            return EIO; // the staged file is shorter than what was written to it
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            return errno;
        }
        // The file system copies no range: read and write.
        std::vector<char> buffer(1 << 16);
        while (static_cast<std::uint64_t>(offset) < size) {
            const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return got < 0 ? errno : EIO;
            }
            if (const int reason = writeAll(to, {buffer.data(), static_cast<std::size_t>(got)})) {
                return reason;
            }
            offset += got;
        }
    }
    return 0;
}

// Makes a rename in folder durable; a file system that cannot flush a folder
// has nothing to flush, and the new file is in place either way.
void flushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

namespace {

// Whether output, its links followed, is the file input describes.
bool isFile(const std::string& output, const struct stat& input) {
    struct stat out {};
    return ::stat(output.c_str(), &out) == 0 && out.st_dev == input.st_dev &&
           out.st_ino == input.st_ino;
}

} // namespace

bool wouldReplace(const std::string& output, const std::string& input) {
    struct stat in {};
    return ::stat(input.c_str(), &in) == 0 && S_ISREG(in.st_mode) && isFile(output, in);
}

bool wouldReplace(const std::string& output, int input) {
    struct stat in {};
    return ::fstat(input, &in) == 0 && S_ISREG(in.st_mode) && isFile(output, in);
}

bool sameDestination(const std::string& a, const std::string& b) {
    std::string first;
    std::string second;
    if (followLinks(a, first) != 0 || followLinks(b, second) != 0) {
        return false;
    }
    struct stat one {};
    struct stat other {};
    if (::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0) {
        return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    }
    // Not both made yet: one name in one folder.
    return lastComponent(first) == lastComponent(second) &&
           ::stat(folderOf(first).c_str(), &one) == 0 &&
           ::stat(folderOf(second).c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

std::string FileError::message() const {
    return path + ": " + reason.message();
}

FileReplacement::FileReplacement(const std::string& path, ReplacementOptions options) {
    open(path, options);
}

FileReplacement::~FileReplacement() {
    if (!done_) {
        abandon();
    }
}

bool FileReplacement::fail(int reason) {
    if (!error_) {
        error_ = FileError{path_, std::error_code(reason, std::generic_category())};
    }
    return false;
}

void FileReplacement::open(const std::string& path, ReplacementOptions options) {
    path_ = path;
    if (path.empty() || path.find('\0') != std::string::npos) {
        fail(path.empty() ? ENOENT : EINVAL);
        return;
    }
    if (const int reason = followLinks(path, target_)) {
        fail(reason);
        return;
    }
    struct stat st {};
    if (::lstat(target_.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            fail(errno);
        } else if (const int reason = createNew(target_, options.named, temporary_, fd_)) {
            fail(reason); // a missing folder, or one we may not write
        }
        method_ = ReplacementMethod::Rename;
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        fail(EISDIR);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        openThrough(options);
        return;
    }
    // A file its owner protected from writing stays protected, although the
    // folder would let us rename a new one over it.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(errno);
        return;
    }
    const int beside = createNew(target_, options.named, temporary_, fd_);
    if (beside == EACCES || beside == EPERM) {
        method_ = ReplacementMethod::InPlace;
        // Opened without truncating: the old content goes at the first write.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd_ < 0) {
            fail(errno);
        }
        return;
    }
    if (beside != 0) {
        fail(beside);
        return;
    }
    if (st.st_nlink > 1) {
        method_ = ReplacementMethod::CopyIn;
        // Opened now, so that a file we may not write is refused before any work.
        targetFd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (targetFd_ < 0) {
            fail(errno);
        }
        return;
    }
    method_ = ReplacementMethod::Rename;
    if (!keepOwnerAndMode(fd_, st)) {
        fail(errno);
    }
}

void FileReplacement::openThrough(ReplacementOptions options) {
    method_ = ReplacementMethod::Through;
    // Without waiting, O_NONBLOCK makes opening a FIFO that has no reader
    // fail at once (ENXIO); it is cleared again, so that the writes wait for
    // a reader that is slow to take the bytes.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (options.waitForReader ? 0 : O_NONBLOCK);
    do {
        fd_ = ::open(target_.c_str(), flags);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        fail(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail(errno);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        fail(EISDIR);
        return;
    }
    const int status = ::fcntl(fd_, F_GETFL);
    if (status < 0 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) != 0) {
        fail(errno);
    }
}

bool FileReplacement::write(std::string_view bytes) {
    if (done_) {
        return fail(EBADF);
    }
    if (failed()) {
        return false;
    }
    if (method_ == ReplacementMethod::InPlace && !truncated_) {
        if (::ftruncate(fd_, 0) != 0) {
            return fail(errno);
        }
        truncated_ = true;
    }
    int reason = 0;
    if (method_ == ReplacementMethod::Through) {
        const PipeSignalHeld held;
        reason = writeAll(fd_, bytes);
    } else {
        reason = writeAll(fd_, bytes);
    }
    if (reason != 0) {
        return fail(reason);
    }
    written_ += bytes.size();
    // A staged copy (CopyIn) is read back at commit and never needs the disk.
    const bool lasting =
        method_ == ReplacementMethod::Rename || method_ == ReplacementMethod::InPlace;
    if (lasting && written_ - handedToDisk_ >= kWriteBackStep) {
        // Starts the write-back without waiting for it; a failure shows at
        // the flush of the commit.
        ::sync_file_range(fd_, static_cast<off_t>(handedToDisk_),
                          static_cast<off_t>(written_ - handedToDisk_), SYNC_FILE_RANGE_WRITE);
        handedToDisk_ = written_;
    }
    return true;
}

bool FileReplacement::commit() {
    if (done_) {
        return fail(EBADF);
    }
    if (failed() || !finish()) {
        abandon();
        return false;
    }
    done_ = true;
    return true;
}

// The commit's steps after every write succeeded.
bool FileReplacement::finish() {
    switch (method_) {
    case ReplacementMethod::Rename: {
        if (const int reason = flushToDisk(fd_)) {
            return fail(reason);
        }
        if (temporary_.empty()) {
            // No name yet: linked in while it is open.
            if (const int reason = linkIn(fd_, target_)) {
                return fail(reason);
            }
            if (const int reason = closeChecked(fd_)) {
                return fail(reason);
            }
        } else {
            if (const int reason = closeChecked(fd_)) {
                return fail(reason);
            }
            if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
                return fail(errno);
            }
            temporary_.clear();
        }
        flushFolder(folderOf(target_));
        return true;
    }
    case ReplacementMethod::CopyIn: {
        struct stat staged {};
        if (::fstat(fd_, &staged) != 0) {
            return fail(errno);
        }
        if (::ftruncate(targetFd_, 0) != 0) {
            return fail(errno);
        }
        if (const int reason =
                copyInto(fd_, targetFd_, static_cast<std::uint64_t>(staged.st_size))) {
            return fail(reason);
        }
        if (const int reason = flushToDisk(targetFd_)) {
            return fail(reason);
        }
        if (const int reason = closeChecked(targetFd_)) {
            return fail(reason);
        }
        closeChecked(fd_);
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
            temporary_.clear();
        }
        return true;
    }
    case ReplacementMethod::InPlace:
        if (!truncated_ && ::ftruncate(fd_, 0) != 0) {
            return fail(errno);
        }
        truncated_ = true;
        [[fallthrough]];
    case ReplacementMethod::Through:
        if (const int reason = flushToDisk(fd_)) {
            return fail(reason);
        }
        if (const int reason = closeChecked(fd_)) {
            return fail(reason);
        }
        return true;
    }
    return fail(EINVAL);
}

void FileReplacement::abandon() noexcept {
    done_ = true;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (targetFd_ >= 0) {
        ::close(targetFd_);
        targetFd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

FileError replaceFile(const std::string& path, std::string_view bytes, ReplacementOptions options) {
    FileReplacement replacement(path, options);
    replacement.write(bytes);
    replacement.commit();
    return replacement.error();
}

} // namespace files
