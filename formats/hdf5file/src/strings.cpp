/*
 * Stores text, lists of text and doubles as attributes on an HDF5 object, and reads text
 * attributes back. The writers build a dataspace, scalar for one text and one-dimensional for a
 * list, and pass it with a type and a buffer to one shared helper that creates, fills and closes
 * the attribute. Text is written as variable-length UTF-8, while the reader also takes
 * fixed-length strings and turns both into std::string copies.
 */
#include "strings.hpp"

namespace hdf5file {
namespace {

// UTF-8 strings of any length, as h5py and other readers expect them.
Datatype TextType() {
    Datatype type(H5Tcopy(H5T_C_S1));
    if (type.valid() &&
        (H5Tset_size(type.get(), H5T_VARIABLE) < 0 || H5Tset_cset(type.get(), H5T_CSET_UTF8) < 0)) {
        // An invalid Datatype carries the failure to the callers, which test valid() before using
        // it.
        return Datatype();
    }
    return type;
}

// The one type describes both the buffer and the stored values, so doubles passed as
// H5T_NATIVE_DOUBLE are stored in this machine's byte order. H5Acreate2 fails when the object
// already has an attribute of that name.
bool WriteAttribute(hid_t object, const std::string& name, hid_t type, hid_t space,
                    const void* data) {
    Attribute attribute(H5Acreate2(object, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT));
    // An empty list has nothing to write (and no buffer to write from).
    const bool empty = H5Sget_simple_extent_npoints(space) == 0;
    // Closing explicitly makes a failed close count as a failed write.
    return attribute.valid() && (empty || H5Awrite(attribute.get(), type, data) >= 0) &&
           attribute.Close();
}

} // namespace

bool WriteTextAttribute(hid_t object, const std::string& name, const std::string& text) {
    const Datatype type = TextType();
    const Dataspace space(H5Screate(H5S_SCALAR));
    // For a variable-length string HDF5 expects the address of a char pointer, not the characters,
    // hence &pointer below.
    const char* pointer = text.c_str();
    return type.valid() && space.valid() &&
           WriteAttribute(object, name, type.get(), space.get(), &pointer);
}

bool WriteStringsAttribute(hid_t object, const std::string& name,
                           std::span<const std::string> strings) {
    const Datatype type = TextType();
    const hsize_t length = strings.size();
    const Dataspace space(H5Screate_simple(1, &length, nullptr));
    // These pointers borrow from strings, which must stay unchanged until the write returns.
    std::vector<const char*> pointers;
    pointers.reserve(strings.size());
    for (const auto& text : strings) {
        pointers.push_back(text.c_str());
    }
    return type.valid() && space.valid() &&
           WriteAttribute(object, name, type.get(), space.get(), pointers.data());
}

bool WriteNumbersAttribute(hid_t object, const std::string& name, std::span<const double> numbers) {
    const hsize_t length = numbers.size();
    const Dataspace space(H5Screate_simple(1, &length, nullptr));
    return space.valid() &&
           WriteAttribute(object, name, H5T_NATIVE_DOUBLE, space.get(), numbers.data());
}

std::optional<std::vector<std::string>> ReadStringsAttribute(hid_t object, const std::string& name,
                                                             bool& ok) {
    ok = true;
    const htri_t exists = H5Aexists(object, name.c_str());
    // H5Aexists gives zero for an absent attribute, which leaves ok true, and a negative value for
    // a failed call, which clears it.
    if (exists <= 0) {
        ok = exists == 0;
        return std::nullopt;
    }
    Attribute attribute(H5Aopen(object, name.c_str(), H5P_DEFAULT));
    Datatype stored(attribute.valid() ? H5Aget_type(attribute.get()) : H5I_INVALID_HID);
    Dataspace space(attribute.valid() ? H5Aget_space(attribute.get()) : H5I_INVALID_HID);
    if (!stored.valid() || !space.valid() || H5Tget_class(stored.get()) != H5T_STRING) {
        ok = false;
        return std::nullopt;
    }
    // A scalar attribute counts as one point, so a single string comes back as a list of one.
    const hssize_t count = H5Sget_simple_extent_npoints(space.get());
    if (count < 0) {
        ok = false;
        return std::nullopt;
    }
    std::vector<std::string> strings;
    if (H5Tis_variable_str(stored.get()) > 0) {
        const Datatype type = TextType();
        std::vector<char*> pointers(static_cast<std::size_t>(count), nullptr);
        if (!type.valid() || H5Aread(attribute.get(), type.get(), pointers.data()) < 0) {
            ok = false;
            return std::nullopt;
        }
        for (char* text : pointers) {
            // A null pointer becomes an empty string, so the result keeps one entry per stored
            // element.
            strings.emplace_back(text != nullptr ? text : "");
        }
        // HDF5 allocated the characters during the read; they are released only after the loop has
        // copied them.
        H5Dvlen_reclaim(type.get(), space.get(), H5P_DEFAULT, pointers.data());
    } else {
        // Fixed-length strings, padded with NULs or spaces.
        const std::size_t size = H5Tget_size(stored.get());
        // The extra byte keeps the buffer non-empty even when count is 0.
        std::vector<char> buffer(size * static_cast<std::size_t>(count) + 1, '\0');
        if (size == 0 || H5Aread(attribute.get(), stored.get(), buffer.data()) < 0) {
            ok = false;
            return std::nullopt;
        }
        for (hssize_t i = 0; i < count; ++i) {
            std::string text(buffer.data() + static_cast<std::size_t>(i) * size, size);
            // With nothing but padding, find_last_not_of returns npos and adding 1 wraps to 0, so
            // the whole text is erased. The explicit length 2 keeps the NUL in the set of
            // characters.
            text.erase(text.find_last_not_of(std::string("\0 ", 2)) + 1);
            strings.push_back(std::move(text));
        }
    }
    return strings;
}

} // namespace hdf5file
