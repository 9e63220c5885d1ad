// Writing the text of a script file.
#pragma once

#include <string>
#include <string_view>

namespace veltrox::scripts {

// Text escaped for element content: & < >.
std::string EscapeText(std::string_view text);
// Text escaped for a double-quoted attribute value: & < > and ".
std::string EscapeAttribute(std::string_view text);

// Writes text to path so that a failure never leaves a damaged file behind:
// the text goes to a new file beside path, is flushed to disk and renamed
// over path (a link is followed to the file it names).  A file that may not
// be written is refused.  Returns false on any failure; path is then
// untouched and the new file removed.
bool ReplaceFileContents(const std::string& path, std::string_view text);

} // namespace veltrox::scripts
