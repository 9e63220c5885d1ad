// The working matrix applied to one vector of gauge voltages.
#pragma once

#include <span>
#include <vector>

#include <veltrox/matrix.hpp>

namespace veltrox::mdlPublic {

// r(i) = sum over j of M(i, j) * V(j), accumulated for j = 0, 1, ... as
// r(i) := M(i, j) * V(j) + r(i).  V holds at least M.columns() values.
std::vector<double> MatrixTimesVector(const Matrix& m, std::span<const double> v);

} // namespace veltrox::mdlPublic
