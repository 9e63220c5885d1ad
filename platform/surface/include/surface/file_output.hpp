// Writing a whole file so that a failure is reported and never leaves a
// truncated file behind.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace surface {

// Makes the file at path hold exactly bytes; returns an empty error code on
// success, else the reason the file could not be written.
//
// A regular file, or a name that does not exist yet, is replaced atomically:
// the bytes go to a new file beside it, every write, the flush to disk and the
// close are checked, and only then is the new file renamed over the old one.
// A failure removes the new file and leaves the old one as it was.  The new
// file takes the old one's permission bits; a new name gets 0666 less the
// process's umask.  A symbolic link is followed to the file it names and stays
// a link.
//
// What is neither a regular file nor a folder (a device, a named pipe) is
// written through in place; a named pipe without a reader fails at once
// instead of waiting for one.  Where no new file can be made beside an
// existing regular file (a folder we may not write), the file is written in
// place as well, so a failure part way through may leave it truncated.
std::error_code WriteFileReplacing(const std::string& path, std::string_view bytes);

} // namespace surface
