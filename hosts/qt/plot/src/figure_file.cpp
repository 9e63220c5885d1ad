/*
 * Turns a figure into the bytes of a picture file, wholly in memory. The name's extension picks
 * the format, and for each format DrawFigure paints the same bounds on a different Qt paint
 * device, whose output goes through a buffer into the returned array.
 */
#include "figure_file.hpp"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

namespace pendraplot {
namespace {

constexpr int kDotsPerInch = 96;

} // namespace

std::optional<FigureFormat> FormatOfName(const QString& name) {
    const QString suffix = name.section(QLatin1Char('.'), -1).toLower();
    // Without a dot, section gives back the whole name, so a file called just png would otherwise
    // pass for a PNG.
    if (!name.contains(QLatin1Char('.'))) {
        return std::nullopt;
    }
    if (suffix == QLatin1String("png")) {
        return FigureFormat::Png;
    }
    if (suffix == QLatin1String("svg")) {
        return FigureFormat::Svg;
    }
    if (suffix == QLatin1String("pdf")) {
        return FigureFormat::Pdf;
    }
    return std::nullopt;
}

QByteArray RenderFigure(FigureFormat format, QSize size, const FigureData& data) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QRectF bounds(0, 0, size.width(), size.height());
    switch (format) {
    case FigureFormat::Png: {
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull()) {
            return {};
        }
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            DrawFigure(painter, bounds, data);
        }
        if (!image.save(&buffer, "PNG")) {
            return {};
        }
        break;
    }
    case FigureFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(bounds);
        svg.setResolution(kDotsPerInch);
        svg.setTitle(QStringLiteral("Forces and torques"));
        QPainter painter(&svg);
        DrawFigure(painter, bounds, data);
        break;
    }
    case FigureFormat::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(kDotsPerInch);
        // A point is 1/72 inch: 1200 x 800 pixels at 96 per inch make a page of 900 x 600 points,
        // which at the resolution set above measures 1200 x 800 units again, as bounds does.
        pdf.setPageSize(QPageSize(
            QSizeF(size.width() * 72.0 / kDotsPerInch, size.height() * 72.0 / kDotsPerInch),
            QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QStringLiteral("Forces and torques"));
        QPainter painter(&pdf);
        DrawFigure(painter, bounds, data);
        break;
    }
    }
    return bytes;
}

} // namespace pendraplot
