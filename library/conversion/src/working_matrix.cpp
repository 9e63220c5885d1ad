// The working matrix of a calibration and its cache.
//
// With C the calibration matrix (axes × gauges, C(i, j) = value j of axis i ÷
// its scale), Tb the combined matrix of BasicTransforms, Tu that of
// ToolTransforms and S the diagonal matrix of unit scales (sF on force rows,
// sT on torque rows), the working matrix is
//
//     W = S × Tu × Tb × C
//
// where Tb and Tu take part only for a calibration with exactly six axes
// (rows Fx, Fy, Fz, Tx, Ty, Tz) and Tu only when ToolTransforms is not empty.
// The transforms work in the calibration's own units; the units are scaled
// last, row by row, so that a torque row that gained force × distance terms
// is converted as a torque.  Every element is finite: the arithmetic raises
// the run time's error instead of leaving an infinity or a NaN.
#include <string>
#include <utility>

#include <automation/arithmetic.hpp>
#include <automation/error.hpp>
#include <veltrox/calibration.hpp>

#include "axes.hpp"
#include "errors.hpp"
#include "matrix_procedures.hpp"
#include "sample_kernel.hpp"
#include "tool_transform_internals.hpp"
#include "units.hpp"

namespace veltrox {

namespace {

// Axis kind: a name whose first character is a capital F is a force axis.
bool isForceAxis(const std::string& name) {
    return !name.empty() && name.front() == 'F';
}

} // namespace

// C(i, j) = GetValue(j) / GetScale of axis i + 1.  No axes or no gauges is
// the run time's Subscript out of range (an array 0 to -1 cannot be
// allocated); a scale of 0 is its Division by zero (or Overflow for 0 / 0).
//
// An axis with fewer values than gauges makes GetValue fail with Subscript
// out of range.  The lists are looked at before C is allocated: when one is
// short, the elements are computed in the same order without being stored,
// which raises the same error (or an earlier division's) without allocating
// axes × NumGages elements, a size the file could make as large as it likes.
Matrix Calibration::GetCalMatrix() const {
    const automation::ComPtr<veltrox::Axes> axes = axes_;
    const std::size_t rows = axes->size();
    if (rows == 0 || numGages_ <= 0) {
        automation::raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    const auto gauges = static_cast<std::size_t>(numGages_);
    const auto element = [](const Axis& axis, std::size_t j) {
        return automation::checkedDivide(axis.GetValue(static_cast<std::int16_t>(j)),
                                         axis.GetScale());
    };
    bool everyListComplete = true;
    for (std::size_t i = 0; i < rows && everyListComplete; ++i) {
        everyListComplete = axes->ItemAt(i + 1)->Values().size() >= gauges;
    }
    if (!everyListComplete) {
        for (std::size_t i = 0; i < rows; ++i) {
            const automation::ComPtr<Axis> axis = axes->ItemAt(i + 1);
            for (std::size_t j = 0; j < gauges; ++j) {
                static_cast<void>(element(*axis, j));
            }
        }
        automation::raise(automation::RuntimeError::SubscriptOutOfRange);
    }
    Matrix c(rows, gauges);
    for (std::size_t i = 0; i < rows; ++i) {
        const automation::ComPtr<Axis> axis = axes->ItemAt(i + 1);
        for (std::size_t j = 0; j < gauges; ++j) {
            c(i, j) = element(*axis, j);
        }
    }
    return c;
}

// TorqueFactor(CalTorqueUnits) / (DistFactor(CalDistUnits) × ForceFactor(CalForceUnits)),
// the factors looked up in the order force, distance, torque.  An empty unit
// name reaches its factor function, which raises errBadUnits.
double Calibration::TorquePerForceDist() const {
    std::string force = calForceUnits_;
    std::string dist = calDistUnits_;
    std::string torque = calTorqueUnits_;
    const double forceFactor = mdlPublic::ForceFactor(force);
    const double distFactor = mdlPublic::DistFactor(dist);
    const double torqueFactor = mdlPublic::TorqueFactor(torque);
    return automation::checkedDivide(torqueFactor,
                                     automation::checkedMultiply(distFactor, forceFactor));
}

Matrix Calibration::BuildWorkingMatrix(std::string_view forceUnits,
                                       std::string_view torqueUnits) const {
    return Guard([&]() -> Matrix {
        std::string f(forceUnits.empty() ? std::string_view(forceUnits_) : forceUnits);
        std::string t(torqueUnits.empty() ? std::string_view(torqueUnits_) : torqueUnits);

        Matrix m = GetCalMatrix();
        const automation::ComPtr<veltrox::Axes> axes = axes_;
        if (axes->size() == 6) {
            const double k = TorquePerForceDist();
            m = mdlPublic::MatrixTimesMatrix(internalsOf(basicTransforms_).CombinedMatrix(k), m);
            if (toolTransforms_->Count() > 0 && axes->size() == 6) {
                const double k2 = TorquePerForceDist();
                m = mdlPublic::MatrixTimesMatrix(internalsOf(toolTransforms_).CombinedMatrix(k2),
                                                 m);
            }
        }

        // Unit scales: factor(requested) / factor(calibration's), the
        // calibration's unit looked up first.  A calibration without units of
        // a kind is not rescaled in that kind, and the requested name of that
        // kind is not checked.
        double sF = 1.0;
        double sT = 1.0;
        if (!calForceUnits_.empty()) {
            std::string cal = calForceUnits_;
            const double calFactor = mdlPublic::ForceFactor(cal);
            sF = automation::checkedDivide(mdlPublic::ForceFactor(f), calFactor);
        }
        if (!calTorqueUnits_.empty()) {
            std::string cal = calTorqueUnits_;
            const double calFactor = mdlPublic::TorqueFactor(cal);
            sT = automation::checkedDivide(mdlPublic::TorqueFactor(t), calFactor);
        }
        for (std::size_t i = 0; i < m.rows(); ++i) {
            const double s = isForceAxis(axes->ItemAt(i + 1)->Name()) ? sF : sT;
            for (std::size_t j = 0; j < m.columns(); ++j) {
                m(i, j) = automation::checkedMultiply(m(i, j), s);
            }
        }
        return m;
    });
}

// The key is the pair of unit names exactly as ConvertToFT resolved them
// (before any respelling, so "lbf" and "lb" are different keys) and the dirty
// flag.  A failed build leaves the four cache fields as they were.
const Matrix& Calibration::CachedWorkingMatrix(std::string_view forceUnits,
                                               std::string_view torqueUnits) {
    if (MatrixCacheValid(forceUnits, torqueUnits)) {
        return workingMatrix_;
    }
    Matrix w = BuildWorkingMatrix(forceUnits, torqueUnits);
    std::vector<double> columns = detail::ColumnsOf(w);
    std::string f(forceUnits);
    std::string t(torqueUnits);
    // Nothing below can fail.
    workingMatrix_ = std::move(w);
    workingColumns_ = std::move(columns);
    matrixDirty_ = false;
    matrixForceUnits_ = std::move(f);
    matrixTorqueUnits_ = std::move(t);
    return workingMatrix_;
}

// A freshly built matrix; the cache is neither read nor written.
automation::Variant Calibration::GetMatrix(std::string_view forceUnits,
                                           std::string_view torqueUnits) {
    return automation::Variant::fromArray(toSafeArray(BuildWorkingMatrix(forceUnits, torqueUnits)));
}

} // namespace veltrox
