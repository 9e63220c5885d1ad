// The "saturated" column of a recording of forces and torques, as `veltrox
// convert --flag-saturation` writes it (1 for a saturated sample, else 0):
// found by its name in the header and read from each sample's line with
// the recording format's own row reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <recording/layout.hpp>

namespace pendraview {

class SaturatedColumn {
public:
    SaturatedColumn();

    // Each line until the samples start (the header, or the first sample).
    void Start(std::string_view line);
    // Whether the header named a "saturated" column.
    bool Present() const noexcept { return present_; }
    // The flag of a sample's line; a message for a field that is not 0 or 1.
    std::optional<std::string> Read(std::string_view line, std::uint64_t lineNumber,
                                    bool& saturated) const;

private:
    recording::StartReader start_;
    recording::Layout layout_;
    bool started_ = false;
    bool present_ = false;
};

} // namespace pendraview
