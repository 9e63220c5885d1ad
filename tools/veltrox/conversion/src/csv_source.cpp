/*
 * Learns the layout of CSV text from its first lines, then parses chunks by that layout. The
 * constructor hands what it read back to the chunk reader from the first sample on, so the first
 * chunk starts there. Parsing changes nothing but the chunk and records a bad line in it as a
 * problem, while checkEnd throws for a line that is too long.
 */
#include "csv_source.hpp"

#include <algorithm>
#include <string_view>

namespace veltrox_cli {

CsvSource::CsvSource(InputStream& input, const recording::Shape& shape)
    : SampleSource(input.name()), reader_(input, 0) {
    readStart(shape);
}

// Reads lines until the layout is known: the header, or the first sample.
// The chunk reader then reads the lines from the first sample on again as
// the start of its first chunk.
void CsvSource::readStart(const recording::Shape& shape) {
    recording::StartReader start(shape);
    using Step = recording::StartReader::Step;
    ChunkBytes head;
    while (reader_.read(head)) {
        const std::string_view lines = head.bytes();
        recording::LineCursor cursor(lines);
        std::string_view line;
        // lineStart moves on only after the body has run, so inside the loop it is where the
        // current line begins.
        for (std::size_t lineStart = 0; cursor.next(line); lineStart = cursor.offset()) {
            const Step step = start.feed(line);
            if (step == Step::More) {
                continue;
            }
            if (step == Step::Refused) {
                const recording::Problem& p = start.problem();
                fail(p.line, recording::describe(p));
            }
            layout_ = start.layout();
            std::size_t from = head.begin;
            if (step == Step::Header) {
                from += cursor.offset();
                firstLine_ = start.lines() + 1;
            } else {
                from += lineStart;
                if (start.lines() == 1) {
                    from += recording::byteOrderMarkLength(line);
                }
                firstLine_ = start.lines();
            }
            reader_.unread(head, from);
            return;
        }
        // Checked after the chunk's whole lines, so a sample found before the long line still ends
        // the search.
        if (head.endProblem == ChunkBytes::EndProblem::LongLine) {
            fail(start.lines() + 1,
                 "longer than " + std::to_string(ChunkReader::kMaxLine) + " bytes");
        }
    }
    failWhole("no samples");
}

const recording::Column* CsvSource::timeColumn() const {
    if (layout_.time && *layout_.time < layout_.columns.size()) {
        return &layout_.columns[*layout_.time];
    }
    return nullptr;
}

std::string CsvSource::timeTitle() const {
    const recording::Column* c = timeColumn();
    if (c == nullptr) {
        return "time";
    }
    return c->unit.empty() ? c->name : c->name + " [" + c->unit + "]";
}

void CsvSource::parse(Chunk& c) const {
    c.problem.reset();
    c.values.clear();
    if (const recording::Problem p = recording::readBlock(c.bytes(), 0, layout_, c.rows)) {
        c.problem = ChunkProblem{p.line, recording::describe(p)};
    }
    // Set even when there is a problem, so the rows read before the bad line still count.
    c.samples = c.rows.rows();
    c.extent = c.rows.lines;
}

void CsvSource::checkEnd(const Chunk& c, std::uint64_t after) const {
    if (c.endProblem == ChunkBytes::EndProblem::LongLine) {
        fail(after, "longer than " + std::to_string(ChunkReader::kMaxLine) + " bytes");
    }
}

} // namespace veltrox_cli
