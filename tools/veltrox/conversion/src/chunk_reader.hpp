// The input of a conversion cut into chunks that can be read on their own:
// whole lines of text, or whole samples of binary values.  A file is read
// a full chunk at a time.  A pipe's chunk ends once it is full, or as soon
// as nothing more has arrived and it holds a whole line or sample, so that
// a line that comes alone is converted at once while a stream in bulk is
// read in full chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "input_stream.hpp"
#include <recording/lines.hpp>

namespace veltrox_cli {

// The bytes of one chunk, as the reader leaves them.
struct ChunkBytes {
    std::string buffer; // its bytes are [begin, end) of this buffer
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t length = 0;     // bytes in the buffer: the chunk's, then what waits for the next
    std::uint64_t readUpTo = 0; // bytes of the input up to its end
    bool flush = false;         // the input was idle after it: write its results out at once
    // What stops the input right after this chunk; None when it goes on or ends well.
    enum class EndProblem { None, LongLine, CutSample } endProblem = EndProblem::None;

    std::string_view bytes() const { return std::string_view(buffer).substr(begin, end - begin); }
};

class ChunkReader {
public:
    // recordBytes 0: text, cut at line ends; otherwise binary samples of that many bytes.
    ChunkReader(InputStream& input, std::size_t recordBytes);

    // The next chunk; false when the input has ended, or stopped with the
    // previous chunk's end problem.
    bool read(ChunkBytes& chunk);

    // Text: the lines of chunk (the last read) from from on, a line start
    // within it, are read again as the start of the next chunk, together
    // with what came after them (after the first lines were read apart).
    void unread(const ChunkBytes& chunk, std::size_t from);

    // A point the reader can come back to: the chunks after it are read
    // again after rewind().
    void mark();
    void rewind();

    // The longest line accepted: memory stays bounded whatever the input.
    static constexpr std::size_t kMaxLine = recording::kLongestLine;
    // A chunk is about this many bytes.
    static constexpr std::size_t kChunk = 256 << 10;

    // Bytes of the input read so far.
    std::uint64_t consumed() const { return consumed_; }

private:
    // Where the whole lines or samples of bytes lie.
    recording::WholeLines whole(std::string_view bytes, bool atEnd) const;

    InputStream& in_;
    std::size_t recordBytes_;
    // The start of a line (the line chunker's carry) or of a sample not yet
    // complete; a binary sample's carry goes through it as well.
    recording::LineChunker lines_;
    bool atEnd_ = false;
    bool stopped_ = false;
    std::uint64_t consumed_ = 0;

    struct Mark {
        recording::LineChunker::State lines;
        std::uint64_t consumed = 0;
    } mark_;
};

} // namespace veltrox_cli
