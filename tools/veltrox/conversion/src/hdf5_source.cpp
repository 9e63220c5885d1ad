/*
 * Reads a dataset in runs of rows and hands them on as raw bytes of doubles, so that parse() can
 * use the same routine as binary input. The constructor checks the dataset's shape and sets
 * shape_, which parse() relies on; read() moves next_ forward. A mark is just a row number, since
 * each read names the row it starts from.
 */
#include "hdf5_source.hpp"

#include <algorithm>
#include <cstring>

#include "binary_source.hpp"
#include "chunk_reader.hpp"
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

Hdf5Source::Hdf5Source(const std::string& path, const std::string& dataset, bool timeColumn,
                       std::uint64_t fileBytes)
    : SampleSource(path), reader_(openReader(path)), dataset_(dataset), fileBytes_(fileBytes) {
    try {
        dims_ = reader_.DatasetShape(dataset);
    } catch (const hdf5file::Error& e) {
        throw CommandError(std::string(e.what()) + " (--dataset " + dataset + ")");
    }
    const std::size_t columns = static_cast<std::size_t>(dims_.columns);
    const std::size_t time = timeColumn ? 1 : 0;
    // This also keeps columns - time below from wrapping round: one column with a time column
    // gives 1 <= 1 and is refused.
    if (columns <= time) {
        failWhole("dataset " + dataset + ": " + std::to_string(columns) +
                  " columns, no room for voltages");
    }
    if (dims_.rows == 0) {
        failWhole("dataset " + dataset + ": no samples");
    }
    shape_.values = columns - time;
    shape_.timeColumn = timeColumn;
    shape_.valueBytes = 8;
}

// The next rows as f64 bytes in the host's order, as binary input holds them.
bool Hdf5Source::read(Chunk& chunk) {
    if (next_ >= dims_.rows || dims_.columns == 0) {
        return false;
    }
    // At least one row, so that a row wider than kChunk still moves next_ forward; with 7 columns
    // a row takes 56 bytes.
    const std::uint64_t perChunk =
        std::max<std::uint64_t>(1, ChunkReader::kChunk / (8 * dims_.columns));
    const std::uint64_t count = std::min(perChunk, dims_.rows - next_);
    rowValues_.resize(static_cast<std::size_t>(count * dims_.columns));
    try {
        reader_.ReadRows(dataset_, next_, count, rowValues_);
    } catch (const hdf5file::Error& e) {
        throw CommandError(e.what());
    }
    const std::size_t bytes = rowValues_.size() * sizeof(double);
    chunk.buffer.resize(bytes);
    std::memcpy(chunk.buffer.data(), rowValues_.data(), bytes);
    chunk.begin = 0;
    chunk.end = bytes;
    chunk.flush = false;
    chunk.endProblem = ChunkBytes::EndProblem::None;
    next_ += count;
    // Worked out in double because the product of file size and row number could overflow 64 bits.
    // With 8000 bytes and 250 of 1000 rows read, it gives 2000.
    chunk.readUpTo =
        static_cast<std::uint64_t>(static_cast<double>(fileBytes_) * static_cast<double>(next_) /
                                   static_cast<double>(dims_.rows));
    return true;
}

void Hdf5Source::parse(Chunk& chunk) const {
    parseBinarySamples(chunk.bytes(), shape_, chunk);
}

} // namespace veltrox_cli
