/*
 * Reads samples from a file descriptor on a thread of its own and hands them to the inbox in
 * batches. Run parses text itself and leaves binary input to RunBinary; in both cases each sample
 * passes through Emit, which paces a replay and calls the processor, and Flush pushes what has
 * gathered. The batch, volts_ and channels_ describe the same samples and travel together. Start
 * launches the thread and Stop ends it, through the flag stopping_, the release of the inbox and a
 * pipe that interrupts Wait.
 */
#include "sample_stream.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <vector>

#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "force_conversion.hpp"
#include "sample_processor.hpp"
#include "saturated_column.hpp"
#include "voltage_format.hpp"
#include <recording/lines.hpp>
#include <recording/recording.hpp>

namespace pendraview {

namespace {

using Clock = std::chrono::steady_clock;

// Unreadable lines reported one by one; beyond that only a count at the end,
// so that a stream of garbage cannot bury the terminal.
constexpr std::uint64_t kReportedLines = 20;

// A replay sample due less than this ahead is handed on at once, together
// with the ones before it, instead of sleeping for it.
constexpr auto kReplaySlack = std::chrono::milliseconds(1);

} // namespace

SampleStream::SampleStream(Options options, SampleInbox& inbox, Reporter report)
    : options_(std::move(options)), inbox_(inbox), report_(std::move(report)) {}

SampleStream::~SampleStream() {
    // Joins the thread before the pipe is closed, since Wait polls its reading end.
    Stop();
    if (wakeRead_ >= 0) {
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }
    // The stream owns the descriptor. Run closes it and sets it to -1, so it is closed here only
    // if no thread ever took it over.
    if (!thread_.joinable() && options_.fd >= 0) {
        ::close(options_.fd); // never started
    }
}

void SampleStream::Start() {
    if (thread_.joinable() || options_.fd < 0) {
        return;
    }
    int fds[2];
    // Without blocking, the write in Stop cannot hang on a full pipe; close-on-exec keeps both
    // ends out of programs started later.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (report_) {
            report_(options_.name + ": cannot start reading");
        }
        // No thread will run to report the end of the input, so it is marked here.
        inbox_.MarkEnded();
        return;
    }
    // Both ends are set before the thread exists, because Run uses them from its first Wait.
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    thread_ = std::thread([this] { Run(); });
}

// The order matters: the flag is set first, so that the thread finds it when woken. Release frees
// a thread waiting in Push, the byte one waiting in poll, and only then is it joined. A second
// call, as from the destructor, finds nothing left to join.
void SampleStream::Stop() {
    stopping_ = true;
    inbox_.Release();
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool SampleStream::Wait(int fd, int timeoutMs) {
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd, POLLIN, 0}};
    // With fd at -1 only the pipe is polled, which makes Wait a sleep that Stop can cut short;
    // Emit uses it so.
    const nfds_t count = fd >= 0 ? 2 : 1;
    while (!stopping_) {
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // The pipe is looked at before the input, so a stop wins even when more data is ready. A
        // failed poll also ends the reading.
        if (stopping_ || ready < 0 || (fds[0].revents & POLLIN) != 0) {
            return false;
        }
        return true; // fd readable, hung up or in error (read tells), or time up
    }
    return false;
}

void SampleStream::Run() {
    recording::LineSplitter splitter(kMaxLine);
    SampleParser parser;
    // Present exactly when there is a conversion, and then text lines go to it instead of to
    // parser. The line numbers in messages come from the same choice.
    std::optional<VoltageParser> volts;
    if (options_.conversion != nullptr) {
        volts.emplace(options_.conversion->Widths(), options_.timeColumn,
                      options_.conversion->Gauges());
    }
    SampleProcessor processor(options_.conversion, options_.biasRows, options_.chartRate,
                              options_.tare);
    processor.KeepVoltsIn(&volts_);
    std::vector<Sample> batch;
    std::vector<char> buffer(64 * 1024);
    start_ = Clock::now();
    now_ = start_;
    count_ = 0;
    std::uint64_t unreadable = 0;

    const auto report = [&](const std::string& message) {
        if (report_) {
            report_(message);
        }
    };
    const auto lineNumber = [&] { return volts ? volts->LineNumber() : parser.LineNumber(); };
    const auto at = [&](std::uint64_t line) { return options_.name + ":" + std::to_string(line); };
    const auto where = [&] { return at(lineNumber()); };
    // Every skipped line is counted, though only the first 20 are told. With 35 bad lines there
    // are 20 notes, one message that the rest go untold, and the total of 35 at the end.
    const auto skippedAt = [&](std::uint64_t line, const std::string& note) {
        ++unreadable;
        if (unreadable <= kReportedLines) {
            report(at(line) + ": " + note + "; line skipped");
        }
        if (unreadable == kReportedLines) {
            report(options_.name + ": further unreadable lines are skipped without a message");
        }
    };
    const auto skipped = [&](const std::string& note) { skippedAt(lineNumber(), note); };

    const auto handle = [&](const SampleParser::Outcome& outcome) {
        switch (outcome.kind) {
        case SampleParser::Kind::Skipped:
            return;
        case SampleParser::Kind::Header:
            // With voltages the columns shown are those of the conversion, set before reading
            // starts, so a header in the input must not replace them.
            if (!volts) {
                inbox_.SetLayout(parser.Layout());
            }
            if (!outcome.note.empty()) {
                report(where() + ": " + outcome.note);
            }
            return;
        case SampleParser::Kind::Refused:
            report(where() + ": " + outcome.note + "; no samples read");
            return;
        case SampleParser::Kind::Unreadable:
            skipped(outcome.note);
            return;
        case SampleParser::Kind::Sample:
            break;
        }
        // One read may hold many lines, and the splitter goes on delivering them after a stop;
        // they are dropped here.
        if (stopping_) {
            return;
        }
        // The view points into the parser or the outcome and holds for this call only; the
        // processor copies the values it has to keep.
        const std::span<const double> raw =
            volts ? volts->Volts() : std::span<const double>(outcome.sample.values);
        if (!Emit(outcome.sample, raw, processor, batch,
                  [&](const SampleProcessor::Refusal& refusal) {
                      if (refusal.dropped) {
                          skippedAt(refusal.line, refusal.note);
                      } else {
                          report(at(refusal.line) + ": " + refusal.note);
                      }
                  })) {
            stopping_ = true;
        }
    };
    SaturatedColumn saturated;
    const auto onLine = [&](std::string_view line) {
        if (volts) {
            handle(volts->Feed(line));
            return;
        }
        saturated.Start(line);
        SampleParser::Outcome outcome = parser.Feed(line);
        if (outcome.kind == SampleParser::Kind::Sample) {
            // A sample whose saturation cannot be read is turned into an unreadable line, so it is
            // counted and skipped like one and does not reach Emit.
            if (auto problem =
                    saturated.Read(line, parser.LineNumber(), outcome.sample.saturated)) {
                outcome.kind = SampleParser::Kind::Unreadable;
                outcome.note = *problem;
            }
        }
        handle(outcome);
    };
    const auto onTooLong = [&] {
        handle(volts ? volts->FeedTooLong(splitter.limit()) : parser.FeedTooLong(splitter.limit()));
    };

    if (volts) {
        ColumnLayout layout;
        layout.forceUnit = options_.conversion->ForceUnits();
        layout.torqueUnit = options_.conversion->TorqueUnits();
        layout.named = true;
        inbox_.SetLayout(layout);
    }
    // A binary format needs a conversion, as RunBinary takes the permitted widths from it.
    if (options_.format != Options::Format::Text) {
        RunBinary(processor, batch);
    } else {
        while (!stopping_ && Wait(options_.fd, -1)) {
            const auto got = ::read(options_.fd, buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got < 0) {
                report(options_.name + ": read error; no further input");
                break;
            }
            if (got == 0) {
                break;
            }
            // Taken once per read: without a replay rate, all samples of one read get the same
            // arrival time.
            now_ = Clock::now();
            splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), onLine,
                          onTooLong);
            Flush(batch);
        }
        if (!stopping_) {
            // This may still pass lines to onLine, so it comes before Finish: a last line can
            // complete a tare. What it adds to the batch goes out with the Flush below.
            splitter.finish(onLine, onTooLong);
        }
    }
    if (!stopping_) {
        if (const std::string held = processor.Finish(); !held.empty()) {
            report(options_.name + ": " + held);
        }
        Flush(batch);
        if (unreadable > kReportedLines) {
            report(options_.name + ": " + std::to_string(unreadable) +
                   " unreadable lines skipped in all");
        }
    }
    ::close(options_.fd);
    options_.fd = -1;
    // Comes after the last Flush, so the end is not announced ahead of samples still in the batch.
    inbox_.MarkEnded();
}

// Samples and voltages are pushed and cleared as one: 10 samples of 6 channels go with 60
// voltages. A refused Push means that the inbox was released, so reading stops.
void SampleStream::Flush(std::vector<Sample>& batch) {
    if (!inbox_.Push(batch, volts_, channels_)) {
        stopping_ = true;
    }
    batch.clear();
    volts_.clear();
}

bool SampleStream::Emit(Sample sample, std::span<const double> raw, SampleProcessor& processor,
                        std::vector<Sample>& batch, const Refused& refused) {
    const double rate = options_.replayRate;
    if (rate > 0.0) {
        // Counted from the start and not from the sample before, so that delays do not add up. At
        // 500 samples per second, the sample with count_ 250 is due at 0.5 s.
        const double due = static_cast<double>(count_) / rate;
        const auto dueAt = start_ + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(due));
        now_ = Clock::now();
        if (dueAt > now_ + kReplaySlack) {
            // Hands on the samples already due before sleeping, or they would be shown late.
            Flush(batch);
            while (!stopping_ && Clock::now() < dueAt) {
                // Rounded up and at least 1 ms, so the loop does not spin on waits of zero length;
                // the clock is checked again after each wait.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(dueAt - Clock::now());
                if (!Wait(-1, static_cast<int>(std::max<std::int64_t>(left.count(), 1)))) {
                    return false;
                }
            }
        }
        // The planned time, not the measured one, so replayed samples are evenly spaced whatever
        // the sleep did.
        sample.arrival = due;
    } else {
        sample.arrival = std::chrono::duration<double>(now_ - start_).count();
    }
    // Refused samples count too: each keeps its place in the replay's timing.
    ++count_;
    for (const SampleProcessor::Refusal& refusal : processor.Take(sample, raw, batch)) {
        refused(refusal);
    }
    // Must agree with the processor, which adds to volts_ only with a conversion; 0 channels goes
    // with no voltages.
    channels_ = options_.conversion != nullptr ? processor.Channels() : 0;
    return true;
}

// Binary voltages: samples of a fixed number of little-endian values, the
// time first when asked for; a value that is not finite stops the input, as
// it stops `veltrox convert`, and so does a last sample cut short.
void SampleStream::RunBinary(SampleProcessor& processor, std::vector<Sample>& batch) {
    const auto report = [&](const std::string& message) {
        if (report_) {
            report_(message);
        }
    };
    const recording::Widths allowed = options_.conversion->Widths();
    recording::BinaryShape shape;
    shape.values =
        options_.channels != 0 ? options_.channels : recording::defaultBinaryValues(allowed);
    shape.timeColumn = options_.timeColumn;
    shape.valueBytes = options_.format == Options::Format::F32 ? 4 : 8;
    if (!allowed.allows(shape.values)) {
        recording::Problem wrong;
        wrong.fault = recording::Fault::WrongWidth;
        wrong.found = shape.values;
        wrong.allowed = allowed;
        report(options_.name + ": --channels " + std::to_string(shape.values) + ": " +
               recording::describe(wrong) + "; no samples read");
        return;
    }
    const std::size_t perSample = shape.values + (shape.timeColumn ? 1 : 0);
    const std::size_t bytes = shape.sampleBytes();
    // Holds a whole number of samples, at least one: for samples of 28 bytes, 2340 of them or
    // 65520 bytes. As less than one sample is carried over between reads, there is always room; a
    // read of zero bytes would look like the end of the input.
    std::vector<char> buffer(std::max<std::size_t>(64 * 1024 / bytes, 1) * bytes);
    std::vector<double> raw(shape.values);
    std::size_t filled = 0;
    std::uint64_t consumed = 0;
    std::uint64_t number = 0;
    while (!stopping_ && Wait(options_.fd, -1)) {
        const auto got = ::read(options_.fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            report(options_.name + ": read error; no further input");
            return;
        }
        if (got == 0) {
            break;
        }
        now_ = Clock::now();
        filled += static_cast<std::size_t>(got);
        const std::size_t whole = filled / bytes;
        for (std::size_t r = 0; r < whole && !stopping_; ++r) {
            const char* at = buffer.data() + r * bytes;
            Sample sample;
            sample.line = ++number;
            for (std::size_t k = 0; k < perSample; ++k, at += shape.valueBytes) {
                double v;
                if (shape.valueBytes == 8) {
                    // Copied with memcpy because a value may start at an address not aligned for
                    // its type.
                    std::memcpy(&v, at, 8);
                } else {
                    float f;
                    std::memcpy(&f, at, 4);
                    v = f;
                }
                if (!std::isfinite(v)) {
                    report(options_.name + ": sample " + std::to_string(number) + ": value " +
                           std::to_string(k + 1) + " is not a finite number; no further input");
                    // The samples before this one are not lost: Run flushes the batch after
                    // RunBinary returns.
                    return;
                }
                if (shape.timeColumn && k == 0) {
                    sample.time = v;
                } else {
                    // The time, when there is one, takes place 0, so the voltages move down by
                    // one: value k = 1 goes to raw[0].
                    raw[k - (shape.timeColumn ? 1 : 0)] = v;
                }
            }
            if (!Emit(sample, raw, processor, batch, [&](const SampleProcessor::Refusal& refusal) {
                    report(options_.name + ": sample " + std::to_string(refusal.line) + ": " +
                           refusal.note + (refusal.dropped ? "; sample skipped" : ""));
                })) {
                return;
            }
        }
        consumed += whole * bytes;
        // Moves the start of an incomplete sample to the front, where the next read continues it.
        // With 100 bytes and samples of 28, three samples use 84 and 16 bytes are moved.
        std::memmove(buffer.data(), buffer.data() + whole * bytes, filled - whole * bytes);
        filled -= whole * bytes;
        Flush(batch);
    }
    if (!stopping_ && filled != 0) {
        // consumed and filled together are the length of the whole input, from which the message
        // is made.
        report(options_.name + ": " +
               recording::describe(recording::checkBinaryLength(consumed + filled, shape)) +
               "; the last sample is left out");
    }
}

} // namespace pendraview
