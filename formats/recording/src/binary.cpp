/*
 * Refuses a byte count that leaves a remainder over the sample size, reporting both; the zero test
 * keeps the remainder from dividing by zero.
 */
#include <recording/binary.hpp>

namespace recording {

Problem checkBinaryLength(std::uint64_t bytes, const BinaryShape& shape) noexcept {
    Problem problem;
    const std::size_t sample = shape.sampleBytes();
    if (sample != 0 && bytes % sample != 0) {
        problem.fault = Fault::BinaryLength;
        problem.found = bytes;
        problem.allowed = Widths::exactly(sample);
    }
    return problem;
}

} // namespace recording
