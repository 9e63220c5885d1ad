// The figure pendra-plot draws: forces over time in the upper panel and
// torques in the lower one, each with its axes in units, a legend, and the
// saturated stretches of the recording shaded.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <array>

#include "force_recording.hpp"

namespace pendraplot {

// The part of the horizontal axis to draw, in its own unit (seconds, or
// sample numbers for a recording without times).
struct FigureRange {
    double from = 0.0;
    double to = 0.0;
};

// The colour of the shading of saturated stretches, and of the three lines of
// each panel (x, y, z).
QColor SaturatedShade();
const std::array<QColor, 3>& SeriesColours();

// Draws the figure of recording over range into bounds.  The recording holds
// at least one sample inside range.
void DrawFigure(QPainter& painter, const QRectF& bounds, const ForceRecording& recording,
                const FigureRange& range);

} // namespace pendraplot
