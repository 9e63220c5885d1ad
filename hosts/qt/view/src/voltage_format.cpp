#include "voltage_format.hpp"

#include <recording/recording.hpp>

namespace pendraview {

namespace {

// A start refused for its header: no line after it could be read rightly.
bool StopsTheInput(recording::Fault fault) {
    using recording::Fault;
    return fault == Fault::HeaderWidth || fault == Fault::NoValueColumn;
}

} // namespace

VoltageParser::VoltageParser(recording::Widths widths, bool timeColumn, std::size_t gauges)
    : start_(recording::Shape{.widths = widths, .timeColumn = timeColumn, .gauges = gauges}) {}

VoltageParser::Outcome VoltageParser::Feed(std::string_view line) {
    ++line_;
    if (refused_) {
        return {};
    }
    return started_ ? ReadSample(line) : Start(line);
}

VoltageParser::Outcome VoltageParser::FeedTooLong(std::size_t limit) {
    ++line_;
    Outcome outcome;
    outcome.kind = Kind::Unreadable;
    outcome.note = "line longer than " + std::to_string(limit) + " characters";
    return outcome;
}

VoltageParser::Outcome VoltageParser::Start(std::string_view line) {
    Outcome outcome;
    using Step = recording::StartReader::Step;
    const Step step = start_.feed(line);
    if (step == Step::More) {
        return outcome;
    }
    if (step == Step::Refused) {
        const recording::Problem& p = start_.problem();
        outcome.note = recording::describe(p);
        outcome.kind = StopsTheInput(p.fault) ? Kind::Refused : Kind::Unreadable;
        refused_ = outcome.kind == Kind::Refused;
        return outcome;
    }
    format_ = start_.layout();
    if (format_.time) {
        recording::TimeReading reading;
        if (const recording::Problem p = recording::readTimeUnit(format_, reading)) {
            outcome.kind = Kind::Refused;
            outcome.note = recording::describe(p);
            refused_ = true;
            return outcome;
        }
        timeUnit_ = reading.unit;
    }
    volts_.assign(format_.valueCount(), 0.0);
    started_ = true;
    if (step == Step::Header) {
        outcome.kind = Kind::Header;
        return outcome;
    }
    line.remove_prefix(line_ == 1 ? recording::byteOrderMarkLength(line) : 0);
    return ReadSample(line);
}

VoltageParser::Outcome VoltageParser::ReadSample(std::string_view line) {
    Outcome outcome;
    const recording::Row row = recording::readRow(line, line_, format_, volts_.data());
    switch (row.kind) {
    case recording::Row::Kind::Skipped:
        return outcome;
    case recording::Row::Kind::Refused:
        outcome.kind = Kind::Unreadable;
        outcome.note = recording::describe(row.problem);
        return outcome;
    case recording::Row::Kind::Sample:
        break;
    }
    if (format_.time) {
        double time = 0.0;
        if (!recording::timeSeconds(row.time, timeUnit_, time)) {
            outcome.kind = Kind::Unreadable;
            outcome.note = recording::describe({.fault = recording::Fault::TimeNotANumber,
                                                .line = line_,
                                                .field = *format_.time + 1,
                                                .text = row.time});
            return outcome;
        }
        outcome.sample.time = time;
    }
    outcome.sample.line = line_;
    outcome.kind = Kind::Sample;
    return outcome;
}

} // namespace pendraview
