// Writing a converted recording into an HDF5 file (see layout.hpp) while it
// is converted: rows are gathered into chunks and each full chunk extends the
// datasets, so memory stays bounded whatever the recording's length.  Used
// from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace hdf5file {

struct Column {
    std::string name; // "Fx"
    std::string unit; // "N"
};

// Attributes of the file's root group, in the order given.
struct RootAttributes {
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, std::vector<std::string>>> lists;
    std::vector<std::pair<std::string, std::vector<double>>> numbers;
};

struct WriterLayout {
    std::vector<Column> columns;
    bool time = false;      // write /time
    bool saturated = false; // write /saturated
    // The names of the channels of /voltages; empty: no /voltages.
    std::vector<std::string> voltageColumns;
    RootAttributes root;
};

class Writer {
public:
    // Creates (or truncates) the file at path.  Throws Error naming path.
    Writer(std::string path, WriterLayout layout);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // Closes the file quietly when Close was not called (after a failure).
    ~Writer();

    // Appends rows samples: values holds rows x columns numbers, times
    // (when the layout has /time) and flags (when it has /saturated) one per
    // row.  Throws Error.
    void Append(std::span<const double> values, std::span<const double> times,
                std::span<const std::uint8_t> flags);
    // The same with the voltages of the rows (rows x voltage columns), for a
    // layout with /voltages.
    void Append(std::span<const double> values, std::span<const double> times,
                std::span<const std::uint8_t> flags, std::span<const double> voltages);
    // Writes, or writes anew, a numbers attribute of the root: for what is
    // known only once the rows are in.  Throws Error.
    void SetRootNumbers(const std::string& name, std::span<const double> numbers);
    // Writes what is gathered, sets the datasets' final sizes and closes the
    // file; every HDF5 call checked.  Throws Error.
    void Close();

    std::uint64_t Rows() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace hdf5file
