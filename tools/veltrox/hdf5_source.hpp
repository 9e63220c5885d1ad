// Voltages read back from a dataset of an HDF5 file (samples × values, any
// numeric type, as doubles), cut into chunks of raw f64 samples so that the
// conversion takes them as it takes f64 input.  Reads a run of rows at a
// time: memory stays bounded whatever the dataset's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chunk_reader.hpp"
#include <hdf5file/reader.hpp>

namespace veltrox_cli {

class Hdf5Source {
public:
    // Throws CommandError naming the file and dataset when either cannot be read.
    Hdf5Source(const std::string& path, const std::string& dataset);

    // Values per sample (the dataset's columns) and samples.
    std::size_t columns() const { return static_cast<std::size_t>(shape_.columns); }
    std::uint64_t rows() const { return shape_.rows; }

    // The next rows as little-endian f64 bytes; false at the end.
    // inputBytes scales the progress (readUpTo) to the file's size.
    bool read(ChunkBytes& chunk, std::uint64_t inputBytes);

    void mark() { marked_ = next_; }
    void rewind() { next_ = marked_; }

private:
    hdf5file::Reader reader_;
    std::string dataset_;
    hdf5file::Reader::Shape shape_;
    std::uint64_t next_ = 0;
    std::uint64_t marked_ = 0;
    std::vector<double> values_;
};

} // namespace veltrox_cli
