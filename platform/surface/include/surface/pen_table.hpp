// The pen bookkeeping that every surface needs: handles, the current pen and
// releases that wait until their pen is no longer current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "surface/surface.hpp"

namespace surface {

struct PenAttributes {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    ColorRef colour = 0;
    friend bool operator==(const PenAttributes&, const PenAttributes&) = default;
};

// Keeps the pens of one surface.  Handles are never reused, so a stale handle
// can never name a newer pen.  The stock pen exists from the start, is current
// at first and is never released.
class PenTable {
public:
    explicit PenTable(const PenAttributes& stock = {});

    PenHandle Create(const PenAttributes& attributes);
    // Makes pen current and returns the previous one; an unknown or already
    // released handle changes nothing and gives PenHandle::Null.
    PenHandle Select(PenHandle pen);
    // Releases pen at once, or when it stops being current.  Unknown handles,
    // repeated releases and the stock pen are ignored.
    void Release(PenHandle pen);

    PenHandle Stock() const noexcept { return stock_; }
    PenHandle CurrentHandle() const noexcept { return current_; }
    const PenAttributes& Current() const;
    // Whether pen exists and has not been released.
    bool IsLive(PenHandle pen) const;
    // Pens that still exist, the stock pen and a released current pen included.
    std::size_t Count() const noexcept { return pens_.size(); }

private:
    struct Entry {
        PenAttributes attributes;
        bool released = false;
    };

    std::map<PenHandle, Entry> pens_;
    std::uint32_t next_ = 1;
    PenHandle stock_ = PenHandle::Null;
    PenHandle current_ = PenHandle::Null;
};

} // namespace surface
