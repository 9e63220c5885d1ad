// The inner loop of every conversion.
//
// For a sample v and the prepared bias b (compensated and cut already), with
// x = P(TC(v)) − b and W the working matrix held column by column,
//
//     r(i) := W(i, j) × x(j) + r(i)    for j = 0 … gauges − 1, r(i) from 0.0,
//
// one IEEE multiplication and addition after the other for each element: the
// general loop, the six-by-six path (three pairs of doubles) and the path for
// four samples at a time (lanes of four doubles) carry out exactly these
// operations for each element, so every path gives the same bits.  This
// holds as long as the compiler keeps each multiplication and addition
// separate: the default x86-64 target has no fused multiply-add, and the
// four-lane path asks for AVX2 only; a build for a target with fused
// multiply-add must pass -ffp-contract=off.
//
// The results of each sample are checked once: a NaN or an infinity among
// them is an error (an overflow, or a NaN or infinity among the values used),
// never a result.
#include "sample_kernel.hpp"

#include <algorithm>
#include <string>
#include <type_traits>

#include <automation/error.hpp>

namespace veltrox::detail {
namespace {

// The error e with " (row n)" after its description; number, source and
// help context unchanged.
automation::Error withRow(const automation::Error& e, std::size_t row) {
    automation::ErrorRecord record = e.record();
    record.description += " (row " + std::to_string(row) + ")";
    return automation::Error(std::move(record));
}

// The results of a sample were not finite.  Finite operands cannot give that
// except by overflow; a NaN or an infinity among the values that take part
// (the first NumGages; with compensation every value was checked while
// compensating) or in the stored bias is an invalid operation.
[[noreturn]] void raiseResultFailure(const SampleKernel& k, const double* sample) {
    const bool badSample =
        k.compensation == nullptr && !allFinite(sample, std::min(k.channels, k.gauges));
    const bool badBias = k.bias != nullptr && !allFinite(k.bias, k.gauges);
    automation::raise(badSample || badBias ? automation::RuntimeError::InvalidProcedureCall
                                           : automation::RuntimeError::Overflow);
}

// ---- Any number of gauges and axes ----------------------------------------------

struct AnySize {
    // Compensation and the cut to NumGages values (padded with 0.0), into x.
    template <bool Compensate>
    static void prepare(const SampleKernel& k, const double* sample, double* x) {
        if constexpr (Compensate) {
            k.compensation->apply(sample, k.channels, x, k.gauges);
        } else {
            const std::size_t n = std::min(k.channels, k.gauges);
            std::copy(sample, sample + n, x);
            std::fill(x + n, x + k.gauges, 0.0);
        }
    }

    // The bias subtraction and the product, from x into out.
    template <bool HasBias, bool Compensate>
    static void finish(const SampleKernel& k, const double* sample, double* x, double* out) {
        if constexpr (HasBias) {
            for (std::size_t j = 0; j < k.gauges; ++j) {
                x[j] = x[j] - k.bias[j];
            }
        }
        const std::size_t axes = k.axes;
        std::fill(out, out + axes, 0.0);
        for (std::size_t j = 0; j < k.gauges; ++j) {
            const double xj = x[j];
            const double* column = k.columns + j * axes;
            for (std::size_t i = 0; i < axes; ++i) {
                out[i] = column[i] * xj + out[i];
            }
        }
        if (!allFinite(out, axes)) [[unlikely]] {
            raiseResultFailure(k, sample);
        }
    }
};

// ---- Six gauges and six axes ------------------------------------------------------

// The common transducer: the six values and the six results as three pairs
// of doubles; each pair element is computed by the operations of AnySize.
struct SixBySix {
    using Pair = double __attribute__((vector_size(16)));

    static Pair load(const double* p) {
        Pair v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // The matrix columns: new[] storage (16-byte aligned), 48 bytes per column.
    static Pair loadColumn(const double* p) {
        Pair v;
        std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
        return v;
    }
    static void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

    template <bool Compensate>
    static void prepare(const SampleKernel& k, const double* sample, double* x) {
        if constexpr (Compensate) {
            k.compensation->apply(sample, k.channels, x, 6);
        } else {
            // At least six values: the first six are the gauges, used in place.
            (void)k;
            (void)sample;
            (void)x;
        }
    }

    template <bool HasBias, bool Compensate>
    static void finish(const SampleKernel& k, const double* sample, const double* x, double* out) {
        const double* v = Compensate ? x : sample;
        Pair x0 = load(v);
        Pair x1 = load(v + 2);
        Pair x2 = load(v + 4);
        if constexpr (HasBias) {
            x0 = x0 - load(k.bias);
            x1 = x1 - load(k.bias + 2);
            x2 = x2 - load(k.bias + 4);
        }
        const double xs[6] = {x0[0], x0[1], x1[0], x1[1], x2[0], x2[1]};
        Pair r0 = {0.0, 0.0};
        Pair r1 = {0.0, 0.0};
        Pair r2 = {0.0, 0.0};
#pragma GCC unroll 6
        for (std::size_t j = 0; j < 6; ++j) {
            const Pair xj = {xs[j], xs[j]};
            const double* column = k.columns + 6 * j;
            r0 = loadColumn(column) * xj + r0;
            r1 = loadColumn(column + 2) * xj + r1;
            r2 = loadColumn(column + 4) * xj + r2;
        }
        // x − x is 0 for a finite x and NaN otherwise.
        const Pair probe = (r0 - r0) + (r1 - r1) + (r2 - r2);
        const double p = probe[0] + probe[1];
        if (p != p) [[unlikely]] {
            raiseResultFailure(k, sample);
        }
        store(out, r0);
        store(out + 2, r1);
        store(out + 4, r2);
    }
};

// ---- Four uncompensated six-by-six samples at a time ------------------------------

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELTROX_FOUR_LANES 1

bool fourLanesAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

// Samples [first, samples) four at a time, lane l of each vector holding
// sample row + l: the same operations per element as SixBySix, on vectors
// of four.  Only the vector width differs from the baseline instructions (no
// fused multiply-add).  Stops at the first group whose results are not all
// finite, storing nothing of it, and returns the first row not converted;
// the one-sample path then redoes that group and raises at the right row.
template <bool HasBias, std::size_t Stride>
__attribute__((target("avx2"))) std::size_t fourLanes(const SampleKernel& k, const double* in,
                                                      double* out, std::size_t first,
                                                      std::size_t samples) {
    using Quad = double __attribute__((vector_size(32)));
    Quad w[36]; // w[j * 6 + i]: W(i, j) in every lane
    for (std::size_t j = 0; j < 6; ++j) {
        for (std::size_t i = 0; i < 6; ++i) {
            const double c = k.columns[j * 6 + i];
            w[j * 6 + i] = Quad{c, c, c, c};
        }
    }
    Quad b[6];
    for (std::size_t j = 0; j < 6; ++j) {
        const double c = HasBias ? k.bias[j] : 0.0;
        b[j] = Quad{c, c, c, c};
    }
    const std::size_t ch = Stride != 0 ? Stride : k.channels;
    std::size_t row = first;
    for (; row + 4 <= samples; row += 4) {
        const double* s = in + row * ch;
        Quad x[6];
#pragma GCC unroll 6
        for (std::size_t j = 0; j < 6; ++j) {
            x[j] = Quad{s[j], s[ch + j], s[2 * ch + j], s[3 * ch + j]};
            if constexpr (HasBias) {
                x[j] = x[j] - b[j];
            }
        }
        Quad r[6];
#pragma GCC unroll 6
        for (std::size_t i = 0; i < 6; ++i) {
            r[i] = Quad{0.0, 0.0, 0.0, 0.0};
        }
#pragma GCC unroll 6
        for (std::size_t j = 0; j < 6; ++j) {
#pragma GCC unroll 6
            for (std::size_t i = 0; i < 6; ++i) {
                r[i] = w[j * 6 + i] * x[j] + r[i];
            }
        }
        Quad probe = r[0] - r[0];
#pragma GCC unroll 6
        for (std::size_t i = 1; i < 6; ++i) {
            probe = probe + (r[i] - r[i]);
        }
        const double p = (probe[0] + probe[1]) + (probe[2] + probe[3]);
        if (p != p) [[unlikely]] {
            break;
        }
        double* o = out + row * 6;
#pragma GCC unroll 6
        for (std::size_t i = 0; i < 6; ++i) {
            o[i] = r[i][0];
            o[6 + i] = r[i][1];
            o[12 + i] = r[i][2];
            o[18 + i] = r[i][3];
        }
    }
    return row;
}
#endif

// ---- The loop ---------------------------------------------------------------------

template <class Path, bool Compensate, bool HasBias>
void convertRowsWith(SampleKernel& k, const double* in, double* out, std::size_t samples,
                     bool splitFirst, SharedSteps shared, void* context, bool annotate) {
    constexpr bool kSix = std::is_same_v<Path, SixBySix>;
    double local[6];
    double* x = kSix ? local : k.work;
    std::size_t row = 0;
    bool inShared = false;
    try {
        const std::size_t channels = k.channels;
        const std::size_t axes = k.axes;
        if (splitFirst) {
            Path::template prepare<Compensate>(k, in, x);
            inShared = true;
            shared(context, k);
            inShared = false;
            Path::template finish<HasBias, Compensate>(k, in, x, out);
            row = 1;
        }
#if defined(VELTROX_FOUR_LANES)
        if constexpr (kSix && !Compensate) {
            if (samples - row >= 8 && fourLanesAvailable()) {
                // Six values per sample, packed, is the usual layout.
                row = channels == 6 ? fourLanes<HasBias, 6>(k, in, out, row, samples)
                                    : fourLanes<HasBias, 0>(k, in, out, row, samples);
            }
        }
#endif
        for (; row < samples; ++row) {
            const double* sample = in + row * channels;
            Path::template prepare<Compensate>(k, sample, x);
            Path::template finish<HasBias, Compensate>(k, sample, x, out + row * axes);
        }
    } catch (const automation::Error& e) {
        if (annotate && !inShared) {
            throw withRow(e, k.firstRow + row);
        }
        throw;
    }
}

template <class Path>
void convertRowsAs(SampleKernel& k, const double* in, double* out, std::size_t samples,
                   bool splitFirst, SharedSteps shared, void* context, bool annotate) {
    if (k.compensation != nullptr) {
        if (k.hasBias) {
            convertRowsWith<Path, true, true>(k, in, out, samples, splitFirst, shared, context,
                                              annotate);
        } else {
            convertRowsWith<Path, true, false>(k, in, out, samples, splitFirst, shared, context,
                                               annotate);
        }
    } else if (k.hasBias) {
        convertRowsWith<Path, false, true>(k, in, out, samples, splitFirst, shared, context,
                                           annotate);
    } else {
        convertRowsWith<Path, false, false>(k, in, out, samples, splitFirst, shared, context,
                                            annotate);
    }
}

// One sample, each case in a function of its own, so that neither pays for
// the other's registers.
template <bool HasBias>
[[gnu::noinline]] void convertOne(const SampleKernel& kernel, const double* sample, double* out) {
    SixBySix::finish<HasBias, false>(kernel, sample, nullptr, out);
}

} // namespace

void ConvertOneSixBySix(const SampleKernel& kernel, const double* sample, double* out) {
    if (kernel.hasBias) {
        convertOne<true>(kernel, sample, out);
    } else {
        convertOne<false>(kernel, sample, out);
    }
}

std::vector<double> ColumnsOf(const Matrix& w) {
    std::vector<double> columns(w.rows() * w.columns());
    for (std::size_t i = 0; i < w.rows(); ++i) {
        for (std::size_t j = 0; j < w.columns(); ++j) {
            columns[j * w.rows() + i] = w(i, j);
        }
    }
    return columns;
}

void ConvertRows(SampleKernel& kernel, const double* in, double* out, std::size_t samples,
                 bool splitFirst, SharedSteps shared, void* context, bool annotate) {
    if (kernel.axes == 6 && kernel.gauges == 6) {
        convertRowsAs<SixBySix>(kernel, in, out, samples, splitFirst, shared, context, annotate);
    } else {
        convertRowsAs<AnySize>(kernel, in, out, samples, splitFirst, shared, context, annotate);
    }
}

} // namespace veltrox::detail
