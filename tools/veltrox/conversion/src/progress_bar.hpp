// A progress bar on standard error, drawn only when standard error is a
// terminal and the amount of input is known; redrawn at most ten times a
// second, so that it costs nothing worth measuring.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace veltrox_cli {

class ProgressBar {
public:
    explicit ProgressBar(std::optional<std::uint64_t> total);
    ~ProgressBar();
    void update(std::uint64_t done);
    // Clears the bar's line.
    void finish();

private:
    void draw(std::uint64_t done);
    bool active_ = false;
    std::uint64_t total_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace veltrox_cli
