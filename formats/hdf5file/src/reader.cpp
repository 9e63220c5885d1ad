/*
 * Opens an HDF5 file read-only and answers queries by name for numeric datasets and text
 * attributes, keeping the path and the open file as its only lasting state. Operations that touch
 * the library first silence its error printing on the calling thread, and datasets are opened
 * afresh for each call and closed on return. Type and rank are checked wherever numbers are read.
 * The comparison of a claimed shape with the data actually stored belongs to the shape query and
 * the flags read, so a caller asks for the shape before reading runs of rows.
 */
#include "hdf5file/reader.hpp"

#include <limits>

#include "handle.hpp"
#include "hdf5file/error.hpp"
#include "strings.hpp"

namespace hdf5file {
namespace {

// How many times smaller than its values a compressed dataset may be: far
// more than the library's filters reach on a real recording (deflate stays
// near a thousand to one even on a run of zeros), far less than a file
// that claims a shape it could never hold.
constexpr std::uint64_t kMostCompression = std::uint64_t{1} << 20;

// "R x C" (or "R"), as a shape is shown in messages.
std::string ShapeText(const hsize_t* dims, int rank) {
    std::string text;
    for (int i = 0; i < rank; ++i) {
        text += (i > 0 ? " x " : "") + std::to_string(dims[i]);
    }
    return text;
}

// a * b, false when it does not fit.
bool Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
    // The builtin returns true on overflow, hence the negation. It stores the wrapped result even
    // then, so product means nothing after false. Passing a and b by value lets a caller use one
    // variable as both factor and product.
    return !__builtin_mul_overflow(a, b, &product);
}

} // namespace

struct Reader::State {
    std::string path;
    File file;

    // Reads the calling thread's error stack, so it must directly follow the failed library call:
    // another HDF5 call in between could clear or replace the message. Checks that fail without a
    // library error throw Error themselves.
    [[noreturn]] void Fail(const std::string& what) const {
        const std::string detail = LibraryMessage();
        throw Error(path + ": " + what + (detail.empty() ? "" : ": " + detail));
    }

    Dataset Open(const std::string& name) const {
        const htri_t exists = H5Lexists(file.get(), name.c_str(), H5P_DEFAULT);
        // Zero means no such link, and a negative result that the lookup failed, for example
        // because a group along the path is missing. Both are reported as a missing dataset.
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
        // A type that cannot be read becomes H5T_NO_CLASS and is refused below along with strings,
        // compounds and other non-numeric classes.
        const H5T_class_t kind = type.valid() ? H5Tget_class(type.get()) : H5T_NO_CLASS;
        if (kind != H5T_FLOAT && kind != H5T_INTEGER) {
            throw Error(path + ": the dataset " + name + " does not hold numbers");
        }
        const Dataspace space(H5Dget_space(dataset.get()));
        const int rank = space.valid() ? H5Sget_simple_extent_ndims(space.get()) : -1;
        hsize_t dims[2] = {0, 1};
        // The rank is tested before the dimensions are fetched because dims has room for two only;
        // a dataset of rank three would write past its end.
        if (rank < 1 || rank > 2 || H5Sget_simple_extent_dims(space.get(), dims, nullptr) < 0) {
            throw Error(path + ": the dataset " + name +
                        " must have one or two dimensions (samples, values)");
        }
        return {dims[0], rank == 2 ? dims[1] : 1};
    }

    // Refuses a dataset whose values cannot all be in the file: storage never
    // written (reading it gives the fill value, however large the shape),
    // chunks missing, more bytes than the file could hold even compressed, a
    // shape whose size overflows, or values kept in other files.
    void CheckStored(const Dataset& dataset, const std::string& name) const {
        const Dataspace space(H5Dget_space(dataset.get()));
        const Datatype type(H5Dget_type(dataset.get()));
        const PropertyList creation(H5Dget_create_plist(dataset.get()));
        hsize_t dims[H5S_MAX_RANK] = {};
        const int rank = space.valid() ? H5Sget_simple_extent_dims(space.get(), dims, nullptr) : -1;
        const std::size_t valueBytes = type.valid() ? H5Tget_size(type.get()) : 0;
        if (rank < 0 || valueBytes == 0 || !creation.valid()) {
            Fail("cannot read the layout of the dataset " + name);
        }
        const std::string which = "the dataset " + name + " (" + ShapeText(dims, rank) + ")";
        // Starts from the size of one value and multiplies by each dimension: 1000 x 6 values of 8
        // bytes make 48000. A dimension of zero makes it 0.
        std::uint64_t bytes = valueBytes;
        for (int i = 0; i < rank; ++i) {
            if (!Multiply(bytes, dims[i], bytes)) {
                throw Error(path + ": " + which + " claims more values than can be counted");
            }
        }
        const H5D_layout_t layout = H5Pget_layout(creation.get());
        // Comes before the size checks, which measure against this file and say nothing about
        // values kept elsewhere.
        if (layout == H5D_VIRTUAL || H5Pget_external_count(creation.get()) > 0) {
            throw Error(path + ": " + which +
                        " keeps its values in other files, which are not read");
        }
        // An empty dataset has to leave here, since it may have no storage and would otherwise be
        // reported as never written.
        if (bytes == 0 || layout == H5D_COMPACT) {
            return; // nothing to hold, or held in the dataset's header
        }
        const std::uint64_t stored = H5Dget_storage_size(dataset.get());
        if (stored == 0) {
            throw Error(path + ": " + which + " was never written: the file holds its shape only");
        }
        hsize_t fileBytes = 0;
        if (H5Fget_filesize(file.get(), &fileBytes) < 0) {
            Fail("cannot read the size of the file");
        }
        const bool filtered = H5Pget_nfilters(creation.get()) > 0;
        // Unfiltered values must fit in the file's own size. With filters the limit is multiplied
        // by 2^20, so a file of 1 MiB may claim up to 1 TiB; from 2^44 bytes on the product
        // overflows and the limit becomes the largest 64-bit number.
        std::uint64_t room = fileBytes;
        if (filtered && !Multiply(fileBytes, kMostCompression, room)) {
            room = std::numeric_limits<std::uint64_t>::max();
        }
        if (bytes > room) {
            throw Error(path + ": " + which + " claims " + std::to_string(bytes) +
                        " bytes of values, more than a file of " + std::to_string(fileBytes) +
                        " bytes can hold");
        }
        // Only a contiguous layout can be compared byte for byte; compressed chunks are normally
        // smaller than their values, so chunked datasets are judged by counting chunks.
        if (layout == H5D_CONTIGUOUS && stored < bytes) {
            throw Error(path + ": " + which +
                        " is written in part only: " + std::to_string(stored) + " of its " +
                        std::to_string(bytes) + " bytes are in the file");
        }
        if (layout == H5D_CHUNKED) {
            hsize_t chunk[H5S_MAX_RANK] = {};
            if (H5Pget_chunk(creation.get(), rank, chunk) != rank) {
                Fail("cannot read the chunks of the dataset " + name);
            }
            std::uint64_t needed = 1; // no more than the values, which fit
            for (int i = 0; i < rank; ++i) {
                // Rounds up in each dimension, as a partly filled chunk at the edge is still a
                // chunk: 1000 x 6 in chunks of 256 x 6 needs 4 x 1 = 4.
                needed *= chunk[i] == 0 ? 0 : (dims[i] + chunk[i] - 1) / chunk[i];
            }
            hsize_t written = 0;
            if (H5Dget_num_chunks(dataset.get(), space.get(), &written) < 0) {
                Fail("cannot count the chunks of the dataset " + name);
            }
            if (written < needed) {
                throw Error(path + ": " + which +
                            " is written in part only: " + std::to_string(written) + " of its " +
                            std::to_string(needed) + " chunks are in the file");
            }
        }
    }
};

Reader::Reader(std::string path) : state_(std::make_unique<State>()) {
    // Must precede every other library call here, because QuietLibrary also sets up the library's
    // behaviour at exit.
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

// The body runs before state_ is destroyed, so printing is already off when the file handle
// closes. Defined here because destroying State needs its full definition.
Reader::~Reader() {
    QuietLibrary(); // the file closes on this thread
}

const std::string& Reader::Path() const {
    return state_->path;
}

bool Reader::HasDataset(const std::string& name) const {
    QuietLibrary();
    if (H5Lexists(state_->file.get(), name.c_str(), H5P_DEFAULT) <= 0) {
        return false;
    }
    // A link may exist yet lead to a group or to nothing, so only a successful open as a dataset
    // counts.
    const Dataset dataset(H5Dopen2(state_->file.get(), name.c_str(), H5P_DEFAULT));
    return dataset.valid();
}

Reader::Shape Reader::DatasetShape(const std::string& name) const {
    QuietLibrary();
    const Dataset dataset = state_->Open(name);
    const Shape shape = state_->ShapeOf(dataset, name);
    state_->CheckStored(dataset, name);
    return shape;
}

void Reader::ReadRows(const std::string& name, std::uint64_t first, std::uint64_t count,
                      std::span<double> out) const {
    QuietLibrary();
    const Dataset dataset = state_->Open(name);
    const Shape shape = state_->ShapeOf(dataset, name);
    // Subtracting after the first test avoids both wrapping below zero and overflow in first +
    // count. With 100 rows and first = 90, count may be at most 10.
    if (first > shape.rows || count > shape.rows - first || out.size() != count * shape.columns) {
        throw Error(state_->path + ": rows outside the dataset " + name);
    }
    if (count == 0) {
        return;
    }
    const Dataspace file(H5Dget_space(dataset.get()));
    const int rank = H5Sget_simple_extent_ndims(file.get());
    // For rows 100 to 149 of six columns, start is {100, 0} and extent {50, 6}. With rank 1 the
    // library uses only the first element of each.
    hsize_t start[2] = {first, 0};
    hsize_t extent[2] = {count, shape.columns};
    const Dataspace memory(H5Screate_simple(rank, extent, nullptr));
    if (!file.valid() || !memory.valid() ||
        H5Sselect_hyperslab(file.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0 ||
        H5Dread(dataset.get(), H5T_NATIVE_DOUBLE, memory.get(), file.get(), H5P_DEFAULT,
                out.data()) < 0) {
        state_->Fail("cannot read the dataset " + name);
    }
}

std::vector<std::uint8_t> Reader::ReadFlags(const std::string& name) const {
    QuietLibrary();
    const Dataset dataset = state_->Open(name);
    const Shape shape = state_->ShapeOf(dataset, name);
    // Done before the vector is allocated, since its size comes from the shape the file claims.
    state_->CheckStored(dataset, name);
    if (shape.columns != 1) {
        throw Error(state_->path + ": the dataset " + name + " must have one value per sample");
    }
    std::vector<std::uint8_t> flags(shape.rows);
    if (!flags.empty() &&
        H5Dread(dataset.get(), H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, flags.data()) < 0) {
        state_->Fail("cannot read the dataset " + name);
    }
    return flags;
}

std::optional<std::vector<std::string>> Reader::StringsAttribute(const std::string& object,
                                                                 const std::string& name) const {
    QuietLibrary();
    const htri_t exists =
        H5Aexists_by_name(state_->file.get(), object.c_str(), name.c_str(), H5P_DEFAULT);
    if (exists <= 0) {
        return std::nullopt;
    }
    const Handle<H5Oclose> target(H5Oopen(state_->file.get(), object.c_str(), H5P_DEFAULT));
    // Stays false when the object cannot be opened, so that case ends in the same error as an
    // attribute without text.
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
    // An absent attribute gives none, but one holding zero or several strings is an error, which
    // also guarantees that front() has an element.
    if (strings->size() != 1) {
        throw Error(state_->path + ": the attribute " + name + " of " + object +
                    " must hold one text");
    }
    return strings->front();
}

} // namespace hdf5file
