// The files pendra-view reads (its input, the calibration, the script):
// nothing it writes (a recording, a picture, the samples) may take their
// place, or what is read would be destroyed.
#pragma once

#include <string>
#include <vector>

namespace pendraview {

struct InputFile {
    std::string what; // how a message names it: "the input data.csv", "standard input", ...
    std::string path; // empty when it is read through fd alone
    int fd = -1;      // an open descriptor of it (standard input), or -1
};

// Empty when writing path replaces none of inputs; otherwise the message
// that refuses it.
std::string ReplacedInput(const std::string& path, const std::vector<InputFile>& inputs);

} // namespace pendraview
