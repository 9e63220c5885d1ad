/*
 * Plain double-precision vector arithmetic in which Normalize relies on Length, and Rotate
 * normalizes its own copy of the axis before turning the vector in place.
 */
#include "pendra/vector3.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pendra {

double CVector3::Length() const {
    const double squares = x * x + y * y + z * z;
    // NaN fails both comparisons, so it also takes the path below.
    if (squares >= std::numeric_limits<double>::min() &&
        squares <= std::numeric_limits<double>::max()) {
        return std::sqrt(squares);
    }
    // The squares overflowed, or underflowed into subnormals or zero: measure
    // the vector scaled by its largest component instead.  Zero, infinite and
    // NaN components give the plain formula's answer.
    const double largest = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
    if (!(largest > 0.0) || !std::isfinite(largest)) {
        return std::sqrt(squares);
    }
    // The largest ratio is exactly 1, so the sum stays between 1 and 3: (3e200, 4e200, 0) gives
    // 4e200 * sqrt(0.5625 + 1) = 5e200.
    const double sx = x / largest;
    const double sy = y / largest;
    const double sz = z / largest;
    return largest * std::sqrt(sx * sx + sy * sy + sz * sz);
}

void CVector3::Normalize() {
    // Taken once, before x changes; a zero vector divides 0 by 0 and becomes NaN.
    const double length = Length();
    x /= length;
    y /= length;
    z /= length;
}

CVector3 CVector3::operator*(double s) const {
    return {s * x, s * y, s * z};
}

CVector3 CVector3::Midpoint(const CVector3& a, const CVector3& b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

// Rodrigues' rotation, right-handed: 90 degrees about +z takes (1, 0, 0) to (0, 1, 0).
void CVector3::Rotate(double angle, const CVector3& axis) {
    const double theta = angle * kRadiansPerDegree;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double t = 1.0 - c;
    CVector3 u = axis;
    u.Normalize();
    // Each result needs all three old components, so they are saved before x is overwritten.
    const double px = x;
    const double py = y;
    const double pz = z;
    x = (c + t * u.x * u.x) * px + (t * u.x * u.y - s * u.z) * py + (t * u.x * u.z + s * u.y) * pz;
    y = (t * u.x * u.y + s * u.z) * px + (c + t * u.y * u.y) * py + (t * u.y * u.z - s * u.x) * pz;
    z = (t * u.x * u.z - s * u.y) * px + (t * u.y * u.z + s * u.x) * py + (c + t * u.z * u.z) * pz;
}

} // namespace pendra
