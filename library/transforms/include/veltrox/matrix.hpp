// Dense matrices of doubles indexed (row, column) from 0.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace veltrox {

// Row-major storage.  Six-vectors and 6 x 6 transforms use the order
// Fx, Fy, Fz, Tx, Ty, Tz everywhere (see FtIndex).
class Matrix {
public:
    Matrix() = default;
    Matrix(std::size_t rows, std::size_t columns)
        : rows_(rows), columns_(columns), values_(rows * columns, 0.0) {}

    std::size_t rows() const noexcept { return rows_; }
    std::size_t columns() const noexcept { return columns_; }
    bool empty() const noexcept { return values_.empty(); }

    double& operator()(std::size_t r, std::size_t c) noexcept { return values_[r * columns_ + c]; }
    double operator()(std::size_t r, std::size_t c) const noexcept {
        return values_[r * columns_ + c];
    }
    std::span<const double> row(std::size_t r) const noexcept {
        return {values_.data() + r * columns_, columns_};
    }
    const double* data() const noexcept { return values_.data(); }

    friend bool operator==(const Matrix&, const Matrix&) = default;

private:
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    std::vector<double> values_;
};

// Positions of the six components in F/T vectors and transform matrices.
enum FtIndex : std::size_t { kFx = 0, kFy = 1, kFz = 2, kTx = 3, kTy = 4, kTz = 5 };

} // namespace veltrox
