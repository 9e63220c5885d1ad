// The per-sample path: ConvertToFT, Bias, ClearBias and MatrixTimesVector.
//
// Every conversion, whether one sample through either ConvertToFT or many
// through ConvertBatch, runs through ConvertSamples, which turns a sample v
// (gauge values, then the thermistor reading while compensation is on) into
//
//     r = W × (P(TC(v)) − P(TC(b)))
//
// with W the working matrix for the requested units (axes × gauges), TC the
// temperature compensation (only while TempCompEnabled), P the cut to
// NumGages values (padded with 0.0) and b the stored bias (only while one is
// stored).  The inner loop (detail::ConvertRows) accumulates each element of
// r as r(i) := W(i, j) × x(j) + r(i) for j = 0, 1, ... from 0.0, so one sample
// gives bit for bit the same result on every path.
//
// Checks stay out of the inner loops: the working matrix is finite by
// construction and the results of each sample are checked once (a NaN or an
// infinity there is an overflow, or a NaN or infinity among the values used).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include <automation/error.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/prepared_conversion.hpp>

#include "axes.hpp"
#include "compensation.hpp"
#include "errors.hpp"
#include "matrix_vector.hpp"
#include "parallel_rows.hpp"
#include "sample_kernel.hpp"
#include "value_reading.hpp"

namespace veltrox {
namespace {

// Counts of values taken from a host are held as 16-bit integers.
constexpr std::size_t kMaxChannels = 32767;

using detail::allFinite;

// The error e with " (row 0)" after its description when rows are named.
[[noreturn]] void rethrowForFirstRow(const automation::Error& e, bool rowsInErrors) {
    if (!rowsInErrors) {
        throw e;
    }
    automation::ErrorRecord record = e.record();
    record.description += " (row 0)";
    throw automation::Error(std::move(record));
}

// A host's array: the array of a variant and the element count of its first
// dimension.  The run time's Type mismatch when the variant holds no array.
struct HostArray {
    automation::SafeArrayView array;
    ULONG count = 0;
};

HostArray hostArray(const automation::Variant& value) {
    if (!value.isArray()) {
        automation::raise(automation::RuntimeError::TypeMismatch);
    }
    HostArray h{value.array()};
    if (!h.array) {
        automation::raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    h.count = h.array.count(1);
    return h;
}

// The host's array as doubles, as ReadNumericArray reads it: an array of
// doubles is read in place, one of variants that all hold doubles is copied
// directly (both give the values that ReadNumericArray gives), anything else
// goes through ReadNumericArray into scratch.  Empty when an element is not
// numeric.
std::optional<std::span<const double>> readVoltages(const automation::Variant& value,
                                                    const HostArray& host,
                                                    std::vector<double>& scratch) {
    const automation::SafeArrayView& array = host.array;
    const ULONG n = host.count;
    if (n <= kMaxChannels && array.dims() == 1) {
        const LONG lower = array.lowerBound(1);
        const bool indicesFit = n == 0 || static_cast<std::int64_t>(lower) + (n - 1) <=
                                              std::numeric_limits<LONG>::max();
        const VARTYPE type = indicesFit ? array.elementType() : VARTYPE{VT_EMPTY};
        if (type == VT_R8) {
            return std::span<const double>(array.dataAs<double>(), n);
        }
        if (type == VT_VARIANT) {
            const VARIANT* data = array.dataAs<VARIANT>();
            const bool allDoubles =
                std::all_of(data, data + n, [](const VARIANT& e) { return e.vt == VT_R8; });
            if (allDoubles) {
                scratch.resize(n);
                for (ULONG i = 0; i < n; ++i) {
                    scratch[i] = data[i].dblVal;
                }
                return std::span<const double>(scratch);
            }
        }
    }
    if (!mdlPublic::ReadNumericArray(value, scratch)) {
        return std::nullopt;
    }
    return std::span<const double>(scratch);
}

} // namespace

void Calibration::ConvertSamples(const double* voltages, std::size_t samples, std::size_t channels,
                                 double* out, std::size_t outLength, std::string_view forceUnits,
                                 std::string_view torqueUnits, bool rowsInErrors,
                                 unsigned threads) {
    const std::size_t axes = axes_ ? axes_->size() : 0;
    std::size_t results = 0;
    if (__builtin_mul_overflow(samples, axes, &results)) {
        automation::raise(automation::RuntimeError::Overflow);
    }
    if (outLength != results) {
        raiseLayout(resultsLayout(outLength, samples, axes));
    }
    if (samples == 0) {
        return;
    }

    // The count check: the constants 6 and 7, not NumGages.
    const std::size_t expected = tempCompEnabled_ ? 7 : 6;
    try {
        if (channels < expected) {
            raiseVoltageCount(static_cast<long>(expected));
        }
        if (channels > kMaxChannels) {
            automation::raise(automation::RuntimeError::Overflow);
        }
    } catch (const automation::Error& e) {
        rethrowForFirstRow(e, rowsInErrors);
    }

    const std::size_t gauges = numGages_ > 0 ? static_cast<std::size_t>(numGages_) : 0;
    const bool hasBias = biasVoltages_.size() != 1; // upper bound 0: no bias stored

    // The short way of the common single conversion: one uncompensated
    // sample of the six-by-six transducer with the cache valid.
    if (samples == 1 && !tempCompEnabled_ && gauges == 6 && axes == 6 &&
        MatrixCacheValid(forceUnits, torqueUnits) && (!hasBias || biasVoltages_.size() >= 6)) {
        detail::SampleKernel one;
        one.channels = channels;
        one.gauges = 6;
        one.axes = 6;
        one.hasBias = hasBias;
        one.bias = hasBias ? biasVoltages_.data() : nullptr;
        one.columns = workingColumns_.data();
        try {
            detail::ConvertOneSixBySix(one, voltages, out);
        } catch (const automation::Error& e) {
            rethrowForFirstRow(e, rowsInErrors);
        }
        return;
    }
    ConvertSamplesInGeneral(voltages, samples, channels, out, forceUnits, torqueUnits, rowsInErrors,
                            threads);
}

// Kept out of line, so that the short way above stays short.
[[gnu::noinline]] void Calibration::ConvertSamplesInGeneral(const double* voltages,
                                                            std::size_t samples,
                                                            std::size_t channels, double* out,
                                                            std::string_view forceUnits,
                                                            std::string_view torqueUnits,
                                                            bool rowsInErrors, unsigned threads) {
    const std::size_t axes = axes_ ? axes_->size() : 0;
    const std::size_t gauges = numGages_ > 0 ? static_cast<std::size_t>(numGages_) : 0;
    const bool hasBias = biasVoltages_.size() != 1;
    if (!(gauges == 6 && axes == 6) && scratchGauges_.size() != gauges) {
        scratchGauges_.resize(gauges); // six by six works in a local array
    }
    const Compensation compensation{thermistor_, biasSlopes_, gainSlopes_};
    const bool compensate = tempCompEnabled_;

    detail::SampleKernel k;
    k.channels = channels;
    k.gauges = gauges;
    k.axes = axes;
    k.compensation = compensate ? &compensation : nullptr;
    k.hasBias = hasBias;
    k.work = scratchGauges_.data();

    // The steps every sample shares: the stored bias, compensated with its own
    // last value as thermistor reading, and the working matrix.
    struct Context {
        Calibration* self;
        std::string_view forceUnits;
        std::string_view torqueUnits;
    } context{this, forceUnits, torqueUnits};
    const detail::SharedSteps shared = [](void* p, detail::SampleKernel& kernel) {
        const Context& c = *static_cast<Context*>(p);
        Calibration& self = *c.self;
        if (kernel.hasBias) {
            if (kernel.compensation != nullptr) {
                self.scratchBias_.assign(self.biasVoltages_.begin(), self.biasVoltages_.end());
                self.CompensateTemperature(self.scratchBias_);
                kernel.bias = self.scratchBias_.data();
            } else {
                kernel.bias = self.biasVoltages_.data();
            }
            if (self.biasVoltages_.size() < kernel.gauges) {
                automation::raise(automation::RuntimeError::SubscriptOutOfRange);
            }
        }
        self.CachedWorkingMatrix(c.forceUnits, c.torqueUnits);
        kernel.columns = self.workingColumns_.data();
    };

    // While the cache is valid and the bias needs no compensation the shared
    // steps cannot fail in a way whose order matters, so they run first;
    // otherwise the first sample's own steps come before them, as in a single
    // conversion.
    const bool splitFirst = !MatrixCacheValid(forceUnits, torqueUnits) || (k.hasBias && compensate);
    if (!splitFirst) {
        // The cached matrix and the raw stored bias.
        if (k.hasBias) {
            if (biasVoltages_.size() < gauges) {
                automation::raise(automation::RuntimeError::SubscriptOutOfRange);
            }
            k.bias = biasVoltages_.data();
        }
        k.columns = workingColumns_.data();
    }
    const std::size_t workers = detail::ThreadsForRows(threads, samples);
    if (workers <= 1) {
        detail::ConvertRows(k, voltages, out, samples, splitFirst, shared, &context, rowsInErrors);
        return;
    }
    // The first row alone on this thread, in the order of a single conversion
    // (it runs the shared steps and fills the cache); the others go through a
    // snapshot of what those steps prepared, so that the threads share
    // nothing of the calibration.
    std::size_t done = 0;
    if (splitFirst) {
        detail::ConvertRows(k, voltages, out, 1, true, shared, &context, rowsInErrors);
        done = 1;
    }
    const automation::ComPtr<PreparedConversion> prepared = Prepare(forceUnits, torqueUnits);
    prepared->ConvertRows(voltages + done * channels, samples - done, channels, out + done * axes,
                          rowsInErrors, threads, done);
}

automation::Variant Calibration::ConvertToFT(const automation::Variant& voltages,
                                             std::string_view forceUnits,
                                             std::string_view torqueUnits) {
    const std::string_view f = forceUnits.empty() ? std::string_view(forceUnits_) : forceUnits;
    const std::string_view t = torqueUnits.empty() ? std::string_view(torqueUnits_) : torqueUnits;
    return Guard([&]() -> automation::Variant {
        const automation::ValueView resolved = voltages.resolve();
        const automation::Variant& value = *resolved;
        const std::size_t expected = tempCompEnabled_ ? 7 : 6;
        const HostArray host = hostArray(value);
        if (host.count < expected) {
            raiseVoltageCount(static_cast<long>(expected));
        }
        // Read only: the caller's array is never written.
        const std::optional<std::span<const double>> v =
            readVoltages(value, host, scratchVoltages_);
        if (!v) {
            raise(Failure::VoltagesNotNumeric);
        }
        const std::size_t axes = axes_ ? axes_->size() : 0;
        automation::SafeArray result =
            automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(axes));
        ConvertSamples(v->data(), 1, v->size(), result.dataAs<double>(), axes, f, t, false);
        return automation::Variant::fromArray(std::move(result));
    });
}

void Calibration::ConvertToFT(std::span<const double> voltages, std::span<double> out,
                              std::string_view forceUnits, std::string_view torqueUnits) {
    const std::string_view f = forceUnits.empty() ? std::string_view(forceUnits_) : forceUnits;
    const std::string_view t = torqueUnits.empty() ? std::string_view(torqueUnits_) : torqueUnits;
    Guard([&] {
        ConvertSamples(voltages.data(), 1, voltages.size(), out.data(), out.size(), f, t, false);
    });
}

// Every value is checked before anything is stored: a failed Bias leaves the
// stored bias as it was.  The values are kept raw, thermistor reading
// included; compensation applies to a copy at each conversion.
void Calibration::Bias(const automation::Variant& voltages) {
    const automation::ValueView resolved = voltages.resolve();
    const automation::Variant& value = *resolved;
    const HostArray host = hostArray(value);
    if (host.count < static_cast<std::size_t>(std::max<std::int16_t>(numGages_, 0))) {
        raiseVoltageCount(numGages_);
    }
    std::vector<double> scratch;
    const std::optional<std::span<const double>> values = readVoltages(value, host, scratch);
    if (!values) {
        raise(Failure::VoltagesNotNumeric);
    }
    biasVoltages_.assign(values->begin(), values->end());
}

void Calibration::ClearBias() {
    biasVoltages_.assign(1, 0.0);
}

namespace mdlPublic {

std::vector<double> MatrixTimesVector(const Matrix& m, std::span<const double> v) {
    // Loop counters are 16-bit: upper bounds up to 32767.
    if (m.rows() > kMaxChannels + 1 || m.columns() > kMaxChannels + 1) {
        automation::raise(automation::RuntimeError::Overflow);
    }
    if (v.size() < m.columns()) {
        automation::raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    std::vector<double> r(m.rows(), 0.0);
    for (std::size_t i = 0; i < m.rows(); ++i) {
        for (std::size_t j = 0; j < m.columns(); ++j) {
            r[i] = m(i, j) * v[j] + r[i];
        }
    }
    if (!allFinite(r.data(), r.size())) {
        const bool finiteInputs =
            allFinite(v.data(), m.columns()) && allFinite(m.data(), m.rows() * m.columns());
        automation::raise(finiteInputs ? automation::RuntimeError::Overflow
                                       : automation::RuntimeError::InvalidProcedureCall);
    }
    return r;
}

} // namespace mdlPublic
} // namespace veltrox
