#include "chunk_reader.hpp"

#include <algorithm>
#include <cstring>

namespace veltrox_cli {
namespace {

// Makes buffer at least n bytes long, keeping its contents; a buffer that
// is long enough already is left alone, so that its bytes are written once.
void growTo(std::string& buffer, std::size_t n) {
    if (buffer.size() < n) {
        buffer.resize(std::max(n, buffer.size() + buffer.size() / 2));
    }
}

} // namespace

ChunkReader::ChunkReader(InputStream& input, std::size_t recordBytes)
    : in_(input), recordBytes_(recordBytes) {}

// The bytes of whole lines or samples at the start of bytes.  A carriage
// return as the last byte ends its line too: the line feed that may follow
// it in the next read is then dropped.
std::size_t ChunkReader::completeLength(std::string_view bytes) const {
    if (recordBytes_ != 0) {
        return bytes.size() / recordBytes_ * recordBytes_;
    }
    const std::size_t last = bytes.find_last_of("\r\n");
    return last == std::string_view::npos ? 0 : last + 1;
}

bool ChunkReader::read(ChunkBytes& chunk) {
    if (stopped_) {
        return false;
    }
    chunk.endProblem.reset();
    const bool file = in_.isFile();
    std::size_t length = carry_.size();
    growTo(chunk.buffer, length + kChunk);
    std::memcpy(chunk.buffer.data(), carry_.data(), length);
    carry_.clear();
    std::size_t complete = completeLength(std::string_view(chunk.buffer.data(), length));
    while (!atEnd_) {
        if (complete > 0 && (length >= kChunk || (!file && in_.idle()))) {
            break;
        }
        if (recordBytes_ == 0 && length - complete > kMaxLine) {
            chunk.endProblem = "longer than " + std::to_string(kMaxLine) + " bytes";
            break;
        }
        const std::size_t want = length < kChunk ? kChunk - length : kChunk;
        growTo(chunk.buffer, length + want);
        char* to = chunk.buffer.data() + length;
        std::size_t n = file ? in_.readFull(to, want) : in_.readSome(to, want);
        consumed_ += n;
        atEnd_ = n == 0 || (file && n < want);
        if (dropLineFeed_ && n > 0) {
            dropLineFeed_ = false;
            if (*to == '\n') {
                std::memmove(to, to + 1, --n);
            }
        }
        length += n;
        complete = completeLength(std::string_view(chunk.buffer.data(), length));
    }
    if (atEnd_ && !chunk.endProblem) {
        if (recordBytes_ == 0) {
            complete = length; // the last line may lack its line end
        } else if (length != complete) {
            chunk.endProblem = "the input ends inside this sample (" +
                               std::to_string(length - complete) + " of " +
                               std::to_string(recordBytes_) + " bytes)";
        }
    }
    if (chunk.endProblem) {
        stopped_ = true;
    } else {
        carry_.assign(chunk.buffer.data() + complete, length - complete);
    }
    if (recordBytes_ == 0 && complete > 0 && chunk.buffer[complete - 1] == '\r' && !atEnd_) {
        dropLineFeed_ = carry_.empty();
    }
    chunk.length = complete;
    chunk.readUpTo = consumed_ - carry_.size();
    chunk.flush = !file && (atEnd_ || in_.idle());
    return complete > 0 || chunk.endProblem.has_value();
}

void ChunkReader::mark() {
    in_.mark();
    mark_ = Mark{carry_, dropLineFeed_, consumed_};
}

void ChunkReader::rewind() {
    in_.rewind();
    carry_ = mark_.carry;
    dropLineFeed_ = mark_.dropLineFeed;
    consumed_ = mark_.consumed;
    atEnd_ = false;
    stopped_ = false;
}

} // namespace veltrox_cli
