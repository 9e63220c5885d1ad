/*
 * Checks how a pen table hands out handles, switches the current pen and retires released ones.
 * The tests start from a fresh table of three pens: the stock pen given to the constructor and two
 * created on top of it. Selecting returns the handle of the pen it displaces, or Null when
 * refused, so chained selections show what was current before. The count then tells when a
 * released pen is really gone.
 */
#include <gtest/gtest.h>

#include "surface/pen_table.hpp"

using surface::PenAttributes;
using surface::PenHandle;
using surface::PenStyle;
using surface::PenTable;

namespace {

class PenTableTest : public testing::Test {
protected:
    // Must stay declared before the two handles: members are initialised in declaration order, and
    // their initialisers call Create on it.
    PenTable table_{PenAttributes{PenStyle::Solid, 1, 0x000000}};
    PenHandle red_ = table_.Create({PenStyle::Solid, 3, 0x0000ff});
    PenHandle dots_ = table_.Create({PenStyle::Dot, 1, 0x00ff00});
};

TEST_F(PenTableTest, SelectReturnsThePreviousPen) {
    EXPECT_EQ(table_.CurrentHandle(), table_.Stock());
    EXPECT_EQ(table_.Select(red_), table_.Stock());
    EXPECT_EQ(table_.Current(), (PenAttributes{PenStyle::Solid, 3, 0x0000ff}));
    EXPECT_EQ(table_.Select(dots_), red_);
    EXPECT_EQ(table_.Select(table_.Stock()), dots_);
}

TEST_F(PenTableTest, UnknownHandlesChangeNothing) {
    table_.Select(red_);
    EXPECT_EQ(table_.Select(PenHandle::Null), PenHandle::Null);
    EXPECT_EQ(table_.Select(static_cast<PenHandle>(999)), PenHandle::Null);
    EXPECT_EQ(table_.CurrentHandle(), red_);
    table_.Release(static_cast<PenHandle>(999));
    EXPECT_EQ(table_.Count(), 3U);
}

TEST_F(PenTableTest, ReleasingTheCurrentPenWaitsUntilItIsDeselected) {
    table_.Select(red_);
    table_.Release(red_);
    EXPECT_FALSE(table_.IsLive(red_));
    EXPECT_EQ(table_.Current().width, 3) << "still drawing with it";
    EXPECT_EQ(table_.Select(red_), PenHandle::Null) << "cannot be selected again";

    EXPECT_EQ(table_.Select(dots_), red_);
    EXPECT_EQ(table_.Count(), 2U) << "gone once it is no longer current";
    EXPECT_EQ(table_.Select(red_), PenHandle::Null);
}

TEST_F(PenTableTest, StockPenIsNeverReleasedAndHandlesAreNotReused) {
    table_.Release(table_.Stock());
    EXPECT_TRUE(table_.IsLive(table_.Stock()));

    table_.Release(red_);
    table_.Release(red_);
    const PenHandle next = table_.Create({PenStyle::Solid, 5, 0});
    EXPECT_NE(next, red_);
    EXPECT_EQ(table_.Select(red_), PenHandle::Null);
    // Stock, dots_ and the new pen; releasing red_ twice took away one pen, not two.
    EXPECT_EQ(table_.Count(), 3U);
}

} // namespace
