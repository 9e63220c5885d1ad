// The CSV side of ReadForceRecording, through the recording format's one
// reader.

#include <QFile>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "csv_recording.hpp"
#include <recording/recording.hpp>

namespace pendraplot {
namespace {

constexpr std::string_view kSaturatedColumn = "saturated";

// Compares without regard to case, so a header may say Saturated or SATURATED; the four-iterator
// form makes names of different length unequal.
bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Turns the lines of one file into calls on the sink: Start once, when the layout is known, then
// Sample for each data row in file order. Until started_ is set, lines go to the start reader;
// afterwards they go straight to Sample. Any refusal throws, so the sink may already have received
// the rows before the bad one.
class CsvLoader {
public:
    CsvLoader(const QString& path, SampleSink& sink) : path_(path.toStdString()), sink_(sink) {}

    void Line(std::string_view line) {
        // Counted before the line is handled, so that messages number lines from 1.
        ++lineNumber_;
        if (!started_) {
            Start(line);
            return;
        }
        Sample(line);
    }

    void TooLong() {
        ++lineNumber_;
        Fail(lineNumber_,
             "the line is longer than " + std::to_string(recording::kLongestLine) + " bytes");
    }

private:
    [[noreturn]] void Fail(std::uint64_t line, const std::string& what) const {
        throw RecordingError(path_ + ":" + std::to_string(line) + ": " + what);
    }

    void Start(std::string_view line) {
        switch (start_.feed(line)) {
        case recording::StartReader::Step::More:
            return;
        case recording::StartReader::Step::Refused:
            // The problem carries its own line number, which need not be that of the line just
            // fed.
            Fail(start_.problem().line, recording::describe(start_.problem()));
        case recording::StartReader::Step::Header:
            started_ = true;
            Adopt();
            return;
        case recording::StartReader::Step::Sample:
            started_ = true;
            Adopt();
            // Without a header, the line that settled the layout is itself data and must not be
            // lost. If it is the first line of the file, a byte order mark is cut off so that it
            // does not spoil the first number.
            Sample(lineNumber_ == 1 ? line.substr(recording::byteOrderMarkLength(line)) : line);
            return;
        }
    }

    // Takes the layout the start gave, with the saturation flags as a
    // seventh value when the header has a "saturated" column.
    void Adopt() {
        layout_ = start_.layout();
        if (!layout_.header) {
            // With no header there are no units, times or flags to report, so the sink gets the
            // defaults of info_.
            sink_.Start(info_);
            return;
        }
        for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
            const auto& column = layout_.columns[i];
            if (SameName(column.name, kSaturatedColumn)) {
                // Target 6 is the slot after the six axes, so readRow puts the flag in values[6].
                // Appending the column at the end leaves entries 0 to 5 of layout_.values, used
                // for the units below, where they were.
                layout_.values.push_back(i);
                layout_.target[i] = static_cast<int>(kAxes);
                layout_.positional = false;
                flagged_ = true;
            }
        }
        // One unit stands for all three axes of a kind: entry 0 is the first force column and
        // entry 3 the first torque column.
        info_.forceUnit = QString::fromStdString(layout_.columns[layout_.values[0]].unit);
        info_.torqueUnit = QString::fromStdString(layout_.columns[layout_.values[3]].unit);
        if (layout_.time) {
            recording::TimeReading reading;
            if (const recording::Problem p = recording::readTimeUnit(layout_, reading)) {
                Fail(p.line, recording::describe(p));
            }
            timeUnit_ = reading.unit;
        }
        info_.timed = layout_.time.has_value();
        info_.flagged = flagged_;
        sink_.Start(info_);
    }

    void Sample(std::string_view line) {
        // One slot more than the axes, for the saturation flag; it is looked at only when flagged_
        // is set.
        double values[kAxes + 1];
        const recording::Row row = recording::readRow(line, lineNumber_, layout_, values);
        if (row.kind == recording::Row::Kind::Skipped) {
            return;
        }
        if (row.kind == recording::Row::Kind::Refused) {
            Fail(lineNumber_, recording::describe(row.problem));
        }
        // Samples are numbered from 0 by accepted rows, not by lines, so a skipped row leaves no
        // hole in the numbering.
        double position = static_cast<double>(samples_);
        if (layout_.time) {
            double time = 0.0;
            if (!recording::timeSeconds(row.time, timeUnit_, time)) {
                // The column index counts from 0, the field in the message from 1.
                Fail(lineNumber_, recording::describe({.fault = recording::Fault::TimeNotANumber,
                                                       .field = *layout_.time + 1,
                                                       .text = row.time}));
            }
            position = time;
            // Equal times are allowed; the first sample has no predecessor to compare with.
            if (samples_ > 0 && position < previous_) {
                Fail(lineNumber_, "the time goes back");
            }
        }
        if (flagged_ && values[kAxes] != 0.0 && values[kAxes] != 1.0) {
            Fail(lineNumber_, "saturated must be 0 or 1");
        }
        // The sink sees only the six axis values in the span; the flag goes separately and is
        // false when the file has no such column. The span points into a local array, so its
        // contents must be used or copied during the call.
        sink_.Sample(position, std::span<const double, kAxes>(values, kAxes),
                     flagged_ && values[kAxes] != 0.0);
        previous_ = position;
        ++samples_;
    }

    std::string path_;
    recording::StartReader start_{
        recording::Shape{recording::Widths::exactly(kAxes), false, recording::kForceTorqueAxes}};
    recording::Layout layout_;
    bool started_ = false;
    bool flagged_ = false;
    recording::TimeUnit timeUnit_ = recording::TimeUnit::Seconds;
    std::uint64_t lineNumber_ = 0;
    SampleSink& sink_;
    RecordingInfo info_;
    std::uint64_t samples_ = 0;
    double previous_ = 0.0;
};

} // namespace

// Reads the open file in pieces of 64 KiB, so its size does not matter here, and lets the splitter
// cut them into lines for the loader. Errors from reading and from the loader both leave as
// RecordingError.
void ReadCsvRecording(const QString& path, QFile& input, SampleSink& sink) {
    CsvLoader loader(path, sink);
    recording::LineSplitter splitter;
    const auto onLine = [&](std::string_view line) { loader.Line(line); };
    const auto onTooLong = [&] { loader.TooLong(); };
    // The buffer starts uninitialized; only the first got bytes of it are passed on after each
    // read.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = input.read(chunk.data(), chunk.size());
        if (got < 0) {
            throw RecordingError(path.toStdString() + ": " + input.errorString().toStdString());
        }
        if (got == 0) {
            break;
        }
        splitter.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(got)), onLine,
                      onTooLong);
    }
    // The input may end without a line break, so the splitter is told of the end and can still
    // hand over a last line.
    splitter.finish(onLine, onTooLong);
}

} // namespace pendraplot
