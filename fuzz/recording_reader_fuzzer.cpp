// The recording format's reader on arbitrary bytes, as each of its readers
// drives it: the start line by line, then the rest as one block, as blocks
// cut anywhere (`veltrox convert`), and through the bounded line splitter
// line by line (pendra-view, whose parser reads every line too).
//
// Input: one byte of options, then the recording.  Bit 0: a time column
// forced; bit 1: temperature compensation on; bit 2: force/torque axes by
// name; bits 3 to 5: the gauge count (0 for 6).
//
// Checks: the reader never fails other than by a Problem, and every Problem
// has words and a line within the text; a layout's values fit the widths and
// its columns; every value is finite and reads back, to the bit, from its
// shortest text (which the command's number writer, when built in, writes as
// std::to_chars does); the three ways of reading give the same samples at the
// same lines and stop at the same line for the same reason.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <recording/recording.hpp>

#include "fuzz_support.hpp"
#include "sample_format.hpp"
#ifdef VELTROX_FUZZ_NUMBER_WRITER
#include "number_text.hpp"
#endif

namespace {

using namespace recording;

struct Reading {
    std::vector<double> values;
    std::vector<std::string> times;
    std::vector<std::uint64_t> lines;
    Problem problem;
    std::string problemWords;
    bool started = false;
};

void stop(Reading& r, const Problem& p) {
    r.problem = p;
    r.problemWords = describe(p);
    if (r.problemWords.empty()) {
        fuzzing::Fail("a problem without words");
    }
}

void keep(Reading& r, const Rows& rows, std::uint64_t firstLine, std::size_t width) {
    if (rows.values.size() != rows.rows() * width) {
        fuzzing::Fail("the values do not fill whole rows");
    }
    r.values.insert(r.values.end(), rows.values.begin(), rows.values.end());
    for (std::size_t i = 0; i < rows.rows(); ++i) {
        if (rows.lineOfRow[i] >= rows.lines ||
            (i > 0 && rows.lineOfRow[i] <= rows.lineOfRow[i - 1])) {
            fuzzing::Fail("the lines of the rows are out of order");
        }
        r.lines.push_back(firstLine + rows.lineOfRow[i]);
        if (!rows.times.empty()) {
            r.times.emplace_back(rows.times[i]);
        }
    }
}

void checkLayout(const Layout& l, const Shape& shape) {
    if (!shape.widths.allows(l.valueCount()) || l.target.size() != l.columnCount ||
        l.valueCount() + (l.time ? 1 : 0) > l.columnCount) {
        fuzzing::Fail("a layout that does not fit its widths or columns");
    }
    for (std::size_t v = 0; v < l.valueCount(); ++v) {
        if (l.values[v] >= l.columnCount || l.target[l.values[v]] != static_cast<int>(v)) {
            fuzzing::Fail("a value column the row reader does not fill");
        }
    }
}

// The start line by line; returns the offset of the first sample's line.
std::size_t readStart(std::string_view text, const Shape& shape, Reading& r, Layout& layout,
                      std::uint64_t& firstLine) {
    StartReader start(shape);
    LineCursor cursor(text);
    std::string_view line;
    std::size_t before = 0;
    while (cursor.next(line)) {
        const StartReader::Step step = start.feed(line);
        if (step == StartReader::Step::Refused) {
            stop(r, start.problem());
            return text.size();
        }
        if (step != StartReader::Step::More) {
            layout = start.layout();
            checkLayout(layout, shape);
            r.started = true;
            firstLine = cursor.lines() + (step == StartReader::Step::Header ? 1 : 0);
            return step == StartReader::Step::Header ? cursor.offset() : before;
        }
        before = cursor.offset();
    }
    return text.size();
}

Reading readInBlocks(std::string_view text, const Shape& shape, std::size_t cut) {
    Reading r;
    Layout layout;
    std::uint64_t line = 1;
    std::size_t from = readStart(text, shape, r, layout, line);
    if (!r.started) {
        return r;
    }
    from += from == 0 ? byteOrderMarkLength(text) : 0; // the first sample on the first line
    const std::string_view rest = text.substr(from);
    Rows rows;
    bool afterCr = false;
    std::size_t at = 0;
    // Two pieces cut at cut (0: one piece), then the rest without a line end.
    for (const std::size_t end :
         {cut == 0 ? rest.size() : std::min(cut, rest.size()), rest.size()}) {
        const std::string_view piece = rest.substr(at, end - at);
        const WholeLines whole =
            end == rest.size()
                ? WholeLines{afterCr && piece.starts_with('\n') ? 1u : 0u, piece.size()}
                : wholeLines(piece, afterCr);
        const Problem p =
            readBlock(piece.substr(whole.begin, whole.end - whole.begin), line, layout, rows);
        keep(r, rows, line, layout.valueCount());
        if (p) {
            stop(r, p);
            return r;
        }
        line += rows.lines;
        afterCr = whole.end > whole.begin && piece[whole.end - 1] == '\r';
        at += whole.end;
    }
    return r;
}

// Line by line through the splitter, as pendra-view reads a stream.
Reading readAsStream(std::string_view text, const Shape& shape, std::size_t cut) {
    Reading r;
    StartReader start(shape);
    Layout layout;
    std::uint64_t number = 0;
    std::vector<double> values;
    const auto onLine = [&](std::string_view line) {
        ++number;
        if (r.problem) {
            return;
        }
        if (!r.started) {
            const StartReader::Step step = start.feed(line);
            if (step == StartReader::Step::Refused) {
                stop(r, start.problem());
            }
            if (step != StartReader::Step::Sample) {
                r.started = step == StartReader::Step::Header;
                layout = start.layout();
                return;
            }
            r.started = true;
            layout = start.layout();
            line.remove_prefix(number == 1 ? byteOrderMarkLength(line) : 0);
        }
        values.assign(layout.valueCount(), 0.0);
        const Row row = readRow(line, number, layout, values.data());
        if (row.kind == Row::Kind::Refused) {
            stop(r, row.problem);
        } else if (row.kind == Row::Kind::Sample) {
            r.values.insert(r.values.end(), values.begin(), values.end());
            r.lines.push_back(number);
            if (layout.time) {
                r.times.emplace_back(row.time);
            }
        }
    };
    LineSplitter splitter(text.size() + 1);
    splitter.feed(text.substr(0, cut), onLine, [] { fuzzing::Fail("a line over the limit"); });
    splitter.feed(text.substr(cut), onLine, [] { fuzzing::Fail("a line over the limit"); });
    splitter.finish(onLine, [] { fuzzing::Fail("a line over the limit"); });
    return r;
}

void checkValues(const Reading& r) {
    for (const double v : r.values) {
        if (!std::isfinite(v)) {
            fuzzing::Fail("a value that is not finite");
        }
        char text[32];
        const std::to_chars_result t = std::to_chars(text, text + sizeof text, v);
        const std::string_view shortest(text, static_cast<std::size_t>(t.ptr - text));
#ifdef VELTROX_FUZZ_NUMBER_WRITER
        char written[veltrox_cli::kShortestLength];
        const char* end = veltrox_cli::writeShortest(written, v);
        if (std::string_view(written, static_cast<std::size_t>(end - written)) != shortest) {
            fuzzing::Fail("the command's number writer differs from std::to_chars");
        }
#endif
        double back = 0.0;
        if (!parseNumber(shortest, back) || std::memcmp(&back, &v, sizeof v) != 0) {
            fuzzing::Fail("a value does not read back from its shortest text");
        }
    }
}

bool same(const Reading& a, const Reading& b) {
    return a.values.size() == b.values.size() &&
           (a.values.empty() ||
            std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0) &&
           a.lines == b.lines && a.times == b.times && a.problem.fault == b.problem.fault &&
           a.problem.line == b.problem.line && a.problemWords == b.problemWords;
}

// pendra-view's parser on every line: its samples are finite, at their lines.
void readAsPendraView(std::string_view text) {
    pendraview::SampleParser parser;
    LineCursor cursor(text);
    std::string_view line;
    while (cursor.next(line)) {
        const pendraview::SampleParser::Outcome o = parser.Feed(line);
        if (parser.LineNumber() != cursor.lines()) {
            fuzzing::Fail("pendra-view counts other lines");
        }
        if (o.kind == pendraview::SampleParser::Kind::Sample) {
            for (const double v : o.sample.values) {
                if (!std::isfinite(v)) {
                    fuzzing::Fail("pendra-view shows a value that is not finite");
                }
            }
            if (o.sample.line != cursor.lines()) {
                fuzzing::Fail("pendra-view gives a sample another line");
            }
        } else if ((o.kind == pendraview::SampleParser::Kind::Unreadable ||
                    o.kind == pendraview::SampleParser::Kind::Refused) &&
                   o.note.empty()) {
            fuzzing::Fail("pendra-view skips a line without saying why");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t options = data[0];
    const std::size_t gauges = (options >> 3) & 7;
    Shape shape;
    shape.widths = Widths::gauges(gauges == 0 ? 6 : gauges, (options & 2) != 0);
    shape.timeColumn = (options & 1) != 0;
    if ((options & 4) != 0) {
        shape.widths = Widths::exactly(kForceTorqueAxes.size());
        shape.axes = kForceTorqueAxes;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const Reading whole = readInBlocks(text, shape, 0);
    checkValues(whole);
    if (whole.problem) {
        const std::uint64_t lines = countLineEnds(text) + 1;
        if (whole.problem.line == 0 || whole.problem.line > lines) {
            fuzzing::Fail("a problem at a line the text does not have");
        }
    }
    const std::size_t cut = text.size() / 2;
    if (!same(whole, readInBlocks(text, shape, cut == 0 ? 1 : cut))) {
        fuzzing::Fail("two blocks read otherwise than one");
    }
    if (!same(whole, readAsStream(text, shape, cut))) {
        fuzzing::Fail("the line splitter reads otherwise than the blocks");
    }
    readAsPendraView(text);
    return 0;
}
