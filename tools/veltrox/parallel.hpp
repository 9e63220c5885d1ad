// Runs a job on several threads at once: job(0) on the calling thread,
// job(1) ... job(n - 1) on threads that live for this call.  The first
// exception of the lowest-numbered job is rethrown after all have ended.
#pragma once

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace veltrox_cli {

template <class Job>
void runInParallel(std::size_t n, Job&& job) {
    std::vector<std::exception_ptr> failures(n);
    const auto run = [&](std::size_t i) {
        try {
            job(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(n > 0 ? n - 1 : 0);
    for (std::size_t i = 1; i < n; ++i) {
        threads.emplace_back(run, i);
    }
    if (n > 0) {
        run(0);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::exception_ptr& f : failures) {
        if (f) {
            std::rethrow_exception(f);
        }
    }
}

} // namespace veltrox_cli
