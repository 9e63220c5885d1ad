/*
 * Each temperature compensation member defined here throws std::logic_error at once, so a call
 * yields no value and changes nothing in the calibration.
 */
#include <stdexcept>

#include "conversion/calibration.hpp"

namespace veltrox {

bool Calibration::TempCompAvailable() const { throw std::logic_error("not implemented yet"); }
bool Calibration::TempCompEnabled() const { throw std::logic_error("not implemented yet"); }
void Calibration::LetTempCompEnabled(bool) { throw std::logic_error("not implemented yet"); }
double Calibration::BiasSlopes(std::int16_t) const { throw std::logic_error("not implemented yet"); }
double Calibration::GainSlopes(std::int16_t) const { throw std::logic_error("not implemented yet"); }
double Calibration::Thermistor() const { throw std::logic_error("not implemented yet"); }
// The throw comes before the span is touched, so the caller's values stay as passed, and an empty
// span throws too.
void Calibration::CompensateTemperature(std::span<double>) const {
    throw std::logic_error("not implemented yet");
}

} // namespace veltrox
