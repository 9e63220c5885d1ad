// Prepared conversions: Calibration::Prepare takes the snapshot, and
// PreparedConversion converts through it.
//
// The snapshot holds the results of the steps of ConvertToFT that every
// sample shares: the stored bias compensated with its own last value as
// thermistor reading (while compensation is on) and cut to NumGages values,
// and the working matrix column by column (the cached one when the cache
// serves the units, exactly what ConvertToFT would multiply by).  The rows
// then run through the same kernel as every other conversion, so each gives
// the bits of ConvertToFT.  Nothing in the snapshot is written after Prepare
// returns, which is what lets any number of threads share it.
#include <veltrox/prepared_conversion.hpp>

#include <array>
#include <vector>

#include <automation/error.hpp>
#include <veltrox/calibration.hpp>

#include "axes.hpp"
#include "compensation.hpp"
#include "errors.hpp"
#include "parallel_rows.hpp"
#include "sample_kernel.hpp"

namespace veltrox {
namespace {

// Working space of the general path on the stack up to this many gauges.
constexpr std::size_t kLocalGauges = 64;

} // namespace

automation::ComPtr<PreparedConversion> Calibration::Prepare(std::string_view forceUnits,
                                                            std::string_view torqueUnits) const {
    const std::string_view f = forceUnits.empty() ? std::string_view(forceUnits_) : forceUnits;
    const std::string_view t = torqueUnits.empty() ? std::string_view(torqueUnits_) : torqueUnits;
    return Guard([&] {
        automation::ComPtr<PreparedConversion> p(new PreparedConversion());
        p->axes_ = axes_ ? axes_->size() : 0;
        p->gauges_ = numGages_ > 0 ? static_cast<std::size_t>(numGages_) : 0;
        p->tempCompEnabled_ = tempCompEnabled_;
        p->hasBias_ = biasVoltages_.size() != 1; // upper bound 0: no bias stored
        p->forceUnits_ = f;
        p->torqueUnits_ = t;
        if (tempCompEnabled_) {
            p->thermistor_ = thermistor_;
            p->biasSlopes_ = biasSlopes_;
            p->gainSlopes_ = gainSlopes_;
        }
        // The shared steps in the order of ConvertToFT: the bias, then the matrix.
        if (p->hasBias_) {
            p->bias_ = biasVoltages_;
            if (tempCompEnabled_) {
                CompensateTemperature(p->bias_);
            }
            if (p->bias_.size() < p->gauges_) {
                automation::raise(automation::RuntimeError::SubscriptOutOfRange);
            }
            p->bias_.resize(p->gauges_);
        }
        p->columns_ =
            MatrixCacheValid(f, t) ? workingColumns_ : detail::ColumnsOf(BuildWorkingMatrix(f, t));
        return p;
    });
}

void PreparedConversion::Convert(std::span<const double> sample, std::span<double> out) const {
    ConvertChecked(sample.data(), sample.size(), sample.size(), out.data(), out.size(), false, 1);
}

void PreparedConversion::ConvertBatch(std::span<const double> voltages,
                                      std::size_t channelsPerSample, std::span<double> out,
                                      unsigned threads) const {
    ConvertChecked(voltages.data(), voltages.size(), channelsPerSample, out.data(), out.size(),
                   true, threads);
}

void PreparedConversion::ConvertChecked(const double* voltages, std::size_t voltageCount,
                                        std::size_t channelsPerSample, double* out,
                                        std::size_t outLength, bool rowsInErrors,
                                        unsigned threads) const {
    Guard([&] {
        // The gauges, then the thermistor reading: required while
        // compensation is on, allowed (and ignored) while it is off.
        const bool widthFits =
            channelsPerSample == gauges_ + 1 || (channelsPerSample == gauges_ && !tempCompEnabled_);
        if (!widthFits || channelsPerSample == 0) {
            raiseVoltageCount(static_cast<long>(ChannelsPerSample()));
        }
        if (voltageCount % channelsPerSample != 0) {
            raiseLayout(notWholeSamples(voltageCount, channelsPerSample));
        }
        const std::size_t samples = voltageCount / channelsPerSample;
        std::size_t results = 0;
        if (__builtin_mul_overflow(samples, axes_, &results)) {
            automation::raise(automation::RuntimeError::Overflow);
        }
        if (outLength != results) {
            raiseLayout(resultsLayout(outLength, samples, axes_));
        }
        if (samples != 0) {
            ConvertRows(voltages, samples, channelsPerSample, out, rowsInErrors, threads);
        }
    });
}

void PreparedConversion::ConvertRows(const double* voltages, std::size_t samples,
                                     std::size_t channels, double* out, bool rowsInErrors,
                                     unsigned threads, std::size_t firstRow) const {
    const Compensation compensation{thermistor_, biasSlopes_, gainSlopes_};
    detail::SampleKernel k;
    k.channels = channels;
    k.gauges = gauges_;
    k.axes = axes_;
    k.compensation = tempCompEnabled_ ? &compensation : nullptr;
    k.hasBias = hasBias_;
    k.bias = hasBias_ ? bias_.data() : nullptr;
    k.columns = columns_.data();
    k.firstRow = firstRow;

    const bool sixBySix = gauges_ == 6 && axes_ == 6;
    if (sixBySix && samples == 1 && !tempCompEnabled_ && !rowsInErrors) {
        detail::ConvertOneSixBySix(k, voltages, out); // the short way of one sample
        return;
    }
    // Six by six works in a local array of the kernel; the general path needs
    // gauges values of its own, on the stack for every usual transducer.
    std::array<double, kLocalGauges> local; // written before it is read
    std::vector<double> large;
    if (!sixBySix) {
        if (gauges_ <= kLocalGauges) {
            k.work = local.data();
        } else {
            large.assign(gauges_, 0.0);
            k.work = large.data();
        }
    }
    const std::size_t workers = detail::ThreadsForRows(threads, samples);
    if (workers <= 1) {
        detail::ConvertRows(k, voltages, out, samples, false, nullptr, nullptr, rowsInErrors);
    } else {
        detail::ConvertRowsInParallel(k, voltages, out, samples, workers, rowsInErrors);
    }
}

} // namespace veltrox
