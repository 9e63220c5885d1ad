// Lines: LF, CR LF and CR each end one line, in a buffer, across the pieces
// of a stream and in a bounded splitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <recording/lines.hpp>

namespace {

using Lines = std::vector<std::string>;

Lines cursorLines(std::string_view text) {
    Lines lines;
    recording::LineCursor cursor(text);
    std::string_view line;
    while (cursor.next(line)) {
        lines.emplace_back(line);
    }
    EXPECT_EQ(cursor.lines(), lines.size());
    EXPECT_EQ(cursor.offset(), text.size());
    return lines;
}

struct LineCase {
    const char* text;
    Lines lines;
    std::uint64_t ends;
};

const LineCase kLineCases[] = {
    {"", {}, 0},
    {"a", {"a"}, 0},
    {"a\n", {"a"}, 1},
    {"\n", {""}, 1},
    {"a\nb", {"a", "b"}, 1},
    {"a\r\nb\r\n", {"a", "b"}, 2},
    {"a\rb\r", {"a", "b"}, 2},
    {"a\r\rb", {"a", "", "b"}, 2},
    {"a\n\rb", {"a", "", "b"}, 2},
    {"a\r\n\nb\r", {"a", "", "b"}, 3},
    {"\r\n\r\n", {"", ""}, 2},
};

TEST(LineCursor, EachLineEndEndsOneLine) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(cursorLines(c.text), c.lines);
        EXPECT_EQ(recording::countLineEnds(c.text), c.ends);
    }
}

// Pieces cut anywhere, the whole lines of each taken as wholeLines says: the
// same lines as the text in one buffer, a CR LF cut between two pieces too.
TEST(WholeLines, SameLinesWhereverTheTextIsCut) {
    for (const LineCase& c : kLineCases) {
        const std::string text = c.text;
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            SCOPED_TRACE(testing::PrintToString(text) + " cut at " + std::to_string(cut));
            Lines lines;
            std::string pending;
            bool afterCr = false;
            for (const std::string& piece : {text.substr(0, cut), text.substr(cut)}) {
                pending += piece;
                const recording::WholeLines whole = recording::wholeLines(pending, afterCr);
                for (const std::string& l : cursorLines(
                         std::string_view(pending).substr(whole.begin, whole.end - whole.begin))) {
                    lines.push_back(l);
                }
                afterCr = whole.end > 0 && pending[whole.end - 1] == '\r';
                pending.erase(0, whole.end);
            }
            for (const std::string& l : cursorLines(pending)) {
                lines.push_back(l);
            }
            EXPECT_EQ(lines, c.lines);
        }
    }
}

TEST(WholeLines, EndsAfterTheLastLineEnd) {
    EXPECT_EQ(recording::wholeLines("1,2\n3,", false).end, 4u);
    EXPECT_EQ(recording::wholeLines("1,2", false).end, 0u);
    EXPECT_EQ(recording::wholeLines("1\r2\r", false).end, 4u);
    const recording::WholeLines lf = recording::wholeLines("\n1\n", true);
    EXPECT_EQ(lf.begin, 1u);
    EXPECT_EQ(lf.end, 3u);
    EXPECT_EQ(recording::wholeLines("\n1\n", false).begin, 0u);
}

TEST(ByteOrderMark, OnlyAtTheStart) {
    EXPECT_EQ(recording::byteOrderMarkLength("\xef\xbb\xbf"
                                             "1,2"),
              3u);
    EXPECT_EQ(recording::byteOrderMarkLength("1,2"), 0u);
    EXPECT_EQ(recording::byteOrderMarkLength("\xef\xbb"), 0u);
}

Lines split(recording::LineSplitter& splitter, const std::vector<std::string>& chunks) {
    Lines lines;
    const auto onLine = [&](std::string_view line) { lines.emplace_back(line); };
    const auto onTooLong = [&] { lines.emplace_back("<too long>"); };
    for (const std::string& chunk : chunks) {
        splitter.feed(chunk, onLine, onTooLong);
    }
    splitter.finish(onLine, onTooLong);
    return lines;
}

TEST(LineSplitter, SameLinesHoweverTheBytesArrive) {
    for (const LineCase& c : kLineCases) {
        const std::string text = c.text;
        SCOPED_TRACE(testing::PrintToString(text));
        recording::LineSplitter whole(100);
        EXPECT_EQ(split(whole, {text}), c.lines);
        std::vector<std::string> bytes;
        for (const char ch : text) {
            bytes.emplace_back(1, ch);
        }
        recording::LineSplitter byByte(100);
        EXPECT_EQ(split(byByte, bytes), c.lines);
    }
}

// A line ended by CR is handed on when the CR arrives, not when the next
// byte does: a live stream with CR line ends is shown without delay.
TEST(LineSplitter, HandsOnALineAtItsCarriageReturn) {
    recording::LineSplitter splitter(100);
    Lines lines;
    const auto onLine = [&](std::string_view line) { lines.emplace_back(line); };
    splitter.feed("1,2\r", onLine, [] {});
    EXPECT_EQ(lines, Lines{"1,2"});
    splitter.feed("\n3,4\r", onLine, [] {});
    EXPECT_EQ(lines, (Lines{"1,2", "3,4"}));
}

TEST(LineSplitter, DropsOverlongLinesOnceAndKeepsTheNext) {
    recording::LineSplitter splitter(4);
    EXPECT_EQ(split(splitter, {"abcd\nabc", "de", "fgh\r\nok\r", "toolong"}),
              (Lines{"abcd", "<too long>", "ok", "<too long>"}));
}

// The lines of text read through a LineChunker in pieces of chunk bytes, as
// a reader reads them: the carry first, then the bytes read, the whole lines
// taken, the rest kept.  An overlong rest is recorded as "<too long>" and
// ends the reading.
Lines chunked(std::string_view text, std::size_t chunk, std::size_t longest = 100) {
    recording::LineChunker chunker(longest);
    Lines lines;
    std::size_t at = 0;
    for (;;) {
        const std::string_view fresh = text.substr(at, chunk);
        at += fresh.size();
        const bool atEnd = at == text.size();
        const std::string piece = chunker.carry() + std::string(fresh);
        recording::WholeLines whole = chunker.whole(piece, atEnd);
        const std::size_t overlong = chunker.overlong(piece, whole);
        whole.end = std::min(whole.end, overlong);
        for (const std::string& l :
             cursorLines(std::string_view(piece).substr(whole.begin, whole.end - whole.begin))) {
            lines.push_back(l);
        }
        if (overlong != std::string::npos) {
            lines.emplace_back("<too long>");
            return lines;
        }
        chunker.keep(piece, whole.end);
        if (atEnd) {
            EXPECT_TRUE(chunker.carry().empty());
            return lines;
        }
    }
}

TEST(LineChunker, SameLinesAtEveryChunkSize) {
    for (const LineCase& c : kLineCases) {
        const std::string text = c.text;
        for (const std::size_t chunk : {1, 2, 3, 5, 7, 64}) {
            SCOPED_TRACE(testing::PrintToString(text) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(chunked(text, chunk), c.lines);
        }
    }
}

// The longest line is held whole, one byte more of a line is refused, with
// or without its end, at every chunk size.
TEST(LineChunker, RefusesMoreOfALineThanTheLongest) {
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"abcd\nefgh\r\nijkl", {"abcd", "efgh", "ijkl"}},
        {"abcd\rabcde", {"abcd", "<too long>"}},
        {"ab\nabcdefgh\n", {"ab", "<too long>"}},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " in chunks of " +
                         std::to_string(chunk));
            EXPECT_EQ(chunked(c.text, chunk, 4), c.lines);
        }
    }
}

// Keeping from an earlier line start reads those lines again, the CR LF
// across the cut still one line end; a state saved comes back.
TEST(LineChunker, KeepsFromAnEarlierLineAndComesBack) {
    recording::LineChunker chunker;
    const std::string first = "head\r1,2\r";
    recording::WholeLines whole = chunker.whole(first, false);
    EXPECT_EQ(whole.end, first.size());
    chunker.keep(first, 5); // read "1,2" again
    EXPECT_EQ(chunker.carry(), "1,2\r");
    const recording::LineChunker::State saved = chunker.state();
    std::string piece = chunker.carry() + "\n3,4\n";
    whole = chunker.whole(piece, false);
    EXPECT_EQ(cursorLines(std::string_view(piece).substr(whole.begin, whole.end - whole.begin)),
              (Lines{"1,2", "3,4"}));
    // The CR that ended a piece: the LF that opens the next is its line end.
    chunker.keep(first, first.size());
    piece = chunker.carry() + "\n3,4\n";
    whole = chunker.whole(piece, false);
    EXPECT_EQ(whole.begin, 1u);
    EXPECT_EQ(cursorLines(std::string_view(piece).substr(whole.begin, whole.end - whole.begin)),
              (Lines{"3,4"}));
    chunker.restore(saved);
    EXPECT_EQ(chunker.carry(), "1,2\r");
    EXPECT_EQ(chunker.longestLine(), recording::kLongestLine);
}

TEST(LineSplitter, LinesOfTheLongestLengthPassAtEveryChunkSize) {
    const std::string line(recording::kLongestLine, 'x');
    const std::string text = line + "\n" + line + "x\nok";
    for (const std::size_t chunk : {std::size_t{4096}, std::size_t{65536}, text.size()}) {
        recording::LineSplitter splitter;
        std::vector<std::size_t> lengths;
        const auto onLine = [&](std::string_view l) { lengths.push_back(l.size()); };
        const auto onTooLong = [&] { lengths.push_back(0); };
        for (std::size_t at = 0; at < text.size(); at += chunk) {
            splitter.feed(std::string_view(text).substr(at, chunk), onLine, onTooLong);
        }
        splitter.finish(onLine, onTooLong);
        EXPECT_EQ(lengths, (std::vector<std::size_t>{recording::kLongestLine, 0, 2}));
    }
}

} // namespace
