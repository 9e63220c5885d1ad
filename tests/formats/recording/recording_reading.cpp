/*
 * Cuts a recording's text into chunks, joins each to the unfinished line left by the one before,
 * and reads the whole lines found. Lines go to StartReader until it settles the layout, then to
 * readRow, whose samples, times and line numbers fill the Reading. The first refusal becomes the
 * error and stops everything. Whatever remains after the last chunk is read as a final line
 * without an ending.
 */
#include "recording_reading.hpp"

#include <algorithm>

namespace recording_test {

using namespace recording;

namespace {

std::string message(const Problem& p) {
    return "line " + std::to_string(p.line) + ": " + describe(p);
}

} // namespace

Reading readRecording(std::string_view text, const Shape& shape, std::size_t chunk) {
    Reading r;
    if (chunk == 0) {
        chunk = std::max<std::size_t>(text.size(), 1);
    }
    std::string pending;
    bool afterCr = false;
    bool started = false;
    std::uint64_t nextLine = 1; // the number of pending's first line
    StartReader start(shape);
    const auto readLines = [&](std::string_view lines) {
        LineCursor cursor(lines);
        std::string_view line;
        std::vector<double> values;
        while (r.error.empty() && cursor.next(line)) {
            const std::uint64_t number = nextLine + cursor.lines() - 1;
            if (!started) {
                const StartReader::Step step = start.feed(line);
                if (step == StartReader::Step::Refused) {
                    r.error = message(start.problem());
                    return;
                }
                if (step == StartReader::Step::More) {
                    continue;
                }
                started = true;
                r.layout = start.layout();
                // A header holds no sample. Otherwise the line that settled the layout is itself
                // data and falls through to readRow.
                if (step == StartReader::Step::Header) {
                    continue;
                }
            }
            if (number == 1) {
                line.remove_prefix(byteOrderMarkLength(line));
            }
            values.assign(r.layout.valueCount(), 0.0);
            const Row row = readRow(line, number, r.layout, values.data());
            if (row.kind == Row::Kind::Refused) {
                r.error = message(row.problem);
            } else if (row.kind == Row::Kind::Sample) {
                r.samples.push_back(values);
                r.times.emplace_back(row.time);
                r.lines.push_back(number);
            }
        }
        nextLine += cursor.lines();
    };
    for (std::size_t at = 0; at < text.size() && r.error.empty(); at += chunk) {
        pending += text.substr(at, chunk);
        const WholeLines whole = wholeLines(pending, afterCr);
        readLines(std::string_view(pending).substr(whole.begin, whole.end - whole.begin));
        // A chunk may end between the \r and the \n of one line ending. The flag carries the \r
        // over to the next wholeLines call, since pending no longer holds it.
        afterCr = whole.end > 0 && pending[whole.end - 1] == '\r';
        pending.erase(0, whole.end);
    }
    if (r.error.empty() && !pending.empty()) {
        readLines(pending);
    }
    if (r.error.empty() && !started) {
        r.error = "no samples";
    }
    return r;
}

} // namespace recording_test
