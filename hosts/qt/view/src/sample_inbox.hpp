// Hands samples from the thread that reads the input to the user-interface
// thread.  The reader never waits for the window: it appends and, only when
// the inbox was empty, wakes the window once; the window takes everything
// that has gathered in one go, so a burst of samples costs one wake-up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "sample_format.hpp"

namespace pendraview {

class SampleInbox {
public:
    // What a full inbox does with more samples.
    enum class WhenFull {
        DropOldest, // the oldest give way; Batch::dropped counts them
        Wait,       // the reader waits until the window has taken some
    };
    // Keeps at most capacity samples.  wake is called on the reader's thread
    // and must not block.
    SampleInbox(std::size_t capacity, std::function<void()> wake,
                WhenFull whenFull = WhenFull::DropOldest);

    // Reader side.  With WhenFull::Wait, returns false (the samples not
    // taken) once Release was called.
    bool Push(const std::vector<Sample>& samples);
    // The same with the voltages each sample was converted from, channels
    // per sample (volts holds samples x channels).
    bool Push(const std::vector<Sample>& samples, const std::vector<double>& volts,
              std::size_t channels);
    void MarkEnded();
    // The columns as the header set them; samples pushed after it follow it.
    void SetLayout(const ColumnLayout& layout);

    struct Batch {
        std::vector<Sample> samples;        // in input order
        std::uint64_t dropped = 0;          // samples lost since the last batch
        bool ended = false;                 // the input has ended (and stays so)
        std::optional<ColumnLayout> layout; // set when a header was read since the last batch
        // The voltages of the samples, channels per sample, when they came in.
        std::vector<double> volts;
        std::size_t channels = 0;
    };
    // Window side: everything gathered since the last call.
    Batch Take();
    // Ends every wait of Push, now and from now on (the reader is stopping).
    void Release();

private:
    void WakeLocked(std::unique_lock<std::mutex>& lock);

    const std::size_t capacity_;
    const std::function<void()> wake_;
    const WhenFull whenFull_;
    std::mutex mutex_;
    std::condition_variable taken_;
    bool released_ = false;
    std::deque<Sample> samples_;
    std::deque<double> volts_;
    std::size_t channels_ = 0;
    std::uint64_t dropped_ = 0;
    bool ended_ = false;
    std::optional<ColumnLayout> layout_;
    bool woken_ = false; // a wake-up is on its way and nothing was taken since
};

} // namespace pendraview
