// The figure as the bytes of an image file, in the format its name asks for.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

#include "figure.hpp"

namespace pendraplot {

enum class FigureFormat { Png, Svg, Pdf };

// The format a file name's extension names (.png, .svg, .pdf, in any letter
// case); none for any other name.
std::optional<FigureFormat> FormatOfName(const QString& name);

// The figure drawn at size (pixels; for PDF, points at 96 per inch) in
// format; empty when no picture of that size could be made.
QByteArray RenderFigure(FigureFormat format, QSize size, const FigureData& data);

} // namespace pendraplot
