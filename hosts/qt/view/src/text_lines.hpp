// The lines of a text input as pendra-view reads them, whatever its values
// are: the start (a header, or the first sample) through the recording
// component, the time column's unit, then each line's values and its time in
// seconds.  The line count and the refusal that stops the input live here;
// the words for a problem and which problems stop the input are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <recording/layout.hpp>
#include <recording/recording.hpp>

namespace pendraview {

class TextLines {
public:
    enum class Kind {
        Skipped,    // blank or comment
        Header,     // the header line
        Sample,     // Values() holds the line's values
        Unreadable, // note says why; the line is to be skipped
        Refused,    // note says why no line of this input can be read
    };
    struct Line {
        Kind kind = Kind::Skipped;
        std::string note;
        // Seconds, from the time column; NaN when the input has none.
        double time = std::numeric_limits<double>::quiet_NaN();
    };
    struct Words {
        // The words for the problem of a line that is skipped.
        std::string (*note)(const recording::Problem&);
        // Whether a start refused for this fault stops the whole input.
        bool (*stops)(recording::Fault);
    };

    TextLines(const recording::Shape& shape, Words words);

    // One line, without its end.
    Line Feed(std::string_view line);
    // For a line that was too long to keep: counts it and gives the outcome
    // to report.
    Line FeedTooLong(std::size_t limit);

    // The values of the last Sample, in the layout's order, until the next
    // line is fed.
    std::span<const double> Values() const noexcept { return values_; }
    // The layout, once a header or a first sample was read.
    bool Started() const noexcept { return started_; }
    const recording::Layout& Format() const noexcept { return format_; }
    recording::TimeUnit TimeUnit() const noexcept { return timeUnit_; }
    // The number of the line last fed, counting from 1.
    std::uint64_t LineNumber() const noexcept { return line_; }

private:
    Line Start(std::string_view line);
    Line ReadSample(std::string_view line);

    Words words_;
    recording::StartReader start_;
    recording::Layout format_;
    recording::TimeUnit timeUnit_ = recording::TimeUnit::Seconds;
    std::vector<double> values_;
    std::uint64_t line_ = 0;
    bool started_ = false;
    bool refused_ = false;
};

} // namespace pendraview
