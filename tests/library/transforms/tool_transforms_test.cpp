// The tool transform list: adding with default units, replacing the list from
// an array (and keeping it whole when that fails), finding and removing
// members, enumeration, the combined matrix, and all of it through
// IDispatch::Invoke.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <automation/safearray.hpp>
#include <veltrox/tool_transforms.hpp>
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

constexpr const char* kBadAxis = "Tool transform axis must be Dx, Dy, Dz, Rx, Ry, or Rz.";
constexpr const char* kBadCount = "Tool transform array must contain 6 elements.";
constexpr const char* kNotNumeric = "Tool transform array elements must be numeric.";
constexpr const char* kBadIndex = "Tool transform index out of range.";

// A one-dimensional array of variants with the given lower bound.
Variant variants(LONG lower, const std::vector<Variant>& items) {
    // The elements run from lower to lower + size - 1. An empty list makes an array without
    // elements.
    automation::SafeArray a =
        automation::SafeArray::vector(VT_VARIANT, lower, static_cast<ULONG>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // put addresses an element by its real subscript, so the lower bound must be added: with a
        // lower bound of 1 the first item goes to subscript 1.
        const std::array<LONG, 1> at{lower + static_cast<LONG>(i)};
        a.put(at, items[i]);
    }
    // The array is moved into the variant, so the local one must not be used after this.
    return Variant::fromArray(std::move(a));
}

// A one-dimensional array of doubles with the given lower bound.
Variant doubles(LONG lower, const std::vector<double>& items) {
    automation::SafeArray a =
        automation::SafeArray::vector(VT_R8, lower, static_cast<ULONG>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // This writes to the raw storage, which starts at offset 0 whatever the lower bound is;
        // adding the bound here would write outside the array.
        a.dataAs<double>()[i] = items[i];
    }
    return Variant::fromArray(std::move(a));
}

// A copy of one transform's three properties. The defaulted comparison is exact, also for the
// double, so expected values must be reproducible to the last bit.
struct Member {
    std::string axis;
    double value;
    std::string units;
    friend bool operator==(const Member&, const Member&) = default;
};

// Lets GoogleTest print readable members when a comparison of lists fails.
std::ostream& operator<<(std::ostream& os, const Member& m) {
    return os << m.axis << " " << m.value << " " << m.units;
}

// Takes a snapshot by value in list order, counting from 1 as Item does. Later changes to the
// transforms do not reach a snapshot already taken.
std::vector<Member> members(const ToolTransforms& list) {
    std::vector<Member> out;
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
        const ComPtr<ToolTransform> t = list.Item(Variant::fromInt32(i));
        out.push_back({t->Axis(), t->Value(), t->Units()});
    }
    return out;
}

// Records which objects are in the list, so a test can tell an untouched list from one rebuilt
// with equal values. The pointers hold no reference and serve only for comparison.
std::vector<ToolTransform*> identities(const ToolTransforms& list) {
    std::vector<ToolTransform*> out;
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
        out.push_back(list.Item(Variant::fromInt32(i)).get());
    }
    return out;
}

class ToolTransformsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Text such as "2.5" is converted by the user's locale; the C locale makes the point the
        // decimal separator on any machine.
        setenv("LC_ALL", "C", 1);
        // New members default to mm and degrees; the matrix computes in inches and degrees.
        internalsOf(list).SetUnits("mm", "degrees", "in", "degrees");
    }
    // This initializer runs before SetUp, which already needs the list. Each test gets its own
    // fixture object and so starts with an empty list.
    ComPtr<ToolTransforms> list = automation::make<ToolTransforms>();
};

// ---- Add ----------------------------------------------------------------------------

TEST_F(ToolTransformsTest, AddAppendsAMemberWithTheDefaultUnitsOfItsKind) {
    // Dx takes the default "mm" and the first Rz takes "degrees"; units given in the call replace
    // the default of that kind and are stored in their canonical spelling, "rad" as "radians".
    const ComPtr<ToolTransform> dx = list->Add("Dx", 5);
    list->Add("Rz", 30);
    list->Add("Rz", 30, "rad");
    list->Add("Dy", -2, "cm");
    EXPECT_EQ(
        members(*list),
        (std::vector<Member>{
            {"Dx", 5, "mm"}, {"Rz", 30, "degrees"}, {"Rz", 30, "radians"}, {"Dy", -2, "cm"}}));
    // The returned object is the member itself.
    EXPECT_EQ(list->Item(Variant::fromInt16(1)).get(), dx.get());
}

TEST_F(ToolTransformsTest, AddOfAZeroValueStillAppends) {
    // Add keeps a zero value, unlike AddIfNonzero and SetAsArray, which leave zeros out.
    list->Add("Dx", 0);
    EXPECT_EQ(list->Count(), 1);
}

TEST_F(ToolTransformsTest, AFailedAddAppendsNothing) {
    list->Add("Dz", 1);
    struct Case {
        std::string axis;
        std::string units;
        std::int32_t number;
        std::string description;
        std::optional<std::uint32_t> help;
    };
    // The axis is judged before the units: "Tx" with valid "degrees" and "dx" with no units both
    // report the axis. An empty axis is refused here, although a newly made transform has one.
    const std::vector<Case> cases = {
        {"dx", "mm", errBadTT, kBadAxis, 1303},
        {"dx", "", errBadTT, kBadAxis, 1303},
        {"Tx", "degrees", errBadTT, kBadAxis, 1303},
        {"", "", errBadTT, kBadAxis, 1303},
        {"Dx", "deg", errBadUnits, "Unknown distance units: deg", std::nullopt},
        {"Rz", "mm", errBadUnits, "Unknown angle units: mm", std::nullopt},
        {"Ry", "Radians", errBadUnits, "Unknown angle units: Radians", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(raises([&] { list->Add(c.axis, 1, c.units); }, c.number, c.description, c.help))
            << c.axis << " " << c.units;
        // The member added at the start must stay alone; a transform whose axis or units were
        // refused must not reach the list.
        EXPECT_EQ(list->Count(), 1);
    }
}

TEST_F(ToolTransformsTest, AddWithoutUnitsAndWithoutDefaultsNamesNoUnits) {
    ComPtr<ToolTransforms> bare = automation::make<ToolTransforms>();
    // SetUnits was not called on this list, so the defaults are empty and the message ends after
    // the colon.
    EXPECT_TRUE(raises([&] { bare->Add("Dx", 1); }, errBadUnits, "Unknown distance units: "));
    EXPECT_TRUE(raises([&] { bare->Add("Rx", 1); }, errBadUnits, "Unknown angle units: "));
    EXPECT_EQ(bare->Count(), 0);
}

TEST_F(ToolTransformsTest, AddIfNonzeroSkipsZeros) {
    // A zero is skipped before its units are looked at, so "bogus" raises nothing.
    internalsOf(list).AddIfNonzero("Dx", 0, "bogus");
    EXPECT_EQ(list->Count(), 0);
    internalsOf(list).AddIfNonzero("Ry", -4, "rad");
    EXPECT_EQ(members(*list), (std::vector<Member>{{"Ry", -4, "radians"}}));
}

TEST_F(ToolTransformsTest, SetUnitsLeavesExistingMembersAlone) {
    list->Add("Dx", 1);
    // Default units are taken when a member is added. The first Dx therefore keeps "mm", while the
    // members added after this call get "in" and "radians".
    internalsOf(list).SetUnits("in", "radians", "m", "radians");
    list->Add("Dx", 2);
    list->Add("Rx", 3);
    EXPECT_EQ(members(*list),
              (std::vector<Member>{{"Dx", 1, "mm"}, {"Dx", 2, "in"}, {"Rx", 3, "radians"}}));
}

// ---- SetAsArray ---------------------------------------------------------------------

TEST_F(ToolTransformsTest, SetAsArrayReplacesTheListByTheNonzeroAxes) {
    list->Add("Rx", 45);
    list->Add("Dy", 3);
    // The six positions stand for Dx, Dy, Dz, Rx, Ry and Rz in that order. The 10 in third place
    // becomes Dz and the 90 in sixth place Rz; zeros make no member, and the two old members go.
    list->SetAsArray(doubles(1, {0, 0, 10, 0, 0, 90}));
    EXPECT_EQ(members(*list), (std::vector<Member>{{"Dz", 10, "mm"}, {"Rz", 90, "degrees"}}));

    // The second argument gives the distance units and the third the angle units, in place of the
    // list's defaults.
    list->SetAsArray(doubles(0, {1, 2, 3, 4, 5, 6}), "in", "rad");
    EXPECT_EQ(members(*list), (std::vector<Member>{{"Dx", 1, "in"},
                                                   {"Dy", 2, "in"},
                                                   {"Dz", 3, "in"},
                                                   {"Rx", 4, "radians"},
                                                   {"Ry", 5, "radians"},
                                                   {"Rz", 6, "radians"}}));
}

TEST_F(ToolTransformsTest, SetAsArrayCountsFromTheLowerBound) {
    // Position is counted from the array's own lower bound, so the 7 at subscript -5 of an array
    // starting at -5 is still Dx.
    for (LONG lower : {0, 1, -5, 1000}) {
        list->SetAsArray(doubles(lower, {7, 0, 0, 0, 0, 0}));
        EXPECT_EQ(members(*list), (std::vector<Member>{{"Dx", 7, "mm"}})) << lower;
    }
}

TEST_F(ToolTransformsTest, SetAsArrayTakesAnyNumericElementsAndLeavesTheArrayAlone) {
    // The elements are converted to numbers by Automation's rules: "2.5" becomes 2.5, true becomes
    // -1 and an empty variant becomes 0. Dz and Rx are therefore zero and make no members.
    Variant values =
        variants(1, {Variant::fromString("2.5"), Variant::fromBool(true), Variant(),
                     Variant::fromInt16(0), Variant::fromInt32(12), Variant::fromDouble(-0.5)});
    list->SetAsArray(values);
    EXPECT_EQ(
        members(*list),
        (std::vector<Member>{
            {"Dx", 2.5, "mm"}, {"Dy", -1, "mm"}, {"Ry", 12, "degrees"}, {"Rz", -0.5, "degrees"}}));
    // The conversion must work on copies. The caller's array still holds its string and its
    // boolean afterwards.
    ASSERT_EQ(values.array().element(1).type(), VT_BSTR);
    EXPECT_EQ(values.array().element(1).stringValue(), "2.5");
    EXPECT_EQ(values.array().element(2).type(), VT_BOOL);
}

TEST_F(ToolTransformsTest, AnAllZeroArrayEmptiesTheListWhateverTheUnits) {
    list->Add("Dx", 1);
    // Units are looked up only for nonzero elements, so two unknown units pass when there is
    // nothing to add.
    list->SetAsArray(doubles(0, {0, 0, 0, 0, 0, 0}), "furlong", "grad");
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ToolTransformsTest, SetAsArrayChecksFailLeavingTheListAsItWas) {
    list->Add("Dx", 1);
    list->Add("Rz", 2);
    // Pointers are recorded because a list emptied and filled again with equal values would not
    // count as left alone.
    const std::vector<ToolTransform*> before = identities(*list);

    // One element too few, one too many and none at all give the same count error.
    EXPECT_TRUE(raises(
        [&] {
            list->SetAsArray(doubles(0, {1, 2, 3, 4, 5}));
        },
        errBadTT, kBadCount, 1303));
    EXPECT_TRUE(raises(
        [&] {
            list->SetAsArray(doubles(1, {1, 2, 3, 4, 5, 6, 7}));
        },
        errBadTT, kBadCount, 1303));
    EXPECT_TRUE(raises([&] { list->SetAsArray(doubles(0, {})); }, errBadTT, kBadCount, 1303));
    EXPECT_TRUE(raises(
        [&] {
            // The first element is a valid 1 and only the second fails, so a list changed element
            // by element would already differ at this point.
            list->SetAsArray(variants(0, {Variant::fromDouble(1), Variant::fromString("x"),
                                          Variant(), Variant(), Variant(), Variant()}));
        },
        errBadTT, kNotNumeric, 1303));
    // A plain number is not an array at all. That is the run time's type mismatch, not the count
    // error, even though its value is 6.
    EXPECT_TRUE(raises([&] { list->SetAsArray(Variant::fromDouble(6)); }, 13, "Type mismatch",
                       std::nullopt, "Automation"));
    EXPECT_EQ(identities(*list), before);
}

TEST_F(ToolTransformsTest, SetAsArrayWithUnknownUnitsForANonzeroElementKeepsTheOldList) {
    list->Add("Dx", 1);
    list->Add("Rz", 2);
    const std::vector<ToolTransform*> before = identities(*list);
    // The same objects could still have been altered in place, so the values are compared as well
    // as the pointers.
    const std::vector<Member> beforeValues = members(*list);

    // Dx and Dy would be added before the bad angle units of Rx are met.
    EXPECT_TRUE(raises(
        [&] {
            // Traced by position: 5 is Dx, 6 is Dy, the zero for Dz is skipped, and 7 is Rx, which
            // needs "grad". Both old members must survive although two new ones were acceptable.
            list->SetAsArray(doubles(1, {5, 6, 0, 7, 0, 0}), "in", "grad");
        },
        errBadUnits, "Unknown angle units: grad"));
    EXPECT_EQ(identities(*list), before);
    EXPECT_EQ(members(*list), beforeValues);

    EXPECT_TRUE(raises(
        [&] {
            // Only the last position is nonzero, so the failure comes at the very end of the
            // array. "Deg" fails because unit names are matched with their case.
            list->SetAsArray(doubles(1, {0, 0, 0, 0, 0, 1}), "in", "Deg");
        },
        errBadUnits, "Unknown angle units: Deg"));
    EXPECT_EQ(identities(*list), before);
}

TEST_F(ToolTransformsTest, SetAsArrayOfATwoDimensionalArrayIsASubscriptError) {
    list->Add("Dx", 1);
    const std::array<automation::Bounds, 2> bounds{{{0, 6}, {0, 2}}};
    const Variant grid = Variant::fromArray(automation::SafeArray::create(VT_R8, bounds));
    // A second dimension gives the run time's error 9 instead of the library's count error, and
    // again the list keeps its member.
    EXPECT_TRUE(raises([&] { list->SetAsArray(grid); }, 9, "Subscript out of range", std::nullopt,
                       "Automation"));
    EXPECT_EQ(list->Count(), 1);
}

// ---- Item, Remove, RemoveAll, Count -------------------------------------------------

TEST_F(ToolTransformsTest, ItemSelectsByPositionFromOne) {
    const ComPtr<ToolTransform> first = list->Add("Dx", 1);
    const ComPtr<ToolTransform> second = list->Add("Dy", 2);
    EXPECT_EQ(list->Item(Variant::fromInt16(1)).get(), first.get());
    EXPECT_EQ(list->Item(Variant::fromInt32(2)).get(), second.get());
    // A double that holds a whole number is accepted as a position.
    EXPECT_EQ(list->Item(Variant::fromDouble(2.0)).get(), second.get());
    // A by-reference index is followed.
    Variant one = Variant::fromInt16(1);
    EXPECT_EQ(list->Item(testing_support::byRef(one)).get(), first.get());
}

TEST_F(ToolTransformsTest, ItemAndRemoveReportEveryLookupFailureAsAnIndexError) {
    list->Add("Dx", 1);
    list->Add("Dy", 2);
    // These are the positions just before and just after the two members, a negative one, and
    // values of kinds that cannot select a member. The text "1" is refused too: an index is not
    // converted from text, unlike the elements given to SetAsArray.
    const std::vector<Variant> bad = {
        Variant::fromInt16(0),    Variant::fromInt16(3),
        Variant::fromDouble(-1),  Variant::fromString("Dx"),
        Variant::fromString("1"), Variant(),
        Variant::null(),          Variant::fromDispatch(list->dispatch())};
    for (const Variant& index : bad) {
        // All lookup failures share one error with help number 1304, not the 1303 used for a bad
        // axis or array.
        EXPECT_TRUE(raises([&] { list->Item(index); }, errBadTTIndex, kBadIndex, 1304));
        EXPECT_TRUE(raises([&] { list->Remove(index); }, errBadTTIndex, kBadIndex, 1304));
    }
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(ToolTransformsTest, MembersAreSharedByReference) {
    list->Add("Dx", 1);
    // Item hands out the member itself, so a value set through it shows in the list without being
    // stored back.
    list->Item(Variant::fromInt16(1))->LetValue(9);
    EXPECT_EQ(members(*list), (std::vector<Member>{{"Dx", 9, "mm"}}));
}

TEST_F(ToolTransformsTest, RemoveMovesTheLaterMembersUpAndKeepsTheRemovedUsable) {
    const ComPtr<ToolTransform> first = list->Add("Dx", 1);
    const ComPtr<ToolTransform> second = list->Add("Dy", 2);
    list->Add("Dz", 3);
    // The caller's pointer holds its own reference, so the removed transform lives on and can
    // still be changed, while the old second member becomes number 1.
    list->Remove(Variant::fromInt16(1));
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Item(Variant::fromInt16(1)).get(), second.get());
    EXPECT_EQ(first->Axis(), "Dx");
    first->LetValue(4);
    EXPECT_EQ(first->Value(), 4.0);
}

TEST_F(ToolTransformsTest, RemoveAllEmptiesTheList) {
    // Emptying a list that is already empty is allowed.
    list->RemoveAll();
    EXPECT_EQ(list->Count(), 0);
    list->Add("Dx", 1);
    list->Add("Dx", 2);
    list->Add("Rx", 3);
    list->RemoveAll();
    EXPECT_EQ(list->Count(), 0);
}

// ---- Enumeration --------------------------------------------------------------------

// Every item an enumerator hands out, one Next at a time.
std::vector<IDispatch*> drain(IEnumVARIANT* e) {
    std::vector<IDispatch*> out;
    VARIANT v;
    // One item is requested at a time, which is the case where the count argument may be null. Any
    // result other than S_OK ends the loop, including S_FALSE at the end.
    while (e->Next(1, &v, nullptr) == S_OK) {
        EXPECT_EQ(v.vt, VT_DISPATCH);
        out.push_back(v.pdispVal);
        // Next gives the caller a reference that must be released. The pointer kept in out holds
        // none, so it is good for comparison only while the list keeps the member alive.
        VariantClear(&v);
    }
    return out;
}

ComPtr<IEnumVARIANT> asEnum(IUnknown* unknown) {
    ComPtr<IEnumVARIANT> e;
    // QueryInterface adds the reference that e then owns. A failed query is recorded, but the
    // helper still returns, so a caller that cannot go on without the interface has to check the
    // pointer.
    EXPECT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(e.put())), S_OK);
    return e;
}

TEST_F(ToolTransformsTest, NewEnumVisitsTheMembersInListOrder) {
    // An empty list still yields an enumerator, one that ends at once. The temporary pointers live
    // until the end of the whole expression, so the raw pointer stays valid while drain runs.
    EXPECT_TRUE(drain(asEnum(list->NewEnum().get()).get()).empty());
    const ComPtr<ToolTransform> a = list->Add("Rz", 1);
    const ComPtr<ToolTransform> b = list->Add("Dx", 2);
    const ComPtr<ToolTransform> c = list->Add("Rz", 3);
    const ComPtr<IEnumVARIANT> e = asEnum(list->NewEnum().get());
    // Order follows the list and not the axis names, and the two Rz members are handed out
    // separately. Comparing IDispatch pointers shows that these are the members themselves.
    EXPECT_EQ(drain(e.get()),
              (std::vector<IDispatch*>{a->dispatch(), b->dispatch(), c->dispatch()}));
}

// ---- CombinedMatrix -----------------------------------------------------------------

TEST_F(ToolTransformsTest, AnEmptyListCombinesToTheIdentity) {
    // With no members there is nothing to apply, so the load must pass unchanged.
    EXPECT_EQ(internalsOf(list).CombinedMatrix(1.0), mdlPublic::IdentityMatrix(6));
}

TEST_F(ToolTransformsTest, TheCombinedMatrixActsAsTheMembersOneAfterAnother) {
    // Members and computation both use inches and degrees here, which leaves the order of the
    // matrices as the thing under test.
    internalsOf(list).SetUnits("in", "degrees", "in", "degrees");
    list->Add("Dx", 1.5);
    list->Add("Rz", 30);
    list->Add("Dz", -2);
    list->Add("Ry", 75);
    const std::array<double, 6> load{2, -1, 3.5, 0.5, -4, 1};

    // The first member acts first, each later one on what the earlier ones produced.
    std::string dist = "in";
    std::string angle = "degrees";
    std::array<double, 6> stepwise = load;
    for (std::int32_t i = 1; i <= list->Count(); ++i) {
        // The factor of 2 goes into each single matrix and into the combined one below, so both
        // ways scale the translations alike.
        const Matrix t =
            internalsOf(list->Item(Variant::fromInt32(i))).BuildMatrix(dist, angle, 2.0);
        // The result is built in a fresh array because each row still needs all six old
        // components; writing into stepwise would mix old and new ones.
        std::array<double, 6> next{};
        for (std::size_t r = 0; r < 6; ++r) {
            for (std::size_t k = 0; k < 6; ++k) {
                next[r] += t(r, k) * stepwise[k];
            }
        }
        stepwise = next;
    }
    const Matrix combined = internalsOf(list).CombinedMatrix(2.0);
    for (std::size_t r = 0; r < 6; ++r) {
        double value = 0;
        for (std::size_t k = 0; k < 6; ++k) {
            value += combined(r, k) * load[k];
        }
        // Multiplying the matrices first and applying them one by one round differently, hence the
        // tolerance.
        EXPECT_NEAR(value, stepwise[r], 1e-12) << r;
    }
}

TEST_F(ToolTransformsTest, TheOrderOfMembersDecides) {
    internalsOf(list).SetUnits("in", "degrees", "in", "degrees");
    list->Add("Dx", 1);
    list->Add("Rz", 90);
    const Matrix translateThenRotate = internalsOf(list).CombinedMatrix(1.0);
    // The member added later stands on the left of the product, because the matrix nearest the
    // load acts first. Appending on the right would reverse the order of the moves.
    EXPECT_EQ(translateThenRotate,
              mdlPublic::MatrixTimesMatrix(ToolTransformInternals::RotationMatrix(0, 0, 90),
                                           ToolTransformInternals::TranslationMatrix(1, 0, 0)));
    list->RemoveAll();
    list->Add("Rz", 90);
    list->Add("Dx", 1);
    const Matrix rotateThenTranslate = internalsOf(list).CombinedMatrix(1.0);
    EXPECT_NE(translateThenRotate, rotateThenTranslate);

    // A pure Fz of 1 moved along x first gains Ty = 1, which the quarter turn about z
    // then reports as Tx' = 1.  Turned first, Fz stays as it is and the move gives Ty' = 1.
    const auto torque = [](const Matrix& m) {
        return std::array<double, 3>{m(kTx, kFz), m(kTy, kFz), m(kTz, kFz)};
    };
    const std::array<double, 3> first = torque(translateThenRotate);
    EXPECT_NEAR(first[0], 1.0, 1e-12);
    EXPECT_NEAR(first[1], 0.0, 1e-12);
    const std::array<double, 3> second = torque(rotateThenTranslate);
    EXPECT_NEAR(second[0], 0.0, 1e-12);
    EXPECT_NEAR(second[1], 1.0, 1e-12);
}

TEST_F(ToolTransformsTest, MembersAreConvertedIntoTheComputationUnits) {
    // Members in mm and radians; the matrix computes in metres and degrees.
    internalsOf(list).SetUnits("mm", "radians", "m", "degrees");
    // These take the defaults just set: 10 mm becomes about 0.01 m before the factor, and 0.25 rad
    // becomes about 14.3 degrees.
    list->Add("Dx", 10);
    list->Add("Rx", 0.25);
    // Close to 1 but not equal to it, so the exact comparison fails if the factor is left out of
    // the translation.
    const double factor = 1.0000000000035;
    const Matrix expected = mdlPublic::MatrixTimesMatrix(
        ToolTransformInternals::RotationMatrix(0.25 / (3.14159265358979 / 180), 0, 0),
        ToolTransformInternals::TranslationMatrix(10 / 25.4 * 0.0254 * factor, 0, 0));
    EXPECT_EQ(internalsOf(list).CombinedMatrix(factor), expected);
}

TEST_F(ToolTransformsTest, AMemberWhoseUnitsNoLongerSuitItsAxisFailsTheCombination) {
    list->Add("Dx", 1); // in mm
    // The member is changed through its shared pointer, behind the list's back. The list holds no
    // second copy of the axis or units that could still be valid.
    list->Item(Variant::fromInt16(1))->LetAxis("Ry");
    // The second round shows that a failed combination leaves no partial result that a later call
    // would return.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(raises([&] { internalsOf(list).CombinedMatrix(1.0); }, errBadUnits,
                           "Unknown angle units: mm"));
    }
}

TEST_F(ToolTransformsTest, ComputationUnitsAreCheckedOnlyForMembersThatUseThem) {
    // SetUnits accepts "yard" without complaint. The name is looked up only when a translation is
    // converted, so a list with rotations alone still combines.
    internalsOf(list).SetUnits("mm", "degrees", "yard", "degrees");
    list->Add("Rx", 10);
    EXPECT_NO_THROW(internalsOf(list).CombinedMatrix(1.0));
    list->Add("Dx", 10);
    EXPECT_TRUE(raises([&] { internalsOf(list).CombinedMatrix(1.0); }, errBadUnits,
                       "Unknown distance units: yard"));
}

// ---- Through IDispatch::Invoke ------------------------------------------------------

constexpr DISPID kSetAsArray = VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY;
constexpr DISPID kAdd = VELTROX_DISPID_TOOLTRANSFORMS_ADD;
constexpr DISPID kItem = VELTROX_DISPID_TOOLTRANSFORMS_ITEM;
constexpr DISPID kCount = VELTROX_DISPID_TOOLTRANSFORMS_COUNT;
constexpr DISPID kRemove = VELTROX_DISPID_TOOLTRANSFORMS_REMOVE;
constexpr DISPID kRemoveAll = VELTROX_DISPID_TOOLTRANSFORMS_REMOVEALL;

// Calls go through IDispatch, while the inherited list pointer reaches the same object directly.
// Tests can therefore drive one side and check the result on the other.
class ToolTransformsDispatchTest : public ToolTransformsTest {
protected:
    IDispatch* d() { return list->dispatch(); }
    // The ToolTransform behind a VT_DISPATCH result.
    static std::string axisOf(const Variant& v) {
        // A wrong type is recorded as a failure here but does not stop the helper.
        EXPECT_EQ(v.type(), VT_DISPATCH);
        return testing_support::get(v.dispatchValue(), VELTROX_DISPID_TOOLTRANSFORM_AXIS)
            .value.stringValue();
    }
};

TEST_F(ToolTransformsDispatchTest, AddItemCountRemoveAndRemoveAll) {
    using namespace testing_support;
    // The names must lead to the published numbers, "add" in lower case included, and NewEnum to
    // the number that Automation reserves for enumerators.
    EXPECT_EQ(dispidOf(d(), "SetAsArray"), kSetAsArray);
    EXPECT_EQ(dispidOf(d(), "add"), kAdd);
    EXPECT_EQ(dispidOf(d(), "Item"), kItem);
    EXPECT_EQ(dispidOf(d(), "Count"), kCount);
    EXPECT_EQ(dispidOf(d(), "Remove"), kRemove);
    EXPECT_EQ(dispidOf(d(), "RemoveAll"), kRemoveAll);
    EXPECT_EQ(dispidOf(d(), "NewEnum"), DISPID_NEWENUM);

    const InvokeResult added = call(d(), kAdd, {str("Dx"), num(5)});
    ASSERT_EQ(added.hr, S_OK);
    EXPECT_EQ(axisOf(added.value), "Dx");
    EXPECT_EQ(
        get(added.value.dispatchValue(), VELTROX_DISPID_TOOLTRANSFORM_UNITS).value.stringValue(),
        "mm");
    // An omitted optional argument arrives as a marker value and must act like no units at all,
    // giving the default.
    ASSERT_EQ(call(d(), kAdd, {str("Rz"), i2(30), missing()}).hr, S_OK);
    // The value arrives as text and is converted to a double, which the read of 1.5 further down
    // confirms.
    ASSERT_EQ(call(d(), kAdd, {str("Ry"), str("1.5"), str("rad")}).hr, S_OK);

    const InvokeResult count = get(d(), kCount);
    ASSERT_EQ(count.hr, S_OK);
    EXPECT_EQ(count.value.type(), VT_I4);
    EXPECT_EQ(count.value.int32Value(), 3);

    const InvokeResult item = get(d(), kItem, {i2(3)});
    ASSERT_EQ(item.hr, S_OK);
    EXPECT_EQ(axisOf(item.value), "Ry");
    EXPECT_EQ(
        get(item.value.dispatchValue(), VELTROX_DISPID_TOOLTRANSFORM_UNITS).value.stringValue(),
        "radians");
    EXPECT_EQ(
        get(item.value.dispatchValue(), VELTROX_DISPID_TOOLTRANSFORM_VALUE).value.doubleValue(),
        1.5);
    // Both routes must lead to one and the same object, not to a copy made for the caller.
    EXPECT_EQ(item.value.dispatchValue(), list->Item(Variant::fromInt16(3))->dispatch());

    // The index comes as a double. After the first member goes, Rz moves up to position 1.
    ASSERT_EQ(call(d(), kRemove, {num(1)}).hr, S_OK);
    EXPECT_EQ(axisOf(get(d(), kItem, {i2(1)}).value), "Rz");
    ASSERT_EQ(call(d(), kRemoveAll).hr, S_OK);
    EXPECT_EQ(get(d(), kCount).value.int32Value(), 0);
}

// A decimal value, by value and by reference (typed, and through a variant):
// all three add the same transform.
TEST_F(ToolTransformsDispatchTest, AddReadsADecimalByReferenceAsByValue) {
    using namespace testing_support;
    VARIANT decimal; // 2.5: scale 1, magnitude 25
    VariantInit(&decimal);
    unsigned char bytes[16] = {0, 0, 1, 0, 0, 0, 0, 0, 25};
    std::memcpy(&decimal, bytes, sizeof bytes);
    // The type must be set after the copy: a DECIMAL fills the whole VARIANT and its first two
    // bytes share their place with vt, so copying later would overwrite it.
    decimal.vt = VT_DECIMAL;
    Variant value = Variant::attach(decimal);
    VARIANT typed;
    VariantInit(&typed);
    typed.vt = VT_BYREF | VT_DECIMAL;
    // Because the decimal overlays the variant from its first byte, the variant's address is also
    // the decimal's address. value must outlive typed, which only points to it.
    typed.byref = const_cast<VARIANT*>(&value.raw());

    for (const Variant& arg : {Variant(value), Variant::attach(typed), byRef(value)}) {
        // Emptying the list on each pass means that the comparison sees just the member added by
        // this form of the argument.
        list->RemoveAll();
        const InvokeResult added = call(d(), kAdd, {str("Dz"), arg});
        ASSERT_EQ(added.hr, S_OK) << added.description;
        EXPECT_EQ(members(*list), (std::vector<Member>{{"Dz", 2.5, "mm"}}));
    }
}

TEST_F(ToolTransformsDispatchTest, SetAsArrayTakesAVariantArrayByReference) {
    using namespace testing_support;
    // Integers, doubles and text are mixed, so each element has to be converted on its own.
    Variant values = variants(1, {num(0), num(0), str("10"), num(0), num(0), i2(90)});
    ASSERT_EQ(call(d(), kSetAsArray, {byRef(values)}).hr, S_OK);
    EXPECT_EQ(members(*list), (std::vector<Member>{{"Dz", 10, "mm"}, {"Rz", 90, "degrees"}}));

    Variant again = doubles(1, {1, 0, 0, 0, 0, 2});
    ASSERT_EQ(call(d(), kSetAsArray, {byRef(again), str("in"), str("\u00B0")}).hr, S_OK);
    EXPECT_EQ(members(*list), (std::vector<Member>{{"Dx", 1, "in"}, {"Rz", 2, "degrees"}}));
    // The distance units are omitted and fall back to "mm" while the angle units are given, so
    // each default applies independently. Reusing values also shows that the first call left the
    // array intact.
    ASSERT_EQ(call(d(), kSetAsArray, {byRef(values), missing(), str("radian")}).hr, S_OK);
    EXPECT_EQ(members(*list), (std::vector<Member>{{"Dz", 10, "mm"}, {"Rz", 90, "radians"}}));
}

TEST_F(ToolTransformsDispatchTest, ErrorsArriveAsExcepInfo) {
    using namespace testing_support;
    list->Add("Dx", 1);
    Variant five = doubles(1, {1, 2, 3, 4, 5});
    EXPECT_TRUE(failedWith(call(d(), kSetAsArray, {byRef(five)}), errBadTT, kBadCount, 1303));
    Variant text = variants(1, {str("a"), num(0), num(0), num(0), num(0), num(0)});
    EXPECT_TRUE(failedWith(call(d(), kSetAsArray, {byRef(text)}), errBadTT, kNotNumeric, 1303));
    Variant scalar = num(6);
    EXPECT_TRUE(
        failedWith(call(d(), kSetAsArray, {byRef(scalar)}), 13, "Type mismatch", 0, "Automation"));
    // Only Rx is nonzero, so the angle units are the ones looked up and named in the error.
    Variant six = doubles(1, {0, 0, 0, 1, 0, 0});
    EXPECT_TRUE(failedWith(call(d(), kSetAsArray, {byRef(six), str(""), str("grads")}), errBadUnits,
                           "Unknown angle units: grads", 0));
    EXPECT_TRUE(failedWith(call(d(), kAdd, {str("DX"), num(1)}), errBadTT, kBadAxis, 1303));
    EXPECT_TRUE(failedWith(call(d(), kAdd, {str("Rx"), num(1), str("mm")}), errBadUnits,
                           "Unknown angle units: mm", 0));
    // The list has one member, so 0 and 2 lie just outside the valid range on either side.
    for (const Variant& index : {i2(0), i2(2), str("Dx")}) {
        EXPECT_TRUE(failedWith(get(d(), kItem, {index}), errBadTTIndex, kBadIndex, 1304));
        EXPECT_TRUE(failedWith(call(d(), kRemove, {index}), errBadTTIndex, kBadIndex, 1304));
    }
    // After all the refused calls the list must still hold exactly the member it began with.
    EXPECT_EQ(members(*list), (std::vector<Member>{{"Dx", 1, "mm"}}));
}

TEST_F(ToolTransformsDispatchTest, NewEnumGivesAnEnumeratorWithNextSkipResetAndClone) {
    using namespace testing_support;
    const ComPtr<ToolTransform> a = list->Add("Dx", 1);
    const ComPtr<ToolTransform> b = list->Add("Dy", 2);
    const ComPtr<ToolTransform> c = list->Add("Dz", 3);

    const InvokeResult r = call(d(), DISPID_NEWENUM);
    ASSERT_EQ(r.hr, S_OK);
    ASSERT_EQ(r.value.type(), VT_UNKNOWN);
    const ComPtr<IEnumVARIANT> e = asEnum(r.value.unknownValue());
    ASSERT_TRUE(e);

    VARIANT batch[4];
    ULONG fetched = 0;
    // The first request takes two of the three members, so the next one starts in the middle of
    // the list. Each returned variant carries a reference and is cleared after its check.
    EXPECT_EQ(e->Next(2, batch, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(batch[0].pdispVal, a->dispatch());
    EXPECT_EQ(batch[1].pdispVal, b->dispatch());
    VariantClear(&batch[0]);
    VariantClear(&batch[1]);

    // Four are requested but one is left: the result is S_FALSE, fetched says 1, and only batch[0]
    // may be read and cleared.
    EXPECT_EQ(e->Next(4, batch, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(batch[0].pdispVal, c->dispatch());
    VariantClear(&batch[0]);

    EXPECT_EQ(e->Reset(), S_OK);
    // Skipping one after the reset puts the enumerator in front of the second member, and the
    // clone made next has to start from that same place.
    EXPECT_EQ(e->Skip(1), S_OK);
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    // Only two members remain, so skipping five reports S_FALSE and leaves this enumerator at the
    // end. The clone keeps its own position and still gives the second and third members.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_EQ(drain(clone.get()), (std::vector<IDispatch*>{b->dispatch(), c->dispatch()}));
    EXPECT_TRUE(drain(e.get()).empty());
}

} // namespace
