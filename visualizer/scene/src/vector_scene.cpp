#include "pendra/vector_scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace pendra {

namespace {

constexpr surface::ColorRef kYellow = 0x00ffff;
constexpr surface::ColorRef kBlack = 0x000000;
constexpr surface::ColorRef kRedMask = 0x0000ff;
constexpr surface::ColorRef kCyanMask = 0xffff00;
constexpr surface::ColorRef kGreyMask = 0x808080;

// Each hub corner of the cube with the three neighbours its edges run to, in
// drawing order; together they are the twelve edges, each once.
struct Hub {
    std::size_t corner;
    std::array<std::size_t, 3> neighbours;
};
constexpr std::array<Hub, 4> kHubs = {{
    {0, {1, 2, 4}},
    {5, {4, 7, 1}},
    {3, {7, 1, 2}},
    {6, {7, 4, 2}},
}};

bool IsFinite(const CVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// centre + trunc(offset), held to int's range; a NaN offset counts as 0.
// Converting a double that does not fit straight to int would be undefined.
// Both terms are whole numbers far below 2^53 wherever the result fits, so the
// sum in double is exact there.
int ScreenCoordinate(int centre, double offset) {
    if (std::isnan(offset)) {
        return centre;
    }
    constexpr double kLow = std::numeric_limits<int>::min();
    constexpr double kHigh = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(centre + std::trunc(offset), kLow, kHigh));
}

} // namespace

// The pens made for one frame, released in the reverse order of their making
// when the frame ends, however it ends.
class CVectorScene::FramePens {
public:
    explicit FramePens(surface::Surface& surface) : surface_(surface) {}
    FramePens(const FramePens&) = delete;
    FramePens& operator=(const FramePens&) = delete;
    ~FramePens() {
        while (count_ > 0) {
            surface_.ReleasePen(pens_[--count_]);
        }
    }

    surface::PenHandle Create(surface::PenStyle style, int width, surface::ColorRef colour) {
        const surface::PenHandle pen = surface_.CreatePen(style, width, colour);
        pens_.at(count_++) = pen;
        return pen;
    }

private:
    surface::Surface& surface_;
    std::array<surface::PenHandle, 5> pens_{};
    std::size_t count_ = 0;
};

// What every step of a frame needs to know of its geometry.
struct CVectorScene::Frame {
    int size;
    int cx;
    int cy;
    CVector3 ax;
    CVector3 ay;
    CVector3 az;
};

surface::Point CVectorScene::Project(const CVector3& v, int cx, int cy, double distance) {
    const double k = distance / (2.0 * distance - v.x);
    return {ScreenCoordinate(cx, k * v.y * 1.3), ScreenCoordinate(cy, -(k * v.z * 1.3))};
}

void CVectorScene::ClipToLimit(CVector3& v, double limit, double CVector3::*component) {
    CVector3 unit = v;
    unit.Normalize();
    const double factor = limit / std::fabs(unit.*component);
    if (std::isfinite(factor)) {
        v = unit * factor;
        return;
    }
    // The length overflowed, or the component is so small beside the largest
    // one that it vanished from the unit vector: scale the vector itself,
    // which in exact arithmetic is the same.  The factor is below one, since
    // the component exceeds the limit, so nothing overflows.
    v = v * (limit / std::fabs(v.*component));
}

void CVectorScene::DrawLine(surface::Surface& surface, const CVector3& a, const CVector3& b, int cx,
                            int cy) const {
    const surface::Point from = Project(a, cx, cy, eyeDistance_);
    const surface::Point to = Project(b, cx, cy, eyeDistance_);
    surface.MoveTo(from.x, from.y);
    surface.LineTo(to.x, to.y);
}

void CVectorScene::DrawLabel(surface::Surface& surface, const CVector3& v, int cx, int cy,
                             std::string_view letter) const {
    const surface::Point at = Project(v, cx, cy, eyeDistance_);
    surface.TextOut(at.x, at.y - 10, letter);
}

void CVectorScene::DrawCubeEdges(surface::Surface& surface, const std::array<CVector3, 8>& corners,
                                 int cx, int cy, bool nearPass) const {
    for (const Hub& hub : kHubs) {
        const CVector3& from = corners[hub.corner];
        // A hub on the viewer's side of the centre plane (x zero included)
        // belongs to the near pass.
        const bool nearHub = !(from.x < 0.0);
        if (nearHub != nearPass) {
            continue;
        }
        for (const std::size_t neighbour : hub.neighbours) {
            DrawLine(surface, from, corners[neighbour], cx, cy);
        }
    }
}

bool CVectorScene::ScaleToView(CVector3& v, int size, bool isTorque) const {
    const double limit = isTorque ? maxTorque_ : maxForce_;
    bool clipped = false;
    // Each test sees the vector as the tests before it left it.
    for (double CVector3::*component : {&CVector3::x, &CVector3::y, &CVector3::z}) {
        if (std::fabs(v.*component) > limit) {
            ClipToLimit(v, limit, component);
            clipped = true;
        }
    }
    // Every component is within the limit now, so v / limit is within one;
    // that order serves full scales so small that size / limit overflows.
    const double factor = size * 0.5 / limit;
    v = std::isfinite(factor) ? v * factor
                              : CVector3(v.x / limit, v.y / limit, v.z / limit) * (size * 0.5);
    return clipped;
}

void CVectorScene::RotateByView(CVector3& p, const CVector3& ax, const CVector3& ay,
                                const CVector3& az) const {
    p.Rotate(azimuth_, az);
    p.Rotate(elevation_, ay);
    p.Rotate(inclination_, ax);
}

void CVectorScene::DrawVector(surface::Surface& surface, FramePens& pens, const Frame& frame,
                              CVector3 v, bool isTorque, surface::ColorRef background) const {
    const double limit = isTorque ? maxTorque_ : maxForce_;
    // No full scale, or no value to show against it.
    if (!(limit > 0.0) || !IsFinite(v)) {
        return;
    }
    // Finite from here on: clipping and scaling are safe from overflow.
    const bool clipped = ScaleToView(v, frame.size, isTorque);
    // The pens carry the background folded into their colour, so that under
    // XorPen a vector over the plain background shows the colour of its mask:
    // red or black for force, cyan or grey for torque.
    surface::PenHandle pen;
    if (isTorque) {
        pen = clipped ? pens.Create(surface::PenStyle::Solid, 5, background ^ kGreyMask)
                      : pens.Create(surface::PenStyle::Solid, 3, background ^ kCyanMask);
    } else {
        pen = clipped ? pens.Create(surface::PenStyle::Solid, 5, background)
                      : pens.Create(surface::PenStyle::Solid, 3, background ^ kRedMask);
    }
    surface.SelectObject(pen);
    RotateByView(v, frame.ax, frame.ay, frame.az);
    DrawLine(surface, CVector3(), v, frame.cx, frame.cy);
}

void CVectorScene::Draw(surface::Surface& surface, const surface::Rect& bounds, bool optimized,
                        surface::ColorRef background) {
    // Working copies: drawing never changes the stored vectors.
    const CVector3 force = force_;
    const CVector3 torque = torque_;
    const CVector3 origin;

    const std::int64_t width = std::int64_t{bounds.right} - bounds.left;
    const std::int64_t height = std::int64_t{bounds.bottom} - bounds.top;
    if (width <= 0 || height <= 0 || width > kMaxExtent || height > kMaxExtent) {
        return;
    }
    if (!std::isfinite(azimuth_) || !std::isfinite(elevation_) || !std::isfinite(inclination_)) {
        return;
    }
    const int size = static_cast<int>(std::min(width, height));
    const double h = size * 0.5;
    eyeDistance_ = 3.0 * h;

    std::array<CVector3, 8> corners = {{
        {+h, -h, -h},
        {-h, -h, -h},
        {+h, +h, -h},
        {-h, +h, -h},
        {+h, -h, +h},
        {-h, -h, +h},
        {+h, +h, +h},
        {-h, +h, +h},
    }};
    const CVector3 ax(h, 0.0, 0.0);
    const CVector3 ay(0.0, h, 0.0);
    const CVector3 az(0.0, 0.0, h);
    for (CVector3& corner : corners) {
        RotateByView(corner, ax, ay, az);
    }

    // Measured from the surface's origin: left and top are not added.
    const Frame frame{size, static_cast<int>(width / 2), static_cast<int>(height / 2), ax, ay, az};
    const int cx = frame.cx;
    const int cy = frame.cy;

    FramePens pens(surface);
    const surface::PenHandle yellowPen = pens.Create(surface::PenStyle::Solid, 1, kYellow);
    const surface::PenHandle previousPen = surface.SelectObject(yellowPen);
    DrawCubeEdges(surface, corners, cx, cy, false);

    // The ends of the positive axes are the centres of the cube's +X, +Y and
    // +Z faces.
    const CVector3 mx = CVector3::Midpoint(corners[0], corners[6]);
    const CVector3 my = CVector3::Midpoint(corners[2], corners[7]);
    const CVector3 mz = CVector3::Midpoint(corners[6], corners[5]);

    const surface::PenHandle blackPen = pens.Create(surface::PenStyle::Solid, 1, kBlack);
    surface.SelectObject(blackPen);
    DrawLine(surface, origin, mx, cx, cy);
    DrawLine(surface, origin, my, cx, cy);
    DrawLine(surface, origin, mz, cx, cy);

    const surface::PenHandle dottedPen = pens.Create(surface::PenStyle::Dot, 1, kBlack);
    surface.SelectObject(dottedPen);
    DrawLine(surface, origin, mx * -1.0, cx, cy);
    DrawLine(surface, origin, my * -1.0, cx, cy);
    DrawLine(surface, origin, mz * -1.0, cx, cy);

    surface.SelectObject(blackPen);
    DrawLabel(surface, mx, cx, cy, "X");
    DrawLabel(surface, my, cx, cy, "Y");
    DrawLabel(surface, mz, cx, cy, "Z");

    surface.SelectObject(yellowPen);
    DrawCubeEdges(surface, corners, cx, cy, true);

    surface.SetBkMode(surface::BackgroundMode::Transparent);
    surface.SetROP2(surface::RasterOp::XorPen);

    DrawVector(surface, pens, frame, force, false, background);
    DrawVector(surface, pens, frame, torque, true, background);

    if (!optimized) {
        surface.SelectObject(previousPen);
    }
    // pens releases every pen of the frame here.
}

} // namespace pendra
