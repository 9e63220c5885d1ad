/*
 * Holds samples in a bounded queue, under one mutex, between the code that pushes them and the
 * code that takes them in batches. When the queue is full, Push either waits for Take to empty it
 * or drops the oldest samples and counts them. The wake callback runs at most once between two
 * Takes, so its receiver must answer it with Take.
 */
#include "sample_inbox.hpp"

#include <algorithm>
#include <utility>

namespace pendraview {

SampleInbox::SampleInbox(std::size_t capacity, std::function<void()> wake, WhenFull whenFull)
    : capacity_(std::max<std::size_t>(capacity, 1)), wake_(std::move(wake)), whenFull_(whenFull) {}

// Call with the lock held. It comes back released if this call did the waking, still held if a
// wake was already pending. The callback runs unlocked because it may enter the inbox again.
void SampleInbox::WakeLocked(std::unique_lock<std::mutex>& lock) {
    if (woken_) {
        return;
    }
    woken_ = true;
    lock.unlock();
    if (wake_) {
        wake_();
    }
}

bool SampleInbox::Push(const std::vector<Sample>& samples) {
    return Push(samples, {}, 0);
}

bool SampleInbox::Push(const std::vector<Sample>& samples, const std::vector<double>& volts,
                       std::size_t channels) {
    if (samples.empty()) {
        return true;
    }
    // Voltages that do not match are left out, the samples kept: 10 samples of 7 channels need 70
    // values.
    if (channels == 0 || volts.size() != samples.size() * channels) {
        channels = 0;
    }
    std::unique_lock lock(mutex_);
    if (whenFull_ == WhenFull::Wait) {
        // Room for the whole batch, or an empty inbox for a batch larger
        // than it; the window is woken so that it takes what waits.
        for (;;) {
            if (released_) {
                return false;
            }
            if (samples_.empty() || samples_.size() + samples.size() <= capacity_) {
                break;
            }
            WakeLocked(lock);
            if (!lock.owns_lock()) {
                lock.lock();
            }
            taken_.wait(lock);
        }
        if (channels != channels_ && !samples_.empty()) {
            volts_.clear(); // a change of width: the waiting samples' voltages go
        }
        channels_ = channels;
        samples_.insert(samples_.end(), samples.begin(), samples.end());
        volts_.insert(volts_.end(), volts.begin(),
                      volts.begin() + static_cast<std::ptrdiff_t>(samples.size() * channels));
        WakeLocked(lock);
        return true;
    }
    // Dropping the oldest keeps no voltages: they would have to go with them.
    channels_ = 0;
    volts_.clear();
    auto first = samples.begin();
    // With capacity 100, a batch of 130 loses its first 30, and the loop below then drops
    // everything waiting.
    if (samples.size() > capacity_) {
        const auto skipped = samples.size() - capacity_;
        dropped_ += skipped;
        first += static_cast<std::ptrdiff_t>(skipped);
    }
    const auto incoming = static_cast<std::size_t>(samples.end() - first);
    while (!samples_.empty() && samples_.size() + incoming > capacity_) {
        samples_.pop_front();
        ++dropped_;
    }
    samples_.insert(samples_.end(), first, samples.end());
    WakeLocked(lock);
    return true;
}

void SampleInbox::Release() {
    {
        // Set under the mutex so that a waiting Push cannot miss it between its check and its
        // wait.
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    taken_.notify_all();
}

void SampleInbox::MarkEnded() {
    std::unique_lock lock(mutex_);
    ended_ = true;
    WakeLocked(lock);
}

void SampleInbox::SetLayout(const ColumnLayout& layout) {
    std::lock_guard lock(mutex_);
    layout_ = layout;
}

SampleInbox::Batch SampleInbox::Take() {
    Batch batch;
    {
        std::lock_guard lock(mutex_);
        batch.samples.assign(samples_.begin(), samples_.end());
        batch.dropped = std::exchange(dropped_, 0);
        batch.ended = ended_;
        batch.layout = std::exchange(layout_, std::nullopt);
        // After a change of width volts_ covers only the newer samples, so the sizes differ and
        // the batch goes without voltages.
        if (channels_ != 0 && volts_.size() == samples_.size() * channels_) {
            batch.volts.assign(volts_.begin(), volts_.end());
            batch.channels = channels_;
        }
        samples_.clear();
        volts_.clear();
        // Cleared under the same lock that empties the queue, so the next Push wakes the receiver
        // again.
        woken_ = false;
    }
    taken_.notify_all();
    return batch;
}

} // namespace pendraview
