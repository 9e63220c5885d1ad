/*
 * Writes rows of doubles, with optional times, flags and voltages, to a new HDF5 file whose
 * datasets grow as rows arrive. The constructor creates the file, its datasets and their
 * describing attributes; Append checks the rows and gathers them in memory, and Flush writes them
 * out whenever a full chunk is ready. Close writes the remaining rows and then closes the handles,
 * so it has to be called for the last partial chunk to reach the file. Failures are thrown as
 * Error with the path in front.
 */
#include "hdf5file/writer.hpp"

#include <algorithm>

#include "handle.hpp"
#include "hdf5file/error.hpp"
#include "hdf5file/layout.hpp"
#include "strings.hpp"

namespace hdf5file {
namespace {

// Rows per chunk: large enough that a chunk is a few hundred kilobytes of
// forces, small enough that the buffer stays bounded.
constexpr hsize_t kChunkRows = 8192;

} // namespace

// Between calls the buffers in use hold the same number of rows, and that number stays below
// kChunkRows after a successful Append. Flush derives the count from values alone and relies on
// the others matching it.
struct Writer::State {
    std::string path;
    WriterLayout layout;
    File file;
    Dataset forces;
    Dataset time;
    Dataset saturated;
    Dataset voltages;
    std::vector<double> values; // rows gathered for the next write
    std::vector<double> volts;
    std::vector<double> times;
    std::vector<std::uint8_t> flags;
    // Also the row at which the next Extend starts, so it moves only after every dataset has
    // received the same rows.
    std::uint64_t written = 0; // rows in the file

    // Takes the library's message at the moment of the call, so it belongs right after the failed
    // HDF5 call. FailWith serves callers that saved the message earlier.
    [[noreturn]] void Fail(const std::string& what) const { FailWith(what, LibraryMessage()); }
    [[noreturn]] void FailWith(const std::string& what, const std::string& detail) const {
        throw Error(path + ": " + what + (detail.empty() ? "" : ": " + detail));
    }

    // Creates a dataset with no rows and no upper limit on them; HDF5 requires chunked storage for
    // one that can grow. With rank 1 only the first entry of each array is read, but chunk must
    // still have two because chunk[1] is copied here.
    Dataset Create(const char* name, hid_t type, int rank, const hsize_t* chunk) {
        hsize_t zero[2] = {0, chunk[1]};
        hsize_t unlimited[2] = {H5S_UNLIMITED, chunk[1]};
        const Dataspace space(H5Screate_simple(rank, zero, unlimited));
        const PropertyList properties(H5Pcreate(H5P_DATASET_CREATE));
        if (!space.valid() || !properties.valid() ||
            H5Pset_chunk(properties.get(), rank, chunk) < 0) {
            Fail(std::string("cannot lay out ") + name);
        }
        Dataset dataset(H5Dcreate2(file.get(), name, type, space.get(), H5P_DEFAULT,
                                   properties.get(), H5P_DEFAULT));
        if (!dataset.valid()) {
            Fail(std::string("cannot create ") + name);
        }
        return dataset;
    }

    // Extends dataset to total rows and writes rows [total - count, total).
    void Extend(const Dataset& dataset, const char* name, hid_t type, int rank, hsize_t width,
                hsize_t count, const void* data) {
        // With 8192 rows written and 100 to add, the dataset grows to 8292 rows and the selection
        // starts at row 8192 and covers 100.
        const hsize_t total = written + count;
        hsize_t size[2] = {total, width};
        hsize_t start[2] = {written, 0};
        hsize_t extent[2] = {count, width};
        if (H5Dset_extent(dataset.get(), size) < 0) {
            Fail(std::string("cannot extend ") + name);
        }
        // The dataspace is fetched after the extent is set, since one obtained before would still
        // describe the old size and the selection would fall outside it.
        const Dataspace stored(H5Dget_space(dataset.get()));
        const Dataspace memory(H5Screate_simple(rank, extent, nullptr));
        if (!stored.valid() || !memory.valid() ||
            H5Sselect_hyperslab(stored.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) <
                0 ||
            H5Dwrite(dataset.get(), type, memory.get(), stored.get(), H5P_DEFAULT, data) < 0) {
            Fail(std::string("cannot write ") + name);
        }
    }

    // Writes the gathered rows to each dataset in the layout, then empties the buffers. If an
    // Extend throws, written and the buffers are unchanged, so another Flush would target the same
    // rows again.
    void Flush() {
        const hsize_t width = layout.columns.size();
        // The constructor refuses a layout without columns, so width is never 0 here.
        const hsize_t count = values.size() / width;
        if (count == 0) {
            return;
        }
        Extend(forces, kForcesDataset, H5T_NATIVE_DOUBLE, 2, width, count, values.data());
        if (layout.time) {
            Extend(time, kTimeDataset, H5T_NATIVE_DOUBLE, 1, 1, count, times.data());
        }
        if (layout.saturated) {
            Extend(saturated, kSaturatedDataset, H5T_NATIVE_UINT8, 1, 1, count, flags.data());
        }
        if (!layout.voltageColumns.empty()) {
            Extend(voltages, kVoltagesDataset, H5T_NATIVE_DOUBLE, 2, layout.voltageColumns.size(),
                   count, volts.data());
        }
        written += count;
        values.clear();
        times.clear();
        flags.clear();
        volts.clear();
    }
};

Writer::Writer(std::string path, WriterLayout layout) : state_(std::make_unique<State>()) {
    QuietLibrary();
    auto& s = *state_;
    s.path = std::move(path);
    s.layout = std::move(layout);
    if (s.layout.columns.empty()) {
        throw Error(s.path + ": no columns to write");
    }
    // H5F_ACC_TRUNC replaces a file that already exists at this path.
    s.file = File(H5Fcreate(s.path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
    if (!s.file.valid()) {
        s.Fail("cannot create the HDF5 file");
    }
    const hsize_t width = s.layout.columns.size();
    const hsize_t chunk[2] = {kChunkRows, width};
    // The stored type is little-endian on every machine; Extend passes the native type and HDF5
    // converts between them while writing.
    s.forces = s.Create(kForcesDataset, H5T_IEEE_F64LE, 2, chunk);
    std::vector<std::string> names;
    std::vector<std::string> units;
    for (const auto& column : s.layout.columns) {
        names.push_back(column.name);
        units.push_back(column.unit);
    }
    if (!WriteStringsAttribute(s.forces.get(), kColumnsAttribute, names) ||
        !WriteStringsAttribute(s.forces.get(), kUnitsAttribute, units)) {
        s.Fail(std::string("cannot describe ") + kForcesDataset);
    }
    // Time and saturated have one value per row, so they are one-dimensional and the 1 only fills
    // the second entry that Create copies.
    const hsize_t single[2] = {kChunkRows, 1};
    if (s.layout.time) {
        s.time = s.Create(kTimeDataset, H5T_IEEE_F64LE, 1, single);
        if (!WriteTextAttribute(s.time.get(), kUnitsAttribute, "s")) {
            s.Fail(std::string("cannot describe ") + kTimeDataset);
        }
    }
    if (s.layout.saturated) {
        s.saturated = s.Create(kSaturatedDataset, H5T_STD_U8LE, 1, single);
    }
    if (!s.layout.voltageColumns.empty()) {
        const hsize_t channels[2] = {kChunkRows, s.layout.voltageColumns.size()};
        s.voltages = s.Create(kVoltagesDataset, H5T_IEEE_F64LE, 2, channels);
        if (!WriteStringsAttribute(s.voltages.get(), kColumnsAttribute, s.layout.voltageColumns)) {
            s.Fail(std::string("cannot describe ") + kVoltagesDataset);
        }
    }
    const hid_t root = s.file.get();
    for (const auto& [name, text] : s.layout.root.texts) {
        if (!WriteTextAttribute(root, name, text)) {
            s.Fail("cannot write the attribute " + name);
        }
    }
    for (const auto& [name, list] : s.layout.root.lists) {
        if (!WriteStringsAttribute(root, name, list)) {
            s.Fail("cannot write the attribute " + name);
        }
    }
    for (const auto& [name, numbers] : s.layout.root.numbers) {
        if (!WriteNumbersAttribute(root, name, numbers)) {
            s.Fail("cannot write the attribute " + name);
        }
    }
    // Room for a full chunk up front, so gathering rows does not reallocate this buffer.
    s.values.reserve(kChunkRows * width);
}

Writer::~Writer() {
    // The handles close the datasets before the file (the reverse of their
    // order in State), quietly on this thread too.
    QuietLibrary();
}

void Writer::Append(std::span<const double> values, std::span<const double> times,
                    std::span<const std::uint8_t> flags) {
    Append(values, times, flags, {});
}

// Takes any number of rows, stored row after row, and splits them at chunk boundaries. The shapes
// are checked before anything is gathered, so refused input leaves the buffers as they were.
void Writer::Append(std::span<const double> values, std::span<const double> times,
                    std::span<const std::uint8_t> flags, std::span<const double> voltages) {
    QuietLibrary();
    auto& s = *state_;
    const std::size_t width = s.layout.columns.size();
    const std::size_t channels = s.layout.voltageColumns.size();
    const std::size_t rows = values.size() / width;
    // With 6 columns and 2 voltage columns, 12 values are 2 rows and need exactly 4 voltages.
    // Times and flags are checked only when the layout has them and are otherwise ignored, whereas
    // voltages must be empty when the layout has none.
    if (values.size() % width != 0 || (s.layout.time && times.size() != rows) ||
        (s.layout.saturated && flags.size() != rows) || voltages.size() != rows * channels) {
        throw Error(s.path + ": rows of the wrong shape");
    }
    std::size_t done = 0;
    while (done < rows) {
        // With 5000 rows gathered and 10000 arriving, the first pass takes 3192 and flushes 8192;
        // the second takes the remaining 6808, which stay in memory.
        const std::size_t room = kChunkRows - s.values.size() / width;
        const std::size_t take = std::min(room, rows - done);
        s.values.insert(s.values.end(), values.begin() + static_cast<std::ptrdiff_t>(done * width),
                        values.begin() + static_cast<std::ptrdiff_t>((done + take) * width));
        if (s.layout.time) {
            s.times.insert(s.times.end(), times.begin() + static_cast<std::ptrdiff_t>(done),
                           times.begin() + static_cast<std::ptrdiff_t>(done + take));
        }
        if (s.layout.saturated) {
            s.flags.insert(s.flags.end(), flags.begin() + static_cast<std::ptrdiff_t>(done),
                           flags.begin() + static_cast<std::ptrdiff_t>(done + take));
        }
        // Without voltage columns channels is 0, both offsets are 0 and nothing is inserted.
        s.volts.insert(s.volts.end(),
                       voltages.begin() + static_cast<std::ptrdiff_t>(done * channels),
                       voltages.begin() + static_cast<std::ptrdiff_t>((done + take) * channels));
        done += take;
        // Flushing only at exactly kChunkRows makes each write from Append start on a chunk
        // boundary and fill whole chunks; only Close writes a shorter piece.
        if (s.values.size() == kChunkRows * width) {
            s.Flush();
        }
    }
}

// Sets or replaces a numeric attribute of the file's root. An existing one is deleted first
// because an attribute's size is fixed at creation and the new list may differ in length. The file
// must still be open, so this has to come before Close.
void Writer::SetRootNumbers(const std::string& name, std::span<const double> numbers) {
    QuietLibrary();
    auto& s = *state_;
    const hid_t root = s.file.get();
    const htri_t exists = H5Aexists(root, name.c_str());
    if (exists < 0 || (exists > 0 && H5Adelete(root, name.c_str()) < 0) ||
        !WriteNumbersAttribute(root, name, numbers)) {
        s.Fail("cannot write the attribute " + name);
    }
}

void Writer::Close() {
    QuietLibrary();
    auto& s = *state_;
    s.Flush();
    // Every identifier is closed, the datasets before the file, whichever
    // fails; the first failure is the one reported.
    std::string detail;
    bool ok = true;
    // The message is saved at the first failure because later HDF5 calls can clear or replace the
    // library's error record. The argument is evaluated before step runs, so every close below
    // happens even after a failure.
    const auto step = [&](bool done) {
        if (!done && ok) {
            ok = false;
            detail = LibraryMessage();
        }
    };
    step(s.forces.Close());
    step(s.time.Close());
    step(s.saturated.Close());
    step(s.voltages.Close());
    step(H5Fflush(s.file.get(), H5F_SCOPE_GLOBAL) >= 0);
    step(s.file.Close());
    if (!ok) {
        s.FailWith("cannot finish the HDF5 file", detail);
    }
}

// Counts the rows accepted so far, both those in the file and those still gathered: 8192 written
// and 6808 waiting give 15000.
std::uint64_t Writer::Rows() const {
    return state_->written + state_->values.size() / state_->layout.columns.size();
}

} // namespace hdf5file
