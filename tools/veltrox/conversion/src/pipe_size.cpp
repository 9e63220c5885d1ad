#include "pipe_size.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

namespace veltrox_cli {
namespace {

// The most an unprivileged process may give a pipe; 0 when unknown.
std::size_t pipeMaxSize() noexcept {
    std::FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "re");
    if (f == nullptr) {
        return 0;
    }
    unsigned long size = 0;
    const bool read = std::fscanf(f, "%lu", &size) == 1;
    std::fclose(f);
    return read ? size : 0;
}

} // namespace

std::size_t widenPipe(int fd) noexcept {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        return 0;
    }
    const int now = ::fcntl(fd, F_GETPIPE_SZ);
    if (now >= static_cast<int>(kPipeRoom)) {
        return static_cast<std::size_t>(now);
    }
    int room = ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeRoom));
    if (room < 0) {
        // Above the limit for an unprivileged process (EPERM), or pipes
        // that fill the user's allowance (also EPERM): the limit, if more
        // than what the pipe has.
        const std::size_t limit = pipeMaxSize();
        if (limit > static_cast<std::size_t>(now < 0 ? 0 : now) && limit < kPipeRoom) {
            room = ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(limit));
        }
    }
    const int has = room >= 0 ? room : ::fcntl(fd, F_GETPIPE_SZ);
    return has > 0 ? static_cast<std::size_t>(has) : 0;
}

} // namespace veltrox_cli
