#include "voltage_format.hpp"

#include <recording/recording.hpp>

namespace pendraview {

namespace {

// A start refused for its header: no line after it could be read rightly,
// since what the header says of its columns is unknown, open or other than
// their places (reading on by position would give wrong forces).
bool StopsTheInput(recording::Fault fault) {
    using recording::Fault;
    return fault == Fault::HeaderWidth || fault == Fault::NoValueColumn ||
           fault == Fault::AmbiguousColumn || fault == Fault::MisplacedName ||
           fault == Fault::ConflictingTimeUnit;
}

} // namespace

VoltageParser::VoltageParser(recording::Widths widths, bool timeColumn, std::size_t gauges)
    : lines_(recording::Shape{.widths = widths, .timeColumn = timeColumn, .gauges = gauges},
             {.note = &recording::describe, .stops = &StopsTheInput}) {}

VoltageParser::Outcome VoltageParser::Feed(std::string_view line) {
    TextLines::Line read = lines_.Feed(line);
    return SampleParser::From(std::move(read), lines_.LineNumber());
}

VoltageParser::Outcome VoltageParser::FeedTooLong(std::size_t limit) {
    TextLines::Line read = lines_.FeedTooLong(limit);
    return SampleParser::From(std::move(read), lines_.LineNumber());
}

} // namespace pendraview
