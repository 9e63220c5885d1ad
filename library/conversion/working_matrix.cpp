/*
 * Each matrix member defined here throws std::logic_error at once, before it reads or changes any
 * state of the calibration.
 */
#include <stdexcept>

#include "conversion/calibration.hpp"

namespace veltrox {

Matrix Calibration::GetCalMatrix() { throw std::logic_error("not implemented yet"); }
double Calibration::TorquePerForceDist() { throw std::logic_error("not implemented yet"); }
Matrix Calibration::BuildWorkingMatrix(std::string_view, std::string_view) {
    throw std::logic_error("not implemented yet");
}
// No reference is ever returned: control leaves by the exception whichever unit names are passed,
// empty ones included.
const Matrix& Calibration::CachedWorkingMatrix(std::string_view, std::string_view) {
    throw std::logic_error("not implemented yet");
}
automation::Variant Calibration::GetMatrix(std::string_view, std::string_view) {
    throw std::logic_error("not implemented yet");
}

} // namespace veltrox
