// A point or direction of the visualizer's 3-D scene.
#pragma once

namespace pendra {

// The factor from degrees to radians used by every rotation of the scene:
// 3.1415926 / 180.  It is this short value of pi, not the full-precision one,
// so that pictures come out pixel for pixel as they always have.
inline constexpr double kRadiansPerDegree = 0.017453292222222222;

class CVector3 {
public:
    CVector3() = default;
    CVector3(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}
    CVector3(const CVector3&) = default;
    CVector3& operator=(const CVector3&) = default;
    virtual ~CVector3() = default;

    // sqrt(x*x + y*y + z*z).  Where the sum of the squares would overflow or
    // underflow, the length is taken of the vector scaled by its largest
    // component, so it is infinite only when the true length is beyond the
    // largest double.
    double Length() const;
    // Divides each component by Length(), in place.  A zero vector has no
    // direction: its components become NaN.
    void Normalize();
    // (s*x, s*y, s*z).
    CVector3 operator*(double s) const;
    // ((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5).
    static CVector3 Midpoint(const CVector3& a, const CVector3& b);

    // Turns the vector in place by angle degrees about axis, right-handed
    // (counter-clockwise when the axis points at the viewer).  Only the axis's
    // direction matters, not its length.  With u = axis / |axis|,
    // theta = angle * kRadiansPerDegree, c = cos theta, s = sin theta,
    // t = 1 - c, the new vector is M * p with
    //     | c + t*ux*ux      t*ux*uy - s*uz   t*ux*uz + s*uy |
    // M = | t*ux*uy + s*uz   c + t*uy*uy      t*uy*uz - s*ux |
    //     | t*ux*uz - s*uy   t*uy*uz + s*ux   c + t*uz*uz    |
    void Rotate(double angle, const CVector3& axis);

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace pendra
