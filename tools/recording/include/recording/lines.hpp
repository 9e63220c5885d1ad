// Cutting a recording into lines: LF, CR LF and CR each end one line, the
// same however the bytes arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace recording {

inline constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// 3 when text starts with the UTF-8 byte order mark, else 0.  Only the start
// of a recording may carry it, and it is skipped once: StartReader skips it
// on the first line it is fed, so a reader hands that line over as it is and
// uses this only when it reads the same line again as a sample.
std::size_t byteOrderMarkLength(std::string_view text) noexcept;

// Walks the lines of a buffer of whole lines (the last may lack its end).
// Two scans over the buffer at most (one per line end character), whatever
// the line ends.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) noexcept;

    // The next line without its end; false past the last line.
    bool next(std::string_view& line) noexcept;
    // Lines handed out so far.
    std::uint64_t lines() const noexcept { return lines_; }
    // Where the rest begins.
    std::size_t offset() const noexcept { return pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t nextLf_ =
        0; // next LF at or after pos_ (text_.size() when none); valid when >= pos_
    std::size_t nextCr_ = 0;
    std::uint64_t lines_ = 0;
};

// Where the whole lines of a piece of input lie, for a reader that takes the
// input in chunks: [begin, end).  begin is 1 when the piece starts with the
// LF of a CR LF whose CR ended the previous piece (afterCarriageReturn), else
// 0; end is just past the last line end in the piece (0 when it has none;
// a CR as the last byte ends a line).  The caller keeps piece[end, size) for
// the next piece and passes afterCarriageReturn = (end > 0 && piece[end-1]
// is CR) along with it.
struct WholeLines {
    std::size_t begin = 0;
    std::size_t end = 0;
};
WholeLines wholeLines(std::string_view piece, bool afterCarriageReturn) noexcept;

// The line ends in text (CR LF counting once).
std::uint64_t countLineEnds(std::string_view text) noexcept;

// Cuts a stream into lines without ever holding more than one line of a
// bounded length, so that input without line ends cannot exhaust memory.
class LineSplitter {
public:
    // Lines longer than limit bytes (without their end) are not kept.
    explicit LineSplitter(std::size_t limit) : limit_(limit) {}

    // Hands each complete line of data to onLine(std::string_view) and each
    // line that was too long to onTooLong(); the rest waits for more data.
    // A line ended by CR is handed on at once; an LF that follows it, in
    // this piece or the next, belongs to the same line end.
    template <class OnLine, class OnTooLong>
    void feed(std::string_view data, OnLine&& onLine, OnTooLong&& onTooLong);

    // At the end of the stream: the last line when it had no line end.
    template <class OnLine, class OnTooLong>
    void finish(OnLine&& onLine, OnTooLong&& onTooLong);

    std::size_t limit() const noexcept { return limit_; }

private:
    std::size_t limit_;
    std::string partial_;
    bool overlong_ = false;            // the current line is over the limit: skip to its end
    bool afterCarriageReturn_ = false; // the last line ended with a CR
};

template <class OnLine, class OnTooLong>
void LineSplitter::feed(std::string_view data, OnLine&& onLine, OnTooLong&& onTooLong) {
    if (afterCarriageReturn_ && !data.empty()) {
        afterCarriageReturn_ = false;
        if (data.front() == '\n') {
            data.remove_prefix(1);
        }
    }
    while (!data.empty()) {
        const std::size_t end = data.find_first_of("\r\n");
        const std::string_view piece = data.substr(0, end);
        if (!overlong_) {
            if (partial_.size() + piece.size() > limit_) {
                overlong_ = true;
                partial_.clear();
            } else if (end != std::string_view::npos && partial_.empty()) {
                onLine(piece); // the common case: a whole line in one piece, no copy
            } else {
                partial_.append(piece);
            }
        }
        if (end == std::string_view::npos) {
            return;
        }
        if (overlong_) {
            onTooLong();
        } else if (!partial_.empty()) {
            onLine(std::string_view(partial_));
        }
        partial_.clear();
        overlong_ = false;
        std::size_t after = end + 1;
        if (data[end] == '\r') {
            if (after == data.size()) {
                afterCarriageReturn_ = true;
            } else if (data[after] == '\n') {
                ++after;
            }
        }
        data.remove_prefix(after);
    }
}

template <class OnLine, class OnTooLong>
void LineSplitter::finish(OnLine&& onLine, OnTooLong&& onTooLong) {
    if (overlong_) {
        onTooLong();
    } else if (!partial_.empty()) {
        onLine(std::string_view(partial_));
    }
    partial_.clear();
    overlong_ = false;
    afterCarriageReturn_ = false;
}

} // namespace recording
