/*
 * Stores samples in time order and answers questions about stretches of time. Add writes each
 * sample as a record of fixed size and folds it into two open blocks, which are stored when full.
 * Position is the link between the levels: fine block b covers the 64 samples from b * 64 on, and
 * coarse blocks do the same with 4096. Queries turn times into indices with Find, and the drawing
 * ones then walk the range with Visit. count_ includes samples that could not be written, while
 * kept_ is the limit for reading single samples.
 */
#include "sample_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pendraview {

namespace {

// A sample in the spill file: its time, the six values, the saturation flag.
constexpr std::size_t kRecordDoubles = 8;
// With doubles of 8 bytes a record takes 64, so sample 1000 begins at byte 64000; no index of the
// file is needed.
constexpr std::size_t kRecord = kRecordDoubles * sizeof(double);
// Samples or blocks read from a spill file at once.
constexpr std::size_t kReadRun = 4096;

// The slots are fixed: 0 the time, 1 to 6 the values, 7 the flag. This holds for a kComponents of
// 6, and Decode must change together with it.
void Encode(const StoredSample& s, double (&record)[kRecordDoubles]) {
    record[0] = s.t;
    std::copy(s.values.begin(), s.values.end(), record + 1);
    record[7] = s.saturated ? 1.0 : 0.0;
}

StoredSample Decode(const double* record) {
    StoredSample s;
    s.t = record[0];
    std::copy(record + 1, record + 7, s.values.begin());
    s.saturated = record[7] != 0.0;
    return s;
}

SampleStore::Block BlockOf(const StoredSample& s) {
    SampleStore::Block b;
    b.t0 = b.t1 = s.t;
    b.low = b.high = s.values;
    b.saturated = s.saturated ? 1 : 0;
    return b;
}

} // namespace

SampleStore::SampleStore(std::string folder) : samples_(folder), fine_(folder) {}

// The open blocks need no reset: with count_ at 0, the next Add overwrites both as the first
// sample of a block.
void SampleStore::Clear() {
    samples_.Clear();
    fine_.Clear();
    coarse_.clear();
    count_ = kept_ = lost_ = fineKept_ = 0;
    earliest_.reset();
    latest_.reset();
}

void SampleStore::Merge(Block& into, const Block& from, bool first) {
    if (first) {
        into = from;
        return;
    }
    // t0 stays that of the first sample and t1 moves to the newest, which relies on samples being
    // merged in time order.
    into.t1 = from.t1;
    for (std::size_t c = 0; c < kComponents; ++c) {
        into.low[c] = std::min(into.low[c], from.low[c]);
        into.high[c] = std::max(into.high[c], from.high[c]);
    }
    into.saturated = into.saturated | from.saturated;
}

void SampleStore::Add(const StoredSample& sample) {
    // A NaN time would compare false below and get in, breaking the order that Find searches by;
    // an infinite one would make every later finite time look like a step back.
    if (!std::isfinite(sample.t)) {
        return;
    }
    // Equal times are accepted; only a step back clears the store.
    if (latest_ && sample.t < *latest_) {
        Clear();
    }
    double record[kRecordDoubles];
    Encode(sample, record);
    // After the first loss nothing more is written, even if there is room again. The file
    // therefore holds the first kept_ samples without a gap, and record i is sample i.
    if (lost_ == 0 && samples_.Append(record, kRecord)) {
        ++kept_;
    } else {
        ++lost_;
    }
    const Block one = BlockOf(sample);
    // count_ is still the index of this sample here, so a multiple of the block size marks the
    // start of a new block: index 64 opens the second fine block.
    Merge(openFine_, one, count_ % kFine == 0);
    Merge(openCoarse_, one, count_ % kCoarse == 0);
    ++count_;
    // count_ now includes this sample. At 192 samples the third block is full and is written only
    // if two are in the file; after one failed write the condition no longer holds, so a block's
    // place in the file stays its number.
    if (count_ % kFine == 0 && fineKept_ == count_ / kFine - 1 &&
        fine_.Append(&openFine_, sizeof(Block))) {
        ++fineKept_;
    }
    if (count_ % kCoarse == 0) {
        coarse_.push_back(openCoarse_);
    }
    if (!earliest_) {
        earliest_ = sample.t;
    }
    latest_ = sample.t;
}

bool SampleStore::ReadSample(std::uint64_t index, StoredSample& out) const {
    double record[kRecordDoubles];
    if (index >= kept_ || !samples_.Read(index * kRecord, kRecord, record)) {
        return false;
    }
    out = Decode(record);
    return true;
}

bool SampleStore::ReadFine(std::uint64_t index, Block& out) const {
    return index < fineKept_ && fine_.Read(index * sizeof(Block), sizeof(Block), &out);
}

// Blocks that end before the time are passed over whole. If three are, the search runs from sample
// 12288 to 16384 at most. Samples after the last complete coarse block have no block yet, so there
// the search extends to kept_. low is cut to kept_ because coarse blocks also cover samples that
// were not written.
std::uint64_t SampleStore::Find(double time, bool after) const {
    // Narrowed by the coarse blocks in memory, then among the samples.
    const auto coarse = std::partition_point(coarse_.begin(), coarse_.end(), [&](const Block& b) {
        return after ? b.t1 <= time : b.t1 < time;
    });
    std::uint64_t low = static_cast<std::uint64_t>(coarse - coarse_.begin()) * kCoarse;
    std::uint64_t high = std::min<std::uint64_t>(kept_, low + kCoarse);
    if (coarse == coarse_.end()) {
        high = kept_;
    }
    low = std::min(low, high);
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        StoredSample s;
        if (!ReadSample(middle, s)) {
            return middle;
        }
        if (after ? s.t <= time : s.t < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::optional<StoredSample> SampleStore::Nearest(double t) const {
    if (kept_ == 0) {
        return std::nullopt;
    }
    // This is the first sample at or after t, so the nearest is either it or the one before. A tie
    // goes to the earlier: for t = 1.5 between 1.0 and 2.0, the sample at 1.0 is returned.
    const std::uint64_t after = Find(t, false);
    StoredSample later, earlier;
    const bool hasLater = after < kept_ && ReadSample(after, later);
    const bool hasEarlier = after > 0 && ReadSample(after - 1, earlier);
    if (hasLater && hasEarlier) {
        return t - earlier.t <= later.t - t ? earlier : later;
    }
    if (hasLater) {
        return later;
    }
    if (hasEarlier) {
        return earlier;
    }
    return std::nullopt;
}

// Reads up to 4096 records at a time. Passing the end of the range and being stopped by each both
// count as success; false is kept for a failed read.
bool SampleStore::ForEach(double from, double to,
                          const std::function<bool(const StoredSample&)>& each) const {
    std::uint64_t index = Find(from, false);
    std::vector<double> run(kReadRun * kRecordDoubles);
    while (index < kept_) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kReadRun, kept_ - index));
        if (!samples_.Read(index * kRecord, n * kRecord, run.data())) {
            return false;
        }
        for (std::size_t k = 0; k < n; ++k) {
            const StoredSample s = Decode(run.data() + k * kRecordDoubles);
            if (s.t > to) {
                return true;
            }
            if (!each(s)) {
                return true;
            }
        }
        index += n;
    }
    return true;
}

void SampleStore::Visit(int level, std::uint64_t first, std::uint64_t last,
                        const std::function<void(const Block&)>& each) const {
    if (first >= last) {
        return;
    }
    if (level == 0) {
        std::vector<double> run(kReadRun * kRecordDoubles);
        for (std::uint64_t index = first; index < std::min(last, kept_);) {
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(kReadRun, std::min(last, kept_) - index));
            if (!samples_.Read(index * kRecord, n * kRecord, run.data())) {
                return;
            }
            for (std::size_t k = 0; k < n; ++k) {
                each(BlockOf(Decode(run.data() + k * kRecordDoubles)));
            }
            index += n;
        }
        return;
    }
    const std::uint64_t size = level == 1 ? kFine : kCoarse;
    const std::uint64_t complete = level == 1 ? fineKept_ : coarse_.size();
    // Rounds the start up and the end down to whole blocks. At level 1, samples 100 to 1000 give
    // blocks 2 to 14; samples 100 to 127 and 960 to 999 are visited one level finer, before and
    // after, which keeps the order of time. If no whole block fits, the entire range goes down a
    // level.
    const std::uint64_t firstBlock = (first + size - 1) / size;
    const std::uint64_t lastBlock = std::min(last / size, complete);
    if (firstBlock >= lastBlock) {
        Visit(level - 1, first, last, each);
        return;
    }
    Visit(level - 1, first, firstBlock * size, each);
    if (level == 2) {
        for (std::uint64_t b = firstBlock; b < lastBlock; ++b) {
            each(coarse_[b]);
        }
    } else {
        std::vector<Block> run(kReadRun);
        for (std::uint64_t b = firstBlock; b < lastBlock;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kReadRun, lastBlock - b));
            if (!fine_.Read(b * sizeof(Block), n * sizeof(Block), run.data())) {
                return;
            }
            for (std::size_t k = 0; k < n; ++k) {
                each(run[k]);
            }
            b += n;
        }
    }
    Visit(level - 1, lastBlock * size, last, each);
}

// With 1000 columns, 4000 blocks are enough: fine blocks serve from 256,000 samples and coarse
// ones from 16,384,000.
int SampleStore::LevelFor(std::uint64_t samples, std::size_t columns) const {
    // The coarsest level that still gives each column four blocks or more.
    const std::uint64_t enough = 4 * std::max<std::uint64_t>(columns, 1);
    if (samples / kCoarse >= enough) {
        return 2;
    }
    if (samples / kFine >= enough) {
        return 1;
    }
    return 0;
}

StripBuffer SampleStore::Envelope(double from, double to, std::size_t columns) const {
    StripBuffer envelope(std::max(to - from, 1e-12), std::max<std::size_t>(columns, 1));
    if (count_ == 0 || to < from) {
        return envelope;
    }
    const std::uint64_t first = from <= *earliest_ ? 0 : Find(from, false);
    // Takes count_ and not kept_, so that blocks covering samples missing from the spill file are
    // still drawn; Find cannot point beyond kept_. The subtraction below is guarded because the
    // indices are unsigned.
    const std::uint64_t last = to >= *latest_ ? count_ : Find(to, true);
    Visit(LevelFor(last - std::min(first, last), columns), first, last, [&](const Block& b) {
        // A block becomes two points, its lowest values at its start and its highest at its end;
        // where in the block they occurred is not known. A single sample has equal times and
        // values and adds one point.
        envelope.Add(b.t0, b.low);
        if (b.t1 != b.t0 || b.high != b.low) {
            envelope.Add(b.t1, b.high);
        }
    });
    return envelope;
}

std::vector<std::pair<double, double>> SampleStore::SaturatedStretches(double from, double to,
                                                                       double join) const {
    std::vector<std::pair<double, double>> stretches;
    if (count_ == 0 || to < from) {
        return stretches;
    }
    const std::uint64_t first = from <= *earliest_ ? 0 : Find(from, false);
    const std::uint64_t last = to >= *latest_ ? count_ : Find(to, true);
    bool open = false;
    // Here a column count of 1000 sets the level. One saturated sample marks its whole block, so
    // on long ranges the ends of a stretch are as coarse as the blocks.
    Visit(LevelFor(last - std::min(first, last), 1000), first, last, [&](const Block& b) {
        if (b.saturated != 0) {
            if (open) {
                stretches.back().second = b.t1;
            } else if (!stretches.empty() && b.t0 - stretches.back().second <= join) {
                stretches.back().second = b.t1;
            } else {
                // A single saturated sample starts with no length and gets its end from the block
                // that follows. With join at 0.1, a stretch that ended at 2.00 and one from 2.05
                // become one in the branch above.
                stretches.emplace_back(b.t0, b.t1);
            }
            open = true;
        } else if (open) {
            // A saturated stretch lasts until the next sample that is not.
            stretches.back().second = b.t0;
            open = false;
        }
    });
    return stretches;
}

} // namespace pendraview
