// What the tests of veltrox convert's parts share: a folder of their own,
// files in it, and a FIFO fed piece by piece from a thread, pausing between
// pieces so that the reader finds the pipe idle there.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    Feeder(const Folder& folder, std::vector<std::string> pieces,
           std::chrono::milliseconds pause = std::chrono::milliseconds(20))
        : path_(folder.path("fifo")) {
        std::signal(SIGPIPE, SIG_IGN); // a reader that stops early ends the writes
        ::mkfifo(path_.c_str(), 0600);
        thread_ = std::thread([this, pieces = std::move(pieces), pause] {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            for (const std::string& piece : pieces) {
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
    ~Feeder() { thread_.join(); }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::thread thread_;
};

} // namespace convert_parts
