/*
 * Serves a dataset as chunks of raw doubles, a run of whole rows per call. next_ is the only read
 * position, so mark and rewind merely save and restore it, and library errors leave as
 * CommandError.
 */
#include "hdf5_source.hpp"

#include <algorithm>
#include <cstring>

#include "command_error.hpp"
#include <hdf5file/error.hpp>

namespace veltrox_cli {
namespace {

hdf5file::Reader openReader(const std::string& path) {
    try {
        return hdf5file::Reader(path);
    } catch (const hdf5file::Error& e) {
        throw CommandError(e.what());
    }
}

} // namespace

Hdf5Source::Hdf5Source(const std::string& path, const std::string& dataset)
    : reader_(openReader(path)), dataset_(dataset) {
    try {
        shape_ = reader_.DatasetShape(dataset);
    } catch (const hdf5file::Error& e) {
        throw CommandError(std::string(e.what()) + " (--dataset " + dataset + ")");
    }
}

bool Hdf5Source::read(ChunkBytes& chunk, std::uint64_t inputBytes) {
    // The test for no columns also keeps the division below from dividing by zero.
    if (next_ >= shape_.rows || shape_.columns == 0) {
        return false;
    }
    // A row wider than a chunk still goes out whole, one per chunk.
    const std::uint64_t perChunk =
        std::max<std::uint64_t>(1, ChunkReader::kChunk / (8 * shape_.columns));
    const std::uint64_t count = std::min(perChunk, shape_.rows - next_);
    values_.resize(static_cast<std::size_t>(count * shape_.columns));
    try {
        reader_.ReadRows(dataset_, next_, count, values_);
    } catch (const hdf5file::Error& e) {
        throw CommandError(e.what());
    }
    const std::size_t bytes = values_.size() * sizeof(double);
    chunk.buffer.resize(bytes);
    std::memcpy(chunk.buffer.data(), values_.data(), bytes); // the host's order: little-endian
    chunk.begin = 0;
    chunk.end = bytes;
    chunk.flush = false;
    chunk.endProblem = ChunkBytes::EndProblem::None;
    next_ += count;
    // Progress is the share of rows read: 50 of 200 rows with inputBytes 1000 gives 250. Doubles
    // avoid overflow in the product.
    chunk.readUpTo =
        static_cast<std::uint64_t>(static_cast<double>(inputBytes) * static_cast<double>(next_) /
                                   static_cast<double>(shape_.rows));
    return true;
}

} // namespace veltrox_cli
