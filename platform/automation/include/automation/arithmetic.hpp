// IEEE double arithmetic that raises the run time's errors instead of
// producing an infinity or a NaN.
#pragma once

#include <cmath>

#include <automation/error.hpp>

namespace automation {

// Raises when x is not finite: an infinity is 6 "Overflow", a NaN 5 "Invalid
// procedure call or argument".
inline double checkedResult(double x) {
    if (!std::isfinite(x)) [[unlikely]] {
        raise(std::isnan(x) ? RuntimeError::InvalidProcedureCall : RuntimeError::Overflow);
    }
    return x;
}

// A finite operand is required everywhere: NaN or infinite inputs are invalid.
inline double checkedOperand(double x) {
    if (!std::isfinite(x)) [[unlikely]] {
        raise(RuntimeError::InvalidProcedureCall);
    }
    return x;
}

// 11 "Division by zero" for x / 0 with x nonzero; 6 "Overflow" for 0 / 0, as the run time reports
// it.
inline double checkedDivide(double a, double b) {
    if (b == 0.0) [[unlikely]] {
        raise(a == 0.0 ? RuntimeError::Overflow : RuntimeError::DivisionByZero);
    }
    return checkedResult(checkedOperand(a) / checkedOperand(b));
}

inline double checkedMultiply(double a, double b) {
    return checkedResult(checkedOperand(a) * checkedOperand(b));
}

inline double checkedAdd(double a, double b) {
    return checkedResult(checkedOperand(a) + checkedOperand(b));
}

inline double checkedSubtract(double a, double b) {
    return checkedResult(checkedOperand(a) - checkedOperand(b));
}

} // namespace automation
