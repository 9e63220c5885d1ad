// The room of a pipe: a pipe holds 64 KiB by default, so that a reader
// faster than its writer gets 64 KiB or less at a time, and a writer waits
// once it has written that much.
#pragma once

#include <cstddef>

namespace veltrox_cli {

inline constexpr std::size_t kPipeRoom = 1 << 20;

// Gives the pipe fd kPipeRoom bytes of room, or as many as an unprivileged
// process may (/proc/sys/fs/pipe-max-size) when fewer; leaves it as it is
// where neither can be set, or fd is no pipe.  Returns the room it has.
std::size_t widenPipe(int fd) noexcept;

} // namespace veltrox_cli
