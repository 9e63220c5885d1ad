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
    : lines_(recording::Shape{.widths = widths, .timeColumn = timeColumn, .gauges = gauges},
             {.note = &recording::describe, .stops = &StopsTheInput}) {}

namespace {

VoltageParser::Outcome Reported(TextLines::Line read, std::uint64_t line) {
    VoltageParser::Outcome outcome;
    outcome.kind = read.kind;
    outcome.note = std::move(read.note);
    if (read.kind == TextLines::Kind::Sample) {
        outcome.sample.time = read.time;
        outcome.sample.line = line;
    }
    return outcome;
}

} // namespace

VoltageParser::Outcome VoltageParser::Feed(std::string_view line) {
    return Reported(lines_.Feed(line), lines_.LineNumber());
}

VoltageParser::Outcome VoltageParser::FeedTooLong(std::size_t limit) {
    return Reported(lines_.FeedTooLong(limit), lines_.LineNumber());
}

} // namespace pendraview
