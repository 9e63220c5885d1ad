// Every sample since the start (or since time last ran backwards), in
// memory that does not grow with them: the samples themselves go to a
// spill file, for export and for a close look; an envelope pyramid (the
// smallest and largest value of each component per block of 64 samples, and
// per block of 4096) lets any stretch be drawn from a bounded number of
// blocks.  The 64-sample blocks go to a spill file of their own; the
// 4096-sample blocks, a few thousand an hour at 7 kHz, stay in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sample_format.hpp"
#include "spill_file.hpp"
#include "strip_buffer.hpp"

namespace pendraview {

struct StoredSample {
    double t = 0.0;
    std::array<double, kComponents> values{};
    bool saturated = false;
};

class SampleStore {
public:
    explicit SampleStore(std::string folder = {});

    // Samples come in time order; one earlier than the last starts afresh.
    void Add(const StoredSample& sample);
    void Clear();

    std::uint64_t Count() const noexcept { return count_; }
    std::optional<double> Earliest() const noexcept { return earliest_; }
    std::optional<double> Latest() const noexcept { return latest_; }

    // Samples that could not be kept for export (a full disk) and why; the
    // envelope still has them.
    std::uint64_t Lost() const noexcept { return lost_; }
    std::string LostReason() const { return samples_.Error(); }

    // Calls each with every kept sample with from <= t <= to, in order;
    // stops early when each returns false.  False when a read failed.
    bool ForEach(double from, double to,
                 const std::function<bool(const StoredSample&)>& each) const;

    // The kept sample nearest to time t; nothing while none is kept.
    std::optional<StoredSample> Nearest(double t) const;

    // The envelope of the samples with from <= t <= to in columns: exact
    // (from the samples) while they are few, else from the pyramid's level
    // that gives every column several blocks.
    StripBuffer Envelope(double from, double to, std::size_t columns) const;

    // The stretches [start, end] of saturated samples within [from, to],
    // stretches closer than join merged; from the same level as Envelope.
    std::vector<std::pair<double, double>> SaturatedStretches(double from, double to,
                                                              double join) const;

    struct Block {
        double t0 = 0.0, t1 = 0.0;
        std::array<double, kComponents> low{}, high{};
        std::uint8_t saturated = 0;
    };
    static constexpr std::size_t kFine = 64;     // samples per fine block
    static constexpr std::size_t kCoarse = 4096; // samples per coarse block

private:
    // The index of the first sample with t >= time (or > time with after).
    std::uint64_t Find(double time, bool after) const;
    bool ReadSample(std::uint64_t index, StoredSample& out) const;
    bool ReadFine(std::uint64_t index, Block& out) const;
    // Visits [first, last) of level (0 samples, 1 fine, 2 coarse) as blocks,
    // finer levels at the edges.
    void Visit(int level, std::uint64_t first, std::uint64_t last,
               const std::function<void(const Block&)>& each) const;
    int LevelFor(std::uint64_t samples, std::size_t columns) const;
    static void Merge(Block& into, const Block& from, bool first);

    SpillFile samples_;
    SpillFile fine_;
    std::vector<Block> coarse_;
    Block openFine_, openCoarse_;
    std::uint64_t count_ = 0;
    std::uint64_t kept_ = 0; // samples in the spill file
    std::uint64_t lost_ = 0;
    std::uint64_t fineKept_ = 0;
    std::optional<double> earliest_;
    std::optional<double> latest_;
};

} // namespace pendraview
