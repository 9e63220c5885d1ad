// Samples from CSV text: whole lines cut by a ChunkReader and read by the
// recording's rules.  The lines before the first sample (a header, comments)
// are read when the source is made, and give the layout every chunk is
// read with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "chunk_reader.hpp"
#include "input_stream.hpp"
#include "sample_source.hpp"
#include <recording/recording.hpp>

namespace veltrox_cli {

class CsvSource : public SampleSource {
public:
    // Reads the first lines; throws CommandError naming the line refused,
    // or the input when it holds no samples.
    CsvSource(InputStream& input, const recording::Shape& shape);

    std::size_t channels() const override { return layout_.valueCount(); }
    bool hasTimeColumn() const override { return layout_.time.has_value(); }
    bool timesAreText() const override { return true; }
    std::string timeTitle() const override;
    recording::Problem timeReading(recording::TimeReading& reading) const override {
        return recording::readTimeUnit(layout_, reading);
    }
    std::size_t timeField() const override { return layout_.time.value_or(0) + 1; }
    std::string describeTimeColumn(const recording::TimeReading& reading) const override {
        return recording::describeTimeColumn(layout_, reading);
    }
    std::uint64_t firstPlace() const override { return firstLine_; }

    bool read(Chunk& chunk) override { return reader_.read(chunk); }
    void mark() override { reader_.mark(); }
    void rewind() override { reader_.rewind(); }

    void parse(Chunk& chunk) const override;
    std::uint64_t placeOfRow(const Chunk& chunk, std::size_t row) const override {
        return chunk.rows.lineOfRow[row];
    }
    void checkEnd(const Chunk& chunk, std::uint64_t after) const override;
    std::string where(std::uint64_t place) const override {
        return "line " + std::to_string(place);
    }

    const recording::Layout& layout() const { return layout_; }

private:
    void readStart(const recording::Shape& shape);
    const recording::Column* timeColumn() const;

    ChunkReader reader_;
    recording::Layout layout_;
    std::uint64_t firstLine_ = 1;
};

} // namespace veltrox_cli
