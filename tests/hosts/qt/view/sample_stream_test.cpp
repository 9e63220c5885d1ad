// Reading a stream of samples on its own thread: lines cut anywhere, bad lines
// reported with their numbers, replays, and stopping while the input is idle.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sample_inbox.hpp"
#include "sample_stream.hpp"

namespace {

using namespace pendraview;

TEST(SampleInbox, WakesOnceUntilTakenAndDropsTheOldest) {
    int wakes = 0;
    SampleInbox inbox(3, [&] { ++wakes; });
    std::vector<Sample> samples(2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].line = i + 1;
    }
    inbox.Push(samples);
    inbox.Push(samples);
    EXPECT_EQ(wakes, 1);
    auto batch = inbox.Take();
    ASSERT_EQ(batch.samples.size(), 3u);
    EXPECT_EQ(batch.samples.front().line, 2u); // the oldest went
    EXPECT_EQ(batch.dropped, 1u);
    EXPECT_FALSE(batch.ended);

    // One push can exceed the whole inbox: of its five samples the last three stay. The dropped
    // count starts again at each Take, so it is 2 here, not 3, and the end shares the wake this
    // push has already given.
    std::vector<Sample> many(5);
    many.back().line = 99;
    inbox.Push(many);
    inbox.MarkEnded();
    EXPECT_EQ(wakes, 2);
    batch = inbox.Take();
    EXPECT_EQ(batch.samples.size(), 3u);
    EXPECT_EQ(batch.samples.back().line, 99u);
    EXPECT_EQ(batch.dropped, 2u);
    EXPECT_TRUE(batch.ended);
}

// A full inbox that waits keeps every sample: the reader waits until the
// window has taken some, and Release ends a wait for a window gone.
TEST(SampleInbox, AFullInboxThatWaitsLosesNothingAndLetsGoOnRelease) {
    SampleInbox inbox(
        4, [] {}, SampleInbox::WhenFull::Wait);
    std::atomic<std::uint64_t> pushed{0};
    std::thread reader([&] {
        std::vector<Sample> two(2);
        for (std::uint64_t i = 0; i < 50; ++i) {
            two[0].line = 2 * i + 1;
            two[1].line = 2 * i + 2;
            if (!inbox.Push(two)) {
                return;
            }
            pushed = 2 * i + 2;
        }
    });
    std::vector<std::uint64_t> lines;
    // Take polls here instead of waiting for a wake, hence the empty callback. With 100 lines for
    // four places, the reader can only get on as these takes make room.
    while (lines.size() < 100) {
        auto batch = inbox.Take();
        EXPECT_LE(batch.samples.size(), 4u);
        EXPECT_EQ(batch.dropped, 0u);
        for (const auto& sample : batch.samples) {
            lines.push_back(sample.line);
        }
        std::this_thread::yield();
    }
    reader.join();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], i + 1);
    }

    // Full, then released: the waiting Push returns false.
    SampleInbox full(
        1, [] {}, SampleInbox::WhenFull::Wait);
    ASSERT_TRUE(full.Push(std::vector<Sample>(1)));
    std::atomic<int> result{-1};
    std::thread waiting([&] { result = full.Push(std::vector<Sample>(1)) ? 1 : 0; });
    // Gives the thread time to get into its Push; one that did not wait would have replaced the -1
    // by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result, -1);
    full.Release();
    waiting.join();
    EXPECT_EQ(result, 0);
}

// Runs a stream over a pipe and gathers what it hands on.
class StreamFixture : public testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        readFd_ = fds[0];
        writeFd_ = fds[1];
    }
    void TearDown() override {
        // The stream goes first, while the inbox, mutex and messages its thread uses still exist.
        // The write end may still be open then, so it has to end without the input ending.
        stream_.reset();
        if (writeFd_ >= 0) {
            ::close(writeFd_);
        }
    }

    void Start(double replayRate = 0.0) {
        stream_ =
            std::make_unique<SampleStream>(SampleStream::Options{readFd_, "stdin", replayRate},
                                           inbox_, [this](const std::string& message) {
                                               std::lock_guard lock(mutex_);
                                               messages_.push_back(message);
                                           });
        stream_->Start();
    }
    void Write(const std::string& text) {
        ASSERT_EQ(::write(writeFd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseInput() {
        ::close(writeFd_);
        // Keeps TearDown from closing the descriptor a second time, by when its number could
        // belong to another file.
        writeFd_ = -1;
    }
    // Takes batches until the input has ended.
    std::vector<Sample> TakeAll() {
        std::vector<Sample> all;
        while (true) {
            {
                // wakes_ is cleared before Take, not after: a push that lands between the two then
                // leaves a wake for the next round, where clearing it later could lose the wake
                // and wait for ever.
                std::unique_lock lock(mutex_);
                woken_.wait(lock, [this] { return wakes_ > 0; });
                wakes_ = 0;
            }
            auto batch = inbox_.Take();
            all.insert(all.end(), batch.samples.begin(), batch.samples.end());
            if (batch.ended) {
                return all;
            }
        }
    }
    std::vector<std::string> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
    std::vector<std::string> messages_;
    // Declared after the mutex, condition and counter its callback uses and before the stream that
    // pushes into it, since members are destroyed in reverse order. The tests send at most 50
    // samples, so it does not fill.
    SampleInbox inbox_{1000, [this] {
                           std::lock_guard lock(mutex_);
                           ++wakes_;
                           woken_.notify_all();
                       }};
    std::unique_ptr<SampleStream> stream_;
    int readFd_ = -1;
    int writeFd_ = -1;
};

TEST_F(StreamFixture, ReportsEachBadLineWithItsNumberAndKeepsTheRest) {
    Start();
    Write("Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n1,2,3,4,5,6\n");
    Write("1,2,x,4,5,6\n\n7,8,9,10,11,");
    Write("12\n1,2\n13,14,15,16,17,18");
    CloseInput();
    const auto samples = TakeAll();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[1].values[5], 12.0);
    EXPECT_EQ(samples[1].line, 5u);
    EXPECT_EQ(samples[2].values[0], 13.0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "stdin:3: 'x' is not a number; line skipped",
                              "stdin:6: expected 6 values, found 2; line skipped",
                          }));
}

TEST_F(StreamFixture, StopsAfterTwentyMessagesAndCountsTheRest) {
    Start();
    std::string garbage;
    for (int i = 0; i < 25; ++i) {
        garbage += "1,2\n";
    }
    Write(garbage);
    CloseInput();
    EXPECT_TRUE(TakeAll().empty());
    const auto messages = Messages();
    // Twenty messages for single lines, the notice that no more follow, and at the end the total
    // of all 25.
    ASSERT_EQ(messages.size(), 22u);
    EXPECT_EQ(messages[19], "stdin:20: expected 6 values, found 2; line skipped");
    EXPECT_EQ(messages[20], "stdin: further unreadable lines are skipped without a message");
    EXPECT_EQ(messages[21], "stdin: 25 unreadable lines skipped in all");
}

TEST_F(StreamFixture, ReplayStampsSamplesWithTheirDueTimes) {
    Start(1000.0);
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += std::to_string(i) + " 0 0 0 0 0\n";
    }
    Write(text);
    CloseInput();
    const auto samples = TakeAll();
    ASSERT_EQ(samples.size(), 50u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The arrival is the due time counted from the first sample, not a clock reading, so
        // thread delays do not show in it: sample 49 has 0.049 s.
        EXPECT_DOUBLE_EQ(samples[i].arrival, static_cast<double>(i) / 1000.0);
        EXPECT_EQ(samples[i].values[0], static_cast<double>(i));
    }
}

TEST_F(StreamFixture, StopReturnsWhileTheInputIsIdle) {
    Start();
    Write("1 2 3 4 5 6\n");
    // The writer stays open: the reader is blocked waiting for more.
    stream_->Stop();
    // One or none: the stop may come before the thread has read the line.
    EXPECT_LE(inbox_.Take().samples.size(), 1u);
}

TEST_F(StreamFixture, StopEndsASlowReplay) {
    Start(0.001); // one sample every 1000 s
    Write("1 2 3 4 5 6\n1 2 3 4 5 6\n");
    CloseInput();
    // The second sample is due only after 1000 s, so the test passes by Stop returning at all.
    stream_->Stop();
    SUCCEED();
}

} // namespace
