// A whole recording read the way its readers read one: the start line by
// line, then the rest as blocks of whole lines cut at any chunk size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <recording/recording.hpp>

namespace recording_test {

struct Reading {
    std::vector<std::vector<double>> samples;
    std::vector<std::string> times;
    std::vector<std::uint64_t> lines; // of each sample, from 1
    recording::Layout layout;
    std::string error; // "line N: what", empty when all was read
};

// Reads text in pieces of chunk bytes (0: all at once).
Reading readRecording(std::string_view text, const recording::Shape& shape, std::size_t chunk = 0);

} // namespace recording_test
