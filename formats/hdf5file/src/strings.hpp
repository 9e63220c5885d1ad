// Attributes of text and numbers on an HDF5 object.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "handle.hpp"

namespace hdf5file {

// Each returns false when an HDF5 call failed.
bool WriteTextAttribute(hid_t object, const std::string& name, const std::string& text);
bool WriteStringsAttribute(hid_t object, const std::string& name,
                           std::span<const std::string> strings);
bool WriteNumbersAttribute(hid_t object, const std::string& name, std::span<const double> numbers);

// The strings of a string or list-of-strings attribute; none when the object
// has no attribute of that name; false in ok when it is not strings.
std::optional<std::vector<std::string>> ReadStringsAttribute(hid_t object, const std::string& name,
                                                             bool& ok);

} // namespace hdf5file
