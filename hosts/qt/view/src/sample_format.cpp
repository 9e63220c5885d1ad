/*
 * Turns lines of text into force/torque samples by handing each to a TextLines set up for the six
 * axes, with callbacks that word its faults and pick those that end the reading. Feed passes a
 * line on, records the column layout once the input has started, then builds the outcome through
 * From and fills in the values. The layout stays in the parser and holds only defaults until Feed
 * has seen the input start.
 */
#include "sample_format.hpp"

#include <algorithm>

#include <recording/recording.hpp>

namespace pendraview {

namespace {

// Built by appending: GCC 12 at -O2 and above warns falsely (-Wrestrict) on
// a literal added to a std::string.
std::string Quoted(std::string_view text) {
    // A text of 41 characters is cut to its first 40 and marked with dots; one of 40 is shown
    // whole.
    constexpr std::size_t kShown = 40;
    std::string out(1, '\'');
    out.append(text.substr(0, kShown));
    out.append(text.size() > kShown ? "...'" : "'");
    return out;
}

// pendra-view's words for a line it skips: as it has always written them,
// the count of values including the time column.
std::string Note(const recording::Problem& p) {
    using recording::Fault;
    std::string out;
    switch (p.fault) {
    case Fault::NotANumber:
    case Fault::MixedFirstLine:
        out = Quoted(p.text);
        out.append(" is not a number");
        return out;
    case Fault::NotFinite:
        out = Quoted(p.text);
        out.append(" is not a finite number");
        return out;
    case Fault::EmptyField:
        out.append("value ");
        out.append(std::to_string(p.field));
        out.append(" is empty");
        return out;
    case Fault::WrongWidth: {
        // The widths leave the time column out, so a timed line with 5 of the 6 axes reads
        // "expected 7 values, found 6".
        const std::uint64_t time = p.afterTime ? 1 : 0;
        out.append("expected ");
        out.append(std::to_string(p.allowed.least + time));
        out.append(" values, found ");
        out.append(std::to_string(p.found + time));
        return out;
    }
    default:
        return recording::describe(p);
    }
}

// A start refused for its header: no line after it could be read rightly.
bool StopsTheInput(recording::Fault fault) {
    using recording::Fault;
    return fault == Fault::MissingAxes || fault == Fault::HeaderWidth ||
           fault == Fault::NoValueColumn || fault == Fault::MisplacedName ||
           fault == Fault::ConflictingTimeUnit;
}

recording::Shape ForceTorque() {
    return {.widths = recording::Widths::exactly(kComponents), .axes = recording::kForceTorqueAxes};
}

} // namespace

SampleParser::SampleParser() : lines_(ForceTorque(), {.note = &Note, .stops = &StopsTheInput}) {}

SampleParser::Outcome SampleParser::Feed(std::string_view line) {
    TextLines::Line read = lines_.Feed(line);
    // Done once, in the call that starts the input, so Layout() is ready before the caller sees
    // the first sample.
    if (!laidOut_ && lines_.Started()) {
        const recording::Layout& format = lines_.Format();
        ColumnLayout layout;
        for (std::size_t c = 0; c < kComponents; ++c) {
            layout.index[c] = format.values[c];
        }
        layout.named = format.named;
        layout.time = format.time;
        if (format.header) {
            const auto unitOf = [&](std::size_t c) {
                return format.columns[format.values[c]].unit;
            };
            // Fx and Tx speak for their groups: the units of the other four axes are not looked at
            // here.
            layout.forceUnit = format.named ? unitOf(Fx) : "";
            layout.torqueUnit = format.named ? unitOf(Tx) : "";
        }
        layout.timeUnit = lines_.TimeUnit();
        layout_ = std::move(layout);
        laidOut_ = true;
    }
    Outcome outcome = From(std::move(read), lines_.LineNumber());
    // ForceTorque asks for exactly six values, which keeps this copy inside the sample's array.
    if (outcome.kind == Kind::Sample) {
        const std::span<const double> values = lines_.Values();
        std::copy(values.begin(), values.end(), outcome.sample.values.begin());
    }
    return outcome;
}

SampleParser::Outcome SampleParser::FeedTooLong(std::size_t limit) {
    TextLines::Line read = lines_.FeedTooLong(limit);
    return From(std::move(read), lines_.LineNumber());
}

// Values, arrival, saturated and tare keep their defaults here; Feed adds only the values.
SampleParser::Outcome SampleParser::From(TextLines::Line read, std::uint64_t line) {
    Outcome outcome;
    outcome.kind = read.kind;
    outcome.note = std::move(read.note);
    if (read.kind == Kind::Sample) {
        outcome.sample.time = read.time;
        outcome.sample.line = line;
    }
    return outcome;
}

} // namespace pendraview
