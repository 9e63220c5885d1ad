/*
 * Reads a text input line by line and says of each line whether it gave values, was passed over or
 * cannot be read. Feed sends lines to Start until the layout is known and to ReadSample from then
 * on. Start fixes the layout, the time unit and the size of the value buffer once; ReadSample
 * refills that buffer for each sample.
 */
#include "text_lines.hpp"

namespace pendraview {

TextLines::TextLines(const recording::Shape& shape, Words words) : words_(words), start_(shape) {}

TextLines::Line TextLines::Feed(std::string_view line) {
    ++line_;
    // After a refusal lines are still counted but come back as Skipped without a note, so the
    // refusal is reported once.
    if (refused_) {
        return {};
    }
    return started_ ? ReadSample(line) : Start(line);
}

TextLines::Line TextLines::FeedTooLong(std::size_t limit) {
    ++line_;
    Line outcome;
    outcome.kind = Kind::Unreadable;
    outcome.note = "line longer than " + std::to_string(limit) + " characters";
    return outcome;
}

TextLines::Line TextLines::Start(std::string_view line) {
    Line outcome;
    using Step = recording::StartReader::Step;
    const Step step = start_.feed(line);
    if (step == Step::More) {
        return outcome;
    }
    if (step == Step::Refused) {
        const recording::Problem& p = start_.problem();
        outcome.note = words_.note(p);
        outcome.kind = words_.stops(p.fault) ? Kind::Refused : Kind::Unreadable;
        // A fault that does not stop the input leaves started_ false, so the next line goes to the
        // start reader again.
        refused_ = outcome.kind == Kind::Refused;
        return outcome;
    }
    format_ = start_.layout();
    if (format_.time) {
        // Seconds when no header names the column's unit.
        recording::TimeReading reading;
        if (const recording::Problem p = recording::readTimeUnit(format_, reading)) {
            outcome.kind = Kind::Refused;
            outcome.note = recording::describe(p);
            refused_ = true;
            return outcome;
        }
        timeUnit_ = reading.unit;
    }
    // Sized before ReadSample first runs, as readRow gets a pointer to the buffer and not its
    // length.
    values_.assign(format_.valueCount(), 0.0);
    started_ = true;
    if (step == Step::Header) {
        outcome.kind = Kind::Header;
        return outcome;
    }
    // The first sample (a comment before it may have been its header).
    line.remove_prefix(line_ == 1 ? recording::byteOrderMarkLength(line) : 0);
    // The start reader took this line as the sample that fixes the layout; reading it again here
    // gives its values.
    return ReadSample(line);
}

TextLines::Line TextLines::ReadSample(std::string_view line) {
    Line outcome;
    const recording::Row row = recording::readRow(line, line_, format_, values_.data());
    switch (row.kind) {
    case recording::Row::Kind::Skipped:
        return outcome;
    case recording::Row::Kind::Refused:
        outcome.kind = Kind::Unreadable;
        outcome.note = words_.note(row.problem);
        return outcome;
    case recording::Row::Kind::Sample:
        break;
    }
    if (format_.time) {
        double seconds = 0.0;
        if (!recording::timeSeconds(row.time, timeUnit_, seconds)) {
            outcome.kind = Kind::Unreadable;
            outcome.note = recording::describe({.fault = recording::Fault::TimeNotANumber,
                                                .line = line_,
                                                .field = *format_.time + 1,
                                                .text = row.time});
            return outcome;
        }
        outcome.time = seconds;
    }
    outcome.kind = Kind::Sample;
    return outcome;
}

} // namespace pendraview
