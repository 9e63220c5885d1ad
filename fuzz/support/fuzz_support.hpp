// What the harnesses share: a scratch file per process, the example files and
// the one rule for what a harness may let escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include <automation/error.hpp>

namespace fuzzing {

// A property the harness checks does not hold: report it as a finding.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz harness: %s\n", what.c_str());
    std::abort();
}

// A file in the temporary folder that only this process uses, removed when
// the process ends normally.
class ScratchFile {
public:
    explicit ScratchFile(std::string_view suffix) {
        const char* folder = std::getenv("TMPDIR");
        path_ = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                "/veltrox-fuzz-" + std::to_string(::getpid()) + "-" + std::string(suffix);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { std::remove(path_.c_str()); }

    const std::string& Path() const noexcept { return path_; }

    void Write(const std::uint8_t* data, std::size_t size) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            Fail("cannot write the scratch file " + path_);
        }
    }

    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string path_;
};

// An example file of the source tree, by its name under examples/.
inline std::string ExampleFile(std::string_view name) {
    return std::string(VELTROX_SOURCE_DIR) + "/examples/" + std::string(name);
}

// Runs step; the library's own errors are expected answers to hostile input,
// anything else escaping (another exception type) is a finding.
template <class Step>
bool Attempt(Step&& step) {
    try {
        step();
        return true;
    } catch (const automation::Error&) {
        return false;
    }
}

} // namespace fuzzing
