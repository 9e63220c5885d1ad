/*
 * Compares a path about to be written with each input and returns a refusal naming the first
 * match.
 */
#include "input_files.hpp"

#include <files/file_replacement.hpp>

namespace pendraview {

std::string ReplacedInput(const std::string& path, const std::vector<InputFile>& inputs) {
    for (const InputFile& input : inputs) {
        // An empty path or a negative descriptor is not compared; either match is enough.
        const bool same = (!input.path.empty() && files::wouldReplace(path, input.path)) ||
                          (input.fd >= 0 && files::wouldReplace(path, input.fd));
        if (same) {
            return path + " names the same file as " + input.what +
                   ": writing it would destroy what is read";
        }
    }
    return {};
}

} // namespace pendraview
