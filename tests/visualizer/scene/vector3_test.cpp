#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "pendra/vector3.hpp"

using pendra::CVector3;

namespace {

void ExpectNear(const CVector3& actual, const CVector3& expected, double tolerance = 1e-12) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(CVector3, ArithmeticAndMidpoint) {
    const CVector3 v(3.0, -4.0, 12.0);
    EXPECT_DOUBLE_EQ(v.Length(), 13.0);

    CVector3 n = v;
    n.Normalize();
    ExpectNear(n, {3.0 / 13.0, -4.0 / 13.0, 12.0 / 13.0});
    EXPECT_DOUBLE_EQ(v.x, 3.0) << "Normalize works on the copy only";

    const CVector3 scaled = v * -2.0;
    EXPECT_EQ(scaled.x, -6.0);
    EXPECT_EQ(scaled.y, 8.0);
    EXPECT_EQ(scaled.z, -24.0);

    const CVector3 mid = CVector3::Midpoint({1.0, 2.0, 3.0}, {-3.0, 6.0, 0.0});
    EXPECT_EQ(mid.x, -1.0);
    EXPECT_EQ(mid.y, 4.0);
    EXPECT_EQ(mid.z, 1.5);
}

// Where the squares of the components overflow or underflow, the length is
// still the true one, rounded; only a length beyond the largest double is
// infinite.
TEST(CVector3, LengthOfExtremeVectors) {
    constexpr double kMax = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        CVector3 v;
        double expected;
    } cases[] = {
        {"squares overflow", {3e200, -4e200, 0}, 5e200},
        {"largest double", {0, -kMax, 0}, kMax},
        {"squares underflow", {0, 3e-170, 4e-170}, 5e-170},
        {"subnormal", {5e-324, 0, 0}, 5e-324},
        {"huge beside tiny", {1e-300, 1e300, 1e-300}, 1e300},
        {"beyond the largest double", {kMax, kMax, 0}, std::numeric_limits<double>::infinity()},
        {"zero", {0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.v.Length(), c.expected) << c.name;
    }
    CVector3 huge(3e200, -4e200, 0);
    huge.Normalize();
    ExpectNear(huge, {0.6, -0.8, 0});
}

TEST(CVector3, NormalizingZeroGivesNaN) {
    CVector3 zero;
    zero.Normalize();
    EXPECT_TRUE(std::isnan(zero.x));
    EXPECT_TRUE(std::isnan(zero.y));
    EXPECT_TRUE(std::isnan(zero.z));
}

// The rotation uses 3.1415926 / 180 per degree, not pi / 180: half a turn
// leaves sin(3.1415926), about 5.36e-8, instead of nothing.
TEST(CVector3, RotationUsesTheShortPiFactor) {
    CVector3 p(1.0, 0.0, 0.0);
    p.Rotate(180.0, {0.0, 0.0, 1.0});
    EXPECT_DOUBLE_EQ(p.x, std::cos(3.1415926));
    EXPECT_DOUBLE_EQ(p.y, std::sin(3.1415926));
    EXPECT_GT(p.y, 5e-8);
}

struct RotationCase {
    const char* name;
    CVector3 point;
    double angle;
    CVector3 axis;
    CVector3 expected;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const RotationCase& c, std::ostream* os) {
    *os << c.name;
}

class CVector3Rotation : public testing::TestWithParam<RotationCase> {};

TEST_P(CVector3Rotation, TurnsRightHanded) {
    const RotationCase& c = GetParam();
    CVector3 p = c.point;
    const CVector3 axis = c.axis;
    p.Rotate(c.angle, axis);
    ExpectNear(p, c.expected, 1e-6);
    EXPECT_EQ(axis.x, c.axis.x) << "the caller's axis is left as it was";
    EXPECT_EQ(axis.y, c.axis.y);
    EXPECT_EQ(axis.z, c.axis.z);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CVector3Rotation,
    testing::Values(RotationCase{"XTowardYAboutZ", {1, 0, 0}, 90, {0, 0, 1}, {0, 1, 0}},
                    RotationCase{"YTowardZAboutX", {0, 1, 0}, 90, {1, 0, 0}, {0, 0, 1}},
                    RotationCase{"ZTowardXAboutY", {0, 0, 1}, 90, {0, 1, 0}, {1, 0, 0}},
                    RotationCase{"NegativeAngleTurnsBack", {1, 0, 0}, -90, {0, 0, 1}, {0, -1, 0}},
                    // Every new component comes from the old ones: (1, 1, 0) turned a quarter
                    // about Z is (-1, 1, 0), not the (-1, -1, 0) of updating x first.
                    RotationCase{"UsesOldComponents", {1, 1, 0}, 90, {0, 0, 1}, {-1, 1, 0}},
                    RotationCase{"AxisLengthDoesNotMatter", {1, 0, 0}, 90, {0, 0, 250}, {0, 1, 0}},
                    RotationCase{"PointOnAxisStays", {0, 0, 5}, 73, {0, 0, -2}, {0, 0, 5}},
                    // A third of a turn about the diagonal cycles the axes.
                    RotationCase{"AboutTheDiagonal", {2, 0, 0}, 120, {1, 1, 1}, {0, 2, 0}},
                    RotationCase{"FullTurns", {0.5, -2, 3}, 720, {1, -2, 0.5}, {0.5, -2, 3}}),
    [](const testing::TestParamInfo<RotationCase>& test) { return test.param.name; });

} // namespace
