// The drawing engine of the visualizer: a wire-frame cube for the full-scale
// range, the coordinate axes with their labels, and a force and a torque
// vector from the centre, in a perspective view turned by three angles.
#pragma once

#include <array>
#include <string_view>

#include "pendra/vector3.hpp"
#include "surface/surface.hpp"

namespace pendra {

// Space: right-handed; in the unturned view +Y points right on the screen, +Z
// up and +X out of the screen toward the viewer.  Angles are in degrees.
//
// The view is Rx(inclination) * Ry(elevation) * Rz(azimuth): positive azimuth
// swings +X toward +Y, positive elevation tips +Z toward the viewer (the view
// from above), positive inclination turns the picture counter-clockwise.
//
// A frame draws nothing at all when the bounds have no area (or are wider or
// taller than kMaxExtent pixels) or when a view angle is not finite: there is
// no sensible picture to draw then.  A vector is left out of the frame (no pen
// is made for it) when its full scale is zero, negative or NaN, or when one of
// its components is not finite; the cube, the axes and the other vector are
// drawn as usual.  Until the full scales are set they are 0, so no vector is
// drawn.  Any other vector beyond its full scale is drawn clipped, however
// large its components or small its full scale.
class CVectorScene {
public:
    // Bounds larger than this along either side are treated as empty; below it
    // every projected coordinate fits in an int.
    static constexpr int kMaxExtent = 1 << 30;

    CVectorScene() = default;
    CVectorScene(const CVectorScene&) = default;
    CVectorScene& operator=(const CVectorScene&) = default;
    virtual ~CVectorScene() = default;

    // Each stores its argument unchanged for the frames that follow.
    void SetMaxForce(double maxForce) { maxForce_ = maxForce; }
    void SetMaxTorque(double maxTorque) { maxTorque_ = maxTorque; }
    void SetElevation(double elevation) { elevation_ = elevation; }
    void SetAzimuth(double azimuth) { azimuth_ = azimuth; }
    void SetInclination(double inclination) { inclination_ = inclination; }
    void SetForce(const CVector3& force) { force_ = force; }
    void SetTorque(const CVector3& torque) { torque_ = torque; }

    // Draws one frame on surface.  bounds is the area the control covers,
    // already filled with background; the scene is centred at
    // ((right - left) / 2, (bottom - top) / 2) of the surface's coordinates.
    // optimized: the caller restores the surface's pen itself, so the pen that
    // was current before is not selected again at the end.  Afterwards the
    // surface is left in Transparent mode with the XorPen raster operation.
    void Draw(surface::Surface& surface, const surface::Rect& bounds, bool optimized,
              surface::ColorRef background);

protected:
    // The perspective projection with the eye on +X at 2 * distance from the
    // origin: k = distance / (2 * distance - v.x),
    // (cx + trunc(k * v.y * 1.3), cy - trunc(k * v.z * 1.3)), each held to
    // int's range (a NaN product counts as 0).
    static surface::Point Project(const CVector3& v, int cx, int cy, double distance);
    // Normalizes v, then scales it so that the component picked by component
    // has magnitude limit; the direction is kept.  Where the unit vector cannot
    // give the factor (a length beyond the largest double, or a component too
    // small beside the largest to survive), v itself is scaled by
    // limit / |component|.
    static void ClipToLimit(CVector3& v, double limit, double CVector3::*component);

    // MoveTo the projection of a, LineTo the projection of b.
    void DrawLine(surface::Surface& surface, const CVector3& a, const CVector3& b, int cx,
                  int cy) const;
    // The letter 10 pixels above the projection of v.
    void DrawLabel(surface::Surface& surface, const CVector3& v, int cx, int cy,
                   std::string_view letter) const;
    // The cube edges that belong to the near pass (nearPass) or to the far pass.
    void DrawCubeEdges(surface::Surface& surface, const std::array<CVector3, 8>& corners, int cx,
                       int cy, bool nearPass) const;
    // Clips v to the full scale of its kind and scales it so that the full
    // scale reaches half of size; returns whether it was clipped.
    bool ScaleToView(CVector3& v, int size, bool isTorque) const;
    // Turns p by azimuth about az, then elevation about ay, then inclination
    // about ax.
    void RotateByView(CVector3& p, const CVector3& ax, const CVector3& ay,
                      const CVector3& az) const;

    // The perspective distance of the last frame: three times half the cube's
    // edge; 0 before the first frame.
    double EyeDistance() const noexcept { return eyeDistance_; }

private:
    class FramePens;
    struct Frame;

    // Steps of a frame for one vector: scale, pick and select its pen, turn,
    // draw; or nothing when the vector cannot be drawn.
    void DrawVector(surface::Surface& surface, FramePens& pens, const Frame& frame, CVector3 v,
                    bool isTorque, surface::ColorRef background) const;

    double maxTorque_ = 0.0;
    double maxForce_ = 0.0;
    double elevation_ = 0.0;
    double azimuth_ = 0.0;
    double inclination_ = 0.0;
    CVector3 force_;
    CVector3 torque_;
    double eyeDistance_ = 0.0;
};

} // namespace pendra
