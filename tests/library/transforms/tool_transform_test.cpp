// One tool transform: its properties and their checks, the conversion of its
// value, its matrix and the rigid-body meaning of the translation and rotation
// matrices, and the same members reached through IDispatch::Invoke.
#include <gtest/gtest.h>

#include <cstdlib>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <veltrox/tool_transform.hpp>
#include <veltrox/veltrox.h>

#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"
#include "identifiers.hpp"
#include "matrix_procedures.hpp"
#include "tool_transform_internals.hpp"
#include "units.hpp"

using namespace veltrox;
using automation::ComPtr;
using automation::Variant;
using testing_support::raises;

namespace {

using Vec6 = std::array<double, 6>;
using Vec3 = std::array<double, 3>;

// Pi is cut to fifteen digits on purpose here: the exact comparisons below hold only if this
// constant rounds like the library's own. A fuller pi would change the last bits and fail them.
constexpr double kDegree = 3.14159265358979 / 180;
constexpr const char* kBadAxis = "Tool transform axis must be Dx, Dy, Dz, Rx, Ry, or Rz.";

// Multiplies the matrix by a column vector, so m(i, k) says how much component k of the old load
// adds to component i of the new one.
Vec6 apply(const Matrix& m, const Vec6& v) {
    Vec6 out{};
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t k = 0; k < 6; ++k) {
            out[i] += m(i, k) * v[k];
        }
    }
    return out;
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// v turned by angle (radians) about the unit axis k by the right-hand rule (Rodrigues).
Vec3 turned(const Vec3& v, const Vec3& k, double angle) {
    // The order k x v sets the direction of the turn. With k along z and v along x it gives +y,
    // the right-hand sense; v x k would turn the other way.
    const Vec3 kv = cross(k, v);
    const double kd = dot(k, v);
    Vec3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] =
            v[i] * std::cos(angle) + kv[i] * std::sin(angle) + k[i] * kd * (1 - std::cos(angle));
    }
    return out;
}

// The axis goes in before the units because LetUnits checks against the axis held at that moment.
// With no axis yet, any text would be accepted as units and a bad test setup would go unnoticed.
ComPtr<ToolTransform> transform(const std::string& axis, double value, const std::string& units) {
    ComPtr<ToolTransform> t = automation::make<ToolTransform>();
    t->LetAxis(axis);
    t->LetUnits(units);
    t->LetValue(value);
    return t;
}

// ---- Properties -------------------------------------------------------------------

TEST(ToolTransformAxis, AcceptsExactlyTheSixNames) {
    for (const char* name : {"Dx", "Dy", "Dz", "Rx", "Ry", "Rz"}) {
        ComPtr<ToolTransform> t = automation::make<ToolTransform>();
        t->LetAxis(name);
        EXPECT_EQ(t->Axis(), name);
    }
}

TEST(ToolTransformAxis, RejectsOtherNamesAndKeepsTheOldAxis) {
    ComPtr<ToolTransform> t = transform("Dy", 4, "mm");
    // The names cover wrong case, a space on either side, a missing or an extra letter and the
    // empty string, so matching must be exact and nothing is trimmed.
    for (const char* name : {"dx", "DX", "Tx", "", "Dx ", " Dx", "D", "Dxx", "rz"}) {
        EXPECT_TRUE(raises([&] { t->LetAxis(name); }, errBadTT, kBadAxis, 1303)) << name;
        EXPECT_EQ(t->Axis(), "Dy");
    }
    // The refused axis must not disturb the other two properties either.
    EXPECT_EQ(t->Value(), 4.0);
    EXPECT_EQ(t->Units(), "mm");
}

TEST(ToolTransformUnits, AreCheckedAgainstTheCurrentAxisAndStoredCanonically) {
    struct Case {
        std::string axis;
        std::string units;
        std::string stored;
    };
    // Angle spellings fold into "degrees" or "radians", while the distance units listed here are
    // stored as given. Readers of Units can therefore compare against one spelling for each angle
    // unit.
    const std::vector<Case> cases = {
        {"Rx", "\u00B0", "degrees"}, {"Rx", "radian", "radians"},  {"Ry", "deg", "degrees"},
        {"Rz", "rad", "radians"},    {"Rz", "degrees", "degrees"}, {"Dz", "cm", "cm"},
        {"Dx", "in", "in"},          {"Dy", "ft", "ft"},
    };
    for (const Case& c : cases) {
        ComPtr<ToolTransform> t = automation::make<ToolTransform>();
        t->LetAxis(c.axis);
        t->LetUnits(c.units);
        EXPECT_EQ(t->Units(), c.stored) << c.axis << " " << c.units;
    }
}

TEST(ToolTransformUnits, UnitsOfTheWrongKindRaiseAndKeepTheOldUnits) {
    struct Case {
        std::string axis;
        std::string units;
        std::string description;
    };
    // Each entry is either a unit of the other kind, a wrong-case spelling or empty. The message
    // shows which table was searched: "mm" on Rx is reported as an unknown angle unit, not as a
    // distance.
    const std::vector<Case> cases = {
        {"Rx", "mm", "Unknown angle units: mm"},
        {"Rz", "", "Unknown angle units: "},
        {"Ry", "Degrees", "Unknown angle units: Degrees"},
        {"Dz", "degrees", "Unknown distance units: degrees"},
        {"Dx", "MM", "Unknown distance units: MM"},
        {"Dy", "", "Unknown distance units: "},
    };
    for (const Case& c : cases) {
        ComPtr<ToolTransform> t = automation::make<ToolTransform>();
        t->LetAxis(c.axis);
        // Valid units of the axis's own kind are set first, so that the refused call has a
        // non-empty value to preserve. The first letter of the axis decides the kind: D for
        // distance, otherwise angle.
        t->LetUnits(c.axis[0] == 'D' ? "in" : "radians");
        const std::string before = t->Units();
        EXPECT_TRUE(raises([&] { t->LetUnits(c.units); }, errBadUnits, c.description))
            << c.axis << " " << c.units;
        EXPECT_EQ(t->Units(), before);
    }
}

// The axis decides whether units are looked up as a distance or as an angle. A new transform has
// an empty axis, so there is nothing to check against and the text is stored unchanged.
TEST(ToolTransformUnits, ATransformWithoutAxisChecksNothing) {
    ComPtr<ToolTransform> t = automation::make<ToolTransform>();
    EXPECT_EQ(t->Axis(), "");
    EXPECT_EQ(t->Value(), 0.0);
    EXPECT_EQ(t->Units(), "");
    t->LetUnits("anything");
    EXPECT_EQ(t->Units(), "anything");
}

TEST(ToolTransformUnits, AnAxisChangeKeepsTheUnitsUntilTheMatrixIsBuilt) {
    // Changing Dx to Ry neither converts nor clears anything: the value stays 5 and the units stay
    // "mm", which no longer fit the axis.
    ComPtr<ToolTransform> t = transform("Dx", 5, "mm");
    t->LetAxis("Ry");
    EXPECT_EQ(t->Axis(), "Ry");
    EXPECT_EQ(t->Units(), "mm");
    EXPECT_EQ(t->Value(), 5.0);

    // The mismatch surfaces at every build, naming the transform's own units.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string dist = "in";
        std::string angle = "degrees";
        // The computation units are both valid, so the error can only come from the transform's
        // own "mm". Building twice shows that a failed build leaves the transform in the same
        // state.
        EXPECT_TRUE(raises([&] { internalsOf(t).BuildMatrix(dist, angle, 1.0); }, errBadUnits,
                           "Unknown angle units: mm"));
    }
    // Units set now are checked against the new axis.
    EXPECT_TRUE(raises([&] { t->LetUnits("cm"); }, errBadUnits, "Unknown angle units: cm"));
    t->LetUnits("deg");
    EXPECT_EQ(t->Units(), "degrees");
}

TEST(ToolTransformValue, IsStoredAsGiven) {
    ComPtr<ToolTransform> t = transform("Dz", 1, "in");
    // Setting the value applies no rounding and no range check; even 1e300 is accepted. A value
    // too large for its conversion is noticed only when the matrix is built.
    for (double v : {0.0, -12.5, 1e300, -1e-300}) {
        t->LetValue(v);
        EXPECT_EQ(t->Value(), v);
    }
}

// ---- Value in other units ---------------------------------------------------------

TEST(ToolTransformValueInUnits, DividesByTheOwnFactorThenMultipliesByTheTarget) {
    // The target units are held in named strings so that the last two checks can confirm that the
    // conversion left them unchanged.
    std::string inches = "in";
    // Distance factors count units per inch, so 100 mm / 25.4 * 1 gives about 3.937 in. The flag
    // tells the conversion to look up distance units; false selects angle units.
    EXPECT_EQ(internalsOf(transform("Dx", 100, "mm")).ValueInUnits(inches, true),
              3.937007874015748);
    std::string radians = "radians";
    // The expected value is written as the same chain of divisions and multiplications that the
    // conversion performs. Simplifying it to 90 * kDegree is harmless here, but reordering such a
    // chain can change the last bit and break the exact comparison.
    EXPECT_EQ(internalsOf(transform("Rz", 90, "degrees")).ValueInUnits(radians, false),
              90 / 1.0 * kDegree);
    std::string degrees = "degrees";
    // Going to radians and back need not return exactly 90, so the expectation repeats the
    // arithmetic instead of stating 90.
    EXPECT_EQ(internalsOf(transform("Rz", 90 * kDegree, "rad")).ValueInUnits(degrees, false),
              90 * kDegree / kDegree);
    std::string metres = "m";
    // 10 mm / 25.4 * 0.0254 goes through inches and comes to about 0.01 m.
    EXPECT_EQ(internalsOf(transform("Dy", 10, "mm")).ValueInUnits(metres, true),
              10 / 25.4 * 0.0254);
    EXPECT_EQ(inches, "in");
    EXPECT_EQ(radians, "radians");
}

TEST(ToolTransformValueInUnits, UnknownTargetUnitsRaise) {
    std::string target = "furlong";
    // The transform's own units are valid here, so the error shows that the target units are
    // looked up as well.
    EXPECT_TRUE(raises([&] { internalsOf(transform("Dx", 1, "in")).ValueInUnits(target, true); },
                       errBadUnits, "Unknown distance units: furlong"));
}

// ---- The translation and rotation matrices ----------------------------------------

TEST(TranslationMatrix, GivesTheTorqueAboutTheDisplacedPoint) {
    // Three different sizes and one negative sign make a swapped component or a wrong sign
    // visible.
    const Vec3 d{0.7, -1.25, 2.5};
    const Matrix m = ToolTransformInternals::TranslationMatrix(d[0], d[1], d[2]);
    // The unit forces each probe one column of the matrix. The fourth load has torque only and
    // must pass unchanged, since it has no force to act on the lever arm; the last one mixes
    // everything.
    const std::vector<Vec6> loads = {
        {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0},        {0, 0, 1, 0, 0, 0},
        {0, 0, 0, 1, 2, 3}, {3.5, -2, 7, 0.25, -4, 9},
    };
    for (const Vec6& v : loads) {
        const Vec3 force{v[kFx], v[kFy], v[kFz]};
        // The new torque is T - d x F. For a unit Fz and this d, d x F is (-1.25, -0.7, 0), so Tx
        // gains 1.25 and Ty gains 0.7.
        const Vec3 dxF = cross(d, force);
        const Vec6 out = apply(m, v);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(out[kFx + i], v[kFx + i]); // forces pass unchanged
            EXPECT_NEAR(out[kTx + i], v[kTx + i] - dxF[i], 1e-12);
        }
    }
}

TEST(RotationMatrix, ASingleAngleGivesTheComponentsInTheTurnedFrame) {
    const std::array<Vec3, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const Vec6 load{1.5, -2.25, 3, -0.5, 4, 0.75};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        for (double degrees : {30.0, -45.0, 90.0, 135.0}) {
            Vec3 angles{0, 0, 0};
            angles[axis] = degrees;
            const Matrix m =
                ToolTransformInternals::RotationMatrix(angles[0], angles[1], angles[2]);
            const Vec6 out = apply(m, load);
            // The turned frame's axes, expressed in the old frame.
            std::array<Vec3, 3> frame{};
            for (std::size_t i = 0; i < 3; ++i) {
                // The frame is turned while the load stays fixed, so each new component is the
                // load's projection on a turned axis. At 90 degrees about z the new x axis is the
                // old y, and Fx becomes the old Fy, -2.25.
                frame[i] = turned(axes[i], axes[axis], degrees * kDegree);
            }
            const Vec3 force{load[kFx], load[kFy], load[kFz]};
            const Vec3 torque{load[kTx], load[kTy], load[kTz]};
            for (std::size_t i = 0; i < 3; ++i) {
                // The two sides reach the result by different arithmetic, so they agree only
                // within a tolerance.
                EXPECT_NEAR(out[kFx + i], dot(frame[i], force), 1e-12) << axis << " " << degrees;
                EXPECT_NEAR(out[kTx + i], dot(frame[i], torque), 1e-12) << axis << " " << degrees;
            }
        }
    }
}

TEST(RotationMatrix, IsTheTransposeOfTheThreeAxisRotationsForAnyAngles) {
    // Three unequal angles, one negative and one beyond 90 degrees, keep the result from matching
    // by symmetry when the order or a sign is wrong.
    const double a = 17 * kDegree, b = -38 * kDegree, c = 121 * kDegree;
    using M3 = std::array<Vec3, 3>;
    const M3 rx{{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
    const M3 ry{{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
    const M3 rz{{{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
    const auto times = [](const M3& p, const M3& q) {
        M3 out{};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                for (std::size_t k = 0; k < 3; ++k) {
                    out[i][j] += p[i][k] * q[k][j];
                }
            }
        }
        return out;
    };
    // Transposing Rx * Ry * Rz gives Rz^T * Ry^T * Rx^T. Applied to a load, the x part therefore
    // acts first, then y, then z; another order would fail for these angles.
    const M3 product = times(times(rx, ry), rz);
    const Matrix m = ToolTransformInternals::RotationMatrix(17, -38, 121);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(m(i, j), product[j][i], 1e-14);
            // Forces and torques turn by the very same 3x3 block, and the two zero blocks keep a
            // rotation from mixing one into the other.
            EXPECT_EQ(m(kTx + i, kTx + j), m(i, j));
            EXPECT_EQ(m(i, kTx + j), 0.0);
            EXPECT_EQ(m(kTx + i, j), 0.0);
        }
    }
}

TEST(RotationMatrix, NinetyDegreesUsesTheFifteenDigitPi) {
    const Matrix m = ToolTransformInternals::RotationMatrix(0, 0, 90);
    const Vec6 out = apply(m, {1, 0, 0, 0, 0, 0});
    // The shortened pi is about 3.2e-15 too small, so half of it misses the true quarter turn by
    // about 1.6e-15 and the cosine keeps that remainder. A result of exactly 0 would mean that a
    // different pi was used.
    EXPECT_NE(out[kFx], 0.0);
    EXPECT_EQ(out[kFx], std::cos(90 * kDegree));
    EXPECT_NEAR(out[kFx], 1.6e-15, 0.1e-15);
    // The sine is so close to 1 that it rounds to it exactly. The sign is negative because the
    // turned y axis points along the old -x.
    EXPECT_EQ(out[kFy], -1.0);
    EXPECT_EQ(out[kFz], 0.0);
}

TEST(RotationMatrix, ZeroAnglesGiveTheIdentityExactly) {
    // Exact equality is fair because cos 0 is 1 and sin 0 is 0 without rounding.
    EXPECT_EQ(ToolTransformInternals::RotationMatrix(0, 0, 0), mdlPublic::IdentityMatrix(6));
    EXPECT_EQ(ToolTransformInternals::TranslationMatrix(0, 0, 0), mdlPublic::IdentityMatrix(6));
}

// ---- The matrix of one transform --------------------------------------------------

TEST(ToolTransformBuildMatrix, ATranslationPutsTheScaledDistanceInItsSlot) {
    std::string dist = "in";
    std::string angle = "degrees";
    const Matrix m = internalsOf(transform("Dx", 1, "in")).BuildMatrix(dist, angle, 1.0);
    EXPECT_EQ(m, ToolTransformInternals::TranslationMatrix(1, 0, 0));
    // With d = (1, 0, 0), a unit Fz gives d x F = (0, -1, 0), so -d x F adds +1 to Ty. A unit Fy
    // gives (0, 0, 1) and so -1 in Tz.
    EXPECT_EQ(m(kTy, kFz), 1.0);
    EXPECT_EQ(m(kTz, kFy), -1.0);
    const Vec6 pureFz = apply(m, {0, 0, 1, 0, 0, 0});
    EXPECT_EQ(pureFz[kTy], 1.0);
    const Vec6 pureFy = apply(m, {0, 1, 0, 0, 0, 0});
    EXPECT_EQ(pureFy[kTz], -1.0);

    std::string inches = "in";
    EXPECT_EQ(internalsOf(transform("Dy", 2, "in")).BuildMatrix(inches, angle, 1.0),
              ToolTransformInternals::TranslationMatrix(0, 2, 0));
    EXPECT_EQ(internalsOf(transform("Dz", -3, "in")).BuildMatrix(inches, angle, 1.0),
              ToolTransformInternals::TranslationMatrix(0, 0, -3));
}

TEST(ToolTransformBuildMatrix, ATranslationIsExpressedInTheComputationUnitsTimesTheFactor) {
    // A calibration in N, Nm and m.
    std::string force = "N", torque = "Nm", metres = "m";
    // The torque factor is divided by distance times force to bring a force times a distance into
    // the torque units. For N, Nm and m this would ideally be 1, but the rounded factors leave it
    // about 3.5e-12 higher.
    const double factor = mdlPublic::TorqueFactor(torque) /
                          (mdlPublic::DistFactor(metres) * mdlPublic::ForceFactor(force));
    // If the factor were exactly 1, the matrix comparison below could not tell whether BuildMatrix
    // had applied it.
    EXPECT_NE(factor, 1.0);
    EXPECT_NEAR(factor, 1.0000000000035, 1e-13);
    std::string dist = "m";
    std::string angle = "degrees";
    const Matrix m = internalsOf(transform("Dx", 10, "mm")).BuildMatrix(dist, angle, factor);
    // The factor comes last in the chain, after the conversion to metres; the exact comparison
    // depends on that order.
    EXPECT_EQ(m, ToolTransformInternals::TranslationMatrix(10 / 25.4 * 0.0254 * factor, 0, 0));
}

TEST(ToolTransformBuildMatrix, ARotationIsTurnedIntoDegreesAndIgnoresTheFactor) {
    std::string dist = "in";
    std::string degrees = "degrees";
    // A factor of 7 would show up at once if it reached the angle.
    EXPECT_EQ(internalsOf(transform("Rz", 90, "degrees")).BuildMatrix(dist, degrees, 7.0),
              ToolTransformInternals::RotationMatrix(0, 0, 90));
    // Computed in radians, the value is converted there and back.
    std::string radians = "radians";
    // RotationMatrix takes degrees, so a computation in radians first turns 30 into radians and
    // then back. The round trip may alter the last bit, and theta carries the same rounding.
    const double theta = 30 / 1.0 * kDegree / kDegree;
    EXPECT_EQ(internalsOf(transform("Rx", 30, "deg")).BuildMatrix(dist, radians, 1.0),
              ToolTransformInternals::RotationMatrix(theta, 0, 0));
    // 0.5 rad is about 28.65 degrees.
    EXPECT_EQ(internalsOf(transform("Ry", 0.5, "rad")).BuildMatrix(dist, degrees, 1.0),
              ToolTransformInternals::RotationMatrix(0, 0.5 / kDegree, 0));
}

TEST(ToolTransformBuildMatrix, AZeroValueGivesTheIdentity) {
    std::string dist = "mm";
    std::string angle = "radians";
    // Zero stays zero through any unit conversion, and the factor of 3 has nothing to scale. Own
    // and computation units differ on purpose.
    for (const char* axis : {"Dx", "Dy", "Dz"}) {
        EXPECT_EQ(internalsOf(transform(axis, 0, "in")).BuildMatrix(dist, angle, 3.0),
                  mdlPublic::IdentityMatrix(6));
    }
    for (const char* axis : {"Rx", "Ry", "Rz"}) {
        EXPECT_EQ(internalsOf(transform(axis, 0, "degrees")).BuildMatrix(dist, angle, 3.0),
                  mdlPublic::IdentityMatrix(6));
    }
}

TEST(ToolTransformBuildMatrix, UnknownComputationUnitsRaise) {
    std::string dist = "yard";
    std::string angle = "grad";
    // Both computation units are unknown, yet each build names only the one its axis needs: Dx
    // reports "yard" and Rx reports "grad".
    EXPECT_TRUE(raises([&] { internalsOf(transform("Dx", 1, "in")).BuildMatrix(dist, angle, 1.0); },
                       errBadUnits, "Unknown distance units: yard"));
    EXPECT_TRUE(
        raises([&] { internalsOf(transform("Rx", 1, "degrees")).BuildMatrix(dist, angle, 1.0); },
               errBadUnits, "Unknown angle units: grad"));
}

TEST(ToolTransformBuildMatrix, AnOverflowingValueIsTheRunTimesOverflow) {
    std::string dist = "mm";
    std::string angle = "degrees";
    // 1e307 in times 25.4 is 2.54e308, above the largest double of about 1.8e308. The result must
    // be error 6 from the run time, not an infinity inside the matrix.
    EXPECT_TRUE(
        raises([&] { internalsOf(transform("Dx", 1e307, "in")).BuildMatrix(dist, angle, 1.0); }, 6,
               "Overflow", std::nullopt, "Automation"));
}

// ---- Through IDispatch::Invoke ------------------------------------------------------

constexpr DISPID kAxis = VELTROX_DISPID_TOOLTRANSFORM_AXIS;
constexpr DISPID kValue = VELTROX_DISPID_TOOLTRANSFORM_VALUE;
constexpr DISPID kUnits = VELTROX_DISPID_TOOLTRANSFORM_UNITS;

TEST(ToolTransformDispatch, PropertiesAreReadAndWrittenByDispid) {
    setenv("LC_ALL", "C", 1); // the text "2.5" is read in the user's locale
    using namespace testing_support;
    ComPtr<ToolTransform> t = automation::make<ToolTransform>();
    IDispatch* d = t->dispatch();
    // Names are resolved without regard to case, as the three spellings here show.
    EXPECT_EQ(dispidOf(d, "Axis"), kAxis);
    EXPECT_EQ(dispidOf(d, "value"), kValue);
    EXPECT_EQ(dispidOf(d, "UNITS"), kUnits);

    // The axis is put first so that "radian" is checked as an angle unit and stored as "radians".
    // ASSERT stops the test on a failed put, since the reads below depend on all three.
    ASSERT_EQ(put(d, kAxis, str("Rx")).hr, S_OK);
    ASSERT_EQ(put(d, kUnits, str("radian")).hr, S_OK);
    ASSERT_EQ(put(d, kValue, str("2.5")).hr, S_OK); // coerced to double by the run time
    const InvokeResult axis = get(d, kAxis);
    ASSERT_EQ(axis.hr, S_OK);
    EXPECT_EQ(axis.value.type(), VT_BSTR);
    EXPECT_EQ(axis.value.stringValue(), "Rx");
    const InvokeResult units = get(d, kUnits);
    EXPECT_EQ(units.value.stringValue(), "radians");
    const InvokeResult value = get(d, kValue);
    // The type proves that the text was converted when it was put, rather than kept as a string.
    ASSERT_EQ(value.value.type(), VT_R8);
    EXPECT_EQ(value.value.doubleValue(), 2.5);
}

TEST(ToolTransformDispatch, ErrorsArriveAsExcepInfo) {
    using namespace testing_support;
    ComPtr<ToolTransform> t = transform("Rz", 1, "degrees");
    IDispatch* d = t->dispatch();
    EXPECT_TRUE(failedWith(put(d, kAxis, str("rz")), errBadTT, kBadAxis, 1303));
    EXPECT_TRUE(failedWith(put(d, kUnits, str("mm")), errBadUnits, "Unknown angle units: mm", 0));
    // Text that cannot become a number is the run time's own error 13 with source "Automation",
    // unlike the two library errors above it.
    EXPECT_TRUE(failedWith(put(d, kValue, str("abc")), 13, "Type mismatch", 0, "Automation"));
    // None of the three refused writes may leave a trace in the transform.
    EXPECT_EQ(t->Axis(), "Rz");
    EXPECT_EQ(t->Units(), "degrees");
    EXPECT_EQ(t->Value(), 1.0);
}

} // namespace
