/*
 * Maps rising handles to pens and defers the release of the current one. Release only marks that
 * entry, and the Select that moves to another pen erases it, so current_ keeps naming an existing
 * entry.
 */
#include "surface/pen_table.hpp"

namespace surface {

PenTable::PenTable(const PenAttributes& stock) {
    // next_ starts at 1, so the stock pen gets handle 1 and 0 stays free for Null.
    stock_ = Create(stock);
    current_ = stock_;
}

PenHandle PenTable::Create(const PenAttributes& attributes) {
    const auto handle = static_cast<PenHandle>(next_++);
    pens_.emplace(handle, Entry{attributes, false});
    return handle;
}

PenHandle PenTable::Select(PenHandle pen) {
    const auto found = pens_.find(pen);
    // A released pen is refused even while it is still current.
    if (found == pens_.end() || found->second.released) {
        return PenHandle::Null;
    }
    const PenHandle previous = current_;
    current_ = pen;
    if (previous != pen) {
        const auto old = pens_.find(previous);
        if (old != pens_.end() && old->second.released) {
            pens_.erase(old);
        }
    }
    return previous;
}

void PenTable::Release(PenHandle pen) {
    if (pen == stock_) {
        return;
    }
    const auto found = pens_.find(pen);
    if (found == pens_.end()) {
        return;
    }
    if (pen == current_) {
        found->second.released = true;
    } else {
        pens_.erase(found);
    }
}

const PenAttributes& PenTable::Current() const {
    return pens_.at(current_).attributes;
}

bool PenTable::IsLive(PenHandle pen) const {
    const auto found = pens_.find(pen);
    return found != pens_.end() && !found->second.released;
}

} // namespace surface
