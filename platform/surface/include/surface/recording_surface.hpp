// A surface that draws nothing and keeps every call made on it, in order,
// with the state it acted on, so that tests can check exact geometry and call
// sequences.
#pragma once

#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "surface/pen_table.hpp"
#include "surface/surface.hpp"

namespace surface {

namespace call {

// One record type per Surface method, under the same name. Inside RecordingSurface a bare
// CreatePen means the method, so the record has to be written call::CreatePen.
struct CreatePen {
    PenHandle pen;
    PenStyle style;
    int width;
    ColorRef colour;
    friend bool operator==(const CreatePen&, const CreatePen&) = default;
};
// By the Surface contract previous is PenHandle::Null when pen was unknown, which tells a refused
// selection from one that took effect.
struct SelectObject {
    PenHandle pen;
    PenHandle previous;
    friend bool operator==(const SelectObject&, const SelectObject&) = default;
};
// Holds just the handle, so the record alone does not tell an immediate release from a deferred or
// ignored one; Pens() shows the outcome.
struct ReleasePen {
    PenHandle pen;
    friend bool operator==(const ReleasePen&, const ReleasePen&) = default;
};
// The position left behind is not kept; a LineTo that follows carries its own start in from.
struct MoveTo {
    Point to;
    friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
// from is the current position the line started at; pen the pen it used.
struct LineTo {
    Point from;
    Point to;
    PenHandle pen;
    friend bool operator==(const LineTo&, const LineTo&) = default;
};
// text is an owned string because the string_view passed to the method may no longer be valid when
// a test reads the record.
struct TextOut {
    Point at;
    std::string text;
    friend bool operator==(const TextOut&, const TextOut&) = default;
};
struct SetBkMode {
    BackgroundMode mode;
    BackgroundMode previous;
    friend bool operator==(const SetBkMode&, const SetBkMode&) = default;
};
struct SetROP2 {
    RasterOp op;
    RasterOp previous;
    friend bool operator==(const SetROP2&, const SetROP2&) = default;
};
// right and bottom are exclusive: {0, 0, 10, 5} stands for 10 x 5 = 50 pixels.
struct FillSolidRect {
    Rect rect;
    ColorRef colour;
    friend bool operator==(const FillSolidRect&, const FillSolidRect&) = default;
};

} // namespace call

using Call =
    std::variant<call::CreatePen, call::SelectObject, call::ReleasePen, call::MoveTo, call::LineTo,
                 call::TextOut, call::SetBkMode, call::SetROP2, call::FillSolidRect>;

// Two records compare equal when they hold the same call type with equal members, so a test can
// compare Calls() with an expected list in one step.
class RecordingSurface final : public Surface {
public:
    RecordingSurface() = default;

    PenHandle CreatePen(PenStyle style, int width, ColorRef colour) override;
    PenHandle SelectObject(PenHandle pen) override;
    void ReleasePen(PenHandle pen) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::string_view text) override;
    BackgroundMode SetBkMode(BackgroundMode mode) override;
    RasterOp SetROP2(RasterOp op) override;
    void FillSolidRect(const Rect& rect, ColorRef colour) override;

    // Gives the live list, not a copy, so references to its elements do not survive ClearCalls.
    const std::vector<Call>& Calls() const noexcept { return calls_; }
    // Empties the list and nothing else: pens, position, modes and background colour carry on, so
    // a test can drop its setup calls and keep their effect.
    void ClearCalls() noexcept { calls_.clear(); }

    const PenTable& Pens() const noexcept { return pens_; }
    Point Position() const noexcept { return position_; }
    BackgroundMode BkMode() const noexcept { return bkMode_; }
    RasterOp Rop2() const noexcept { return rop_; }
    ColorRef BkColor() const noexcept { return bkColour_; }

private:
    std::vector<Call> calls_;
    PenTable pens_;
    Point position_;
    // These defaults match the starting state that Surface promises.
    BackgroundMode bkMode_ = BackgroundMode::Opaque;
    RasterOp rop_ = RasterOp::CopyPen;
    ColorRef bkColour_ = 0xffffff;
};

// Readable forms for test failure messages.
std::ostream& operator<<(std::ostream& out, PenHandle pen);
// Scoped enums do not convert to integers by themselves, so each needs its own overload to be
// streamed.
std::ostream& operator<<(std::ostream& out, PenStyle style);
std::ostream& operator<<(std::ostream& out, BackgroundMode mode);
std::ostream& operator<<(std::ostream& out, RasterOp op);
std::ostream& operator<<(std::ostream& out, const Point& point);
std::ostream& operator<<(std::ostream& out, const Rect& rect);
std::ostream& operator<<(std::ostream& out, const Call& call);

namespace call {
// Declared beside their types so that argument-dependent lookup finds them from other namespaces.
std::ostream& operator<<(std::ostream& out, const CreatePen& c);
std::ostream& operator<<(std::ostream& out, const SelectObject& c);
std::ostream& operator<<(std::ostream& out, const ReleasePen& c);
std::ostream& operator<<(std::ostream& out, const MoveTo& c);
std::ostream& operator<<(std::ostream& out, const LineTo& c);
std::ostream& operator<<(std::ostream& out, const TextOut& c);
std::ostream& operator<<(std::ostream& out, const SetBkMode& c);
std::ostream& operator<<(std::ostream& out, const SetROP2& c);
std::ostream& operator<<(std::ostream& out, const FillSolidRect& c);
} // namespace call

} // namespace surface
