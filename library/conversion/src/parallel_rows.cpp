// Rows of a batch shared out among threads.  Each thread converts one run of
// consecutive rows with its own copy of the kernel and its own working space;
// the working matrix and the prepared bias are only read.  The threads live
// for one call and are joined before it returns.
#include "parallel_rows.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace veltrox::detail {
namespace {

// Below this many rows a thread costs more than it saves.
constexpr std::size_t kMinRowsPerThread = 4096;

} // namespace

std::size_t ThreadsForRows(unsigned threads, std::size_t samples) {
    std::size_t wanted = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    wanted = std::min(wanted, samples / kMinRowsPerThread);
    return std::max<std::size_t>(wanted, 1);
}

void ConvertRowsInParallel(const SampleKernel& kernel, const double* in, double* out,
                           std::size_t samples, std::size_t workers, bool annotate) {
    workers = std::max<std::size_t>(1, std::min(workers, samples));
    struct Run {
        SampleKernel kernel;
        std::vector<double> work;
        std::size_t first = 0;
        std::size_t rows = 0;
        std::exception_ptr failure;
    };
    std::vector<Run> runs(workers);
    const std::size_t base = samples / workers;
    const std::size_t extra = samples % workers;
    std::size_t next = 0;
    for (std::size_t w = 0; w < workers; ++w) {
        Run& run = runs[w];
        run.first = next;
        run.rows = base + (w < extra ? 1 : 0);
        next += run.rows;
        run.kernel = kernel;
        run.kernel.firstRow = kernel.firstRow + run.first;
        if (kernel.work != nullptr) {
            run.work.assign(kernel.gauges, 0.0);
            run.kernel.work = run.work.data();
        }
    }

    const auto convert = [&](Run& run) {
        try {
            ConvertRows(run.kernel, in + run.first * kernel.channels, out + run.first * kernel.axes,
                        run.rows, false, nullptr, nullptr, annotate);
        } catch (...) {
            run.failure = std::current_exception();
        }
    };

    // This thread takes the first run; a thread that cannot be started leaves
    // its run to this thread as well.
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    std::vector<Run*> here{&runs[0]};
    for (std::size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(convert, std::ref(runs[w]));
        } catch (...) {
            here.push_back(&runs[w]);
        }
    }
    for (Run* run : here) {
        convert(*run);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Runs are in row order, and each stops at its own first failing row.
    for (const Run& run : runs) {
        if (run.failure) {
            std::rethrow_exception(run.failure);
        }
    }
}

} // namespace veltrox::detail
