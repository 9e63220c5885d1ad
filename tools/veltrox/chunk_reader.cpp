/*
 * Cuts an input into chunks that end at a line end or sample boundary and holds back the
 * incomplete tail. Each read() starts from the bytes carried over, reads until it has something
 * whole to hand out, and carries the rest to the next call. Once a chunk reports an end problem,
 * later calls return false until rewind() goes back to the state that mark() saved.
 */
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

recording::WholeLines ChunkReader::whole(std::string_view bytes) const {
    if (recordBytes_ != 0) {
        // The division rounds down to whole samples: 100 bytes of 24-byte samples give an end of
        // 96 and leave 4 to carry.
        return {0, bytes.size() / recordBytes_ * recordBytes_};
    }
    return recording::wholeLines(bytes, afterCarriageReturn_);
}

bool ChunkReader::read(ChunkBytes& chunk) {
    using End = ChunkBytes::EndProblem;
    if (stopped_) {
        return false;
    }
    chunk.endProblem = End::None;
    const bool file = in_.isFile();
    std::size_t length = carry_.size();
    growTo(chunk.buffer, length + kChunk);
    std::memcpy(chunk.buffer.data(), carry_.data(), length);
    carry_.clear();
    recording::WholeLines lines = whole(std::string_view(chunk.buffer.data(), length));
    while (!atEnd_) {
        const bool some = lines.end > lines.begin;
        if (some && (length >= kChunk || (!file && in_.idle()))) {
            break;
        }
        if (recordBytes_ == 0 && length - std::max(lines.begin, lines.end) > kMaxLine) {
            chunk.endProblem = End::LongLine;
            break;
        }
        const std::size_t want = length < kChunk ? kChunk - length : kChunk;
        growTo(chunk.buffer, length + want);
        char* to = chunk.buffer.data() + length;
        const std::size_t n = file ? in_.readFull(to, want) : in_.readSome(to, want);
        consumed_ += n;
        length += n;
        // A file has ended when it yields less than was asked for; a pipe may deliver less at any
        // time, so only zero bytes end it.
        atEnd_ = n == 0 || (file && n < want);
        lines = whole(std::string_view(chunk.buffer.data(), length));
    }
    if (atEnd_ && chunk.endProblem == End::None) {
        if (recordBytes_ == 0) {
            lines.end = std::max(lines.begin, length); // the last line may lack its end
        } else if (length != lines.end) {
            chunk.endProblem = End::CutSample;
        }
    }
    lines.end = std::max(lines.begin, lines.end);
    if (chunk.endProblem != End::None) {
        stopped_ = true;
    } else {
        carry_.assign(chunk.buffer.data() + lines.end, length - lines.end);
        // A CR LF pair may be split between two chunks; the flag tells the next wholeLines() call
        // that a carriage return came just before.
        afterCarriageReturn_ =
            recordBytes_ == 0 && lines.end > 0 && chunk.buffer[lines.end - 1] == '\r';
    }
    chunk.begin = lines.begin;
    chunk.end = lines.end;
    chunk.readUpTo = consumed_ - carry_.size();
    chunk.flush = !file && (atEnd_ || in_.idle());
    // An empty chunk with an end problem still counts as read, or the caller would take the stop
    // for a normal end.
    return lines.end > lines.begin || chunk.endProblem != End::None;
}

void ChunkReader::mark() {
    in_.mark();
    mark_ = Mark{carry_, afterCarriageReturn_, consumed_};
}

void ChunkReader::rewind() {
    in_.rewind();
    carry_ = mark_.carry;
    afterCarriageReturn_ = mark_.afterCarriageReturn;
    consumed_ = mark_.consumed;
    atEnd_ = false;
    stopped_ = false;
}

} // namespace veltrox_cli
