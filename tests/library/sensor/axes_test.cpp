// Axes and Axis: reading an axis element and finding axes by position or name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "axes.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"
#include "sensor_support.hpp"
#include "xmldoc/document.hpp"

namespace {

using automation::ComPtr;
using automation::Variant;
using testing_support::raises;
using veltrox::Axes;
using veltrox::Axis;

const char* const kBadAxisName = "Bad axis name or index out of range.";

// Reads one Axis element, given as text, into a new axis.
class AxisTest : public ::testing::Test {
protected:
    ComPtr<Axis> read(const std::string& element) {
        xmldoc::Document document;
        EXPECT_TRUE(document.load(dir_.write("axis.xml", element)));
        ComPtr<Axis> axis = automation::make<Axis>();
        axis->LoadFromElement(*document.root());
        return axis;
    }

    sensor_support::TempDir dir_;
};

TEST_F(AxisTest, ReadsItsAttributes) {
    ComPtr<Axis> axis =
        read("<Axis Name=\"Fx\" scale=\"2\" max=\"150 N\" values=\"1.5 -2\t3e2\"/>");
    EXPECT_EQ(axis->Name(), "Fx");
    EXPECT_EQ(axis->GetScale(), 2.0);
    EXPECT_EQ(axis->Max(), 150.0);
    EXPECT_EQ(axis->Values(), (std::vector<double>{1.5, -2.0, 300.0, 0.0}));
}

TEST_F(AxisTest, ScaleDefaultsToOneAndReadsLeniently) {
    struct Case {
        std::string attribute;
        double scale;
    };
    for (const Case& c : {Case{"", 1.0}, Case{"scale=\"abc\"", 0.0}, Case{"scale=\"\"", 0.0},
                          Case{"scale=\"0.5x\"", 0.5}}) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(
            read("<Axis Name=\"Fx\" max=\"1\" values=\"1\" " + c.attribute + "/>")->GetScale(),
            c.scale);
    }
}

// The attributes are read in the order scale, Name, max, values: the first
// missing one is reported.
TEST_F(AxisTest, MissingAttributesInReadingOrder) {
    struct Case {
        std::string element;
        std::string missing;
    };
    const std::string prefix = "Calibration file is missing a required attribute: ";
    for (const Case& c : {Case{"<Axis/>", "Axis/@Name"}, Case{"<Axis Name=\"Fx\"/>", "Axis/@max"},
                          Case{"<Axis Name=\"Fx\" max=\"1\"/>", "Axis/@values"},
                          Case{"<Axis name=\"Fx\" max=\"1\" values=\"1\"/>", "Axis/@Name"}}) {
        SCOPED_TRACE(c.element);
        EXPECT_TRUE(raises([&] { read(c.element); }, veltrox::errParseCalFile, prefix + c.missing));
    }
    // Present and empty is a value, not a missing attribute.
    EXPECT_EQ(read("<Axis Name=\"\" max=\"1\" values=\"\"/>")->Values(),
              (std::vector<double>{0.0, 0.0}));
}

// Six numbers give seven stored values, the last one 0; beyond them the run
// time's own index error.
TEST_F(AxisTest, GetValueWithinTheStoredValues) {
    ComPtr<Axis> axis = read("<Axis Name=\"Fx\" max=\"1\" values=\"1 2 3 4 5 6\"/>");
    EXPECT_EQ(axis->GetValue(0), 1.0);
    EXPECT_EQ(axis->GetValue(5), 6.0);
    EXPECT_EQ(axis->GetValue(6), 0.0);
    for (std::int16_t outside : {std::int16_t{7}, std::int16_t{-1}}) {
        EXPECT_TRUE(raises([&] { axis->GetValue(outside); }, 9, "Subscript out of range",
                           std::nullopt, automation::kRuntimeSource));
    }
}

TEST(AxesTest, ItemByPositionOrNameAndEveryFailureIsBadAxisName) {
    ComPtr<Axes> axes = automation::make<Axes>();
    ComPtr<Axis> fx = axes->AddNew("Fx");
    ComPtr<Axis> tz = axes->AddNew("Tz");
    EXPECT_EQ(axes->Count(), 2.0);
    EXPECT_EQ(axes->size(), 2u);
    EXPECT_EQ(axes->Item(Variant::fromInt16(1)), fx);
    EXPECT_EQ(axes->Item(Variant::fromDouble(2.0)), tz);
    EXPECT_EQ(axes->Item(Variant::fromString("tz")), tz);
    EXPECT_EQ(axes->ItemAt(1), fx);

    for (const Variant& key :
         {Variant::fromInt16(0), Variant::fromInt16(3), Variant::fromString("Fy"),
          Variant::fromString(""), Variant(), Variant::null()}) {
        EXPECT_TRUE(raises([&] { axes->Item(key); }, veltrox::errBadAxisName, kBadAxisName, 1301));
    }
    for (std::size_t position : {std::size_t{0}, std::size_t{3}}) {
        EXPECT_TRUE(
            raises([&] { axes->ItemAt(position); }, veltrox::errBadAxisName, kBadAxisName, 1301));
    }
}

// Names are keys without regard to letter case: a second Fx in other case is
// refused by the collection and the axis count stays.
TEST(AxesTest, DuplicateNameIsRefused) {
    ComPtr<Axes> axes = automation::make<Axes>();
    axes->AddNew("Fx");
    EXPECT_TRUE(raises([&] { axes->AddNew("FX"); }, 457,
                       "This key is already associated with an element of this collection",
                       std::nullopt, automation::kRuntimeSource));
    EXPECT_EQ(axes->Count(), 1.0);
}

} // namespace
