#include "sample_format.hpp"

#include <recording/recording.hpp>

namespace pendraview {

namespace {

// Built by appending: GCC 12 at -O2 and above warns falsely (-Wrestrict) on
// a literal added to a std::string.
std::string Quoted(std::string_view text) {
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

SampleParser::SampleParser() : start_(ForceTorque()) {}

SampleParser::Outcome SampleParser::Feed(std::string_view line) {
    ++line_;
    if (refused_) {
        return {};
    }
    if (!started_) {
        return Start(line);
    }
    return ReadSample(line);
}

SampleParser::Outcome SampleParser::FeedTooLong(std::size_t limit) {
    ++line_;
    Outcome outcome;
    outcome.kind = Kind::Unreadable;
    outcome.note = "line longer than " + std::to_string(limit) + " characters";
    return outcome;
}

SampleParser::Outcome SampleParser::Start(std::string_view line) {
    Outcome outcome;
    using Step = recording::StartReader::Step;
    const Step step = start_.feed(line);
    if (step == Step::More) {
        return outcome;
    }
    if (step == Step::Refused) {
        const recording::Problem& p = start_.problem();
        outcome.note = Note(p);
        outcome.kind = StopsTheInput(p.fault) ? Kind::Refused : Kind::Unreadable;
        refused_ = outcome.kind == Kind::Refused;
        return outcome;
    }
    format_ = start_.layout();
    ColumnLayout layout;
    for (std::size_t c = 0; c < kComponents; ++c) {
        layout.index[c] = format_.values[c];
    }
    layout.named = format_.named;
    layout.time = format_.time;
    if (format_.header) {
        const auto unitOf = [&](std::size_t c) { return format_.columns[format_.values[c]].unit; };
        layout.forceUnit = format_.named ? unitOf(Fx) : "";
        layout.torqueUnit = format_.named ? unitOf(Tx) : "";
        if (layout.time) {
            recording::TimeReading reading;
            if (const recording::Problem p = recording::readTimeUnit(format_, reading)) {
                outcome.kind = Kind::Refused;
                outcome.note = recording::describe(p);
                refused_ = true;
                return outcome;
            }
            layout.timeUnit = reading.unit;
        }
    }
    layout_ = std::move(layout);
    started_ = true;
    if (step == Step::Header) {
        outcome.kind = Kind::Header;
        return outcome;
    }
    // The first sample (a comment before it may have been its header).
    line.remove_prefix(line_ == 1 ? recording::byteOrderMarkLength(line) : 0);
    return ReadSample(line);
}

SampleParser::Outcome SampleParser::ReadSample(std::string_view line) const {
    Outcome outcome;
    const recording::Row row =
        recording::readRow(line, line_, format_, outcome.sample.values.data());
    switch (row.kind) {
    case recording::Row::Kind::Skipped:
        return outcome;
    case recording::Row::Kind::Refused:
        outcome.kind = Kind::Unreadable;
        outcome.note = Note(row.problem);
        return outcome;
    case recording::Row::Kind::Sample:
        break;
    }
    if (layout_.time) {
        double time = 0.0;
        if (!recording::timeSeconds(row.time, layout_.timeUnit, time)) {
            outcome.kind = Kind::Unreadable;
            outcome.note = recording::describe({.fault = recording::Fault::TimeNotANumber,
                                                .line = line_,
                                                .field = *layout_.time + 1,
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
