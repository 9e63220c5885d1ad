/*
 * A bounded queue between two threads, with mutex_ guarding all that changes. Push and MarkEnded
 * wake the window unless a wake-up is already pending; Take empties the queue and clears woken_,
 * which allows the next one. SetLayout does not wake, so a layout travels with the next batch
 * taken.
 */
#include "sample_inbox.hpp"

#include <algorithm>
#include <utility>

namespace pendraview {

SampleInbox::SampleInbox(std::size_t capacity, std::function<void()> wake)
    : capacity_(std::max<std::size_t>(capacity, 1)), wake_(std::move(wake)) {}

void SampleInbox::WakeLocked(std::unique_lock<std::mutex>& lock) {
    if (woken_) {
        return;
    }
    woken_ = true;
    // Unlocked before the call, so that wake_ may itself use the inbox without a deadlock.
    lock.unlock();
    if (wake_) {
        wake_();
    }
}

void SampleInbox::Push(const std::vector<Sample>& samples) {
    if (samples.empty()) {
        return;
    }
    std::unique_lock lock(mutex_);
    auto first = samples.begin();
    if (samples.size() > capacity_) {
        const auto skipped = samples.size() - capacity_;
        dropped_ += skipped;
        first += static_cast<std::ptrdiff_t>(skipped);
    }
    const auto incoming = static_cast<std::size_t>(samples.end() - first);
    // With capacity 5, 4 held and 3 incoming, the 2 oldest go.
    while (!samples_.empty() && samples_.size() + incoming > capacity_) {
        samples_.pop_front();
        ++dropped_;
    }
    samples_.insert(samples_.end(), first, samples.end());
    WakeLocked(lock);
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
    std::lock_guard lock(mutex_);
    batch.samples.assign(samples_.begin(), samples_.end());
    samples_.clear();
    batch.dropped = std::exchange(dropped_, 0);
    batch.ended = ended_;
    batch.layout = std::exchange(layout_, std::nullopt);
    woken_ = false;
    return batch;
}

} // namespace pendraview
