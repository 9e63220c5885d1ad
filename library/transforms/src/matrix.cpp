#include <veltrox/matrix.hpp>

#include <automation/arithmetic.hpp>

#include "errors.hpp"
#include "matrix_procedures.hpp"

namespace veltrox {

automation::SafeArray toSafeArray(const Matrix& m) {
    automation::SafeArray out = automation::SafeArray::matrix(VT_R8, static_cast<ULONG>(m.rows()),
                                                              static_cast<ULONG>(m.columns()));
    double* data = out.dataAs<double>();
    // A safe array keeps its first index fastest: element (r, c) sits at r + c * rows.
    for (std::size_t c = 0; c < m.columns(); ++c) {
        for (std::size_t r = 0; r < m.rows(); ++r) {
            data[r + c * m.rows()] = m(r, c);
        }
    }
    return out;
}

namespace mdlPublic {

Matrix IdentityMatrix(std::size_t n) {
    Matrix m(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        m(i, i) = 1.0;
    }
    return m;
}

// C(i, j) = sum over k of A(i, k) * B(k, j), accumulated for k = 0, 1, ... in
// that order as C(i, j) = A(i, k) * B(k, j) + C(i, j), so that results are
// reproducible to the last bit.  An overflow raises the run time's error
// instead of leaving an infinity in the result.
Matrix MatrixTimesMatrix(const Matrix& a, const Matrix& b) {
    if (b.rows() != a.columns()) {
        raise(Failure::MatrixSizes);
    }
    Matrix c(a.rows(), b.columns());
    for (std::size_t i = 0; i < a.rows(); ++i) {
        for (std::size_t j = 0; j < b.columns(); ++j) {
            for (std::size_t k = 0; k < a.columns(); ++k) {
                c(i, j) =
                    automation::checkedAdd(automation::checkedMultiply(a(i, k), b(k, j)), c(i, j));
            }
        }
    }
    return c;
}

} // namespace mdlPublic
} // namespace veltrox
