// Calibrations: lookup by position or part number, counting and enumeration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/veltrox.h>

#include "calibration_internals.hpp"
#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"
#include "sensor_support.hpp"

namespace {

using automation::ComPtr;
using automation::Variant;
using sensor_support::calibrationElement;
using sensor_support::sensorDocument;
using testing_support::failedWith;
using testing_support::raises;
using veltrox::Calibration;
using veltrox::Calibrations;

// In COM, id 0 is the default member, the one a host calls when it writes collection(index)
// without naming a member.
constexpr DISPID kItem = 0;
constexpr DISPID kCount = VELTROX_DISPID_CALIBRATIONS_COUNT;
// COM reserves -4 for the member that returns an enumerator, which is what a For Each loop in a
// host asks for.
constexpr DISPID kNewEnum = -4;
constexpr DISPID kIndex = VELTROX_DISPID_CALIBRATION_INDEX;
const char* const kBadCalName = "Bad calibration name or index out of range.";

// Three calibrations: part numbers A1, B2 and an empty one, in that order.
class CalibrationsTest : public ::testing::Test {
protected:
    // Document order fixes the positions: A1 is 1, B2 is 2 and the unnamed one is 3. An empty part
    // number is allowed, whereas leaving the attribute out would make the load fail.
    void SetUp() override {
        const std::string date = " CalDate=\"2024-01-02\"";
        path_ =
            dir_.write("three.xml", sensorDocument(calibrationElement("PartNumber=\"A1\"" + date) +
                                                   calibrationElement("PartNumber=\"B2\"" + date) +
                                                   calibrationElement("PartNumber=\"\"" + date)));
        sensor_ = sensor_support::loadSensor(path_);
        calibrations_ = sensor_->Calibrations();
    }

    sensor_support::LocaleScope locale_{"C.utf8"};
    sensor_support::TempDir dir_;
    std::string path_;
    ComPtr<veltrox::FTSensor> sensor_;
    // A reference of the fixture's own, apart from the sensor's. The reload test needs it to look
    // at the old collection after the sensor has moved to another.
    ComPtr<Calibrations> calibrations_;
};

TEST_F(CalibrationsTest, ItemByPositionOfAnyNumericKindOrByPartNumber) {
    ComPtr<Calibration> first = calibrations_->Item(1);
    ComPtr<Calibration> second = calibrations_->Item(2);
    EXPECT_EQ(first->Index(), 1);
    EXPECT_EQ(second->Index(), 2);
    EXPECT_EQ(calibrations_->Item(3)->Index(), 3);
    EXPECT_EQ(calibrations_->Item(3)->PartNumber(), "");

    struct Case {
        const char* name;
        Variant index;
        ComPtr<Calibration> expected;
    };
    // A number is a position, whatever its numeric type, and a string is a part number compared
    // without regard to letter case. Different spellings must lead to the same object, not to an
    // equal copy.
    const std::vector<Case> cases{
        {"int16", Variant::fromInt16(1), first},
        {"int32", Variant::fromInt32(2), second},
        {"double", Variant::fromDouble(2.0), second},
        {"part number", Variant::fromString("A1"), first},
        {"other case", Variant::fromString("a1"), first},
        {"B2 lower", Variant::fromString("b2"), second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calibrations_->Item(c.index), c.expected);
        testing_support::InvokeResult r =
            testing_support::get(calibrations_->dispatch(), kItem, {c.index});
        ASSERT_EQ(r.value.type(), VT_DISPATCH);
        EXPECT_EQ(r.value.dispatchValue(), c.expected->dispatch());
    }
    // By reference, as a host passes a variable.
    Variant variable = Variant::fromString("B2");
    // The index arrives here as a reference to a variant, so the lookup has to follow that
    // reference before it looks at the type.
    testing_support::InvokeResult r =
        testing_support::get(calibrations_->dispatch(), kItem, {testing_support::byRef(variable)});
    EXPECT_EQ(r.value.dispatchValue(), second->dispatch());
}

// Every failure of the lookup is errBadCalName and nothing else.
TEST_F(CalibrationsTest, EveryFailedLookupIsBadCalName) {
    struct Case {
        const char* name;
        Variant index;
    };
    // The string \"1\" is taken as a part number and not as position 1, so it finds nothing. An
    // empty string doesn't find the third calibration either, although its part number is empty:
    // that one can be reached by position alone.
    const std::vector<Case> cases{
        {"position 0", Variant::fromInt16(0)},
        {"position 4", Variant::fromInt32(4)},
        {"negative", Variant::fromDouble(-1.0)},
        {"unknown part number", Variant::fromString("C3")},
        {"digits are a key", Variant::fromString("1")},
        {"empty string", Variant::fromString("")},
        {"empty variant", Variant()},
        {"null", Variant::null()},
        {"object", Variant::fromDispatch(calibrations_->dispatch())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(raises([&] { calibrations_->Item(c.index); }, veltrox::errBadCalName,
                           kBadCalName, 1302));
        EXPECT_TRUE(failedWith(testing_support::get(calibrations_->dispatch(), kItem, {c.index}),
                               veltrox::errBadCalName, kBadCalName, 1302));
    }
}

TEST_F(CalibrationsTest, CountIsADouble) {
    EXPECT_EQ(calibrations_->Count(), 3.0);
    testing_support::InvokeResult r = testing_support::get(calibrations_->dispatch(), kCount);
    ASSERT_EQ(r.value.type(), VT_R8);
    EXPECT_EQ(r.value.doubleValue(), 3.0);
}

// The enumerator walks the calibrations in file order, the one without a part
// number included.
TEST_F(CalibrationsTest, EnumeratesInFileOrder) {
    testing_support::InvokeResult r = testing_support::call(calibrations_->dispatch(), kNewEnum);
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_EQ(r.value.type(), VT_UNKNOWN);
    IEnumVARIANT* items = nullptr;
    ASSERT_EQ(
        r.value.unknownValue()->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)),
        S_OK);
    // QueryInterface has already added a reference for the caller. Attaching takes it over without
    // adding another, so the enumerator is released when the pointer goes out of scope.
    ComPtr<IEnumVARIANT> enumerator = ComPtr<IEnumVARIANT>::attach(items);
    std::vector<std::int16_t> indices;
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    // Next returns S_OK as long as it delivers the one item asked for and S_FALSE at the end,
    // which stops the loop.
    while (enumerator->Next(1, &item, &fetched) == S_OK) {
        // The item arrives with a reference that the caller must release. Handing it to an owning
        // Variant does that at the end of each pass.
        Variant owned = Variant::attach(item);
        ASSERT_EQ(owned.type(), VT_DISPATCH);
        indices.push_back(testing_support::get(owned.dispatchValue(), kIndex).value.int16Value());
    }
    EXPECT_EQ(indices, (std::vector<std::int16_t>{1, 2, 3}));

    ComPtr<IUnknown> direct = calibrations_->NewEnum();
    EXPECT_TRUE(direct);
}

// The number of a new calibration is its position when added, so the three get 1, 2 and 3. Two
// without a part number can stand side by side, because an empty one is not used as a key and
// can't collide.
TEST(CalibrationsAddNew, FilesUnderThePartNumberAndNumbersFromOne) {
    ComPtr<Calibrations> calibrations = automation::make<Calibrations>();
    EXPECT_EQ(calibrations->Count(), 0.0);
    EXPECT_TRUE(raises([&] { calibrations->Item(1); }, veltrox::errBadCalName, kBadCalName, 1302));

    ComPtr<Calibration> a = internalsOf(calibrations).AddNew("Part-A");
    ComPtr<Calibration> unnamed = internalsOf(calibrations).AddNew("");
    ComPtr<Calibration> unnamedToo = internalsOf(calibrations).AddNew("");
    EXPECT_EQ(a->Index(), 1);
    EXPECT_EQ(unnamed->Index(), 2);
    EXPECT_EQ(unnamedToo->Index(), 3);
    EXPECT_EQ(calibrations->Item("PART-a"), a);
    // Nothing but the number of a new calibration is set by the collection.
    EXPECT_EQ(a->PartNumber(), "");

    // A duplicate key, letter case aside, raises the collection's own failure
    // and adds nothing.
    EXPECT_TRUE(raises([&] { internalsOf(calibrations).AddNew("part-a"); }, 457,
                       "This key is already associated with an element of this collection",
                       std::nullopt, automation::kRuntimeSource));
    // The refused \"part-a\" must not have taken a place, so the count is still that of the three
    // earlier additions.
    EXPECT_EQ(calibrations->Count(), 3.0);
}

// A collection the host still holds keeps its calibrations after the sensor
// has replaced it.
TEST_F(CalibrationsTest, HeldCollectionSurvivesAReload) {
    // The new file has one calibration and the old one three, so the counts tell which collection
    // is being asked.
    sensor_->LetCalFilePath(sensor_support::example("ft-sensor-6axis.xml"));
    EXPECT_EQ(calibrations_->Count(), 3.0);
    EXPECT_EQ(calibrations_->Item("b2")->Index(), 2);
    EXPECT_EQ(sensor_->Calibrations()->Count(), 1.0);
}

} // namespace
