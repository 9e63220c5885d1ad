#include <stdexcept>

#include "conversion/calibration.hpp"

namespace veltrox {

void Calibration::ConvertBatch(std::span<const double>, std::size_t, std::span<double>,
                               std::string_view, std::string_view) {
    throw std::logic_error("not implemented yet");
}

} // namespace veltrox
