#include "handle.hpp"

#include <mutex>

namespace hdf5file {
namespace {

// The part of a library message a user needs.  The file drivers describe a
// failed system call with every detail of the call ("file write failed:
// time = ..., filename = '...', errno = 28, error message = 'No space left
// on device', ..."), over several lines: of those, the system's reason.
std::string Essential(std::string text) {
    static constexpr char kReason[] = "error message = '";
    const std::size_t reason = text.find(kReason);
    if (reason != std::string::npos) {
        const std::size_t from = reason + sizeof kReason - 1;
        const std::size_t to = text.find('\'', from);
        if (to != std::string::npos && to > from) {
            return text.substr(from, to - from);
        }
    }
    const std::size_t line = text.find('\n');
    if (line != std::string::npos) {
        text.erase(line);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == ':')) {
        text.pop_back();
    }
    return text;
}

} // namespace

void QuietLibrary() {
    // Before the library's first call: once a file's close has failed (a full
    // disk), the library's own clean-up at exit would close it again and
    // crash.  Every file is closed by its handle before then, so there is
    // nothing left for that clean-up to flush.
    static std::once_flag once;
    std::call_once(once, [] { H5dont_atexit(); });
    // The library keeps an error stack, and its printing, per thread.
    thread_local bool quiet = false;
    if (!quiet) {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        quiet = true;
    }
}

std::string LibraryMessage() {
    std::string message;
    H5Ewalk2(
        H5E_DEFAULT, H5E_WALK_DOWNWARD,
        [](unsigned, const H5E_error2_t* entry, void* data) -> herr_t {
            auto& text = *static_cast<std::string*>(data);
            if (entry->desc != nullptr && entry->desc[0] != '\0') {
                text = entry->desc;
            }
            return 0;
        },
        &message);
    return Essential(std::move(message));
}

} // namespace hdf5file
