// Reading numbers back from an HDF5 file: any two-dimensional (or, as one
// column, one-dimensional) numeric dataset, converted to doubles by the HDF5
// library, whole or a run of rows at a time; string and number attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hdf5file {

class Reader {
public:
    // Opens the file at path for reading.  Throws Error naming path.
    explicit Reader(std::string path);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    const std::string& Path() const;
    bool HasDataset(const std::string& name) const;

    struct Shape {
        std::uint64_t rows = 0;
        std::uint64_t columns = 0;
    };
    // The shape of a numeric dataset of one or two dimensions (one column
    // for a one-dimensional one).  Throws Error for a missing dataset, one of
    // another rank, or one whose values are not numbers, and, with a sentence
    // naming the dataset and its shape, for one whose values cannot all be
    // in the file: never written (or chunks missing), more than the file
    // could hold even compressed, a size that overflows, or values kept in
    // other files.  Whatever it returns can be read.
    Shape DatasetShape(const std::string& name) const;
    // Rows [first, first + count) of the dataset as doubles, row by row, into
    // out (count x columns values).  Throws Error.
    void ReadRows(const std::string& name, std::uint64_t first, std::uint64_t count,
                  std::span<double> out) const;
    // A whole one-dimensional dataset of small unsigned integers (flags),
    // checked as DatasetShape checks it.
    std::vector<std::uint8_t> ReadFlags(const std::string& name) const;

    // A list-of-strings attribute of an object ("/" or a dataset); none when
    // absent.  Throws Error when it exists but holds no strings.
    std::optional<std::vector<std::string>> StringsAttribute(const std::string& object,
                                                             const std::string& name) const;
    std::optional<std::string> TextAttribute(const std::string& object,
                                             const std::string& name) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace hdf5file
