// The keyed collection, the enumerator and the guard's translation of failures.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include <automation/dispatch.hpp>
#include <automation/keyed_collection.hpp>
#include <automation/text.hpp>

#include "error_matchers.hpp"

using namespace automation;

namespace {

// The destructor is private and open only to RefCounted<Item>, so a test cannot put an Item on the
// stack or delete one: it is made with make and held through ComPtr. The constant id tells the
// tests which object a lookup gave back, wherever it now stands in the collection.
class Item final : public RefCounted<Item> {
public:
    explicit Item(int value) : id(value) {}
    const int id;

private:
    friend class RefCounted<Item>;
    ~Item() = default;
};

int idOf(const ComPtr<Item>& item) {
    return item->id;
}

// Gives the number of the Error that f throws, or 0 when f returns, so an expected 5 or 9 also
// fails if the call succeeds. An exception of another type is not caught here and fails the test.
template <class F>
int runtimeNumberOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        EXPECT_EQ(e.source(), kRuntimeSource);
        return e.number();
    }
    return 0;
}

// Each test starts from a fresh collection in which id and position agree: 1 under "Alpha", 2
// without a key, 3 under "Äpfel". Once a test removes an item the two differ, which is how the
// removal tests see items move.
class KeyedCollectionTest : public ::testing::Test {
protected:
    KeyedCollectionTest() {
        items.add(make<Item>(1), "Alpha");
        items.add(make<Item>(2));
        items.add(make<Item>(3), "Äpfel");
    }
    KeyedCollection<Item> items;
};

TEST_F(KeyedCollectionTest, NumbersOfEveryKindSelectPositions) {
    std::vector<Variant> indices;
    indices.push_back(Variant::fromInt16(2));
    indices.push_back(Variant::fromInt32(2));
    indices.push_back(Variant::fromDouble(2.0));
    indices.push_back(Variant::fromDouble(2.5)); // ties to even: 2
    // 1.6 tells rounding from truncation, which would select position 1.
    indices.push_back(Variant::fromDouble(1.6));
    for (const Variant& index : indices) {
        EXPECT_EQ(idOf(items.item(index)), 2);
    }
}

TEST_F(KeyedCollectionTest, StringsSelectKeysWithoutRegardToCase) {
    EXPECT_EQ(idOf(items.item(Variant::fromString("alpha"))), 1);
    // The key was added as "Äpfel", so this passes only if folding reaches beyond ASCII.
    EXPECT_EQ(idOf(items.item(Variant::fromString("ÄPFEL"))), 3);
    // A string of digits is a key, not a position.
    EXPECT_EQ(runtimeNumberOf([&] { items.item(Variant::fromString("1")); }), 5);
}

TEST_F(KeyedCollectionTest, FailuresAreTheRunTimesErrors) {
    // Positions run from 1 to the count, so with three items 0 and 4 are the nearest ones outside.
    EXPECT_EQ(runtimeNumberOf([&] { items.item(Variant::fromInt16(0)); }), 9);
    EXPECT_EQ(runtimeNumberOf([&] { items.item(Variant::fromInt16(4)); }), 9);
    EXPECT_EQ(runtimeNumberOf([&] { items.item(Variant::fromString("")); }), 5);
    // An Empty or Null variant is neither a number nor a string, so it is a type mismatch and not
    // a failed lookup.
    EXPECT_EQ(runtimeNumberOf([&] { items.item(Variant()); }), 13);
    EXPECT_EQ(runtimeNumberOf([&] { items.item(Variant::null()); }), 13);
    EXPECT_EQ(runtimeNumberOf([&] { items.add(make<Item>(9), "ALPHA"); }), 457);
    EXPECT_EQ(items.count(), 3u); // the failed add added nothing
}

TEST_F(KeyedCollectionTest, RemoveMovesLaterItemsUp) {
    items.remove(Variant::fromInt16(1));
    EXPECT_EQ(items.count(), 2u);
    EXPECT_EQ(idOf(items.at(1)), 2);
    // Two items are left, ids 2 and 3, so position 3 no longer exists although it did before the
    // removal.
    EXPECT_EQ(runtimeNumberOf([&] { items.removeAt(3); }), 9);
    items.removeAt(2);
    EXPECT_EQ(idOf(items.at(1)), 2);
}

TEST_F(KeyedCollectionTest, KeysFollowTheirItemsThroughRemovals) {
    items.add(make<Item>(4), "delta");
    // The ids go from 1, 2, 3, 4 to 2, 3, 4. The keys of 3 and 4 must now find their items one
    // position lower; a key tied to its old position would give the wrong item or none.
    items.remove(Variant::fromString("ALPHA"));
    EXPECT_EQ(idOf(items.item(Variant::fromString("äpfel"))), 3);
    EXPECT_EQ(idOf(items.item(Variant::fromString("Delta"))), 4);
    EXPECT_EQ(runtimeNumberOf([&] { items.item(Variant::fromString("alpha")); }), 5);
    // A removed key may be used again; one still present may not.
    items.add(make<Item>(5), "Alpha");
    EXPECT_EQ(idOf(items.item(Variant::fromString("alpha"))), 5);
    EXPECT_EQ(runtimeNumberOf([&] { items.add(make<Item>(6), "DELTA"); }), 457);
    // This removes id 2, the item without a key, from 2, 3, 4, 5. "delta" must still follow its
    // item, now to position 2.
    items.removeAt(1);
    EXPECT_EQ(idOf(items.item(Variant::fromString("delta"))), 4);
    EXPECT_EQ(idOf(items.at(2)), 4);
    std::vector<int> order;
    items.forEach([&](const ComPtr<Item>& item) { order.push_back(item->id); });
    EXPECT_EQ(order, (std::vector<int>{3, 4, 5}));
}

TEST(KeyedCollection, ManyKeysStayDistinct) {
    KeyedCollection<Item> many;
    for (int i = 0; i < 20000; ++i) {
        many.add(make<Item>(i), "Axis" + std::to_string(i));
    }
    EXPECT_EQ(idOf(many.item(Variant::fromString("AXIS19999"))), 19999);
    // "axis123" differs only in case from a key added in the loop, so it is refused as a duplicate
    // and the count stays at 20000.
    EXPECT_EQ(runtimeNumberOf([&] { many.add(make<Item>(0), "axis123"); }), 457);
    EXPECT_EQ(many.count(), 20000u);
}

// As the cases below show, an error from "Lib" numbered 105 is the library's own, while 111 is out
// of range. All others become number 100 with help context 1312 and the prefix before their
// description.
const GuardPolicy kPolicy{"Lib", 100, 110, 100, 1312, "Internal error: "};

TEST(Guard, OwnErrorsPassAndOthersAreTranslated) {
    struct Case {
        Error raised;
        ErrorRecord expected;
    };
    // Source and number must both fit for an error to pass: the second case has a good number from
    // another source, the third the right source with a number out of range. The first keeps even
    // its help context, 7.
    const std::vector<Case> cases = {
        {Error(105, "Lib", "own", 7), {105, "Lib", "own", 7}},
        {Error(105, "Other", "foreign source"),
         {100, "Lib", "Internal error: foreign source", 1312}},
        {Error(111, "Lib", "outside the range"),
         {100, "Lib", "Internal error: outside the range", 1312}},
        {runtimeError(RuntimeError::TypeMismatch),
         {100, "Lib", "Internal error: Type mismatch", 1312}},
    };
    for (const Case& c : cases) {
        try {
            guarded(kPolicy, [&] { throw c.raised; });
            // Without this line a guard that swallowed the error would let the case pass
            // unnoticed.
            ADD_FAILURE() << "nothing raised";
        } catch (const Error& e) {
            EXPECT_EQ(e.record(), c.expected);
        }
    }
    // A translated failure passes an outer guard unchanged.
    try {
        // The inner guard makes the overflow number 100 from "Lib", which the outer one takes for
        // the library's own. The prefix therefore appears once, not twice.
        guarded(kPolicy, [] { guarded(kPolicy, [] { raise(RuntimeError::Overflow); }); });
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), "Internal error: Overflow");
    }
}

TEST(Guard, ForeignExceptionsBecomeInternalErrors) {
    try {
        guarded(kPolicy, [] { throw std::bad_alloc(); });
    } catch (const Error& e) {
        EXPECT_EQ(e.record(), (ErrorRecord{100, "Lib", "Internal error: Out of memory", 1312}));
    }
    // When nothing is thrown, the guard hands back the callable's result.
    EXPECT_EQ(guarded(kPolicy, [] { return 5; }), 5);
}

TEST(ErrorScode, RuntimeNumbersTravelWithTheirBase) {
    // Type mismatch is 13, hexadecimal D, placed in the low word over 0x800A0000. The second
    // number is already a full HRESULT and must come out as it went in, without that base.
    EXPECT_EQ(runtimeError(RuntimeError::TypeMismatch).scode(), static_cast<HRESULT>(0x800A000D));
    EXPECT_EQ(Error(static_cast<std::int32_t>(0x80040201), "x", "y").scode(),
              static_cast<HRESULT>(0x80040201));
}

} // namespace

namespace {

TEST(CaseFolding, IsSimpleFoldingCodePointByCodePoint) {
    // Simple folding maps one code point to one: ß is not SS.
    EXPECT_FALSE(automation::equalsIgnoringCase("Straße", "STRASSE"));
    // Σ, σ and the final ς all fold to σ, so the last letter matches although its lower-case form
    // differs from the one inside the word.
    EXPECT_TRUE(automation::equalsIgnoringCase("ΣΊΣΥΦΟΣ", "σίσυφος"));
    // Dotless ı and dotted İ have no simple folding outside the Turkic rules, so neither equals i;
    // ı still equals itself.
    EXPECT_FALSE(automation::equalsIgnoringCase("ı", "i"));
    EXPECT_FALSE(automation::equalsIgnoringCase("İ", "i"));
    EXPECT_TRUE(automation::equalsIgnoringCase("ı", "ı"));
}

} // namespace
