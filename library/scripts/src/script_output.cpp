// Writing a script file's text to the path the caller named.
#include <string>

#include <files/file_replacement.hpp>

#include "errors.hpp"
#include "scripts.hpp"

namespace veltrox {

void scripts::WriteScriptFile(std::string_view scriptPath, std::string_view text) {
    // Whatever stops the file from being created, written or closed is one
    // error to the host; the reason is the system's and not shown.
    if (files::replaceFile(std::string(scriptPath), text)) {
        raise(Failure::SaveScriptFile);
    }
}

} // namespace veltrox
