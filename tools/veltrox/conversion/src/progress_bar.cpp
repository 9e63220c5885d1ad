/*
 * Draws a one-line bar by overwriting it with carriage returns; whether anything is shown is
 * settled in the constructor, and finish() wipes the line.
 */
#include "progress_bar.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace veltrox_cli {

ProgressBar::ProgressBar(std::optional<std::uint64_t> total) {
    // A total that is unknown or zero leaves the bar inactive, so update() and finish() print
    // nothing.
    active_ = total.has_value() && *total > 0 && ::isatty(STDERR_FILENO) != 0;
    total_ = total.value_or(0);
}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::update(std::uint64_t done) {
    if (!active_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) {
        return;
    }
    last_ = now;
    draw(done);
}

void ProgressBar::draw(std::uint64_t done) {
    constexpr int kWidth = 40;
    // Capped at 1.0 so that the count of dots below cannot go negative; a share of 0.75 gives 30
    // '#' and 10 '.'.
    const double share =
        done >= total_ ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
    const int filled = static_cast<int>(share * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %.1f of %.1f MB", bar.c_str(),
                 static_cast<int>(share * 100.0), static_cast<double>(done) / 1e6,
                 static_cast<double>(total_) / 1e6);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (active_) {
        std::fprintf(stderr, "\r%*s\r", 72, "");
        std::fflush(stderr);
        // Makes the destructor's call, and any later update(), do nothing.
        active_ = false;
    }
}

} // namespace veltrox_cli
