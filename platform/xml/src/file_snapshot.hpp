// Reading a whole file as it stands at one moment.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace xmldoc {

// The largest file a Document loads: far above any calibration or script
// file, and low enough that no path can make a load hold unbounded memory.
inline constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

// The whole content of the regular file at path, read in one go and known to
// be one version of it: the file's size, modification and change times and
// identity (device and inode, of the open file and of what the path names
// afterwards) are the same before and after the read, and a file changed so
// recently that the timestamps could not show a further change is read a
// second time, a moment later, and compared.  A file that changed while it was read is read
// once more; nullopt when it changed again, and for anything that is not a
// regular file of at most kMaxFileSize bytes, or cannot be opened or read.
// The file is opened non-blocking, so a FIFO never makes the caller wait.
// On failure, problem says why in a few words ("No such file or directory",
// "not a regular file", ...).
std::optional<std::string> readFileSnapshot(const std::string& path, std::string& problem);

} // namespace xmldoc
