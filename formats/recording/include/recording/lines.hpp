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

// The longest line a reader holds, without its end: memory stays bounded
// whatever the input, a line without an end included.
inline constexpr std::size_t kLongestLine = 1 << 20;

// Cuts input that arrives in pieces into whole lines: the one owner of what
// passes from one piece to the next, the start of a line not yet complete
// (the carry) and a CR that ended the last piece (whose LF may open the
// next), and of the longest line.  The caller reads into a buffer of its
// own, the carry first:
//
//     piece = chunker.carry() + bytes read
//     WholeLines w = chunker.whole(piece, atEnd)   // the lines to read
//     if (chunker.overlong(piece, w)) ...          // a line too long to hold
//     chunker.keep(piece, w.end)                   // the rest waits
class LineChunker {
public:
    explicit LineChunker(std::size_t longestLine = kLongestLine) noexcept : longest_(longestLine) {}

    // What the next piece starts with.
    const std::string& carry() const noexcept { return carry_; }

    // Where the whole lines of piece lie (wholeLines, with the CR the last
    // piece ended with); at the end of the input (atEnd) the last line needs
    // no end.
    WholeLines whole(std::string_view piece, bool atEnd) const noexcept;

    // Where a line begins that holds more bytes than the longest line: the
    // first whole line (which may have begun in the carry) or the rest after
    // the whole lines; npos when there is none.  The whole lines before it
    // can be read.  (A line after the first is no longer than the bytes read
    // at once: a caller that reads more than the longest line at once
    // measures its lines itself.)
    std::size_t overlong(std::string_view piece, WholeLines whole) const noexcept;

    // Ends the piece at from, a line start in it (whole.end, or an earlier
    // line start to read the lines from there again): piece[from, size)
    // becomes the carry.  piece may be the carry itself.
    void keep(std::string_view piece, std::size_t from);

    // What the chunker holds between pieces, to come back to.
    struct State {
        std::string carry;
        bool afterCarriageReturn = false;
    };
    State state() const { return {carry_, afterCarriageReturn_}; }
    void restore(State state) {
        carry_ = std::move(state.carry);
        afterCarriageReturn_ = state.afterCarriageReturn;
    }

    std::size_t longestLine() const noexcept { return longest_; }

private:
    std::size_t longest_;
    std::string carry_;
    bool afterCarriageReturn_ = false; // the last piece ended with a CR
};

// Cuts a stream into lines, one by one, through a LineChunker: lines longer
// than its longest line are not kept but reported.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t limit = kLongestLine) : chunker_(limit) {}

    // Hands each complete line of data to onLine(std::string_view) and each
    // line that was too long to onTooLong(); the rest waits for more data.
    // A line ended by CR is handed on at once; an LF that follows it, in
    // this piece or the next, belongs to the same line end.
    template <class OnLine, class OnTooLong>
    void feed(std::string_view data, OnLine&& onLine, OnTooLong&& onTooLong) {
        piece_ = chunker_.carry();
        piece_.append(data);
        hand(false, onLine, onTooLong);
    }

    // At the end of the stream: the last line when it had no line end.
    template <class OnLine, class OnTooLong>
    void finish(OnLine&& onLine, OnTooLong&& onTooLong) {
        piece_ = chunker_.carry();
        hand(true, onLine, onTooLong);
        if (overlong_) {
            onTooLong();
        }
        overlong_ = false;
        chunker_.restore({});
    }

    std::size_t limit() const noexcept { return chunker_.longestLine(); }

private:
    template <class OnLine, class OnTooLong>
    void hand(bool atEnd, OnLine& onLine, OnTooLong& onTooLong) {
        const WholeLines whole = chunker_.whole(piece_, atEnd);
        LineCursor cursor(std::string_view(piece_).substr(whole.begin, whole.end - whole.begin));
        std::string_view line;
        while (cursor.next(line)) {
            if (overlong_ || line.size() > limit()) {
                overlong_ = false;
                onTooLong();
            } else {
                onLine(line);
            }
        }
        if (piece_.size() - whole.end > limit()) {
            overlong_ = true; // drop what came of it; its end ends it
            chunker_.keep(piece_, piece_.size());
        } else {
            chunker_.keep(piece_, whole.end);
        }
    }

    LineChunker chunker_;
    std::string piece_;
    bool overlong_ = false; // the line being read is over the limit: skip to its end
};

} // namespace recording
