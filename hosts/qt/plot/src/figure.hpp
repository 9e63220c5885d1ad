// The figure pendra-plot draws: forces over time in the upper panel and
// torques in the lower one, sharing one horizontal axis, each with its value
// axis in units and a legend, and the saturated stretches shaded.
//
// Every text is measured before it is placed: tick labels that would
// overlap or leave the picture are left out, titles and legends that do not
// fit are dropped, so that what is drawn is whole at any size.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <array>
#include <vector>

#include "envelope.hpp"
#include "force_recording.hpp"

namespace pendraplot {

// The part of the horizontal axis to draw, in its own unit (seconds, or
// sample numbers for a recording without times); from < to.
struct FigureRange {
    double from = 0.0;
    double to = 0.0;
};

// The stretch drawn around a recording whose samples all lie at one
// position: a unit wide, or wider where a unit is lost in the position's
// digits; within the doubles.
FigureRange AroundOnePosition(double position);

struct FigureData {
    const Envelope& envelope;
    const RecordingInfo& info;
    FigureRange range;
};

// The colour of the shading of saturated stretches, of the plots' frames,
// of the grid, and of a component's line (Fx ... Tz).
QColor SaturatedShade();
QColor FrameColour();
QColor GridColour();
QColor AxisColour(std::size_t axis);

// Saturated stretches are shaded at least this many pixels wide.
constexpr double kLeastShadeWidth = 3.0;

// What was drawn where, for those who check the picture.
struct FigureLayout {
    struct Label {
        QString text;
        QRectF box;
    };
    std::vector<Label> labels;
    std::array<QRectF, 2> plots{}; // forces, torques
    bool legend = false;
};

// Draws the figure of data into bounds.
FigureLayout DrawFigure(QPainter& painter, const QRectF& bounds, const FigureData& data);

} // namespace pendraplot
