// Temperature compensation: the properties that expose and switch it, and the
// correction of one voltage array.
//
// With t the sample's thermistor reading (its last value), t0 the reference
// reading Thermistor, d = t − t0, and bs(i), gs(i) the bias and gain slopes of
// gauge channel i, every channel value v(i) before the last becomes
//
//     v'(i) = (d × bs(i) + v(i)) / (1 − d × gs(i))
//
// numerator first, then denominator, then quotient, each in double.
#include <cmath>

#include <automation/arithmetic.hpp>
#include <automation/error.hpp>
#include <veltrox/calibration.hpp>

#include "axes.hpp"
#include "compensation.hpp"
#include "errors.hpp"

namespace veltrox {

bool Calibration::TempCompAvailable() const {
    return tempCompAvailable_;
}

bool Calibration::TempCompEnabled() const {
    return tempCompEnabled_;
}

// Switching compensation off is always allowed; every accepted put marks the
// working matrix dirty, although the matrix holds no temperature terms.
void Calibration::LetTempCompEnabled(bool enabled) {
    if (!tempCompAvailable_ && enabled) {
        raise(Failure::NoTCAllowed);
    }
    matrixDirty_ = true;
    tempCompEnabled_ = enabled;
}

namespace {

// The availability check comes before the channel check; an index inside
// 0 … NumGages − 1 but beyond the stored slopes is the run time's Subscript
// out of range.
double slopeAt(const std::vector<double>& slopes, std::int16_t index, bool available,
               std::int16_t gauges) {
    if (!available) {
        raise(Failure::NoTCAllowed);
    }
    if (index > gauges - 1 || index < 0) {
        raiseBadChannel(gauges - 1);
    }
    if (static_cast<std::size_t>(index) >= slopes.size()) {
        automation::raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    return slopes[static_cast<std::size_t>(index)];
}

} // namespace

double Calibration::BiasSlopes(std::int16_t index) const {
    return slopeAt(biasSlopes_, index, tempCompAvailable_, numGages_);
}

double Calibration::GainSlopes(std::int16_t index) const {
    return slopeAt(gainSlopes_, index, tempCompAvailable_, numGages_);
}

double Calibration::Thermistor() const {
    if (!tempCompAvailable_) {
        raise(Failure::NoTCAllowed);
    }
    return thermistor_;
}

// In place: v(0) … v(u − 1) corrected, v(u) keeps the thermistor reading.
void Calibration::CompensateTemperature(std::span<double> v) const {
    const Compensation c{thermistor_, biasSlopes_, gainSlopes_};
    c.apply(v.data(), v.size(), v.data(), v.empty() ? 0 : v.size() - 1);
}

// ---- Compensation ---------------------------------------------------------

void Compensation::raiseFailure(double d, double v, double bs, double gs) {
    const double numerator = automation::checkedAdd(automation::checkedMultiply(d, bs), v);
    const double denominator = automation::checkedSubtract(1.0, automation::checkedMultiply(d, gs));
    (void)automation::checkedDivide(numerator, denominator);
    // Not reached: one of the checked steps has raised.
    automation::raise(automation::RuntimeError::Overflow);
}

void Compensation::apply(const double* v, std::size_t count, double* out, std::size_t keep) const {
    if (count == 0) {
        automation::raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    const std::size_t u = count - 1;
    if (u > kMaxUpperBound) {
        automation::raise(automation::RuntimeError::Overflow);
    }
    const double d = automation::checkedSubtract(v[u], thermistor);
    const std::size_t limit = std::min({u, biasSlopes.size(), gainSlopes.size()});
    const double* bs = biasSlopes.data();
    const double* gs = gainSlopes.data();
    for (std::size_t i = 0; i < limit; ++i) {
        const double numerator = d * bs[i] + v[i];
        const double denominator = 1.0 - d * gs[i];
        const double q = numerator / denominator;
        // q finite and denominator finite: no step overflowed, divided by
        // zero or met a NaN (a non-finite numerator or a zero denominator
        // leaves q non-finite).
        if (!(std::isfinite(q) && std::isfinite(denominator))) [[unlikely]] {
            raiseFailure(d, v[i], bs[i], gs[i]);
        }
        if (i < keep) {
            out[i] = q;
        }
    }
    if (limit < u) [[unlikely]] {
        // The slopes end before the values do: the numerator of the first
        // channel without a gain slope is still formed, as the slopes are read
        // in that order.
        if (limit < biasSlopes.size()) {
            (void)automation::checkedAdd(automation::checkedMultiply(d, bs[limit]), v[limit]);
        }
        automation::raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    for (std::size_t i = u; i < keep; ++i) {
        out[i] = i == u ? v[u] : 0.0;
    }
}

} // namespace veltrox
