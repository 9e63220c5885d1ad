// The inner loop of every conversion (internal): rows of gauge values in, rows
// of forces and torques out, with a calibration's compensation, bias and
// working matrix fixed for the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <veltrox/matrix.hpp>

#include "compensation.hpp"

namespace veltrox::detail {

// What converting one sample needs, fixed for the whole call.
struct SampleKernel {
    std::size_t channels = 0;           // values per sample
    std::size_t gauges = 0;             // NumGages: columns of W
    std::size_t axes = 0;               // rows of W
    const Compensation* compensation{}; // null while compensation is off
    bool hasBias = false;               // a bias is stored
    const double* bias = nullptr;       // P(TC(b)), gauges values, while hasBias
    const double* columns = nullptr;    // W column by column, 16-byte aligned
    double* work = nullptr;             // gauges values of working space
    std::size_t firstRow = 0;           // the number of the first sample, in error messages
};

// The steps of a call that all samples share (the stored bias and the
// working matrix); fills kernel.bias and kernel.columns.
using SharedSteps = void (*)(void* context, SampleKernel& kernel);

// Converts samples rows of kernel.channels values at in into rows of
// kernel.axes results at out.  With splitFirst, sample 0 runs its own first
// steps (compensation and cut), then shared(context, kernel), then the rest
// (bias and product), the order of a single conversion; without it,
// kernel.bias and kernel.columns must already be set.  Each result element
// is accumulated as r(i) := W(i, j) × x(j) + r(i) for j = 0, 1, ... from
// 0.0, whichever instructions carry it out, so every path gives the same
// bits.  Raises the run time's errors; with annotate, an error of a
// sample's own values carries " (row r)" after its description, r counted
// from kernel.firstRow.  Rows
// before a failing row hold their results; the others are unspecified.
void ConvertRows(SampleKernel& kernel, const double* in, double* out, std::size_t samples,
                 bool splitFirst, SharedSteps shared, void* context, bool annotate);

// One uncompensated sample of six gauges and six axes, kernel.bias and
// kernel.columns set: the short way of a single conversion with a valid
// cache, by the same operations as ConvertRows.  Raises as ConvertRows does,
// naming no row.
void ConvertOneSixBySix(const SampleKernel& kernel, const double* sample, double* out);

// w column by column, as SampleKernel::columns holds it: element (i, j) at
// j * rows + i.
std::vector<double> ColumnsOf(const Matrix& w);

// True when none of the n values is a NaN or an infinity (the exponent bits
// of x are all ones exactly then); integer arithmetic, no branch per value.
inline bool allFinite(const double* x, std::size_t n) noexcept {
    constexpr std::uint64_t kExponent = 0x7FF0000000000000u;
    std::uint64_t bad = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &x[i], sizeof bits);
        bad |= static_cast<std::uint64_t>((bits & kExponent) == kExponent);
    }
    return bad == 0;
}

} // namespace veltrox::detail
