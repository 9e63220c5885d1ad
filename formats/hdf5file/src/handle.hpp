// An HDF5 identifier closed with the close function of its kind when it goes
// out of scope, and the library's own message for the most recent failure.
#pragma once

#include <hdf5.h>
#include <string>
#include <utility>

namespace hdf5file {

template <herr_t (*CloseFn)(hid_t)>
class Handle {
public:
    Handle() = default;
    explicit Handle(hid_t id) : id_(id) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : id_(std::exchange(other.id_, H5I_INVALID_HID)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset();
            id_ = std::exchange(other.id_, H5I_INVALID_HID);
        }
        return *this;
    }
    ~Handle() { Reset(); }

    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
    // Closes now; false when the close failed (it writes for a file).
    bool Close() {
        if (id_ < 0) {
            return true;
        }
        const bool ok = CloseFn(std::exchange(id_, H5I_INVALID_HID)) >= 0;
        return ok;
    }

private:
    void Reset() {
        if (id_ >= 0) {
            CloseFn(id_);
            id_ = H5I_INVALID_HID;
        }
    }
    hid_t id_ = H5I_INVALID_HID;
};

using File = Handle<H5Fclose>;
using Dataset = Handle<H5Dclose>;
using Dataspace = Handle<H5Sclose>;
using Datatype = Handle<H5Tclose>;
using Attribute = Handle<H5Aclose>;
using PropertyList = Handle<H5Pclose>;

// Turns off the library's printing of error stacks on the calling thread (the
// library keeps them per thread), so that failures reach the user only
// through our messages; called on entry to every operation.  The first call
// also keeps the library from closing files again at exit.
void QuietLibrary();

// The innermost message of the calling thread's error stack, on one line
// (for a failed system call, the system's reason, such as "No space left on
// device"), or an empty string when it holds none.
std::string LibraryMessage();

} // namespace hdf5file
