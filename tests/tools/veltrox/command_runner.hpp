// Runs the veltrox command as a user does: arguments, bytes on standard
// input, and what comes back on standard output and standard error with the
// exit status.  A Child keeps its pipes open for tests that talk to a
// running command a line at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace command_testing {

struct Result {
    int status = -1; // the exit status; -1 when the command was killed
    std::string out;
    std::string err;
    long peakResidentKiB = 0; // the command's peak resident memory, as seen while it ran
};

// The path of the veltrox command under test.
std::string veltroxPath();

class Child {
public:
    // Starts the program with arguments; env entries NAME=VALUE are added.
    // A launcher (a program and its arguments, such as prlimit) runs it.
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {},
          const std::vector<std::string>& launcher = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void write(const std::string& bytes);
    void closeInput();
    // Reads standard output until it ends with a line feed; nothing when the
    // timeout passes first.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Closes standard input, reads everything left and waits for the end.
    Result finish();
    // Reads everything until both outputs end and waits for the end, leaving
    // standard input to whoever writes it.
    Result collect();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string pendingOut_;
};

// A folder of its own for one test, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string root_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
bool exists(const std::string& path);
// A shipped example file, by its path below examples/.
std::string example(const std::string& name);

// Runs veltrox with standard error on a terminal of its own (a pseudo
// terminal) and standard input and output on /dev/null; returns what the
// terminal showed as err.
Result runOnTerminal(const std::vector<std::string>& arguments);

// Runs veltrox with arguments and input to its end.
Result run(const std::vector<std::string>& arguments, const std::string& input = {},
           const std::vector<std::string>& env = {});

// Runs a Python script of the tests with Debian's /usr/bin/python3 (and its
// python3-* packages); returns its standard output, its wait status in status.
std::string runPython(const std::string& script, const std::vector<std::string>& arguments,
                      int& status);

// Runs veltrox as run() does, with no file it writes allowed to grow beyond
// bytes, started as a shell starts it (SIGXFSZ at its default action): veltrox
// must see a write past that fail with "File too large", as on a full disk.
Result runWithFileSizeLimit(std::uint64_t bytes, const std::vector<std::string>& arguments,
                            const std::string& input = {});

} // namespace command_testing
