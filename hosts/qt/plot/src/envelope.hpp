// A long recording thinned, while it is read, for a picture a few thousand
// pixels wide: the horizontal axis is cut into a fixed number of equal bins
// starting at the first sample, and each bin keeps, per axis, its lowest and
// its highest sample, so every peak the full recording would show stays in
// the picture.  When a sample lies beyond the last bin the bins double in
// width as often as needed, pairs merging, so the whole recording always
// fits and memory stays the same however long it is.
//
// A bin's width is a power of two (in the horizontal axis's unit), its
// samples those whose (x - origin) / width rounds down to its number;
// the numbers are computed as halves where x - origin would overflow.
#pragma once

#include <QPointF>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "force_recording.hpp"

namespace pendraplot {

// One sample of one axis: where it lies, its value, and its number among the
// samples the envelope kept (from 0).
struct Extreme {
    double x = 0.0;
    double y = 0.0;
    std::uint64_t index = 0;
};

struct EnvelopeBin {
    std::uint64_t count = 0;
    std::array<Extreme, kAxes> low{};
    std::array<Extreme, kAxes> high{};
    // The first and last position of a saturated sample in the bin, when any.
    bool saturated = false;
    double saturatedFrom = 0.0;
    double saturatedTo = 0.0;
};

class Envelope {
public:
    // At most bins bins (rounded up to a power of two, at least 2); only the
    // samples with from <= x <= to are kept.
    Envelope(std::size_t bins, double from, double to);

    // The next sample; x must not be less than the last one's.
    void Add(double x, std::span<const double, kAxes> values, bool saturated);

    std::uint64_t Samples() const { return samples_; }
    // The first and last position kept (0 when none).
    double First() const { return origin_; }
    double Last() const { return last_; }
    // Where bin 0 starts, and the bins' width: 0 while every sample kept
    // lies at one position (all in bin 0).
    double Origin() const { return origin_; }
    double BinWidth() const { return width_; }
    std::size_t Capacity() const { return bins_.size(); }
    // The bins from 0 to the last one holding a sample.
    std::span<const EnvelopeBin> Bins() const { return {bins_.data(), used_}; }
    bool AnySaturated() const { return anySaturated_; }

    // The line of one axis: each bin's lowest and highest sample, in the
    // order they came.
    std::vector<QPointF> Points(std::size_t axis) const;
    // The lowest and highest value of axes [first, first + count).
    std::pair<double, double> Values(std::size_t first, std::size_t count) const;
    // The saturated stretches [from, to], those in neighbouring bins joined.
    std::vector<std::pair<double, double>> SaturatedStretches() const;

private:
    double Steps(double x, double width) const;
    int SpanExponent(double x) const;
    void Widen(double x);

    std::vector<EnvelopeBin> bins_;
    int binsExponent_ = 1;
    double from_;
    double to_;
    double origin_ = 0.0;
    double last_ = 0.0;
    double width_ = 0.0;
    std::size_t used_ = 0;
    std::uint64_t samples_ = 0;
    bool anySaturated_ = false;
};

} // namespace pendraplot
