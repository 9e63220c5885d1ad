// The matrix procedures of mdlPublic and the matrices' form as safe arrays.
#pragma once

#include <cstddef>

#include <automation/safearray.hpp>
#include <veltrox/matrix.hpp>

namespace veltrox {

// A rows x columns safe array of VT_R8 with lower bounds 0, rows first.
automation::SafeArray toSafeArray(const Matrix& m);

namespace mdlPublic {

// The n x n identity.
Matrix IdentityMatrix(std::size_t n);
// A x B; raises errUnknown "Internal error." when A's column count differs from B's row count.
Matrix MatrixTimesMatrix(const Matrix& a, const Matrix& b);

} // namespace mdlPublic
} // namespace veltrox
