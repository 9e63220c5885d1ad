// The one exception of the HDF5 file component: the file's path, then what
// went wrong, with the HDF5 library's own words where it gave any.
#pragma once

#include <stdexcept>
#include <string>

namespace hdf5file {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace hdf5file
