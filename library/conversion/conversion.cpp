/*
 * Defines the per-sample conversion, bias and matrix-product entry points, each of which throws
 * std::logic_error without reading its arguments or changing the calibration.
 */
#include <stdexcept>

#include "conversion/calibration.hpp"
#include "conversion/matrix_vector.hpp"

namespace veltrox {

automation::Variant Calibration::ConvertToFT(const automation::Variant&, std::string_view,
                                             std::string_view) {
    throw std::logic_error("not implemented yet");
}
// The throw comes before any write, so out keeps its previous contents.
void Calibration::ConvertToFT(std::span<const double>, std::span<double>, std::string_view,
                              std::string_view) {
    throw std::logic_error("not implemented yet");
}
// The stored bias and the cached matrix stay as they were.
void Calibration::Bias(const automation::Variant&) { throw std::logic_error("not implemented yet"); }
void Calibration::ClearBias() { throw std::logic_error("not implemented yet"); }

namespace mdlPublic {
std::vector<double> MatrixTimesVector(const Matrix&, std::span<const double>) {
    throw std::logic_error("not implemented yet");
}
} // namespace mdlPublic

} // namespace veltrox
