// Rows of a batch shared out among threads (internal).
#pragma once

#include <cstddef>

#include "sample_kernel.hpp"

namespace veltrox::detail {

// The number of threads a batch of samples rows runs on when the caller asks
// for threads (0: one per hardware thread): never more than leaves each
// thread a few thousand rows, since starting a thread costs about as much as
// converting that many; at least 1.
std::size_t ThreadsForRows(unsigned threads, std::size_t samples);

// Converts samples rows at in into rows at out as ConvertRows does without
// splitFirst (kernel.bias and kernel.columns set), on workers threads, each
// taking one contiguous run of rows with working space of its own.  Every
// row gets exactly the bits one thread gives it.  When rows fail, the error
// of the first failing row is raised (named from kernel.firstRow when
// annotate), after every thread has ended; the rows before it hold their
// results.
void ConvertRowsInParallel(const SampleKernel& kernel, const double* in, double* out,
                           std::size_t samples, std::size_t workers, bool annotate);

} // namespace veltrox::detail
