/*
 * Reads numeric datasets and text attributes from an HDF5 file opened read-only, throwing Error
 * with the path when something does not fit. The constructor opens the file, and each later call
 * looks objects up again by name, so no dataset stays open between calls. Dataset reads go through
 * State::Open and then State::ShapeOf, which settle existence, number type and rank before values
 * are transferred.
 */
#include "hdf5file/reader.hpp"

#include "handle.hpp"
#include "hdf5file/error.hpp"
#include "strings.hpp"

namespace hdf5file {

struct Reader::State {
    std::string path;
    File file;

    // Call this straight after the failing HDF5 call: the detail comes from the library's error
    // stack, which later calls may clear.
    [[noreturn]] void Fail(const std::string& what) const {
        const std::string detail = LibraryMessage();
        throw Error(path + ": " + what + (detail.empty() ? "" : " (" + detail + ")"));
    }

    Dataset Open(const std::string& name) const {
        const htri_t exists = H5Lexists(file.get(), name.c_str(), H5P_DEFAULT);
        // A negative result, as for a missing parent group, counts as absent too.
        if (exists <= 0) {
            throw Error(path + ": no dataset " + name);
        }
        Dataset dataset(H5Dopen2(file.get(), name.c_str(), H5P_DEFAULT));
        if (!dataset.valid()) {
            Fail("cannot open the dataset " + name);
        }
        return dataset;
    }

    // The dataset's dimensions, checked to be one or two and numeric.
    Shape ShapeOf(const Dataset& dataset, const std::string& name) const {
        const Datatype type(H5Dget_type(dataset.get()));
        const H5T_class_t kind = type.valid() ? H5Tget_class(type.get()) : H5T_NO_CLASS;
        if (kind != H5T_FLOAT && kind != H5T_INTEGER) {
            throw Error(path + ": the dataset " + name + " does not hold numbers");
        }
        const Dataspace space(H5Dget_space(dataset.get()));
        const int rank = space.valid() ? H5Sget_simple_extent_ndims(space.get()) : -1;
        hsize_t dims[2] = {0, 1};
        // The rank test must come first, because the dimensions call writes one entry per
        // dimension into an array of two.
        if (rank < 1 || rank > 2 || H5Sget_simple_extent_dims(space.get(), dims, nullptr) < 0) {
            throw Error(path + ": the dataset " + name +
                        " must have one or two dimensions (samples, values)");
        }
        return {dims[0], rank == 2 ? dims[1] : 1};
    }
};

Reader::Reader(std::string path) : state_(std::make_unique<State>()) {
    // Must precede the first HDF5 call, or a failed probe would print to stderr.
    QuietLibrary();
    state_->path = std::move(path);
    if (H5Fis_hdf5(state_->path.c_str()) <= 0) {
        throw Error(state_->path + ": not an HDF5 file");
    }
    state_->file = File(H5Fopen(state_->path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
    if (!state_->file.valid()) {
        state_->Fail("cannot open the HDF5 file");
    }
}

Reader::~Reader() = default;

const std::string& Reader::Path() const {
    return state_->path;
}

bool Reader::HasDataset(const std::string& name) const {
    if (H5Lexists(state_->file.get(), name.c_str(), H5P_DEFAULT) <= 0) {
        return false;
    }
    // A link may lead to a group or dangle, so only opening it proves there is a dataset.
    const Dataset dataset(H5Dopen2(state_->file.get(), name.c_str(), H5P_DEFAULT));
    return dataset.valid();
}

Reader::Shape Reader::DatasetShape(const std::string& name) const {
    const Dataset dataset = state_->Open(name);
    return state_->ShapeOf(dataset, name);
}

void Reader::ReadRows(const std::string& name, std::uint64_t first, std::uint64_t count,
                      std::span<double> out) const {
    const Dataset dataset = state_->Open(name);
    const Shape shape = state_->ShapeOf(dataset, name);
    // Subtracting after the first test avoids wraparound in first + count. With 10 rows, first 8
    // and count 3 fail since 3 > 2, while first 10 and count 0 pass.
    if (first > shape.rows || count > shape.rows - first || out.size() != count * shape.columns) {
        throw Error(state_->path + ": rows outside the dataset " + name);
    }
    if (count == 0) {
        return;
    }
    const Dataspace file(H5Dget_space(dataset.get()));
    const int rank = H5Sget_simple_extent_ndims(file.get());
    hsize_t start[2] = {first, 0};
    hsize_t extent[2] = {count, shape.columns};
    // Taking the file's rank makes a one-dimensional dataset use only the first entry of start and
    // extent. The values land row by row: with 6 columns and first 100, column 3 of row 102 goes
    // to out[2 * 6 + 3] = out[15].
    const Dataspace memory(H5Screate_simple(rank, extent, nullptr));
    if (!file.valid() || !memory.valid() ||
        H5Sselect_hyperslab(file.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0 ||
        H5Dread(dataset.get(), H5T_NATIVE_DOUBLE, memory.get(), file.get(), H5P_DEFAULT,
                out.data()) < 0) {
        state_->Fail("cannot read the dataset " + name);
    }
}

std::vector<std::uint8_t> Reader::ReadFlags(const std::string& name) const {
    const Dataset dataset = state_->Open(name);
    const Shape shape = state_->ShapeOf(dataset, name);
    if (shape.columns != 1) {
        throw Error(state_->path + ": the dataset " + name + " must have one value per sample");
    }
    std::vector<std::uint8_t> flags(shape.rows);
    // HDF5 converts the stored numbers to bytes and clips those out of range, so 300 arrives as
    // 255.
    if (!flags.empty() &&
        H5Dread(dataset.get(), H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, flags.data()) < 0) {
        state_->Fail("cannot read the dataset " + name);
    }
    return flags;
}

std::optional<std::vector<std::string>> Reader::StringsAttribute(const std::string& object,
                                                                 const std::string& name) const {
    const htri_t exists =
        H5Aexists_by_name(state_->file.get(), object.c_str(), name.c_str(), H5P_DEFAULT);
    if (exists <= 0) {
        return std::nullopt;
    }
    const Handle<H5Oclose> target(H5Oopen(state_->file.get(), object.c_str(), H5P_DEFAULT));
    // Starts false so that an object that cannot be opened also ends in the throw below.
    bool ok = false;
    auto strings = target.valid() ? ReadStringsAttribute(target.get(), name, ok) : std::nullopt;
    if (!ok) {
        throw Error(state_->path + ": the attribute " + name + " of " + object +
                    " does not hold text");
    }
    return strings;
}

std::optional<std::string> Reader::TextAttribute(const std::string& object,
                                                 const std::string& name) const {
    auto strings = StringsAttribute(object, name);
    if (!strings) {
        return std::nullopt;
    }
    // An empty list is an error here; only an absent attribute gives nullopt.
    if (strings->size() != 1) {
        throw Error(state_->path + ": the attribute " + name + " of " + object +
                    " must hold one text");
    }
    return strings->front();
}

} // namespace hdf5file
