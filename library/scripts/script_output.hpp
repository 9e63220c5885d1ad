// Writing a script file's text to the path the caller named.
#pragma once

#include <string>
#include <string_view>

namespace veltrox::scripts {

// Makes text the whole content of the file at path; false on any failure.
//
// A link is followed to the file it names and stays a link.  A plain file, or
// a name not yet taken, is replaced atomically: the text goes to a new file
// beside it, is flushed to disk and renamed over it, so a failure leaves the
// old file as it was.  The new file is created with mode 0666 less the
// process's umask, or takes the mode of the file it replaces.  Everything
// else is written through its path as an open-truncate-write does: a file
// with further hard links (which then all see the new text), a file in a
// folder where no new file may be made, a device or a FIFO (opening one that
// has no reader fails at once instead of waiting).  A folder, a file its owner
// protected from writing and a link into a missing folder are refused.
bool WriteWholeFile(const std::string& path, std::string_view text);

} // namespace veltrox::scripts
