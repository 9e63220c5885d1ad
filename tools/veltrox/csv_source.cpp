/*
 * Finds where the samples of a CSV input begin, then turns chunks of its lines into rows. The
 * constructor feeds lines to a StartReader until the layout is known and gives the bytes from the
 * first sample on back to the chunk reader, since a pipe cannot be read again. parse relies on
 * that layout and changes nothing but its chunk.
 */
#include "csv_source.hpp"

#include <algorithm>
#include <string_view>

namespace veltrox_cli {

CsvSource::CsvSource(InputStream& input, const recording::Shape& shape)
    : SampleSource(input.name()), reader_(input, 0) {
    readStart(input, shape);
}

// Reads lines until the layout is known: the header, or the first sample,
// which the first chunk then reads again.
void CsvSource::readStart(InputStream& input, const recording::Shape& shape) {
    recording::StartReader start(shape);
    std::string head;
    std::size_t from = 0; // the first byte not fed yet
    bool afterCarriageReturn = false;
    bool atEnd = false;
    std::uint64_t readSoFar = 0;
    for (;;) {
        const std::string_view rest = std::string_view(head).substr(from);
        recording::WholeLines whole = recording::wholeLines(rest, afterCarriageReturn);
        // At the end of the input the last line counts as whole even without a line ending.
        if (atEnd) {
            whole.end = std::max(whole.begin, rest.size());
        }
        if (whole.end > whole.begin) {
            recording::LineCursor cursor(rest.substr(whole.begin, whole.end - whole.begin));
            std::string_view line;
            for (std::size_t lineStart = cursor.offset(); cursor.next(line);
                 lineStart = cursor.offset()) {
                const recording::StartReader::Step step = start.feed(line);
                using Step = recording::StartReader::Step;
                if (step == Step::More) {
                    continue;
                }
                if (step == Step::Refused) {
                    fail(start.problem().line, recording::describe(start.problem()));
                }
                layout_ = start.layout();
                std::size_t samplesFrom = from + whole.begin;
                bool carriageReturn = false;
                if (step == Step::Header) {
                    samplesFrom += cursor.offset();
                    // The line feed after this carriage return may not have been read yet, so
                    // putBack is told of it.
                    carriageReturn = samplesFrom > 0 && head[samplesFrom - 1] == '\r';
                    firstLine_ = start.lines() + 1;
                } else {
                    samplesFrom += lineStart;
                    if (samplesFrom == 0) {
                        samplesFrom = recording::byteOrderMarkLength(head);
                    }
                    firstLine_ = start.lines();
                }
                reader_.putBack(std::string_view(head).substr(samplesFrom), carriageReturn,
                                readSoFar);
                return;
            }
            from += whole.end;
            // A line feed opening the next read would complete this line ending, not end another
            // line.
            afterCarriageReturn = head[from - 1] == '\r';
        }
        if (atEnd) {
            failWhole("no samples");
        }
        // Only an unfinished line is left here; the limit keeps head from growing without bound
        // when no line ending comes.
        if (head.size() - from > ChunkReader::kMaxLine) {
            fail(start.lines() + 1,
                 "longer than " + std::to_string(ChunkReader::kMaxLine) + " bytes");
        }
        head.erase(0, from);
        from = 0;
        constexpr std::size_t kRead = 64 << 10;
        const std::size_t at = head.size();
        head.resize(at + kRead);
        const std::size_t n = input.readSome(head.data() + at, kRead);
        head.resize(at + n);
        readSoFar += n;
        // An empty read does not leave the loop at once: one more pass feeds an unended last line.
        atEnd = n == 0;
    }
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

std::string CsvSource::timeUnit() const {
    const recording::Column* c = timeColumn();
    return c != nullptr ? c->unit : std::string();
}

// A bad line is stored in the chunk, not thrown; samples (rows) and extent (lines) are still set
// from what readBlock left.
void CsvSource::parse(Chunk& c) const {
    c.problem.reset();
    c.values.clear();
    if (const recording::Problem p = recording::readBlock(c.bytes(), 0, layout_, c.rows)) {
        c.problem = ChunkProblem{p.line, recording::describe(p)};
    }
    c.samples = c.rows.rows();
    c.extent = c.rows.lines;
}

void CsvSource::checkEnd(const Chunk& c, std::uint64_t after) const {
    if (c.endProblem == ChunkBytes::EndProblem::LongLine) {
        fail(after, "longer than " + std::to_string(ChunkReader::kMaxLine) + " bytes");
    }
}

} // namespace veltrox_cli
