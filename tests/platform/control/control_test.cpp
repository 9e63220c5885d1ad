/*
 * Tests the control framework's base class through a small derived control that records each
 * paint, pointer message and reset, and through a recording site that logs the requests it
 * receives as short strings. The fixture attaches the site before a test body runs, so the tests
 * drive the control's public calls and then compare the log, the recorded fields or the text of a
 * property bag. Because the log holds requests in order, one comparison checks their wording,
 * number and sequence together. One test leaves the site out to show what the control does alone,
 * and the colour translation test needs no control.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "control/control.hpp"
#include "recording_site.hpp"
#include "surface/recording_surface.hpp"

namespace {

using testing_support::RecordingSite;
using Requests = std::vector<std::string>;

constexpr automation::Guid kTestClassId =
    automation::Guid::parse("0b6c1f52-8d0e-4a53-9a8e-5b1c7a2f9e11");

class TestPage final : public control::PropertyPage {
public:
    TestPage() : PropertyPage(control::DialogTemplate{7, "Tuning", 100, 40, "Sans", 8, {}}) {}
};

// A control with one persistent double, Gain (default 2.5), that keeps what
// the framework hands it.
class GainControl final : public control::Control {
public:
    // Starts at a value that is neither the default nor one used by a test, so a 2.5 seen later
    // must have been put there by a property exchange.
    double gain = -1.0;
    // Open to the tests, which add bits to it between calls; GetControlFlags returns whatever it
    // holds at that moment.
    std::uint32_t flags = control::kDefaultControlFlags;
    struct Paint {
        surface::Rect bounds;
        bool optimized;
    };
    std::vector<Paint> paints;
    std::vector<std::pair<control::PointerMessage, surface::Point>> pointer;
    int resets = 0;

    automation::Guid GetClassID() const override { return kTestClassId; }
    std::string GetUserTypeName() const override { return "Gain Control"; }
    std::uint32_t GetMiscStatus() const override { return control::insideOut; }
    std::uint32_t GetControlFlags() const override { return flags; }
    std::vector<control::PropertyPageRef> CreatePropertyPages() override {
        return {std::make_shared<TestPage>()};
    }

    // The protected requests, for the tests.
    using Control::AmbientBackColor;
    using Control::InvalidateControl;
    using Control::ReleaseCapture;
    using Control::SetCapture;
    using Control::SetModifiedFlag;
    using Control::ShowModalDialog;

private:
    // One routine serves saving, loading and resetting, with px deciding the direction. The order
    // of the calls is the order of new entries in a saved bag: the version, then the base class's
    // extents, then Gain. Moving a call changes the text that the save test expects.
    void DoPropExchange(control::PropExchange& px) override {
        px.ExchangeVersion({1, 0});
        Control::DoPropExchange(px);
        control::PX_Double(px, "Gain", gain, 2.5);
        // Resetting counts as loading too, so this also runs under InitNew. It raises the modified
        // flag in the middle of the exchange on purpose, so that the tests can tell whether the
        // framework clears the flag afterwards.
        if (px.IsLoading()) {
            SetModifiedFlag();
        }
    }
    // Counts the call and still hands it to the base class, so the framework's own reset behaviour
    // stays part of what is tested.
    void OnResetState() override {
        ++resets;
        Control::OnResetState();
    }
    // Draws nothing and only notes the arguments, so the drawing test sees what the framework
    // decided rather than what was asked of it.
    void OnDraw(surface::Surface&, const surface::Rect& bounds, bool optimized) override {
        paints.push_back({bounds, optimized});
    }
    void OnLButtonDown(surface::Point at) override {
        pointer.emplace_back(control::PointerMessage::LeftButtonDown, at);
    }
    void OnLButtonUp(surface::Point at) override {
        pointer.emplace_back(control::PointerMessage::LeftButtonUp, at);
    }
    void OnMouseMove(surface::Point at) override {
        pointer.emplace_back(control::PointerMessage::Move, at);
    }
};

class ControlFramework : public ::testing::Test {
protected:
    // Both members exist by the time this body runs, although site is declared after control.
    ControlFramework() { control.SetClientSite(&site); }
    GainControl control;
    RecordingSite site;
};

TEST_F(ControlFramework, InitNewResetsToDefaultsAndLeavesTheControlUnmodified) {
    // An extent other than the default, so that finding the default after InitNew proves it was
    // reset and not merely never changed.
    control.SetExtent({10, 20});
    control.InitNew();
    EXPECT_EQ(control.resets, 1);
    EXPECT_EQ(control.gain, 2.5);
    EXPECT_EQ(control.GetExtent(), GainControl::kDefaultExtent);
    EXPECT_FALSE(control.IsModified());
    // The control's own notification set the flag; the framework clears it.
    EXPECT_EQ(site.requests, (Requests{"modified 1", "modified 0"}));
}

TEST_F(ControlFramework, SaveWritesVersionStandardStateAndPropertiesInOrder) {
    control.InitNew();
    // 0.125 is a power of two, so it has an exact and short decimal form to compare as text.
    control.gain = 0.125;
    control.SetExtent({300, 150});
    control.SetModifiedFlag();
    control::PropertyBag bag;
    // An entry the control knows nothing about. Saving must add to the bag and not clear it, so
    // this one survives and keeps its first place.
    bag.Write("Kept", "by the host");
    control.Save(bag);
    EXPECT_EQ(bag.ToText(), "# property bag, one name=value per line\n"
                            "Kept=by the host\n"
                            "_Version=1.0\n"
                            "_ExtentX=300\n"
                            "_ExtentY=150\n"
                            "Gain=0.125\n");
    EXPECT_FALSE(control.IsModified());

    // With false as the second argument the save leaves the modified flag alone, whereas the save
    // above cleared it.
    control.SetModifiedFlag();
    control.Save(bag, false);
    EXPECT_TRUE(control.IsModified());
}

TEST_F(ControlFramework, LoadTakesSavedValuesAndDefaultsForTheRest) {
    // Only the width is stored, so the extent becomes 50 by the default height. A load fills gaps
    // with defaults property by property and does not pass through OnResetState.
    control.Load(control::PropertyBag::FromText("Gain=-4\n_ExtentX=50\n"));
    EXPECT_EQ(control.gain, -4.0);
    EXPECT_EQ(control.GetExtent(), (control::Size{50, GainControl::kDefaultExtent.height}));
    EXPECT_EQ(control.resets, 0);
    EXPECT_FALSE(control.IsModified());

    // Text that is no number counts as missing: gain goes from -4 to the default 2.5 and does not
    // keep its earlier value.
    control.Load(control::PropertyBag::FromText("Gain=not a number"));
    EXPECT_EQ(control.gain, 2.5);
}

TEST_F(ControlFramework, SavedStateLoadsIntoAnotherControl) {
    control.InitNew();
    // One third has no finite binary or decimal form, so exact equality after the trip through
    // text requires enough digits to be written.
    control.gain = 1.0 / 3.0;
    control::PropertyBag bag;
    control.Save(bag);
    GainControl other;
    other.Load(control::PropertyBag::FromText(bag.ToText()));
    EXPECT_EQ(other.gain, 1.0 / 3.0);
}

TEST_F(ControlFramework, RequestsReachTheSite) {
    control.InvalidateControl();
    control.SetCapture();
    EXPECT_TRUE(control.HasCapture());
    control.ReleaseCapture();
    EXPECT_FALSE(control.HasCapture());
    const control::DialogTemplate about{1, "About", 10, 10, "Sans", 8, {}};
    control.ShowModalDialog(about);
    EXPECT_EQ(site.requests, (Requests{"invalidate erase", "capture", "release", "dialog About"}));
    ASSERT_EQ(site.dialogs.size(), 1u);
    EXPECT_EQ(site.dialogs[0], about);
}

// Uses no fixture, so no site is ever attached. Each request must then return without effect
// outside the control, yet HasCapture still turns true, because the control keeps that state
// itself.
TEST(ControlWithoutSite, RequestsAreDroppedAndTheDefaultColourServes) {
    GainControl control;
    control.InitNew();
    control.InvalidateControl();
    control.SetCapture();
    control.ShowModalDialog({});
    control.DoVerb(control::Verb::Properties);
    EXPECT_TRUE(control.HasCapture());
    EXPECT_EQ(control.AmbientBackColor(), control::kDefaultAmbientBackColor);
}

TEST_F(ControlFramework, AmbientBackColorIsTheContainersOrTheDefault) {
    EXPECT_EQ(control.AmbientBackColor(), control::kDefaultAmbientBackColor);
    site.ambientBackColor = 0x123456;
    EXPECT_EQ(control.AmbientBackColor(), 0x123456u);
}

TEST(TranslateColor, RgbKeepsItsColourAndSystemColoursComeFromTheTable) {
    struct Case {
        control::OleColor in;
        surface::ColorRef out;
    };
    // The high byte selects the kind of colour. 0x01123456 loses its 0x01 and gives 0x123456,
    // while values built on kSystemColor are looked up, and index 0xee comes out black.
    const Case cases[] = {
        {0x00123456, 0x123456},
        {0x01123456, 0x123456}, // a palette index without a palette: the colour bits
        {control::kDefaultAmbientBackColor, 0xffffff},
        {control::SystemColorOf(control::SystemColor::ButtonFace), 0xf0f0f0},
        {control::SystemColorOf(control::SystemColor::WindowText), 0x000000},
        {control::kSystemColor | 0xee, 0x000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(control::TranslateColor(c.in), c.out) << std::hex << c.in;
    }
}

TEST_F(ControlFramework, OptimizedDrawingIsPassedOnOnlyWhenTheControlCanDoIt) {
    surface::RecordingSurface surface;
    const surface::Rect bounds{1, 2, 30, 40};
    control.Draw(surface, bounds, true);
    // Set after the first draw, so the framework has to ask for the flags again. The three draws
    // record false, true and false: the optimized flag arrives only if it was both requested and
    // supported.
    control.flags |= control::canOptimizeDraw;
    control.Draw(surface, bounds, true);
    control.Draw(surface, bounds, false);
    ASSERT_EQ(control.paints.size(), 3u);
    EXPECT_FALSE(control.paints[0].optimized);
    EXPECT_TRUE(control.paints[1].optimized);
    EXPECT_FALSE(control.paints[2].optimized);
    EXPECT_EQ(control.paints[1].bounds, bounds);
}

TEST_F(ControlFramework, PointerMessagesReachTheirHandlers) {
    using control::PointerMessage;
    control.SendPointer(PointerMessage::LeftButtonDown, {1, 2});
    control.SendPointer(PointerMessage::Move, {3, 4});
    control.SendPointer(PointerMessage::LeftButtonUp, {5, 6});
    const std::vector<std::pair<PointerMessage, surface::Point>> expected{
        {PointerMessage::LeftButtonDown, {1, 2}},
        {PointerMessage::Move, {3, 4}},
        {PointerMessage::LeftButtonUp, {5, 6}}};
    EXPECT_EQ(control.pointer, expected);
}

TEST_F(ControlFramework, PropertiesVerbShowsThePagesInAFrameNamedForTheControl) {
    ASSERT_EQ(control::Control::Verbs().size(), 2u);
    EXPECT_EQ(control::Control::Verbs()[0].verb, control::Verb::Edit);
    EXPECT_EQ(control::Control::Verbs()[1].verb, control::Verb::Properties);
    control.DoVerb(control::Verb::Edit);
    EXPECT_TRUE(site.requests.empty());
    control.DoVerb(control::Verb::Properties);
    // The frame's caption is the user type name followed by "Properties", and the page's title
    // "Tuning" follows the colon. The Edit verb before it asked nothing of the site.
    EXPECT_EQ(site.requests, (Requests{"pages Gain Control Properties: Tuning"}));
}

} // namespace
