/*
 * Starts the veltrox command as a child process and gathers its output, exit status and peak
 * memory for tests, with helpers for temporary folders, files, a pseudo terminal and Python
 * scripts. A Child wires three pipes at construction; input goes through write and closeInput,
 * while readLine and collect share pendingOut_, so bytes read past one line are not lost to the
 * next reader. collect drains both outputs before it reaps the process and resets pid_, which
 * tells the destructor that nothing is left to kill. run and runWithFileSizeLimit both go through
 * runChild, which writes and reads at the same time.
 */
#include "command_runner.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace command_testing {
namespace {

// The high-water mark of a running process's resident memory (VmHWM), in
// KiB; 0 once it has ended.  The resource usage wait4 reports would count
// the memory of this process too: a child made by posix_spawn starts out in
// its parent's memory.
long peakResident(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number follows the six characters of the label: strtol skips the blanks and stops at
        // the unit, so "VmHWM:   5120 kB" gives 5120.
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

} // namespace

std::string veltroxPath() {
    return VELTROX_COMMAND_PATH;
}

Child::Child(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
             const std::vector<std::string>& launcher) {
    std::signal(SIGPIPE, SIG_IGN); // a command that stops reading must not end the test
    int in[2], out[2], err[2];
    // Close-on-exec keeps the child from inheriting the pipe ends it has no use for. If it held a
    // copy of in[1], closing in_ here would never give it an end of input. The copies that dup2
    // makes on 0, 1 and 2 do not carry the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argvText = launcher;
    argvText.push_back(veltroxPath());
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of argvText, so argvText must not grow or change from here
    // until the spawn; envp depends on envText in the same way.
    for (std::string& a : argvText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        envText.emplace_back(*e);
    }
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envText) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // No PATH search is done, so argv[0] has to be a path, the launcher's when there is one. The
    // error comes back as the return value, not in errno.
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The child has its own copies by now. The parent must then drop the child's ends: with out[1]
    // or err[1] still open here, collect would wait forever for the end of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) {
        throw std::runtime_error(std::string("cannot start veltrox: ") + std::strerror(rc));
    }
}

Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed process and closes the pipes; the result is dropped.
        finish();
    }
}

// Loops because a pipe may take only part of the bytes, and blocks while the pipe is full. Large
// input therefore needs someone reading the output meanwhile, as runChild arranges.
void Child::write(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(in_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // the command has stopped reading
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void Child::closeInput() {
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
}

// Returns the line with its line feed. With "a\nbc" pending it returns "a\n" and keeps "bc" for
// the next call or for collect. An end of output before a line feed also gives nothing, and the
// partial line stays pending.
std::optional<std::string> Child::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t nl = pendingOut_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pendingOut_.substr(0, nl + 1);
            pendingOut_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd p{out_, POLLIN, 0};
        // A timeout or an interrupting signal goes back to the top, where the deadline decides;
        // the wait never restarts at its full length.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            return std::nullopt;
        }
        pendingOut_.append(buffer, static_cast<std::size_t>(n));
    }
}

Result Child::finish() {
    closeInput();
    return collect();
}

Result Child::collect() {
    Result r;
    // What readLine read ahead comes first, so the output keeps its order.
    r.out = std::move(pendingOut_);
    pendingOut_.clear();
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        // Sampled before each wait, because the figure is gone once the process ends. Samples of
        // 4000, 5200 and 0 leave 5200.
        r.peakResidentKiB = std::max(r.peakResidentKiB, peakResident(pid_));
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive with bytes still in the pipe, so it leads to a read as well;
            // only a read without bytes closes the end.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[65536];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else {
                    ::close(fds[i].fd);
                    // poll skips entries with a negative descriptor, so the other output can go on
                    // alone.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    out_ = err_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TempFolder::TempFolder() {
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrox-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure without throwing, as a destructor needs.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::string example(const std::string& name) {
    const char* root = std::getenv("VELTROX_EXAMPLES");
    return std::string(root != nullptr ? root : VELTROX_EXAMPLES_FALLBACK) + "/" + name;
}

// Only err and status are filled in. The terminal's default settings turn each line feed into CR
// LF, so err holds "\r\n" at line ends.
Result runOnTerminal(const std::vector<std::string>& arguments) {
    Result r;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo terminal");
    }
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, null, 0);
    posix_spawn_file_actions_adddup2(&actions, null, 1);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    std::vector<std::string> argvText{veltroxPath()};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The slave must be closed here too: while this process holds it open, the read loop below
    // would not see the last writer go.
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    ::close(null);
    if (rc != 0) {
        ::close(master);
        throw std::runtime_error("cannot start veltrox");
    }
    // The terminal's output until the last writer closes it (EIO then).
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            r.err.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

namespace {

Result runChild(Child& child, const std::string& input) {
    // Feed the input on a thread of its own while the output is read, so
    // that neither pipe fills up and blocks the other.
    std::thread writer([&] {
        // The two threads touch different members: the writer uses in_, collect the outputs,
        // pendingOut_ and pid_. Closing after the write gives the command its end of input,
        // without which collect might never return.
        child.write(input);
        child.closeInput();
    });
    Result r = child.collect();
    writer.join();
    return r;
}

} // namespace

Result run(const std::vector<std::string>& arguments, const std::string& input,
           const std::vector<std::string>& env) {
    Child child(arguments, env);
    return runChild(child, input);
}

Result runWithFileSizeLimit(std::uint64_t bytes, const std::vector<std::string>& arguments,
                            const std::string& input) {
    // Started as from a shell, with the signal's default action (which ends
    // a process at the limit): the program itself turns it into a failed
    // write.  The disposition is inherited by the programs started here.
    std::signal(SIGXFSZ, SIG_DFL);
    // "--" ends prlimit's own options, so veltrox's are left alone. prlimit then becomes veltrox
    // by exec, so the process id and exit status are veltrox's.
    Child child(arguments, {}, {"/usr/bin/prlimit", "--fsize=" + std::to_string(bytes), "--"});
    return runChild(child, input);
}

} // namespace command_testing

namespace command_testing {

std::string runPython(const std::string& script, const std::vector<std::string>& arguments,
                      int& status) {
    // Single quotes keep a path with spaces, or an argument such as "t [us]", one word for the
    // shell.
    std::string command = "/usr/bin/python3 '" + script + "'";
    for (const std::string& a : arguments) {
        command += " '" + a + "'";
    }
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return {};
    }
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    // A wait status, not an exit code: a script that exits with 1 gives 256.
    status = ::pclose(pipe);
    return out;
}

} // namespace command_testing
