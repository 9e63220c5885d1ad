// The control through its C++ API and through IDispatch, in a site that
// records every request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <automation/variant.hpp>

#include "control/color.hpp"
#include "dispatch_client.hpp"
#include "pendra/pendra.h"
#include "pendra/pendra_ctrl.hpp"
#include "pendra/pendra_ids.hpp"
#include "pendra/pendra_prop_page.hpp"
#include "pendra/vector_scene.hpp"
#include "pendra_support.hpp"

namespace {

using automation::Variant;
using pendra::CPendraCtrl;
using pendra_support::InSite;
using pendra_support::vectorLines;
using testing_support::call;
using testing_support::get;
using testing_support::num;
using testing_support::put;
using Requests = std::vector<std::string>;

// Requests are compared as whole lists, so both their order and their number count: a change that
// shows must first invalidate, then mark the control modified, and do each just once.
const Requests kRedraw{"invalidate erase", "modified 1"};
// For a change that marks the control modified but leaves the picture alone until something else
// redraws it; MaxForce and MaxTorque behave this way.
const Requests kNoRedraw{"modified 1"};

// Uses EXPECT, not ASSERT, because the fatal form needs a function returning void. The type is
// checked before the conversion, so a property that came back as another numeric type is reported
// even when its value is right.
double getDouble(IDispatch* object, DISPID id) {
    const testing_support::InvokeResult r = get(object, id);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.value.type(), VT_R8);
    return automation::toDouble(r.value);
}

// ---- Defaults -------------------------------------------------------------------

using PendraDefaults = InSite;

TEST_F(PendraDefaults, AreReadTheSameThroughBothInterfaces) {
    struct Case {
        DISPID id;
        // The getters must be noexcept: the qualifier is part of the member pointer's type, and a
        // pointer to a member that may throw does not convert to it.
        double (CPendraCtrl::*read)() const noexcept;
        double expected;
    };
    const Case cases[] = {
        {PENDRA_DISPID_MAXFORCE, &CPendraCtrl::MaxForce, 20.0},
        {PENDRA_DISPID_MAXTORQUE, &CPendraCtrl::MaxTorque, 20.0},
        {PENDRA_DISPID_AZIMUTH, &CPendraCtrl::Azimuth, 0.0},
        {PENDRA_DISPID_ELEVATION, &CPendraCtrl::Elevation, 0.0},
        {PENDRA_DISPID_INCLINATION, &CPendraCtrl::Inclination, 0.0},
    };
    for (const Case& c : cases) {
        // The outer parentheses are needed because a call binds tighter than .*, while c.read is
        // fetched first since member access binds tighter still. The same form recurs below for
        // the setters.
        EXPECT_EQ(((*control).*c.read)(), c.expected) << c.id;
        EXPECT_EQ(getDouble(control->dispatch(), c.id), c.expected) << c.id;
    }
    // Neither the container's reset nor reading through either interface may leave the control
    // marked as changed.
    EXPECT_FALSE(control->IsModified());
}

// The centre of a 200 by 100 rectangle is (100, 50). A zero vector is still drawn, as a line whose
// two ends meet there, so both lines are present; the force comes first and the torque second
// throughout these tests.
TEST_F(PendraDefaults, DrawZeroVectorsAtTheCentreWithTheirPlainPens) {
    const auto lines = vectorLines(draw({0, 0, 200, 100}));
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& v : lines) {
        EXPECT_EQ(v.line.from, (surface::Point{100, 50}));
        EXPECT_EQ(v.line.to, (surface::Point{100, 50}));
        EXPECT_EQ(v.pen.width, 3);
    }
    // Over the default white background: red force, cyan torque.
    EXPECT_EQ(lines[0].pen.colour, 0xffffffu ^ 0xffu);
    // A pen holds the background XOR the wanted colour, so that drawing it in XOR over that
    // background yields the colour itself. Here the pen is 0xffffff ^ 0xffff00 = 0x0000ff, and
    // over white it gives 0xffff00 again: cyan, since red is the lowest byte.
    EXPECT_EQ(lines[1].pen.colour, 0xffffffu ^ 0xffff00u);
}

TEST(PendraConstruction, AloneLeavesTheFullScalesOutOfTheScene) {
    // Without the container's reset, the scene has no full scales yet and
    // draws no vector; the properties already read their defaults.
    auto control = automation::make<CPendraCtrl>();
    EXPECT_EQ(control->MaxForce(), 20.0);
    surface::RecordingSurface surface;
    control->Draw(surface, {0, 0, 100, 100});
    EXPECT_TRUE(vectorLines(surface).empty());
    // The reset is what hands the full scales to the scene. Code that makes a control with
    // automation::make must call InitNew or Load before it expects vectors in the picture.
    control->InitNew();
    // The surface keeps adding to its record, so it is emptied to make the count below that of the
    // second drawing alone.
    surface.ClearCalls();
    control->Draw(surface, {0, 0, 100, 100});
    EXPECT_EQ(vectorLines(surface).size(), 2u);
}

// ---- Properties and their notifications -------------------------------------------

struct PropertyCase {
    // Becomes the last part of the generated test's name as well as the text in failure messages,
    // so it must be unique in the suite and made of characters GoogleTest accepts there.
    const char* name;
    DISPID id;
    void (CPendraCtrl::*let)(double);
    double (CPendraCtrl::*read)() const noexcept;
    // True when the setter itself asks for a redraw, which selects kRedraw over kNoRedraw as the
    // expected list.
    bool redraws;
};

// Test names and failure messages show the case by name, not by its bytes.
void PrintTo(const PropertyCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the sited control to the parameter. Each pairing of a test with a property gets a fresh
// fixture, so no value or request carries over from one property to the next.
class PendraProperty : public InSite, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(PendraProperty, StoresAnyValueAndNotifiesThroughTheCppApi) {
    const PropertyCase& c = GetParam();
    // The values go far outside the -180 to 180 range that dragging keeps to, and below zero for
    // the full scales: the setters store what they are given and clamp nothing. Each value is
    // exact in binary, so comparing with == is sound.
    for (const double value : {-1e9, 0.0, 7.25, 500.0}) {
        // Emptied for every value, so that each assignment has to produce its own complete list of
        // requests.
        site.clear();
        ((*control).*c.let)(value);
        EXPECT_EQ(((*control).*c.read)(), value);
        EXPECT_EQ(site.requests, c.redraws ? kRedraw : kNoRedraw) << c.name;
    }
    EXPECT_TRUE(control->IsModified());
}

TEST_P(PendraProperty, StoresAnyValueAndNotifiesThroughIDispatch) {
    const PropertyCase& c = GetParam();
    IDispatch* d = control->dispatch();
    ASSERT_EQ(put(d, c.id, num(-123.5)).hr, S_OK);
    EXPECT_EQ(getDouble(d, c.id), -123.5);
    // Checked after the property was read back, so the list also shows that a read sends the site
    // nothing.
    EXPECT_EQ(site.requests, c.redraws ? kRedraw : kNoRedraw);
    // The machinery coerces what a host passes.
    site.clear();
    ASSERT_EQ(put(d, c.id, Variant::fromString("2.5")).hr, S_OK);
    EXPECT_EQ(((*control).*c.read)(), 2.5);
    ASSERT_EQ(put(d, c.id, Variant::fromInt16(-4)).hr, S_OK);
    EXPECT_EQ(((*control).*c.read)(), -4.0);
}

// The two full scales are the cases without a redraw, the three angles those with one. The closing
// lambda names the tests by property, as in
// Pendra/PendraProperty.StoresAnyValueAndNotifiesThroughIDispatch/Azimuth, instead of by index.
INSTANTIATE_TEST_SUITE_P(
    Pendra, PendraProperty,
    ::testing::Values(PropertyCase{"MaxForce", PENDRA_DISPID_MAXFORCE, &CPendraCtrl::LetMaxForce,
                                   &CPendraCtrl::MaxForce, false},
                      PropertyCase{"MaxTorque", PENDRA_DISPID_MAXTORQUE, &CPendraCtrl::LetMaxTorque,
                                   &CPendraCtrl::MaxTorque, false},
                      PropertyCase{"Azimuth", PENDRA_DISPID_AZIMUTH, &CPendraCtrl::LetAzimuth,
                                   &CPendraCtrl::Azimuth, true},
                      PropertyCase{"Elevation", PENDRA_DISPID_ELEVATION, &CPendraCtrl::LetElevation,
                                   &CPendraCtrl::Elevation, true},
                      PropertyCase{"Inclination", PENDRA_DISPID_INCLINATION,
                                   &CPendraCtrl::LetInclination, &CPendraCtrl::Inclination, true}),
    [](const auto& p) { return std::string(p.param.name); });

using PendraVectors = InSite;

// Here draw() covers a 200-pixel square, with its centre at (100, 100) and h = 100. At the default
// angles +Y points right, and a component equal to the full scale ends trunc(0.65 * 100) = 65
// pixels out. A force of 10 on a scale of 20 therefore ends at trunc(32.5) = 32, and on a scale of
// 10 at 65.
TEST_F(PendraVectors, MaxForceWaitsForTheNextRedrawWhichUsesTheNewScale) {
    IDispatch* d = control->dispatch();
    ASSERT_EQ(call(d, PENDRA_DISPID_SETFORCEVECTOR, {num(0), num(10), num(0)}).hr, S_OK);
    EXPECT_EQ(site.requests, kRedraw);
    // Full scale 20: the force reaches a quarter of the 200-pixel square.
    EXPECT_EQ(vectorLines(draw())[0].line.to, (surface::Point{100 + 32, 100}));

    site.clear();
    ASSERT_EQ(put(d, PENDRA_DISPID_MAXFORCE, num(10)).hr, S_OK);
    EXPECT_EQ(site.requests, kNoRedraw);

    site.clear();
    // The same vector again: setting it asks for a redraw even though its value did not change,
    // and that redraw is what brings the new scale into view.
    ASSERT_EQ(call(d, PENDRA_DISPID_SETFORCEVECTOR, {num(0), num(10), num(0)}).hr, S_OK);
    EXPECT_EQ(site.requests, kRedraw);
    // Full scale 10: the force reaches a face of the cube, trunc(0.65 * h).
    const auto lines = vectorLines(draw());
    EXPECT_EQ(lines[0].line.to, (surface::Point{100 + 65, 100}));
    // A vector exactly at full scale still counts as inside the cube and keeps the plain 3-pixel
    // pen; only one beyond it gets the wide grey pen.
    EXPECT_EQ(lines[0].pen.width, 3);
}

// At the default angles +Z points up, which is towards smaller y on the surface, so a full-scale
// torque ends at y = 100 - 65 = 35.
TEST_F(PendraVectors, TorqueIsSetLikeForceAndBothAcceptAnyValues) {
    ASSERT_EQ(
        call(control->dispatch(), PENDRA_DISPID_SETTORQUEVECTOR, {num(0), num(0), num(20)}).hr,
        S_OK);
    EXPECT_EQ(site.requests, kRedraw);
    auto lines = vectorLines(draw());
    EXPECT_EQ(lines[1].line.to, (surface::Point{100, 100 - 65}));
    // Beyond full scale: clipped, 5 pixels wide, grey over white.
    control->setTorqueVector(0, 0, 40);
    lines = vectorLines(draw());
    EXPECT_EQ(lines[1].pen.width, 5);
    EXPECT_EQ(lines[1].pen.colour, 0xffffffu ^ 0x808080u);
    // Not finite: accepted; the scene leaves that vector out.
    ASSERT_EQ(call(control->dispatch(), PENDRA_DISPID_SETFORCEVECTOR,
                   {num(std::numeric_limits<double>::infinity()), num(0), num(0)})
                  .hr,
              S_OK);
    lines = vectorLines(draw());
    ASSERT_EQ(lines.size(), 1u);
    // With the force gone the torque moves to index 0. Its 5-pixel pen tells that the line left is
    // the torque set to 40 above, and not the force.
    EXPECT_EQ(lines[0].pen.width, 5);
}

// The parameters have no defaults. A call with two of the three must fail before it reaches the
// control, hence no request; which error code it returns is left open.
TEST_F(PendraVectors, MethodsNeedAllThreeComponents) {
    IDispatch* d = control->dispatch();
    EXPECT_NE(call(d, PENDRA_DISPID_SETFORCEVECTOR, {num(1), num(2)}).hr, S_OK);
    EXPECT_TRUE(site.requests.empty());
}

// ---- Mouse rotation ---------------------------------------------------------------

using PendraMouse = InSite;
using control::PointerMessage;

// The press at y = 20 and the move to 270 make a step of 250, cut to 180. The move to 260 is then
// a step of -10 from the clamped value, giving 170. Measured from the press it would be 240, still
// held at 180, so this tells steps from a total.
TEST_F(PendraMouse, DraggingDownClampsElevationAt180AndBackUpTurnsItBack) {
    control->SendPointer(PointerMessage::LeftButtonDown, {50, 20});
    // Pressing the button only takes the capture; it neither redraws nor marks the control
    // modified.
    EXPECT_EQ(site.requests, (Requests{"capture"}));
    control->SendPointer(PointerMessage::Move, {50, 270});
    EXPECT_EQ(control->Elevation(), 180.0);
    control->SendPointer(PointerMessage::Move, {50, 260});
    EXPECT_EQ(control->Elevation(), 170.0);
    // The pointer's x never changed, so the azimuth stays put, and dragging does not touch the
    // inclination in any case.
    EXPECT_EQ(control->Azimuth(), 0.0);
    EXPECT_EQ(control->Inclination(), 0.0);
    control->SendPointer(PointerMessage::LeftButtonUp, {50, 260});
    EXPECT_EQ(site.requests.back(), "release");
    EXPECT_EQ(getDouble(control->dispatch(), PENDRA_DISPID_ELEVATION), 170.0);
}

// Clamping belongs to the drag step and not to the property: 500 is stored and survives the press,
// then the step of 3 makes 503, which is cut to 180.
TEST_F(PendraMouse, AnAzimuthBeyondTheLimitStaysUntilADragStepClampsIt) {
    ASSERT_EQ(put(control->dispatch(), PENDRA_DISPID_AZIMUTH, num(500)).hr, S_OK);
    EXPECT_EQ(control->Azimuth(), 500.0);
    control->SendPointer(PointerMessage::LeftButtonDown, {10, 10});
    EXPECT_EQ(control->Azimuth(), 500.0);
    control->SendPointer(PointerMessage::Move, {13, 10});
    EXPECT_EQ(control->Azimuth(), 180.0);
    EXPECT_EQ(getDouble(control->dispatch(), PENDRA_DISPID_AZIMUTH), 180.0);
}

// One Move sets two angles, and each setter sends its own pair of requests, so even a single step
// gives four. A change that merged them into one redraw would fail here.
TEST_F(PendraMouse, EachStepRedrawsTwiceElevationFirst) {
    control->SendPointer(PointerMessage::LeftButtonDown, {0, 0});
    site.clear();
    control->SendPointer(PointerMessage::Move, {2, -3});
    EXPECT_EQ(site.requests,
              (Requests{"invalidate erase", "modified 1", "invalidate erase", "modified 1"}));
    EXPECT_EQ(control->Elevation(), -3.0);
    EXPECT_EQ(control->Azimuth(), 2.0);
    // Steps add up from where the previous one ended.
    control->SendPointer(PointerMessage::Move, {5, -4});
    EXPECT_EQ(control->Elevation(), -4.0);
    EXPECT_EQ(control->Azimuth(), 5.0);
}

// Covers moves before any press and a move after a release. If any of them were taken for a drag,
// the 100- or 200-pixel differences would show in the angles checked at the end.
TEST_F(PendraMouse, MovesWithTheButtonUpChangeNothing) {
    control->SendPointer(PointerMessage::Move, {0, 0});
    control->SendPointer(PointerMessage::Move, {100, 100});
    control->SendPointer(PointerMessage::LeftButtonDown, {100, 100});
    control->SendPointer(PointerMessage::LeftButtonUp, {100, 100});
    // Drops the capture and release requests of the click, so that the list afterwards belongs to
    // the last move alone.
    site.clear();
    control->SendPointer(PointerMessage::Move, {300, 300});
    EXPECT_TRUE(site.requests.empty());
    EXPECT_EQ(control->Elevation(), 0.0);
    EXPECT_EQ(control->Azimuth(), 0.0);
    EXPECT_FALSE(control->HasCapture());
}

// The pointer difference is reduced to its low 16 bits and read as signed before it is added and
// clamped. For 40000 that is 40000 - 65536 = -25536, which the clamp turns into -180.
TEST_F(PendraMouse, StepsAreSixteenBitDifferences) {
    struct Case {
        surface::Point from, to;
        double azimuth, elevation;
    };
    // In the last row the true difference is 2147483647 + 2147483648 = 4294967295, too large for
    // an int; its low 16 bits are all ones, which read as -1. The start is written as -2147483647
    // - 1 because the literal 2147483648 does not fit an int.
    const Case cases[] = {
        {{0, 0}, {65536 + 3, 0}, 3.0, 0.0},                 // wraps to +3
        {{0, 0}, {0, 65536 - 7}, 0.0, -7.0},                // wraps to -7
        {{0, 0}, {40000, 0}, -180.0, 0.0},                  // 40000 reads as -25536
        {{-2147483647 - 1, 0}, {2147483647, 0}, -1.0, 0.0}, // no overflow at the ends
    };
    for (const Case& c : cases) {
        // Angles persist from one drag to the next, so each case has to start from zero for its
        // expected values to hold.
        control->LetAzimuth(0);
        control->LetElevation(0);
        control->SendPointer(PointerMessage::LeftButtonDown, c.from);
        control->SendPointer(PointerMessage::Move, c.to);
        control->SendPointer(PointerMessage::LeftButtonUp, c.to);
        EXPECT_EQ(control->Azimuth(), c.azimuth) << c.to.x;
        EXPECT_EQ(control->Elevation(), c.elevation) << c.to.y;
    }
}

// ---- Persistence ------------------------------------------------------------------

using PendraPersistence = InSite;

TEST_F(PendraPersistence, SavesTheVersionTheFrameworkStateAndTheFivePropertiesInOrder) {
    control->LetMaxForce(12.5);
    control->LetAzimuth(-30);
    // A vector is set so that the list of names can show it is not saved.
    control->setForceVector(1, 2, 3);
    control::PropertyBag bag;
    control->Save(bag);
    std::vector<std::string> names;
    for (const auto& [name, value] : bag.Entries()) {
        names.push_back(name);
    }
    // The order is compared too, and it is not the order of the dispids: Elevation and Inclination
    // come before Azimuth.
    EXPECT_EQ(names,
              (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY", "MaxForce", "MaxTorque",
                                        "Elevation", "Inclination", "Azimuth"}));
    EXPECT_EQ(*bag.Read("_Version"), "1.0");
    EXPECT_EQ(*bag.Read("MaxForce"), "12.5");
    EXPECT_EQ(*bag.Read("Azimuth"), "-30");
    // Saving clears the modified mark that the setters above had put on, and tells the site so as
    // its last request.
    EXPECT_FALSE(control->IsModified());
    EXPECT_EQ(site.requests.back(), "modified 0");
}

TEST_F(PendraPersistence, LoadRunsTheNotificationsInTheirOrder) {
    // The text names two properties, yet all five are set and each notifies: a missing one still
    // passes through its setter. The order differs from that of saving. The closing "modified 0"
    // undoes the marks the setters left, so a freshly loaded control does not count as changed.
    control->Load(control::PropertyBag::FromText("MaxForce=5\nElevation=10\n"));
    EXPECT_EQ(site.requests, (Requests{"modified 1",                     // MaxForce
                                       "modified 1",                     // MaxTorque
                                       "invalidate erase", "modified 1", // Azimuth
                                       "invalidate erase", "modified 1", // Inclination
                                       "invalidate erase", "modified 1", // Elevation
                                       "modified 0"}));                  // loaded
    EXPECT_EQ(control->MaxForce(), 5.0);
    EXPECT_EQ(control->MaxTorque(), 20.0);
    EXPECT_EQ(control->Elevation(), 10.0);
}

// Every property gets a value of its own, so that two swapped on the way out or back would be
// noticed. The bag also goes through its text form, which covers writing and parsing the numbers.
TEST(PendraSavedState, MakesANewControlWithTheFivePropertiesAndZeroVectors) {
    auto original = CPendraCtrl::CreateInstance();
    original->LetMaxForce(8);
    original->LetMaxTorque(3);
    original->LetAzimuth(15);
    original->LetElevation(-25);
    original->LetInclination(40);
    original->setForceVector(4, 4, 4);
    original->setTorqueVector(1, 1, 1);
    control::PropertyBag bag;
    original->Save(bag);

    // Made without the container's reset, so Load alone has to give the scene its full scales;
    // otherwise the two lines expected below would not be drawn at all.
    auto restored = automation::make<CPendraCtrl>();
    restored->Load(control::PropertyBag::FromText(bag.ToText()));
    EXPECT_EQ(restored->MaxForce(), 8.0);
    EXPECT_EQ(restored->MaxTorque(), 3.0);
    EXPECT_EQ(restored->Azimuth(), 15.0);
    EXPECT_EQ(restored->Elevation(), -25.0);
    EXPECT_EQ(restored->Inclination(), 40.0);
    surface::RecordingSurface surface;
    restored->Draw(surface, {0, 0, 200, 200});
    const auto lines = vectorLines(surface);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& v : lines) {
        // Ends that meet mean a zero vector: the forces and torques of the original were not part
        // of its saved state.
        EXPECT_EQ(v.line.from, v.line.to);
    }
}

TEST_F(PendraPersistence, LoadingIntoAnExistingControlKeepsItsVectors) {
    control->setForceVector(0, 20, 0);
    control->setTorqueVector(0, 0, 20);
    const auto before = vectorLines(draw());
    // Loading sets properties only. The force keeps its line because MaxForce is still 20, while
    // the torque of 20 on a scale of 40 ends at trunc(65 / 2) = 32 pixels instead of 65.
    control->Load(control::PropertyBag::FromText("MaxTorque=40\n"));
    const auto after = vectorLines(draw());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].line, before[0].line);
    // The torque is the same vector on the new full scale: half as long.
    EXPECT_EQ(after[1].line.to, (surface::Point{100, 100 - 32}));
}

// The setters leave the control modified, so the last check shows that the reset clears that mark
// along with the values.
TEST_F(PendraPersistence, ResetBringsBackTheDefaults) {
    control->LetMaxForce(1);
    control->LetInclination(99);
    control->InitNew();
    EXPECT_EQ(control->MaxForce(), 20.0);
    EXPECT_EQ(control->Inclination(), 0.0);
    EXPECT_FALSE(control->IsModified());
}

// ---- Drawing --------------------------------------------------------------------

using PendraDrawing = InSite;

// The frame the control should draw: its bounds filled with the translated
// ambient colour, then one frame of a scene holding the same values.
surface::RecordingSurface expectedFrame(const CPendraCtrl& c, const pendra::CVector3& force,
                                        const pendra::CVector3& torque,
                                        surface::ColorRef background, const surface::Rect& bounds,
                                        bool optimized) {
    // The five properties are read from the control, but the force and torque come from the
    // caller, who must pass the ones last set on it.
    pendra::CVectorScene scene;
    scene.SetMaxForce(c.MaxForce());
    scene.SetMaxTorque(c.MaxTorque());
    scene.SetAzimuth(c.Azimuth());
    scene.SetElevation(c.Elevation());
    scene.SetInclination(c.Inclination());
    scene.SetForce(force);
    scene.SetTorque(torque);
    surface::RecordingSurface surface;
    // Recorded calls are compared in order, so the fill has to come before the scene, as it does
    // in the control.
    surface.FillSolidRect(bounds, background);
    // The scene needs the background as well, because its XOR pens are computed from it.
    scene.Draw(surface, bounds, optimized, background);
    return surface;
}

TEST_F(PendraDrawing, FillsWithTheAmbientBackgroundAndDrawsTheSceneOverIt) {
    control->Load(control::PropertyBag::FromText(
        "MaxForce=9\nMaxTorque=4\nAzimuth=30\nElevation=20\nInclination=-10\n"));
    control->setForceVector(5, -7, 12);
    control->setTorqueVector(-3, 6, 1);
    struct Case {
        std::optional<control::OleColor> ambient;
        surface::ColorRef background;
        bool optimized;
    };
    // No ambient colour falls back to white, a plain colour is used as it is, and a system colour
    // is translated first: ButtonFace becomes 0xf0f0f0.
    const Case cases[] = {
        {std::nullopt, 0xffffff, false},
        {0x00336699, 0x336699, false},
        {control::SystemColorOf(control::SystemColor::ButtonFace), 0xf0f0f0, true},
    };
    // Neither at the origin nor square, so that drawing which ignored the offset or mixed up width
    // and height would record other coordinates.
    const surface::Rect bounds{10, 20, 310, 220};
    for (const Case& c : cases) {
        // Changed between drawings without telling the control, which therefore has to ask for the
        // ambient colour each time it draws.
        site.ambientBackColor = c.ambient;
        const auto actual = draw(bounds, c.optimized);
        const auto expected =
            expectedFrame(*control, {5, -7, 12}, {-3, 6, 1}, c.background, bounds, c.optimized);
        EXPECT_EQ(actual.Calls(), expected.Calls()) << std::hex << c.background;
    }
}

TEST(PendraDrawingWithoutSite, UsesTheDefaultAmbientColour) {
    auto control = CPendraCtrl::CreateInstance();
    surface::RecordingSurface surface;
    control->Draw(surface, {0, 0, 50, 50});
    ASSERT_FALSE(surface.Calls().empty());
    EXPECT_EQ(surface.Calls().front(),
              surface::Call(surface::call::FillSolidRect{{0, 0, 50, 50}, 0xffffff}));
}

// ---- Identity, about box, property page ----------------------------------------------

using PendraIdentity = InSite;

TEST_F(PendraIdentity, NamesItsClassPagesStatusAndFlags) {
    EXPECT_EQ(control->GetClassID(), pendra::kClsidPendra);
    EXPECT_EQ(control->GetUserTypeName(), "Pendra Control");
    // In decimal this is 131473, the text registered as the class's "miscstatus" attribute; the
    // two have to change together.
    EXPECT_EQ(control->GetMiscStatus(), 0x20191u);
    EXPECT_EQ(control->GetControlFlags(), control::kDefaultControlFlags | 0x20u);
    EXPECT_EQ(control->GetPropertyPageIds(),
              (std::vector<automation::Guid>{pendra::kClsidPendraPropPage}));
    EXPECT_EQ(control->GetDispatchIID(), pendra::kIidDPendra);
    EXPECT_EQ(control->GetEventsIID(), pendra::kIidDPendraEvents);
}

TEST_F(PendraIdentity, AboutBoxIsShownModallyThroughTheSite) {
    ASSERT_EQ(call(control->dispatch(), PENDRA_DISPID_ABOUTBOX).hr, S_OK);
    EXPECT_EQ(site.requests, (Requests{"dialog About Pendra Control"}));
    ASSERT_EQ(site.dialogs.size(), 1u);
    const control::DialogTemplate& about = site.dialogs[0];
    EXPECT_EQ(about.resourceId, 1);
    EXPECT_EQ(about.width, 260);
    EXPECT_EQ(about.height, 55);
    EXPECT_EQ(about.fontName, "MS Sans Serif");
    EXPECT_EQ(about.fontPointSize, 8);
    std::vector<std::string> texts;
    // Counted rather than flagged, so that a second OK button would fail the test as surely as a
    // missing one.
    int okButtons = 0;
    bool icon = false;
    for (const control::DialogItem& item : about.items) {
        if (item.kind == control::DialogItem::Kind::Text) {
            texts.push_back(item.text);
        }
        okButtons +=
            item.kind == control::DialogItem::Kind::Button && item.id == 1 && item.text == "OK";
        icon = icon || item.kind == control::DialogItem::Kind::Icon;
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Pendra Control, Version 1.1");
    EXPECT_EQ(okButtons, 1);
    EXPECT_TRUE(icon);
}

// A modal box needs a site to show it. Without one the method still succeeds, so a host with no
// container is not left waiting.
TEST(PendraAboutBoxWithoutSite, ReturnsAtOnce) {
    auto control = CPendraCtrl::CreateInstance();
    EXPECT_EQ(call(control->dispatch(), PENDRA_DISPID_ABOUTBOX).hr, S_OK);
}

TEST_F(PendraIdentity, PropertiesVerbShowsTheGeneralPage) {
    control->DoVerb(control::Verb::Properties);
    EXPECT_EQ(site.requests, (Requests{"pages Pendra Control Properties: General"}));
    ASSERT_EQ(site.dialogs.size(), 1u);
    // The site records the page in the same list as dialogs, so its template can be checked like
    // that of the about box.
    const control::DialogTemplate& page = site.dialogs[0];
    EXPECT_EQ(page.resourceId, 200);
    EXPECT_EQ(page.width, 250);
    EXPECT_EQ(page.height, 62);
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0].kind, control::DialogItem::Kind::Text);
}

TEST(PendraDispatch, NamesMapToTheirDispids) {
    auto control = CPendraCtrl::CreateInstance();
    struct Case {
        std::u16string name;
        DISPID id;
    };
    // The ids are written as numbers, not as the PENDRA_DISPID constants, so that changing a
    // constant fails here: clients may have these numbers compiled in. The odd spellings show that
    // lookup ignores case.
    const Case cases[] = {
        {u"MaxForce", 1},    {u"maxtorque", 2},      {u"Azimuth", 3},         {u"Elevation", 4},
        {u"Inclination", 5}, {u"setForceVector", 6}, {u"SETTORQUEVECTOR", 7}, {u"AboutBox", -552},
    };
    for (const Case& c : cases) {
        // GetIDsOfNames takes an array of non-const strings, here an array of one; the cast only
        // satisfies that signature.
        LPOLESTR name = const_cast<LPOLESTR>(c.name.c_str());
        DISPID id = 0;
        ASSERT_EQ(control->GetIDsOfNames(IID_NULL, &name, 1, 0x409, &id), S_OK);
        EXPECT_EQ(id, c.id);
    }
    // The tail of setForceVector, but no member's name: a lookup must match the whole name.
    LPOLESTR unknown = const_cast<LPOLESTR>(u"ForceVector");
    DISPID id = 0;
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, &unknown, 1, 0x409, &id), DISP_E_UNKNOWNNAME);
}

} // namespace
