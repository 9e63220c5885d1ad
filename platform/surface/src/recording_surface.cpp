/*
 * Carries out drawing calls by recording them: each surface method updates what state it touches,
 * then appends an entry to calls_, so the entries stand in call order. Entries also hold results
 * and context, such as a returned handle or the value being replaced. The stream operators in the
 * second half turn an entry into one line of text, starting from the one for Call, which passes
 * the held alternative to its own operator.
 */
#include "surface/recording_surface.hpp"

#include <ios>
#include <ostream>

namespace surface {

PenHandle RecordingSurface::CreatePen(PenStyle style, int width, ColorRef colour) {
    const PenHandle pen = pens_.Create({style, width, colour});
    calls_.emplace_back(call::CreatePen{pen, style, width, colour});
    return pen;
}

PenHandle RecordingSurface::SelectObject(PenHandle pen) {
    const PenHandle previous = pens_.Select(pen);
    calls_.emplace_back(call::SelectObject{pen, previous});
    return previous;
}

void RecordingSurface::ReleasePen(PenHandle pen) {
    // Released before it is recorded, so if Release throws, no entry is added.
    pens_.Release(pen);
    calls_.emplace_back(call::ReleasePen{pen});
}

void RecordingSurface::MoveTo(int x, int y) {
    position_ = {x, y};
    calls_.emplace_back(call::MoveTo{position_});
}

void RecordingSurface::LineTo(int x, int y) {
    // The start must be saved before position_ is overwritten. After MoveTo(1, 2), LineTo(5, 6)
    // records (1, 2) to (5, 6), and a following LineTo starts at (5, 6).
    const Point from = position_;
    position_ = {x, y};
    calls_.emplace_back(call::LineTo{from, position_, pens_.CurrentHandle()});
}

void RecordingSurface::TextOut(int x, int y, std::string_view text) {
    // The entry owns a copy because the view may not outlive the call. The current position is
    // neither used nor moved.
    calls_.emplace_back(call::TextOut{{x, y}, std::string(text)});
}

BackgroundMode RecordingSurface::SetBkMode(BackgroundMode mode) {
    const BackgroundMode previous = bkMode_;
    bkMode_ = mode;
    calls_.emplace_back(call::SetBkMode{mode, previous});
    return previous;
}

RasterOp RecordingSurface::SetROP2(RasterOp op) {
    // LineTo entries don't carry the raster operation, so a reader has to take it from the
    // preceding SetROP2 entry.
    const RasterOp previous = rop_;
    rop_ = op;
    calls_.emplace_back(call::SetROP2{op, previous});
    return previous;
}

void RecordingSurface::FillSolidRect(const Rect& rect, ColorRef colour) {
    // Filling also replaces the background colour, a side effect the entry doesn't mention.
    bkColour_ = colour;
    calls_.emplace_back(call::FillSolidRect{rect, colour});
}

std::ostream& operator<<(std::ostream& out, PenHandle pen) {
    return out << "pen#" << static_cast<std::uint32_t>(pen);
}

std::ostream& operator<<(std::ostream& out, PenStyle style) {
    switch (style) {
    case PenStyle::Solid:
        return out << "solid";
    case PenStyle::Dot:
        return out << "dot";
    }
    return out << "style " << static_cast<int>(style);
}

std::ostream& operator<<(std::ostream& out, BackgroundMode mode) {
    switch (mode) {
    case BackgroundMode::Transparent:
        return out << "transparent";
    case BackgroundMode::Opaque:
        return out << "opaque";
    }
    return out << "mode " << static_cast<int>(mode);
}

std::ostream& operator<<(std::ostream& out, RasterOp op) {
    switch (op) {
    case RasterOp::XorPen:
        return out << "xor-pen";
    case RasterOp::CopyPen:
        return out << "copy-pen";
    }
    return out << "rop " << static_cast<int>(op);
}

std::ostream& operator<<(std::ostream& out, const Point& point) {
    return out << '(' << point.x << ", " << point.y << ')';
}

std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    return out << '[' << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom
               << ']';
}

namespace {

struct ColourText {
    ColorRef colour;
};

std::ostream& operator<<(std::ostream& out, ColourText c) {
    // std::hex stays set on the stream, so the caller's flags are put back. Otherwise the handle
    // CreatePen prints after the colour would turn hexadecimal too, pen 16 reading as pen#10.
    const auto flags = out.flags();
    out << "0x" << std::hex << c.colour;
    out.flags(flags);
    return out;
}

} // namespace

namespace call {

std::ostream& operator<<(std::ostream& out, const CreatePen& c) {
    return out << "CreatePen(" << c.style << ", " << c.width << ", " << ColourText{c.colour}
               << ") -> " << c.pen;
}
std::ostream& operator<<(std::ostream& out, const SelectObject& c) {
    return out << "SelectObject(" << c.pen << ") -> " << c.previous;
}
std::ostream& operator<<(std::ostream& out, const ReleasePen& c) {
    return out << "ReleasePen(" << c.pen << ')';
}
std::ostream& operator<<(std::ostream& out, const MoveTo& c) {
    return out << "MoveTo" << c.to;
}
std::ostream& operator<<(std::ostream& out, const LineTo& c) {
    return out << "LineTo" << c.to << " from " << c.from << " with " << c.pen;
}
std::ostream& operator<<(std::ostream& out, const TextOut& c) {
    return out << "TextOut" << c.at << " \"" << c.text << '"';
}
std::ostream& operator<<(std::ostream& out, const SetBkMode& c) {
    return out << "SetBkMode(" << c.mode << ") -> " << c.previous;
}
std::ostream& operator<<(std::ostream& out, const SetROP2& c) {
    return out << "SetROP2(" << c.op << ") -> " << c.previous;
}
std::ostream& operator<<(std::ostream& out, const FillSolidRect& c) {
    return out << "FillSolidRect(" << c.rect << ", " << ColourText{c.colour} << ')';
}

} // namespace call

std::ostream& operator<<(std::ostream& out, const Call& c) {
    // Each alternative needs its own operator<< in namespace call, where argument-dependent lookup
    // finds it. One without could convert implicitly back to Call and make this function call
    // itself endlessly.
    std::visit([&out](const auto& alternative) { out << alternative; }, c);
    return out;
}

} // namespace surface
