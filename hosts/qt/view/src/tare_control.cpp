/*
 * Passes the latest request one way and the status the other under one mutex; a new request
 * replaces one not yet taken.
 */
#include "tare_control.hpp"

#include <algorithm>
#include <utility>

namespace pendraview {

void TareControl::RequestTare(std::size_t samples) {
    std::lock_guard lock(mutex_);
    request_ = Request{false, std::max<std::size_t>(samples, 1)};
    pending_ = true;
}

void TareControl::RequestUntare() {
    std::lock_guard lock(mutex_);
    request_ = Request{true, 0};
    pending_ = true;
}

TareStatus TareControl::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<TareControl::Request> TareControl::TakeRequest() {
    // With nothing pending this costs one atomic load and no lock.
    if (!pending_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    pending_ = false;
    return std::exchange(request_, std::nullopt);
}

std::vector<double> TareControl::BiasOf(std::uint64_t number) const {
    std::lock_guard lock(mutex_);
    return number < biases_.size() ? biases_[number] : std::vector<double>{};
}

void TareControl::SetStatus(TareStatus status) {
    std::lock_guard lock(mutex_);
    status.serial = status_.serial + 1;
    // Holding one entry, number 2 fills slots 1 and 2 with this bias; a number already held keeps
    // its first bias.
    while (biases_.size() <= status.number) {
        biases_.push_back(status.bias);
    }
    status_ = status;
}

} // namespace pendraview
