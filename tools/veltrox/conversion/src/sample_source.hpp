// Where the samples of a conversion come from: CSV text, raw binary values,
// or a dataset of an HDF5 file.  A source cuts its input into chunks on the
// reading thread and parses each chunk's bytes into samples on any worker
// thread; what lies before the samples (a header, a file's length) is read
// and checked when the source is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "chunk.hpp"
#include "command_error.hpp"
#include <recording/layout.hpp>
#include <recording/problem.hpp>

namespace veltrox_cli {

class SampleSource {
public:
    explicit SampleSource(std::string name) : name_(std::move(name)) {}
    virtual ~SampleSource() = default;
    SampleSource(const SampleSource&) = delete;
    SampleSource& operator=(const SampleSource&) = delete;

    // Values per sample, the time not counted.
    virtual std::size_t channels() const = 0;
    // Each sample comes with its time: a text (CSV) or seconds (binary).
    virtual bool hasTimeColumn() const = 0;
    // The times are texts (in chunk.rows.times), not seconds (in chunk.timeValues).
    virtual bool timesAreText() const { return false; }
    // The time column's title in CSV output.
    virtual std::string timeTitle() const { return "time"; }
    // How the times read as seconds: the unit the time column names (binary
    // times are seconds); a refusal of a unit that is none.
    virtual recording::Problem timeReading(recording::TimeReading& reading) const {
        reading = recording::TimeReading{.unit = recording::TimeUnit::Seconds, .assumed = false};
        return {};
    }
    // The time column's field in a sample, from 1, for messages.
    virtual std::size_t timeField() const { return 1; }
    // The time column read as numbers, in words, for messages.
    virtual std::string describeTimeColumn(const recording::TimeReading&) const {
        return "time column 1 in s";
    }
    // The line (text) or sample (binary) of the first sample, from 1.
    virtual std::uint64_t firstPlace() const { return 1; }

    // The next chunk's bytes; false when the input has ended.  The reading thread only.
    virtual bool read(Chunk& chunk) = 0;
    // A point to come back to: the chunks after it are read again after rewind().
    virtual void mark() = 0;
    virtual void rewind() = 0;

    // Parses a chunk's bytes into samples, up to the first refused, whose
    // problem it records.  Any thread, several chunks at once.
    virtual void parse(Chunk& chunk) const = 0;
    // The place of a chunk's row, from the chunk's first: its line within
    // the chunk (text), or the row (binary).
    virtual std::uint64_t placeOfRow(const Chunk& chunk, std::size_t row) const {
        (void)chunk;
        return row;
    }
    // Throws CommandError for what stopped the input right after chunk,
    // whose next line or sample is at place after.
    virtual void checkEnd(const Chunk& chunk, std::uint64_t after) const = 0;

    // What messages call the input, and the place n in it: "line n" or "sample n".
    const std::string& name() const { return name_; }
    virtual std::string where(std::uint64_t place) const {
        return "sample " + std::to_string(place);
    }
    [[noreturn]] void fail(std::uint64_t place, const std::string& what) const {
        throw CommandError(name_ + ": " + where(place) + ": " + what);
    }
    [[noreturn]] void failWhole(const std::string& what) const {
        throw CommandError(name_ + ": " + what);
    }

private:
    std::string name_;
};

} // namespace veltrox_cli
