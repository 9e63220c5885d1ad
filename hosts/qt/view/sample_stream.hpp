// Reads samples from a file descriptor on a thread of its own, so that the
// window stays responsive however fast (or slowly) the input comes.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "sample_inbox.hpp"
#include <recording/lines.hpp>

namespace pendraview {

class SampleStream {
public:
    // Lines longer than the recording format's longest line are reported and skipped.
    static constexpr std::size_t kMaxLine = recording::kLongestLine;

    struct Options {
        // Read from here; the stream closes it when it is done.
        int fd = -1;
        // How messages name the input: a file name, or "stdin".
        std::string name;
        // Samples per second for a replay; 0 reads as fast as the input comes.
        double replayRate = 0.0;
    };
    // report gets each message about the input, one line of text without a
    // line end, on the reading thread.
    using Reporter = std::function<void(const std::string&)>;

    SampleStream(Options options, SampleInbox& inbox, Reporter report);
    ~SampleStream();
    SampleStream(const SampleStream&) = delete;
    SampleStream& operator=(const SampleStream&) = delete;

    void Start();
    // Stops reading, even while waiting for input, and waits for the thread.
    void Stop();

private:
    void Run();
    // Waits until fd can be read or Stop is called; false when stopped.
    // timeoutMs < 0 waits without a time limit; with a limit, true also on
    // the time running out.
    bool Wait(int fd, int timeoutMs);

    Options options_;
    SampleInbox& inbox_;
    Reporter report_;
    std::thread thread_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
};

} // namespace pendraview
