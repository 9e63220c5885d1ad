#include <recording/lines.hpp>

#include <algorithm>
#include <cstring>

namespace recording {
namespace {

// The first c at or after from in text, or text.size().
std::size_t find(std::string_view text, std::size_t from, char c) noexcept {
    if (from >= text.size()) {
        return text.size();
    }
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? text.size()
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

} // namespace

std::size_t byteOrderMarkLength(std::string_view text) noexcept {
    return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// Each kind of line end is looked for with memchr and the hit kept until the
// cursor passes it: a file with one kind of line end costs one scan for it
// and one fruitless scan for the other.
LineCursor::LineCursor(std::string_view text) noexcept
    : text_(text), nextLf_(find(text, 0, '\n')), nextCr_(find(text, 0, '\r')) {}

bool LineCursor::next(std::string_view& line) noexcept {
    if (pos_ >= text_.size()) {
        return false;
    }
    if (nextLf_ < pos_) {
        nextLf_ = find(text_, pos_, '\n');
    }
    if (nextCr_ < pos_) {
        nextCr_ = find(text_, pos_, '\r');
    }
    const std::size_t end = std::min(nextLf_, nextCr_);
    line = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (end < text_.size()) {
        pos_ += text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n' ? 2 : 1;
    }
    ++lines_;
    return true;
}

WholeLines wholeLines(std::string_view piece, bool afterCarriageReturn) noexcept {
    WholeLines whole;
    whole.begin = afterCarriageReturn && !piece.empty() && piece.front() == '\n' ? 1 : 0;
    const std::size_t last = piece.find_last_of("\r\n");
    whole.end = last == std::string_view::npos || last < whole.begin ? whole.begin : last + 1;
    return whole;
}

WholeLines LineChunker::whole(std::string_view piece, bool atEnd) const noexcept {
    WholeLines w = wholeLines(piece, afterCarriageReturn_);
    if (atEnd) {
        w.end = std::max(w.begin, piece.size());
    }
    w.end = std::max(w.begin, w.end);
    return w;
}

std::size_t LineChunker::overlong(std::string_view piece, WholeLines whole) const noexcept {
    if (whole.end - whole.begin > longest_ &&
        piece.substr(whole.begin, longest_ + 1).find_first_of("\r\n") == std::string_view::npos) {
        return whole.begin;
    }
    return piece.size() - whole.end > longest_ ? whole.end : std::string_view::npos;
}

void LineChunker::keep(std::string_view piece, std::size_t from) {
    if (from > 0) {
        afterCarriageReturn_ = piece[from - 1] == '\r';
    }
    if (piece.data() == carry_.data()) {
        carry_.erase(0, from);
    } else {
        carry_.assign(piece.substr(from));
    }
}

std::uint64_t countLineEnds(std::string_view text) noexcept {
    std::uint64_t ends = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    for (std::size_t cr = find(text, 0, '\r'); cr < text.size(); cr = find(text, cr + 1, '\r')) {
        if (cr + 1 == text.size() || text[cr + 1] != '\n') {
            ++ends; // a CR alone ends a line; one before an LF shares that LF's line end
        }
    }
    return ends;
}

} // namespace recording
