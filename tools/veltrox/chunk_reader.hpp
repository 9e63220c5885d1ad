// The input of a conversion cut into chunks that can be read on their own:
// whole lines of text, or whole samples of binary values.  A file is read
// a full chunk at a time.  A pipe's chunk ends once it is full, or as soon
// as nothing more has arrived and it holds a whole line or sample, so that
// a line that comes alone is converted at once while a stream in bulk is
// read in full chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "input_stream.hpp"

namespace veltrox_cli {

// The bytes of one chunk, as the reader leaves them.
struct ChunkBytes {
    std::string buffer;     // its bytes are the first length of this buffer
    std::size_t length = 0;
    std::uint64_t readUpTo = 0; // bytes of the input up to its end
    bool flush = false;         // the input was idle after it: write its results out at once
    // What stops the input right after this chunk: a line too long, a
    // sample cut short.  Nothing when the input goes on or ends well.
    std::optional<std::string> endProblem;
};

class ChunkReader {
public:
    // recordBytes 0: text, cut at line ends; otherwise binary samples of that many bytes.
    ChunkReader(InputStream& input, std::size_t recordBytes);

    // Text: the bytes read before the chunks begin (the first lines, read by
    // the caller), taken as the start of the first chunk.
    void putBack(std::string_view bytes) { carry_.assign(bytes); }

    // The next chunk; false when the input has ended, or stopped with the
    // previous chunk's endProblem.
    bool read(ChunkBytes& chunk);

    // A point the reader can come back to: the chunks after it are read
    // again after rewind().
    void mark();
    void rewind();

    // The longest line accepted: memory stays bounded whatever the input.
    static constexpr std::size_t kMaxLine = 1 << 20;
    // A chunk is about this many bytes.
    static constexpr std::size_t kChunk = 256 << 10;

private:
    std::size_t completeLength(std::string_view bytes) const;

    InputStream& in_;
    std::size_t recordBytes_;
    std::string carry_; // the start of a line or sample not yet complete
    bool dropLineFeed_ = false; // the last chunk ended with a carriage return
    bool atEnd_ = false;
    bool stopped_ = false;
    std::uint64_t consumed_ = 0;

    struct Mark {
        std::string carry;
        bool dropLineFeed = false;
        std::uint64_t consumed = 0;
    } mark_;
};

} // namespace veltrox_cli
