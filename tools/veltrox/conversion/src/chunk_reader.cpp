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

recording::WholeLines ChunkReader::whole(std::string_view bytes, bool atEnd) const {
    if (recordBytes_ != 0) {
        return {0, bytes.size() / recordBytes_ * recordBytes_};
    }
    return lines_.whole(bytes, atEnd);
}

bool ChunkReader::read(ChunkBytes& chunk) {
    using End = ChunkBytes::EndProblem;
    if (stopped_) {
        return false;
    }
    chunk.endProblem = End::None;
    const bool file = in_.isFile();
    const std::string& carry = lines_.carry();
    std::size_t length = carry.size();
    growTo(chunk.buffer, length + kChunk);
    std::memcpy(chunk.buffer.data(), carry.data(), length);
    const auto bytes = [&] { return std::string_view(chunk.buffer.data(), length); };
    recording::WholeLines lines = whole(bytes(), atEnd_);
    // A line too long to hold ends the chunk before it.
    const auto overlong = [&] {
        const std::size_t at =
            recordBytes_ == 0 ? lines_.overlong(bytes(), lines) : std::string_view::npos;
        if (at != std::string_view::npos) {
            chunk.endProblem = End::LongLine;
            lines.end = at;
        }
        return at != std::string_view::npos;
    };
    while (!atEnd_ && !overlong()) {
        const bool some = lines.end > lines.begin;
        if (some && (length >= kChunk || (!file && in_.idle()))) {
            break;
        }
        const std::size_t want = length < kChunk ? kChunk - length : kChunk;
        growTo(chunk.buffer, length + want);
        char* to = chunk.buffer.data() + length;
        const std::size_t n = file ? in_.readFull(to, want) : in_.readSome(to, want);
        consumed_ += n;
        length += n;
        atEnd_ = n == 0 || (file && n < want);
        lines = whole(bytes(), atEnd_);
    }
    if (atEnd_ && chunk.endProblem == End::None) {
        overlong();
    }
    if (atEnd_ && chunk.endProblem == End::None && recordBytes_ != 0 && length != lines.end) {
        chunk.endProblem = End::CutSample;
    }
    if (chunk.endProblem != End::None) {
        stopped_ = true;
    } else {
        lines_.keep(bytes(), lines.end);
    }
    chunk.begin = lines.begin;
    chunk.end = lines.end;
    chunk.length = length;
    chunk.readUpTo = consumed_ - lines_.carry().size();
    chunk.flush = !file && (atEnd_ || in_.idle());
    return lines.end > lines.begin || chunk.endProblem != End::None;
}

void ChunkReader::unread(const ChunkBytes& chunk, std::size_t from) {
    // The chunk's bytes still hold what was kept after it: keep from earlier.
    lines_.keep(std::string_view(chunk.buffer.data(), chunk.length), from);
    stopped_ = false; // a line too long after the first lines is found again
}

void ChunkReader::mark() {
    in_.mark();
    mark_ = Mark{lines_.state(), consumed_};
}

void ChunkReader::rewind() {
    in_.rewind();
    lines_.restore(mark_.lines);
    consumed_ = mark_.consumed;
    atEnd_ = false;
    stopped_ = false;
}

} // namespace veltrox_cli
