// Thinning a long series for a picture a few thousand pixels wide: each of
// a fixed number of equal stretches of the horizontal axis keeps its lowest
// and its highest point, in the order they occur, so every peak that the
// full series would show stays in the picture.
#pragma once

#include <QPointF>
#include <cstddef>
#include <span>
#include <vector>

namespace pendraplot {

// The points of (x[i], y[i]) with from <= x[i] <= to, thinned to at most two
// per bucket of buckets equal stretches of [from, to].  x must not decrease.
std::vector<QPointF> Envelope(std::span<const double> x, std::span<const double> y, double from,
                              double to, std::size_t buckets);

// The stretches [first x, last x] of consecutive flagged samples within
// [from, to], as pairs; stretches no further apart than gap are joined.
std::vector<std::pair<double, double>> FlaggedStretches(std::span<const double> x,
                                                        std::span<const std::uint8_t> flags,
                                                        double from, double to, double gap);

} // namespace pendraplot
