// The general matrix procedures and the export of a matrix as a safe array.
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include <automation/variant.hpp>
#include <veltrox/matrix.hpp>

#include "error_matchers.hpp"
#include "errors.hpp"
#include "matrix_procedures.hpp"

using namespace veltrox;
using testing_support::raises;

namespace {

// Small matrices written out as rows are put through the matrix procedures and compared element by
// element with exact equality, since the chosen numbers have exact results. The error cases check
// the number and text of what is raised, for sizes that don't fit and for a product beyond the
// range of double. The last test reads an exported matrix back through the safe array's own
// indexes.
Matrix fromRows(std::initializer_list<std::initializer_list<double>> rows) {
    // The first row sets the column count, so there must be at least one row and none longer than
    // the first.
    Matrix m(rows.size(), rows.begin()->size());
    std::size_t r = 0;
    for (const auto& row : rows) {
        std::size_t c = 0;
        for (double x : row) {
            m(r, c++) = x;
        }
        ++r;
    }
    return m;
}

TEST(IdentityMatrix, HasOnesOnTheDiagonalOnly) {
    const Matrix m = mdlPublic::IdentityMatrix(6);
    ASSERT_EQ(m.rows(), 6u);
    ASSERT_EQ(m.columns(), 6u);
    for (std::size_t r = 0; r < 6; ++r) {
        for (std::size_t c = 0; c < 6; ++c) {
            EXPECT_EQ(m(r, c), r == c ? 1.0 : 0.0);
        }
    }
}

TEST(MatrixTimesMatrix, MultipliesRowsByColumns) {
    const Matrix a = fromRows({{1, 2, 3}, {4, 5, 6}});
    const Matrix b = fromRows({{7, 8}, {9, 10}, {11, 12}});
    // The first element is 1 * 7 + 2 * 9 + 3 * 11 = 58.
    EXPECT_EQ(mdlPublic::MatrixTimesMatrix(a, b), fromRows({{58, 64}, {139, 154}}));
    // The reversed order gives a 3 by 3 result, starting with 7 * 1 + 8 * 4 = 39.
    EXPECT_EQ(mdlPublic::MatrixTimesMatrix(b, a),
              fromRows({{39, 54, 69}, {49, 68, 87}, {59, 82, 105}}));
    EXPECT_EQ(mdlPublic::MatrixTimesMatrix(mdlPublic::IdentityMatrix(2), a), a);
}

TEST(MatrixTimesMatrix, AccumulatesInIncreasingInnerIndex) {
    // (1 * 1 + 0) + 1e17 * 1 loses the 1, so adding -1e17 leaves exactly 0;
    // summed from the other end the result is 1.
    const Matrix a = fromRows({{1, 1e17, -1e17}});
    const Matrix b = fromRows({{1}, {1}, {1}});
    // Doubles near 1e17 lie 16 apart, which is why the added 1 is rounded away.
    EXPECT_EQ(mdlPublic::MatrixTimesMatrix(a, b)(0, 0), 0.0);
}

TEST(MatrixTimesMatrix, MismatchedInnerSizesAreAnInternalError) {
    const Matrix six = mdlPublic::IdentityMatrix(6);
    const Matrix fiveRows(5, 6);
    // Six columns meet five rows here; the next case has five columns meeting six rows, so both
    // directions of the mismatch are covered.
    EXPECT_TRUE(raises([&] { mdlPublic::MatrixTimesMatrix(six, fiveRows); }, errUnknown,
                       "Internal error."));
    EXPECT_TRUE(raises([&] { mdlPublic::MatrixTimesMatrix(Matrix(6, 5), six); }, errUnknown,
                       "Internal error."));
    // Only the inner sizes need to agree.
    EXPECT_NO_THROW(mdlPublic::MatrixTimesMatrix(Matrix(6, 5), Matrix(5, 8)));
}

TEST(MatrixTimesMatrix, AnOverflowIsTheRunTimesErrorNotAnInfinity) {
    // Half the maximum is finite, but times 4 it is twice the maximum, so the first product
    // already overflows.
    const double big = std::numeric_limits<double>::max() / 2;
    const Matrix a = fromRows({{big, big}});
    const Matrix b = fromRows({{4}, {4}});
    EXPECT_TRUE(raises([&] { mdlPublic::MatrixTimesMatrix(a, b); }, 6, "Overflow", std::nullopt,
                       "Automation"));
}

TEST(ToSafeArray, KeepsRowsFirstWithLowerBoundsZero) {
    const Matrix m = fromRows({{1, 2, 3}, {4, 5, 6}});
    const automation::SafeArray a = toSafeArray(m);
    ASSERT_EQ(a.dims(), 2u);
    EXPECT_EQ(a.elementType(), VT_R8);
    EXPECT_EQ(a.lowerBound(1), 0);
    EXPECT_EQ(a.count(1), 2u);
    EXPECT_EQ(a.lowerBound(2), 0);
    EXPECT_EQ(a.count(2), 3u);
    // With two rows and three columns, swapped indexes would show: element (0, 1) is 2, while (1,
    // 0) is 4.
    for (LONG r = 0; r < 2; ++r) {
        for (LONG c = 0; c < 3; ++c) {
            const std::array<LONG, 2> at{r, c};
            const automation::Variant e = a.element(at);
            // Stops at a wrong type before the value is read as a double.
            ASSERT_EQ(e.type(), VT_R8);
            EXPECT_EQ(e.doubleValue(), m(static_cast<std::size_t>(r), static_cast<std::size_t>(c)));
        }
    }
}

} // namespace
