/*
 * Turns off HDF5's automatic error printing once per process and fetches one line from its error
 * stack for exception texts.
 */
#include "handle.hpp"

#include <mutex>

namespace hdf5file {

void QuietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); });
}

std::string LibraryMessage() {
    std::string message;
    H5Ewalk2(
        H5E_DEFAULT, H5E_WALK_DOWNWARD,
        [](unsigned, const H5E_error2_t* entry, void* data) -> herr_t {
            auto& text = *static_cast<std::string*>(data);
            if (entry->desc != nullptr && entry->desc[0] != '\0') {
                // The walk goes from the API call inwards, so the deepest non-empty description
                // wins.
                text = entry->desc;
            }
            return 0;
        },
        &message);
    return message;
}

} // namespace hdf5file
