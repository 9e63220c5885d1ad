// What the tests of veltrox convert's parts share: a folder of their own,
// files in it, and a FIFO fed piece by piece from a thread, pausing between
// pieces so that the reader finds the pipe idle there.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert_parts {

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "convert-parts-XXXXXX");
        root_ = ::mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(root_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

private:
    std::string root_;
};

// A FIFO in folder whose writer, on a thread of its own, writes pieces with
// a pause after each; the reader opens the path.  The writer stops when the
// reader closes its end.
class Feeder {
public:
    // holdAfterFirst: after the first piece the writer waits for go(), so
    // that the reader surely finds the pipe idle there, however busy the
    // machine.
    Feeder(const Folder& folder, std::vector<std::string> pieces,
           std::chrono::milliseconds pause = std::chrono::milliseconds(20),
           bool holdAfterFirst = false)
        : path_(folder.path("fifo")) {
        std::signal(SIGPIPE, SIG_IGN); // a reader that stops early ends the writes
        ::mkfifo(path_.c_str(), 0600);
        if (!holdAfterFirst) {
            go();
        }
        thread_ = std::thread(
            [this, pieces = std::move(pieces), pause, released = released_.get_future()] {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
                bool first = true;
                for (const std::string& piece : pieces) {
                    if (!first) {
                        released.wait();
                    }
                    first = false;
                    std::size_t done = 0;
                    while (done < piece.size()) {
                        const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
                        if (n <= 0) {
                            break;
                        }
                        done += static_cast<std::size_t>(n);
                    }
                    std::this_thread::sleep_for(pause);
                }
                ::close(fd);
            });
    }
    ~Feeder() {
        go();
        thread_.join();
    }
    // Lets a writer held after its first piece go on.
    void go() {
        if (!releasedOnce_) {
            releasedOnce_ = true;
            released_.set_value();
        }
    }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::promise<void> released_;
    bool releasedOnce_ = false;
    std::thread thread_;
};

} // namespace convert_parts
