// Samples from a dataset of an HDF5 file (samples × values, any numeric
// type, read as doubles), a time column first when asked.  Reads a run of
// rows at a time: memory stays bounded whatever the dataset's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sample_source.hpp"
#include <hdf5file/reader.hpp>
#include <recording/binary.hpp>

namespace veltrox_cli {

class Hdf5Source : public SampleSource {
public:
    // Throws CommandError naming the file and dataset when either cannot be
    // read, or the dataset has no samples or no room for voltages.
    // fileBytes scales the progress to the file's size.
    Hdf5Source(const std::string& path, const std::string& dataset, bool timeColumn,
               std::uint64_t fileBytes);

    // Values per sample: the dataset's columns, a time column not counted.
    std::size_t channels() const override { return shape_.values; }
    bool hasTimeColumn() const override { return shape_.timeColumn; }

    bool read(Chunk& chunk) override;
    void mark() override { marked_ = next_; }
    void rewind() override { next_ = marked_; }

    void parse(Chunk& chunk) const override;
    void checkEnd(const Chunk&, std::uint64_t) const override {}

private:
    hdf5file::Reader reader_;
    std::string dataset_;
    hdf5file::Reader::Shape dims_;
    recording::BinaryShape shape_;
    std::uint64_t fileBytes_ = 0;
    std::uint64_t next_ = 0;
    std::uint64_t marked_ = 0;
    std::vector<double> rowValues_;
};

} // namespace veltrox_cli
