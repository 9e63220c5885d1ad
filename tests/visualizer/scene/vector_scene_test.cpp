// The scene's geometry and call sequence, checked on the recording surface.

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pendra/vector_scene.hpp"
#include "surface/recording_surface.hpp"

using pendra::CVector3;
using surface::BackgroundMode;
using surface::Call;
using surface::ColorRef;
using surface::PenHandle;
using surface::PenStyle;
using surface::Point;
using surface::RasterOp;
using surface::RecordingSurface;
using surface::Rect;
namespace call = surface::call;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Opens the scene's building blocks to the tests.
class TestScene : public pendra::CVectorScene {
public:
    using CVectorScene::ClipToLimit;
    using CVectorScene::DrawCubeEdges;
    using CVectorScene::EyeDistance;
    using CVectorScene::Project;
    using CVectorScene::ScaleToView;

    TestScene() {
        SetMaxForce(20.0);
        SetMaxTorque(20.0);
    }
};

// What the calls of one frame drew with one pen.
struct PenUse {
    call::CreatePen pen;
    std::vector<call::LineTo> lines;
};

std::vector<PenUse> PenUses(const std::vector<Call>& calls) {
    std::vector<PenUse> uses;
    for (const Call& c : calls) {
        if (const auto* created = std::get_if<call::CreatePen>(&c)) {
            uses.push_back({*created, {}});
        } else if (const auto* line = std::get_if<call::LineTo>(&c)) {
            for (PenUse& use : uses) {
                if (use.pen.pen == line->pen) {
                    use.lines.push_back(*line);
                }
            }
        }
    }
    return uses;
}

// The vector pens are the solid pens wider than one pixel; force comes first.
std::vector<PenUse> VectorPens(const std::vector<Call>& calls) {
    std::vector<PenUse> vectors;
    for (PenUse& use : PenUses(calls)) {
        if (use.pen.width > 1) {
            vectors.push_back(use);
        }
    }
    return vectors;
}

std::vector<call::TextOut> Labels(const std::vector<Call>& calls) {
    std::vector<call::TextOut> labels;
    for (const Call& c : calls) {
        if (const auto* text = std::get_if<call::TextOut>(&c)) {
            labels.push_back(*text);
        }
    }
    return labels;
}

std::vector<Call> Frame(TestScene& scene, const Rect& bounds, bool optimized = false,
                        ColorRef background = 0xffffff) {
    RecordingSurface surface;
    scene.Draw(surface, bounds, optimized, background);
    return surface.Calls();
}

// The whole frame of the unturned 400 x 400 view, h = 200, centre (200, 200),
// force (0, maxForce, 0), torque zero.  The near face (k = 0.6) has half-side
// trunc(0.6 * 200 * 1.3) = 156, the far face (k = 3/7) trunc(111.43) = 111;
// the axis ends lie 0.5 * 200 * 1.3 = 130 from the centre (X on it).
TEST(CVectorSceneFrame, UnturnedViewDrawsTheWholeSequence) {
    TestScene scene;
    scene.SetForce({0.0, 20.0, 0.0});
    RecordingSurface surface;
    const PenHandle stock = surface.Pens().Stock();
    const ColorRef background = 0x336699;
    scene.Draw(surface, {0, 0, 400, 400}, false, background);

    const auto pen = [](int n) { return static_cast<PenHandle>(n); };
    const PenHandle yellow = pen(2), black = pen(3), dotted = pen(4), force = pen(5),
                    torque = pen(6);
    std::vector<Call> expected;
    const auto line = [&expected](Point from, Point to, PenHandle with) {
        expected.emplace_back(call::MoveTo{from});
        expected.emplace_back(call::LineTo{from, to, with});
    };
    // Corners on the screen: 0 (44, 356), 1 (89, 311), 2 (356, 356), 3 (311, 311),
    // 4 (44, 44), 5 (89, 89), 6 (356, 44), 7 (311, 89).
    const Point c0{44, 356}, c1{89, 311}, c2{356, 356}, c3{311, 311}, c4{44, 44}, c5{89, 89},
        c6{356, 44}, c7{311, 89}, centre{200, 200};

    expected.emplace_back(call::CreatePen{yellow, PenStyle::Solid, 1, 0x00ffff});
    expected.emplace_back(call::SelectObject{yellow, stock});
    // Far pass: hubs 5 and 3 lie behind the centre.
    line(c5, c4, yellow), line(c5, c7, yellow), line(c5, c1, yellow);
    line(c3, c7, yellow), line(c3, c1, yellow), line(c3, c2, yellow);

    expected.emplace_back(call::CreatePen{black, PenStyle::Solid, 1, 0x000000});
    expected.emplace_back(call::SelectObject{black, yellow});
    line(centre, centre, black);     // +X points at the viewer
    line(centre, {330, 200}, black); // +Y to the right
    line(centre, {200, 70}, black);  // +Z up

    expected.emplace_back(call::CreatePen{dotted, PenStyle::Dot, 1, 0x000000});
    expected.emplace_back(call::SelectObject{dotted, black});
    line(centre, centre, dotted);
    line(centre, {70, 200}, dotted);
    line(centre, {200, 330}, dotted);

    expected.emplace_back(call::SelectObject{black, dotted});
    expected.emplace_back(call::TextOut{{200, 190}, "X"});
    expected.emplace_back(call::TextOut{{330, 190}, "Y"});
    expected.emplace_back(call::TextOut{{200, 60}, "Z"});

    expected.emplace_back(call::SelectObject{yellow, black});
    // Near pass: hubs 0 and 6.
    line(c0, c1, yellow), line(c0, c2, yellow), line(c0, c4, yellow);
    line(c6, c7, yellow), line(c6, c4, yellow), line(c6, c2, yellow);

    expected.emplace_back(call::SetBkMode{BackgroundMode::Transparent, BackgroundMode::Opaque});
    expected.emplace_back(call::SetROP2{RasterOp::XorPen, RasterOp::CopyPen});

    expected.emplace_back(call::CreatePen{force, PenStyle::Solid, 3, background ^ 0xffu});
    expected.emplace_back(call::SelectObject{force, yellow});
    line(centre, {330, 200}, force); // trunc(0.65 * h)
    expected.emplace_back(call::CreatePen{torque, PenStyle::Solid, 3, background ^ 0xffff00u});
    expected.emplace_back(call::SelectObject{torque, force});
    line(centre, centre, torque); // a zero vector: zero length at the centre

    expected.emplace_back(call::SelectObject{stock, torque});
    for (const PenHandle released : {torque, force, dotted, black, yellow}) {
        expected.emplace_back(call::ReleasePen{released});
    }

    EXPECT_EQ(surface.Calls(), expected);
    EXPECT_EQ(scene.EyeDistance(), 600.0);
    EXPECT_EQ(surface.Pens().Count(), 1U) << "only the stock pen is left";
    EXPECT_EQ(surface.BkMode(), BackgroundMode::Transparent);
    EXPECT_EQ(surface.Rop2(), RasterOp::XorPen);
}

TEST(CVectorSceneFrame, OptimizedDrawingLeavesTheLastPenSelected) {
    TestScene scene;
    RecordingSurface surface;
    scene.Draw(surface, {0, 0, 400, 400}, true, 0xffffff);

    const std::vector<Call>& calls = surface.Calls();
    std::size_t selects = 0;
    std::size_t releases = 0;
    for (const Call& c : calls) {
        selects += std::holds_alternative<call::SelectObject>(c) ? 1 : 0;
        releases += std::holds_alternative<call::ReleasePen>(c) ? 1 : 0;
    }
    EXPECT_EQ(selects, 7U) << "no final select of the previous pen";
    EXPECT_EQ(releases, 5U) << "every pen of the frame is still released";
    EXPECT_EQ(surface.Pens().CurrentHandle(), static_cast<PenHandle>(6)) << "the torque pen";
}

TEST(CVectorSceneFrame, DrawingLeavesTheStoredVectorsAlone) {
    TestScene scene;
    scene.SetForce({30.0, 5.0, -2.0});
    scene.SetTorque({0.0, -4.0, 9.0});
    scene.SetAzimuth(25.0);
    const std::vector<Call> first = Frame(scene, {0, 0, 300, 300});
    const std::vector<Call> second = Frame(scene, {0, 0, 300, 300});
    EXPECT_EQ(first, second);
}

// Only the surface's origin counts: bounds elsewhere give the same picture as
// bounds of the same size at the origin.
TEST(CVectorSceneFrame, CentreIgnoresTheBoundsOffset) {
    TestScene scene;
    scene.SetForce({3.0, 12.0, -7.0});
    scene.SetElevation(15.0);
    const std::vector<Call> atOrigin = Frame(scene, {0, 0, 400, 300});
    EXPECT_EQ(Frame(scene, {30, 20, 430, 320}), atOrigin);
    EXPECT_EQ(Frame(scene, {-100, -50, 300, 250}), atOrigin);
}

// 200 x 100: size 100, h 50, eyeDistance 150, centre (100, 50).
TEST(CVectorSceneFrame, WideBoundsUseTheShorterSide) {
    TestScene scene;
    scene.SetForce({0.0, 20.0, 0.0});
    RecordingSurface surface;
    scene.Draw(surface, {0, 0, 200, 100}, false, 0xffffff);
    EXPECT_EQ(scene.EyeDistance(), 150.0);
    const std::vector<PenUse> vectors = VectorPens(surface.Calls());
    ASSERT_EQ(vectors.size(), 2U);
    ASSERT_EQ(vectors[0].lines.size(), 1U);
    EXPECT_EQ(vectors[0].lines[0].from, (Point{100, 50}));
    EXPECT_EQ(vectors[0].lines[0].to, (Point{132, 50})) << "trunc(0.65 * 50)";
}

struct VectorCase {
    const char* name;
    CVector3 force;
    CVector3 torque;
    int forceWidth;
    ColorRef forceMask; // the pen colour is background XOR this
    int torqueWidth;
    ColorRef torqueMask;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const VectorCase& c, std::ostream* os) {
    *os << c.name;
}

class CVectorScenePens : public testing::TestWithParam<VectorCase> {};

TEST_P(CVectorScenePens, WidthAndColourShowClipping) {
    const VectorCase& c = GetParam();
    TestScene scene;
    scene.SetMaxForce(20.0);
    scene.SetMaxTorque(5.0);
    scene.SetForce(c.force);
    scene.SetTorque(c.torque);
    const ColorRef background = 0x204080;
    const std::vector<PenUse> vectors =
        VectorPens(Frame(scene, {0, 0, 400, 400}, false, background));
    ASSERT_EQ(vectors.size(), 2U);
    EXPECT_EQ(vectors[0].pen.width, c.forceWidth);
    EXPECT_EQ(vectors[0].pen.colour, background ^ c.forceMask);
    EXPECT_EQ(vectors[1].pen.width, c.torqueWidth);
    EXPECT_EQ(vectors[1].pen.colour, background ^ c.torqueMask);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CVectorScenePens,
    testing::Values(
        VectorCase{"WithinFullScale", {10, -5, 19}, {1, 2, -3}, 3, 0xff, 3, 0xffff00},
        VectorCase{"EqualToFullScaleIsNotClipped", {20, -20, 20}, {-5, 5, 5}, 3, 0xff, 3, 0xffff00},
        VectorCase{"ForceClipped", {0, 0, -20.5}, {0, 0, 0}, 5, 0x000000, 3, 0xffff00},
        // 10 is within the force's full scale but beyond the torque's.
        VectorCase{"TorqueUsesItsOwnScale", {10, 0, 0}, {10, 0, 0}, 3, 0xff, 5, 0x808080}),
    [](const testing::TestParamInfo<VectorCase>& test) { return test.param.name; });

struct ScaleCase {
    const char* name;
    CVector3 v;
    bool isTorque;
    CVector3 expected; // in full-scale units: size is twice the limit
    bool clipped;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class CVectorSceneScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(CVectorSceneScale, ClipsComponentByComponent) {
    const ScaleCase& c = GetParam();
    TestScene scene;
    scene.SetMaxForce(20.0);
    scene.SetMaxTorque(5.0);
    const double limit = c.isTorque ? 5.0 : 20.0;
    CVector3 v = c.v;
    const bool clipped = scene.ScaleToView(v, static_cast<int>(2.0 * limit), c.isTorque);
    EXPECT_EQ(clipped, c.clipped);
    EXPECT_NEAR(v.x, c.expected.x, 1e-12);
    EXPECT_NEAR(v.y, c.expected.y, 1e-12);
    EXPECT_NEAR(v.z, c.expected.z, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CVectorSceneScale,
    testing::Values(ScaleCase{"Within", {3, -4, 19}, false, {3, -4, 19}, false},
                    ScaleCase{"EqualIsNotClipped", {-20, 20, 20}, false, {-20, 20, 20}, false},
                    ScaleCase{"XHalved", {40, 20, 0}, false, {20, 10, 0}, true},
                    // The x test gives (20, 26.67, 0); the y test then sees 26.67.
                    ScaleCase{"XThenY", {60, 80, 0}, false, {15, 20, 0}, true},
                    ScaleCase{"SignKept", {0, -3, -100}, false, {0, -0.6, -20}, true},
                    ScaleCase{"TorqueLimit", {0, 10, 0}, true, {0, 5, 0}, true},
                    ScaleCase{"Zero", {0, 0, 0}, true, {0, 0, 0}, false}),
    [](const testing::TestParamInfo<ScaleCase>& test) { return test.param.name; });

TEST(CVectorSceneScale, ScalesTheFullScaleToHalfTheSize) {
    TestScene scene;
    CVector3 v(10.0, -20.0, 5.0);
    EXPECT_FALSE(scene.ScaleToView(v, 400, false));
    EXPECT_DOUBLE_EQ(v.x, 100.0);
    EXPECT_DOUBLE_EQ(v.y, -200.0);
    EXPECT_DOUBLE_EQ(v.z, 50.0);
}

TEST(CVectorSceneScale, ClipToLimitKeepsTheDirection) {
    CVector3 v(-6.0, 8.0, 0.0);
    TestScene::ClipToLimit(v, 4.0, &CVector3::y);
    EXPECT_DOUBLE_EQ(v.x, -3.0);
    EXPECT_DOUBLE_EQ(v.y, 4.0);
    EXPECT_DOUBLE_EQ(v.z, 0.0);
}

TEST(CVectorSceneProject, TruncatesTowardZeroAfterBothProducts) {
    // k = 150 / (300 - 50) = 0.6; 0.6 * 11 * 1.3 = 8.58 and 0.6 * -11 * 1.3 = -8.58.
    EXPECT_EQ(TestScene::Project({50.0, 11.0, -11.0}, 100, 60, 150.0), (Point{108, 68}));
    EXPECT_EQ(TestScene::Project({50.0, -11.0, 11.0}, 100, 60, 150.0), (Point{92, 52}));
    EXPECT_EQ(TestScene::Project({-80.0, 0.0, 0.0}, 7, 9, 150.0), (Point{7, 9}));
}

// A hub whose turned x is exactly zero belongs to the near pass.
TEST(CVectorSceneCube, HubsOnTheCentrePlaneAreNear) {
    TestScene scene;
    Frame(scene, {0, 0, 100, 100}); // sets the perspective distance
    std::array<CVector3, 8> corners;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        corners[i] = CVector3(0.0, static_cast<double>(i), -static_cast<double>(i));
    }
    RecordingSurface far;
    scene.DrawCubeEdges(far, corners, 50, 50, false);
    EXPECT_TRUE(far.Calls().empty());
    RecordingSurface near;
    scene.DrawCubeEdges(near, corners, 50, 50, true);
    EXPECT_EQ(near.Calls().size(), 24U) << "all twelve edges";
}

// Half a turn of azimuth puts hubs 0 and 6 behind the centre, so the far pass
// starts at their corners: 0 then shows at (311, 311), 6 at (89, 89).
TEST(CVectorSceneCube, FarPassFollowsTheTurnedHubs) {
    TestScene scene;
    scene.SetAzimuth(180.0);
    const std::vector<PenUse> uses = PenUses(Frame(scene, {0, 0, 400, 400}));
    ASSERT_FALSE(uses.empty());
    const std::vector<call::LineTo>& yellow = uses[0].lines;
    ASSERT_EQ(yellow.size(), 12U);
    const std::vector<Point> hubs = {{311, 311}, {311, 311}, {311, 311},
                                     {89, 89},   {89, 89},   {89, 89}};
    for (std::size_t i = 0; i < hubs.size(); ++i) {
        EXPECT_EQ(yellow[i].from, hubs[i]) << "edge " << i;
    }
}

struct ViewCase {
    const char* name;
    double azimuth;
    double elevation;
    double inclination;
    const char* label;
    Point at; // where the label is written: 10 pixels above the axis end
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const ViewCase& c, std::ostream* os) {
    *os << c.name;
}

class CVectorSceneView : public testing::TestWithParam<ViewCase> {};

// In the 400 x 400 view an axis end in the picture plane lies 130 pixels from
// the centre (200, 200).
TEST_P(CVectorSceneView, AnglesTurnTheAxes) {
    const ViewCase& c = GetParam();
    TestScene scene;
    scene.SetAzimuth(c.azimuth);
    scene.SetElevation(c.elevation);
    scene.SetInclination(c.inclination);
    std::optional<Point> at;
    for (const call::TextOut& label : Labels(Frame(scene, {0, 0, 400, 400}))) {
        if (label.text == c.label) {
            at = label.at;
        }
    }
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(*at, c.at);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CVectorSceneView,
    testing::Values(ViewCase{"Unturned", 0, 0, 0, "X", {200, 190}},
                    ViewCase{"AzimuthSwingsXRight", 90, 0, 0, "X", {330, 190}},
                    ViewCase{"ElevationMovesXDown", 0, 90, 0, "X", {200, 320}},
                    ViewCase{"ElevationTipsZTowardTheViewer", 0, 90, 0, "Z", {200, 190}},
                    // sin(90 * 3.1415926 / 180) falls short of 1: +Y ends at z =
                    // 199.99999999999993, 129.99999999999996 pixels up, truncated to 129.
                    ViewCase{"InclinationTurnsYUp", 0, 0, 90, "Y", {200, 61}},
                    // Azimuth comes first: X swings onto Y, which elevation leaves alone.
                    ViewCase{"AzimuthBeforeElevation", 90, 90, 0, "X", {330, 190}},
                    // Elevation comes before inclination: X goes down, then turns right.
                    ViewCase{"ElevationBeforeInclination", 0, 90, 90, "X", {330, 190}},
                    ViewCase{"AnglesBeyondAHalfTurnAreUsedAsTheyAre", 450, 0, 0, "X", {330, 190}}),
    [](const testing::TestParamInfo<ViewCase>& test) { return test.param.name; });

TEST(CVectorSceneSafety, EmptyOrUnusableViewsDrawNothing) {
    const struct {
        const char* name;
        Rect bounds;
        double azimuth;
    } cases[] = {
        {"zero width", {10, 10, 10, 200}, 0.0},
        {"zero height", {0, 50, 300, 50}, 0.0},
        {"inverted", {300, 300, 0, 0}, 0.0},
        {"extent overflows int", {-2'000'000'000, 0, 2'000'000'000, 400}, 0.0},
        {"too large", {0, 0, (1 << 30) + 1, (1 << 30) + 1}, 0.0},
        {"NaN angle", {0, 0, 400, 400}, kNaN},
        {"infinite angle", {0, 0, 400, 400}, kInf},
    };
    for (const auto& c : cases) {
        TestScene scene;
        scene.SetForce({1.0, 2.0, 3.0});
        scene.SetAzimuth(c.azimuth);
        EXPECT_TRUE(Frame(scene, c.bounds).empty()) << c.name;
        EXPECT_EQ(scene.EyeDistance(), 0.0) << c.name;
    }
}

// A vector that cannot be shown is left out; the cube, the axes and the other
// vector are drawn as usual.
TEST(CVectorSceneSafety, UnusableVectorsAreLeftOut) {
    const struct {
        const char* name;
        double maxForce;
        CVector3 force;
    } cases[] = {
        {"zero full scale", 0.0, {1, 2, 3}},         {"negative full scale", -20.0, {1, 2, 3}},
        {"NaN full scale", kNaN, {1, 2, 3}},         {"NaN component", 20.0, {1, kNaN, 3}},
        {"infinite component", 20.0, {0, 0, -kInf}},
    };
    for (const auto& c : cases) {
        TestScene scene;
        scene.SetMaxForce(c.maxForce);
        scene.SetForce(c.force);
        scene.SetTorque({0.0, 1.0, 0.0});
        RecordingSurface surface;
        scene.Draw(surface, {0, 0, 400, 400}, false, 0xffffff);
        const std::vector<PenUse> uses = PenUses(surface.Calls());
        ASSERT_EQ(uses.size(), 4U) << c.name << ": cube, axes, dots and the torque";
        EXPECT_EQ(uses[0].lines.size(), 12U) << c.name;
        EXPECT_EQ(uses[3].pen.colour, 0xffffffu ^ 0xffff00u) << c.name;
        ASSERT_EQ(uses[3].lines.size(), 1U) << c.name;
        EXPECT_EQ(uses[3].lines[0].to, (Point{206, 200})) << c.name;
        EXPECT_EQ(surface.Pens().Count(), 1U) << c.name << ": all pens released";
    }
}

// However far beyond its full scale a finite vector lies, and however small
// the full scale, it is drawn clipped: a 5-pixel line to a face of the cube.
// The unturned 400 x 400 view puts the +Y face 130 pixels right of the centre
// (200, 200) and the +Z face 130 pixels up.
TEST(CVectorSceneExtremes, BeyondFullScaleIsAlwaysDrawnClipped) {
    const struct {
        const char* name;
        double limit;
        CVector3 v;
        Point end;
    } cases[] = {
        // The squares of the components overflow.
        {"huge component", 20.0, {0, 1e300, 0}, {330, 200}},
        {"huge and negative", 20.0, {0, 0, -1e200}, {200, 330}},
        {"huge beside a tiny one", 20.0, {1e-300, 1e300, 0}, {330, 200}},
        {"near the largest double", 20.0, {0, 1.7e308, 0}, {330, 200}},
        {"two near the largest double", 20.0, {0, -1.5e308, -1.5e308}, {70, 330}},
        // The full scale is so small that scaling it to the view overflows.
        {"subnormal full scale", 1e-310, {0, 1, 0}, {330, 200}},
        {"smallest full scale", 5e-324, {0, 0, 7}, {200, 70}},
        // The squares of the components underflow to zero.
        {"tiny vector, tinier full scale", 1e-200, {0, 3e-170, 0}, {330, 200}},
        // y is clipped first although z is the largest: y vanishes beside z
        // when the vector is normalized, and z is clipped next.
        {"clipped component far below the largest", 1e-250, {0, 1e-200, 1e200}, {200, 70}},
    };
    for (const auto& c : cases) {
        for (const bool isTorque : {false, true}) {
            TestScene scene;
            (isTorque ? scene.SetTorque(c.v) : scene.SetForce(c.v));
            (isTorque ? scene.SetMaxTorque(c.limit) : scene.SetMaxForce(c.limit));
            const std::vector<PenUse> vectors = VectorPens(Frame(scene, {0, 0, 400, 400}));
            ASSERT_EQ(vectors.size(), 2U) << c.name << (isTorque ? " (torque)" : " (force)");
            const PenUse& drawn = vectors[isTorque ? 1 : 0];
            EXPECT_EQ(drawn.pen.width, 5) << c.name;
            EXPECT_EQ(drawn.pen.colour, 0xffffffu ^ (isTorque ? 0x808080u : 0x000000u)) << c.name;
            ASSERT_EQ(drawn.lines.size(), 1U) << c.name;
            EXPECT_EQ(drawn.lines[0].from, (Point{200, 200})) << c.name;
            EXPECT_EQ(drawn.lines[0].to, c.end) << c.name << (isTorque ? " (torque)" : " (force)");
        }
    }
}

// Clipping scales the vector so that the clipped component has the full
// scale's magnitude, whatever the magnitudes of the components.
TEST(CVectorSceneExtremes, ClipToLimitKeepsTheDirectionOfExtremeVectors) {
    const struct {
        const char* name;
        CVector3 v;
        double limit;
        double CVector3::*component;
        CVector3 expected;
    } cases[] = {
        {"overflowing length", {-1e300, 0, 1e300}, 2.0, &CVector3::x, {-2, 0, 2}},
        {"largest doubles", {1.5e308, 1.5e308, 1.5e308}, 3.0, &CVector3::z, {3, 3, 3}},
        {"underflowing length", {3e-170, 4e-170, 0}, 1e-171, &CVector3::y, {0.75e-171, 1e-171, 0}},
        {"component far below the largest",
         {0, 1e-200, 1e200},
         1e-250,
         &CVector3::y,
         {0, 1e-250, 1e150}},
    };
    for (const auto& c : cases) {
        CVector3 v = c.v;
        TestScene::ClipToLimit(v, c.limit, c.component);
        EXPECT_DOUBLE_EQ(v.x, c.expected.x) << c.name;
        EXPECT_DOUBLE_EQ(v.y, c.expected.y) << c.name;
        EXPECT_DOUBLE_EQ(v.z, c.expected.z) << c.name;
    }
}

// Projection truncates toward zero and stops at the ends of int's range: a
// point far off the surface gives a coordinate at the edge of that range,
// never an undefined conversion.
TEST(CVectorSceneProject, SaturatesAtTheEndsOfIntsRange) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const struct {
        const char* name;
        CVector3 v;
        int cx;
        Point expected;
    } cases[] = {
        {"far right and down", {0, 1e300, -1e300}, 5, {kMax, kMax}},
        {"far left and up", {0, -1e300, 1e300}, 5, {kMin, kMin}},
        {"centre plus offset overflows", {0, 3e9, 0}, kMax, {kMax, 0}},
        {"eye plane", {300, 10, 10}, 5, {kMax, kMin}},
        {"not a number", {0, kNaN, 0}, 5, {5, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TestScene::Project(c.v, c.cx, 0, 150.0), c.expected) << c.name;
    }
}

// An unset scene has no full scales yet: it shows no vectors.
TEST(CVectorSceneSafety, NewSceneDrawsNoVectors) {
    pendra::CVectorScene scene;
    RecordingSurface surface;
    scene.Draw(surface, {0, 0, 100, 100}, false, 0xffffff);
    EXPECT_TRUE(VectorPens(surface.Calls()).empty());
    EXPECT_EQ(Labels(surface.Calls()).size(), 3U);
}

// Against an infinite full scale every finite vector is a point.
TEST(CVectorSceneSafety, InfiniteFullScaleGivesAPoint) {
    TestScene scene;
    scene.SetMaxForce(kInf);
    scene.SetForce({1e10, -3.0, 0.0});
    const std::vector<PenUse> vectors = VectorPens(Frame(scene, {0, 0, 400, 400}));
    ASSERT_EQ(vectors.size(), 2U);
    ASSERT_EQ(vectors[0].lines.size(), 1U);
    EXPECT_EQ(vectors[0].lines[0].from, vectors[0].lines[0].to);
    EXPECT_EQ(vectors[0].pen.width, 3);
}

} // namespace
