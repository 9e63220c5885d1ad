/*
 * Draws lines, text and filled rectangles into an in-memory QImage and exports it as PNG. Setters
 * and MoveTo only record state, which LineTo and TextOut read when they draw, so a change affects
 * later drawing only. Each drawing call opens its own short-lived QPainter and sets it up through
 * Prepare, so no painter state carries over between calls. A null image marks a surface without
 * pixels: drawing calls still update the recorded state but paint nothing.
 */
#include "surface/raster_surface.hpp"

#include <QBuffer>
#include <QByteArray>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <files/file_replacement.hpp>

namespace surface {

QColor ToQColor(ColorRef colour) {
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

// The byte order differs: QRgb holds red above green above blue, ColorRef the reverse, and alpha
// is dropped. For example 0xff112233 becomes 0x332211.
ColorRef FromQRgb(QRgb rgb) {
    return MakeRgb(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                   static_cast<std::uint8_t>(qBlue(rgb)));
}

namespace {

QImage MakeImage(int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (!image.isNull()) {
        // A QImage made from a size and format starts with uninitialised pixels, so the fill is
        // needed for a defined background.
        image.fill(Qt::white);
    }
    return image;
}

// A painter with the surface's fixed settings: no antialiasing of lines or
// text, and pen pixels combined with the image by the given raster operation.
void Prepare(QPainter& painter, RasterOp op) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    // XOR works on the colour bits: a pure red pen over white gives cyan, and drawing the same
    // line again restores white.
    painter.setCompositionMode(op == RasterOp::XorPen ? QPainter::RasterOp_SourceXorDestination
                                                      : QPainter::CompositionMode_Source);
}

QPen MakeQPen(ColorRef colour, int width) {
    QPen pen(ToQColor(colour));
    pen.setWidth(std::max(width, 1));
    pen.setCosmetic(width <= 1);
    // Flat caps keep a wide line from reaching past its end points, as square caps would by half
    // the width.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

} // namespace

RasterSurface::RasterSurface(int width, int height) : image_(MakeImage(width, height)) {}

PenHandle RasterSurface::CreatePen(PenStyle style, int width, ColorRef colour) {
    return pens_.Create({style, width, colour});
}

PenHandle RasterSurface::SelectObject(PenHandle pen) {
    return pens_.Select(pen);
}

void RasterSurface::ReleasePen(PenHandle pen) {
    pens_.Release(pen);
}

void RasterSurface::MoveTo(int x, int y) {
    position_ = {x, y};
}

void RasterSurface::LineTo(int x, int y) {
    const Point from = position_;
    // The position moves before the early return, so it also advances when nothing can be drawn.
    position_ = {x, y};
    if (image_.isNull() || from == position_) {
        return;
    }
    const PenAttributes& attributes = pens_.Current();
    QPainter painter(&image_);
    Prepare(painter, rop_);
    const QLine line(from.x, from.y, x, y);
    if (attributes.style == PenStyle::Dot && attributes.width <= 1) {
        // The dots and, in Opaque mode, the gaps between them are two dash
        // patterns offset by one pixel, so no pixel is touched twice.
        QPen dots = MakeQPen(attributes.colour, 1);
        dots.setDashPattern({1.0, 1.0});
        painter.setPen(dots);
        painter.drawLine(line);
        if (bkMode_ == BackgroundMode::Opaque) {
            QPen gaps = MakeQPen(bkColour_, 1);
            gaps.setDashPattern({1.0, 1.0});
            // The offset starts the pattern in its gap: on a line from x = 0 to 6, dots take 0, 2
            // and 4, and this pass takes 1, 3 and 5.
            gaps.setDashOffset(1.0);
            painter.setPen(gaps);
            painter.drawLine(line);
        }
        return;
    }
    painter.setPen(MakeQPen(attributes.colour, attributes.width));
    painter.drawLine(line);
}

void RasterSurface::TextOut(int x, int y, std::string_view text) {
    if (image_.isNull() || text.empty() ||
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QFont font;
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    QPainter painter(&image_);
    Prepare(painter, RasterOp::CopyPen);
    painter.setFont(font);
    if (bkMode_ == BackgroundMode::Opaque) {
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(string), metrics.height()),
                         ToQColor(bkColour_));
    }
    // Text is blended over what is there (glyph pixels only), never XORed.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(ToQColor(textColour_));
    // drawText places the baseline, so adding the ascent makes y the top: with y = 10 and an
    // ascent of 12, the baseline is at 22.
    painter.drawText(QPoint(x, y + metrics.ascent()), string);
}

BackgroundMode RasterSurface::SetBkMode(BackgroundMode mode) {
    return std::exchange(bkMode_, mode);
}

RasterOp RasterSurface::SetROP2(RasterOp op) {
    return std::exchange(rop_, op);
}

void RasterSurface::FillSolidRect(const Rect& rect, ColorRef colour) {
    // Set before any return, so even an empty or fully clipped rectangle changes the background
    // used by later text boxes and dotted gaps.
    bkColour_ = colour;
    if (image_.isNull()) {
        return;
    }
    // Clip in 64 bits so that no extreme rectangle overflows.
    const auto left = std::max<std::int64_t>(rect.left, 0);
    const auto top = std::max<std::int64_t>(rect.top, 0);
    const auto right = std::min<std::int64_t>(rect.right, image_.width());
    const auto bottom = std::min<std::int64_t>(rect.bottom, image_.height());
    // Also drops inverted rectangles. On an image 8 wide, a span from -5 to 10 clips to 0 to 8, so
    // the casts below fit an int.
    if (left >= right || top >= bottom) {
        return;
    }
    QPainter painter(&image_);
    Prepare(painter, RasterOp::CopyPen);
    painter.fillRect(QRect(static_cast<int>(left), static_cast<int>(top),
                           static_cast<int>(right - left), static_cast<int>(bottom - top)),
                     ToQColor(colour));
}

ColorRef RasterSurface::PixelAt(int x, int y) const {
    // A null image has no valid coordinates, so every call on it throws.
    if (!image_.valid(x, y)) {
        throw std::out_of_range("pixel outside the image");
    }
    return FromQRgb(image_.pixel(x, y));
}

bool RasterSurface::SavePng(const std::string& path, std::error_code& error) const {
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded fully in memory first, so an encoding failure leaves the file at path
    // untouched.
    if (image_.isNull() || !buffer.open(QIODevice::WriteOnly) || !image_.save(&buffer, "PNG")) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    error = files::replaceFile(
                path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())))
                .reason;
    return !error;
}

bool RasterSurface::SavePng(const std::string& path) const {
    std::error_code error;
    return SavePng(path, error);
}

} // namespace surface
