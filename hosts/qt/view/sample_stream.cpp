/*
 * Reads text from a descriptor on its own thread, cuts it into lines, parses them and hands the
 * samples in batches to the inbox. Start makes a wake pipe and the thread; Run loops over Wait,
 * read and the splitter, whose callbacks feed the parser and fill the batch. Stop sets stopping_
 * and writes to the pipe, which ends a wait for input or a replay pause, then joins. Once started,
 * Run closes the descriptor and marks the inbox ended.
 */
#include "sample_stream.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <vector>

#include <recording/lines.hpp>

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
    // Must come before the pipe is closed: the thread polls it until it is joined.
    Stop();
    if (wakeRead_ >= 0) {
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }
    // Stop has joined any thread by now, so the descriptor decides: Run sets it to -1 after
    // closing it, and a valid number means Run never ran.
    if (!thread_.joinable() && options_.fd >= 0) {
        ::close(options_.fd); // never started
    }
}

void SampleStream::Start() {
    if (thread_.joinable() || options_.fd < 0) {
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (report_) {
            report_(options_.name + ": cannot start reading");
        }
        // No thread will run to do this. The input descriptor stays open until the destructor
        // closes it.
        inbox_.MarkEnded();
        return;
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    thread_ = std::thread([this] { Run(); });
}

void SampleStream::Stop() {
    stopping_ = true;
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The byte Stop writes is never read, so the pipe stays readable and every later call returns
// false at once. A negative fd polls the pipe alone, which makes this a sleep that Stop can cut
// short.
bool SampleStream::Wait(int fd, int timeoutMs) {
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd, POLLIN, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    while (!stopping_) {
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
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
    std::vector<Sample> batch;
    std::vector<char> buffer(64 * 1024);
    const auto start = Clock::now();
    auto now = start;
    std::uint64_t count = 0;
    std::uint64_t unreadable = 0;
    const double rate = options_.replayRate;

    const auto report = [&](const std::string& message) {
        if (report_) {
            report_(message);
        }
    };
    const auto flush = [&] {
        inbox_.Push(batch);
        batch.clear();
    };
    const auto where = [&] { return options_.name + ":" + std::to_string(parser.LineNumber()); };

    const auto handle = [&](const SampleParser::Outcome& outcome) {
        switch (outcome.kind) {
        case SampleParser::Kind::Skipped:
            return;
        case SampleParser::Kind::Header:
            inbox_.SetLayout(parser.Layout());
            if (!outcome.note.empty()) {
                report(where() + ": " + outcome.note);
            }
            return;
        case SampleParser::Kind::Refused:
            report(where() + ": " + outcome.note + "; no samples read");
            return;
        case SampleParser::Kind::Unreadable:
            ++unreadable;
            if (unreadable <= kReportedLines) {
                report(where() + ": " + outcome.note + "; line skipped");
            }
            // With 25 unreadable lines, 20 are reported singly, this notice follows the 20th, and
            // Run ends with the total of 25.
            if (unreadable == kReportedLines) {
                report(options_.name + ": further unreadable lines are skipped without a message");
            }
            return;
        case SampleParser::Kind::Sample:
            break;
        }
        if (stopping_) {
            return;
        }
        Sample sample = outcome.sample;
        if (rate > 0.0) {
            // Due times count from the start, not from the previous sample, so delays do not add
            // up. At 5000 samples a second, count 4 is due at 0.8 ms and count 6 at 1.2 ms: seen
            // from time 0, the first joins the batch, the second causes a flush and a wait.
            const double due = static_cast<double>(count) / rate;
            const auto dueAt = start + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(due));
            now = Clock::now();
            if (dueAt > now + kReplaySlack) {
                flush();
                while (!stopping_ && Clock::now() < dueAt) {
                    const auto left =
                        std::chrono::ceil<std::chrono::milliseconds>(dueAt - Clock::now());
                    // Rounded up and at least 1: time may pass dueAt after the loop's check, and a
                    // negative timeout would make poll wait without a limit.
                    if (!Wait(-1, static_cast<int>(std::max<std::int64_t>(left.count(), 1)))) {
                        return;
                    }
                }
            }
            sample.arrival = due;
        } else {
            sample.arrival = std::chrono::duration<double>(now - start).count();
        }
        ++count;
        batch.push_back(sample);
    };
    const auto onLine = [&](std::string_view line) { handle(parser.Feed(line)); };
    const auto onTooLong = [&] { handle(parser.FeedTooLong(splitter.limit())); };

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
        // Taken once per read, so without a replay rate all samples completed by one read share an
        // arrival time.
        now = Clock::now();
        splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), onLine,
                      onTooLong);
        flush();
    }
    // The end of input or a read error still delivers a last line that has no line end; after Stop
    // it is dropped.
    if (!stopping_) {
        splitter.finish(onLine, onTooLong);
        flush();
        if (unreadable > kReportedLines) {
            report(options_.name + ": " + std::to_string(unreadable) +
                   " unreadable lines skipped in all");
        }
    }
    ::close(options_.fd);
    options_.fd = -1;
    inbox_.MarkEnded();
}

} // namespace pendraview
