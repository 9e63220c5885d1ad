// Replacing a file's content: what each kind of path becomes, what is kept
// (mode, owner, links, other names), what is refused before any byte is
// written, and what an abandoned replacement leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <files/file_replacement.hpp>

#include "without_privileges.hpp"

namespace {

namespace fs = std::filesystem;
using files::FileReplacement;
using files::ReplacementMethod;

struct stat statusOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

std::string contentOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& p, const std::string& text, mode_t mode = 0644) {
    std::ofstream(p, std::ios::binary) << text;
    ::chmod(p.c_str(), mode);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

using testing_support::withoutPrivileges;

class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "file-replacement-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Reachable by the unprivileged user of withoutPrivileges.
        ::chmod(dir.c_str(), 0755);
    }
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_symlink() && entry.is_directory()) {
                ::chmod(entry.path().c_str(), 0755);
            }
        }
        fs::remove_all(dir);
    }
    // The names in folder (the test's own by default), sorted.
    std::vector<std::string> names(const fs::path& folder = {}) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder.empty() ? dir : folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Whether the test's folder takes files without a name (O_TMPFILE).
    bool unnamedFilesHere() const {
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }

    fs::path dir;
};

// What each kind of path becomes once a replacement is written and
// committed.  prepare makes the path's surroundings and returns the path to
// write; check looks at the result.
struct Case {
    const char* what;
    std::function<fs::path(const fs::path& dir)> prepare;
    ReplacementMethod method;
    std::function<void(const fs::path& dir)> check;
};

TEST_F(FileReplacementTest, EachKindOfPathIsWrittenAsItNeeds) {
    const std::string text = "new content\n";
    const mode_t fresh = 0666 & ~currentUmask();
    const std::vector<Case> cases = {
        {"a new name", [](const fs::path& d) { return d / "new.txt"; }, ReplacementMethod::Rename,
         [&](const fs::path& d) {
             EXPECT_EQ(contentOf(d / "new.txt"), text);
             EXPECT_EQ(statusOf(d / "new.txt").st_mode, S_IFREG | fresh);
         }},
        {"a regular file keeps its mode 0600",
         [](const fs::path& d) {
             writeText(d / "private.txt", "old content, longer than the new\n", 0600);
             return d / "private.txt";
         },
         ReplacementMethod::Rename,
         [&](const fs::path& d) {
             EXPECT_EQ(contentOf(d / "private.txt"), text);
             EXPECT_EQ(statusOf(d / "private.txt").st_mode, S_IFREG | 0600);
         }},
        {"a link's target is replaced and the link kept",
         [](const fs::path& d) {
             fs::create_directories(d / "sub");
             writeText(d / "sub/real.txt", "old", 0640);
             fs::create_symlink("sub/real.txt", d / "hop");
             fs::create_symlink("hop", d / "link");
             return d / "link";
         },
         ReplacementMethod::Rename,
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link"));
             EXPECT_TRUE(fs::is_symlink(d / "hop"));
             EXPECT_EQ(contentOf(d / "sub/real.txt"), text);
             EXPECT_EQ(statusOf(d / "sub/real.txt").st_mode, S_IFREG | 0640);
             EXPECT_EQ(names(d / "sub"), std::vector<std::string>{"real.txt"});
         }},
        {"a link to a name not yet taken makes that file",
         [](const fs::path& d) {
             fs::create_symlink("later.txt", d / "dangling");
             return d / "dangling";
         },
         ReplacementMethod::Rename,
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "dangling"));
             EXPECT_EQ(contentOf(d / "later.txt"), text);
         }},
        {"a file with two names is written in place",
         [](const fs::path& d) {
             writeText(d / "first.txt", "old content, longer than the new\n", 0600);
             fs::create_hard_link(d / "first.txt", d / "second.txt");
             return d / "first.txt";
         },
         ReplacementMethod::CopyIn,
         [&](const fs::path& d) {
             EXPECT_EQ(contentOf(d / "first.txt"), text);
             EXPECT_EQ(contentOf(d / "second.txt"), text);
             EXPECT_EQ(statusOf(d / "first.txt").st_nlink, 2u);
             EXPECT_EQ(statusOf(d / "first.txt").st_ino, statusOf(d / "second.txt").st_ino);
         }},
        {"a character device is written through",
         [](const fs::path&) { return fs::path("/dev/null"); }, ReplacementMethod::Through,
         [](const fs::path&) { EXPECT_TRUE(S_ISCHR(statusOf("/dev/null").st_mode)); }},
        {"a link to a device is written through and kept",
         [](const fs::path& d) {
             fs::create_symlink("/dev/null", d / "discard");
             return d / "discard";
         },
         ReplacementMethod::Through,
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "discard"));
             EXPECT_TRUE(S_ISCHR(statusOf("/dev/null").st_mode));
         }},
    };
    // Each with a new file that has no name until the commit (where the
    // file system allows), and with one named from the start.
    for (const bool named : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ""));
            const fs::path folder =
                dir / ((named ? "named-" : "") + std::to_string(&c - cases.data()));
            fs::create_directories(folder);
            const fs::path path = c.prepare(folder);
            const struct stat devNull = statusOf("/dev/null");

            FileReplacement replacement(path.string(), {.named = named});
            ASSERT_FALSE(replacement.failed()) << replacement.error().message();
            EXPECT_EQ(replacement.method(), c.method);
            // Two writes: the content is what they wrote together.
            EXPECT_TRUE(replacement.write(text.substr(0, 4)));
            EXPECT_TRUE(replacement.write(text.substr(4)));
            EXPECT_TRUE(replacement.commit()) << replacement.error().message();
            EXPECT_TRUE(replacement.temporaryPath().empty());

            c.check(folder);
            // Nothing is left beside the file, and /dev/null is still itself.
            for (const std::string& name : names(folder)) {
                EXPECT_NE(name.front(), '.') << name;
            }
            EXPECT_EQ(statusOf("/dev/null").st_ino, devNull.st_ino);
            EXPECT_EQ(statusOf("/dev/null").st_rdev, devNull.st_rdev);
        }
}

// A large content written piece by piece arrives whole, by rename and by the
// copy into a file with two names alike.
TEST_F(FileReplacementTest, ALargeContentArrivesWhole) {
    std::string piece(64 << 10, '\0');
    for (std::size_t i = 0; i < piece.size(); ++i) {
        piece[i] = static_cast<char>('a' + i % 26);
    }
    constexpr int kPieces = 320; // 20 MiB
    writeText(dir / "single.bin", "old");
    writeText(dir / "linked.bin", "old");
    fs::create_hard_link(dir / "linked.bin", dir / "other.bin");
    for (const char* name : {"single.bin", "linked.bin"}) {
        SCOPED_TRACE(name);
        FileReplacement replacement((dir / name).string());
        for (int i = 0; i < kPieces; ++i) {
            piece[0] = static_cast<char>('0' + i % 10);
            ASSERT_TRUE(replacement.write(piece)) << replacement.error().message();
        }
        ASSERT_TRUE(replacement.commit()) << replacement.error().message();
        const std::string content = contentOf(dir / name);
        ASSERT_EQ(content.size(), piece.size() * kPieces);
        for (int i = 0; i < kPieces; ++i) {
            piece[0] = static_cast<char>('0' + i % 10);
            ASSERT_EQ(content.compare(piece.size() * i, piece.size(), piece), 0) << "piece " << i;
        }
    }
    EXPECT_EQ(contentOf(dir / "other.bin"), contentOf(dir / "linked.bin"));
    EXPECT_EQ(names(), (std::vector<std::string>{"linked.bin", "other.bin", "single.bin"}));
}

// The new file renamed over a regular file takes its owner too, where the
// process may give it one (root).
TEST_F(FileReplacementTest, ARootReplacementKeepsTheOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    const fs::path file = dir / "theirs.txt";
    writeText(file, "old", 0640);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "without a name");
        const ino_t before = statusOf(file).st_ino;
        EXPECT_FALSE(files::replaceFile(file.string(), "new", {.named = named}));
        const struct stat after = statusOf(file);
        EXPECT_NE(after.st_ino, before) << "not replaced by a rename";
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
        EXPECT_EQ(after.st_mode, S_IFREG | 0640);
        EXPECT_EQ(contentOf(file), "new");
        EXPECT_EQ(names(), std::vector<std::string>{"theirs.txt"});
    }
}

// A FIFO is written through: a reader gets every byte, also more than the
// pipe holds at once, and the FIFO stays one.
TEST_F(FileReplacementTest, AFifoIsWrittenThroughToItsReader) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    for (int i = 0; text.size() < (1 << 20); ++i) {
        text += std::to_string(i) + "\n";
    }
    std::string received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary); // waits for the writer
        std::ostringstream all;
        all << in.rdbuf();
        received = all.str();
    });
    FileReplacement replacement(fifo.string(), {.waitForReader = true});
    EXPECT_EQ(replacement.method(), ReplacementMethod::Through);
    EXPECT_TRUE(replacement.write(text.substr(0, 1000)));
    EXPECT_TRUE(replacement.write(text.substr(1000)));
    EXPECT_TRUE(replacement.commit()) << replacement.error().message();
    reader.join();
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
    EXPECT_TRUE(S_ISFIFO(statusOf(fifo).st_mode));
    EXPECT_EQ(names(), std::vector<std::string>{"pipe"});

    // Without a reader, and not asked to wait: refused at once.
    FileReplacement alone(fifo.string());
    EXPECT_TRUE(alone.failed());
    EXPECT_EQ(alone.error().reason, std::errc::no_such_device_or_address);
    EXPECT_TRUE(S_ISFIFO(statusOf(fifo).st_mode));
}

// What cannot be written is refused when the replacement is opened, before
// any byte: the error names the path as given, with the system's reason, and
// nothing is made.
TEST_F(FileReplacementTest, WhatCannotBeWrittenIsRefusedAtOnce) {
    fs::create_directories(dir / "folder");
    fs::create_symlink("missing/x.txt", dir / "nowhere");
    fs::create_symlink("loop", dir / "loop");
    fs::create_symlink("folder", dir / "to-folder");
    const struct {
        const char* what;
        fs::path path;
        std::errc reason;
        const char* text;
    } cases[] = {
        {"a folder", dir / "folder", std::errc::is_a_directory, "Is a directory"},
        {"a link to a folder", dir / "to-folder", std::errc::is_a_directory, "Is a directory"},
        {"a missing folder", dir / "missing/x.txt", std::errc::no_such_file_or_directory,
         "No such file or directory"},
        {"a link into a missing folder", dir / "nowhere", std::errc::no_such_file_or_directory,
         "No such file or directory"},
        {"a link to itself", dir / "loop", std::errc::too_many_symbolic_link_levels,
         "Too many levels of symbolic links"},
        {"an empty path", "", std::errc::no_such_file_or_directory, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileReplacement replacement(c.path.string());
        ASSERT_TRUE(replacement.failed());
        EXPECT_EQ(replacement.error().reason, c.reason);
        EXPECT_EQ(replacement.error().path, c.path.string());
        EXPECT_EQ(replacement.error().message(), c.path.string() + ": " + c.text);
        // Every further step does nothing and keeps the first reason.
        EXPECT_FALSE(replacement.write("bytes"));
        EXPECT_FALSE(replacement.commit());
        EXPECT_EQ(replacement.error().reason, c.reason);
        EXPECT_EQ(names(), (std::vector<std::string>{"folder", "loop", "nowhere", "to-folder"}));
        EXPECT_TRUE(fs::is_empty(dir / "folder"));
    }
}

// A folder that allows no new file: a new name there is refused with the
// path; a file there that may be written is written in place.  A file its
// owner protected from writing stays protected.
TEST_F(FileReplacementTest, AFolderThatMayNotBeWritten) {
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    writeText(locked / "open.txt", "previous contents", 0666);
    writeText(locked / "protected.txt", "kept", 0444);
    ::chmod(locked.c_str(), 0555);

    EXPECT_TRUE(withoutPrivileges([&] {
        FileReplacement fresh((locked / "new.txt").string());
        return fresh.failed() && fresh.error().reason == std::errc::permission_denied &&
               fresh.error().message() == (locked / "new.txt").string() + ": Permission denied";
    }));
    EXPECT_TRUE(withoutPrivileges([&] {
        FileReplacement protectedFile((locked / "protected.txt").string());
        return protectedFile.failed() &&
               protectedFile.error().reason == std::errc::permission_denied;
    }));
    EXPECT_TRUE(withoutPrivileges([&] {
        FileReplacement open((locked / "open.txt").string());
        return open.method() == ReplacementMethod::InPlace && open.write("new") && open.commit();
    }));
    EXPECT_EQ(contentOf(locked / "open.txt"), "new");
    EXPECT_EQ(contentOf(locked / "protected.txt"), "kept");
    EXPECT_EQ(names(locked), (std::vector<std::string>{"open.txt", "protected.txt"}));
}

// Abandoned, or dropped without a commit, after the bytes were written: the
// old file is as it was (each of its names), a new name is not made, and no
// temporary file stays behind.
TEST_F(FileReplacementTest, AnAbandonedReplacementLeavesTheTargetUntouched) {
    writeText(dir / "single.txt", "old single", 0600);
    writeText(dir / "linked.txt", "old linked", 0600);
    fs::create_hard_link(dir / "linked.txt", dir / "other-name.txt");
    const std::vector<std::string> before = names();
    for (const bool named : {false, true})
        for (const bool dropped : {false, true}) {
            for (const char* name : {"single.txt", "linked.txt", "fresh.txt"}) {
                SCOPED_TRACE(std::string(name) + (dropped ? ", dropped" : ", abandoned") +
                             (named ? ", named" : ""));
                {
                    FileReplacement replacement((dir / name).string(), {.named = named});
                    ASSERT_FALSE(replacement.failed()) << replacement.error().message();
                    EXPECT_TRUE(replacement.write("new content"));
                    if (named) {
                        EXPECT_TRUE(fs::exists(replacement.temporaryPath()));
                    } else if (unnamedFilesHere()) {
                        // Nothing in the folder shows the new file.
                        EXPECT_TRUE(replacement.temporaryPath().empty());
                        EXPECT_EQ(names(), before);
                    }
                    if (!dropped) {
                        replacement.abandon();
                        EXPECT_TRUE(replacement.temporaryPath().empty());
                        EXPECT_FALSE(replacement.commit());
                    }
                }
                EXPECT_EQ(names(), before);
                EXPECT_EQ(contentOf(dir / "single.txt"), "old single");
                EXPECT_EQ(contentOf(dir / "other-name.txt"), "old linked");
            }
        }
}

// A write that fails (a full device) fails the commit with the path and the
// reason.
TEST_F(FileReplacementTest, AFailedWriteFailsTheCommit) {
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full here";
    }
    FileReplacement replacement("/dev/full");
    ASSERT_FALSE(replacement.failed()) << replacement.error().message();
    EXPECT_FALSE(replacement.write("bytes"));
    EXPECT_FALSE(replacement.commit());
    EXPECT_EQ(replacement.error().message(), "/dev/full: No space left on device");
    EXPECT_EQ(files::replaceFile("/dev/full", "bytes").reason, std::errc::no_space_on_device);
}

} // namespace

namespace {

// Runs body in a child process that stops at once, by SIGKILL, once body
// returns, as a process killed while it writes.  Returns what body sent
// back (the temporary's name) through a pipe.
std::string killedWhileWriting(const std::function<std::string()>& body) {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        const std::string sent = body() + "\n";
        [[maybe_unused]] const ssize_t n = ::write(report[1], sent.data(), sent.size());
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    std::string received;
    char c = 0;
    while (::read(report[0], &c, 1) == 1 && c != '\n') {
        received += c;
    }
    ::close(report[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    return received;
}

} // namespace

// A process killed (SIGKILL) between its writes and its commit: a new file
// without a name leaves nothing; a named one stays until the next
// replacement in that folder, which removes it.  The old file is untouched.
TEST_F(FileReplacementTest, AKilledRunLeavesNothingOnceAnotherRuns) {
    writeText(dir / "out.csv", "old");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "without a name");
        const std::string left = killedWhileWriting([&] {
            auto* replacement = new FileReplacement((dir / "out.csv").string(), {.named = named});
            replacement->write(std::string(1 << 16, 'x'));
            return replacement->temporaryPath(); // never committed nor destroyed
        });
        EXPECT_EQ(contentOf(dir / "out.csv"), "old");
        if (!named && unnamedFilesHere()) {
            EXPECT_EQ(names(), std::vector<std::string>{"out.csv"});
        }
        if (named) {
            EXPECT_TRUE(fs::exists(left)) << left;
            EXPECT_EQ(left.find(".out.csv.partial-"), (dir / "").string().size()) << left;
        }
        // The next run, for any file of the folder, removes what the dead one left.
        EXPECT_FALSE(files::replaceFile((dir / "other.csv").string(), "new", {.named = named}));
        EXPECT_EQ(names(), (std::vector<std::string>{"other.csv", "out.csv"}));
        fs::remove(dir / "other.csv");
    }
}

// Only the files a dead run of this program left are removed: of this
// machine and this user, regular with one name, made by a process that is
// gone.  Everything else that looks alike stays.
TEST_F(FileReplacementTest, OnlyDeadRunsFilesAreRemoved) {
    // This process's own name pattern, from a named replacement.
    std::string mine;
    {
        FileReplacement probe((dir / "probe").string(), {.named = true});
        mine = fs::path(probe.temporaryPath()).filename().string();
    }
    const std::string pid = std::to_string(::getpid());
    const std::size_t at = mine.find(".partial-" + pid + "-");
    ASSERT_NE(at, std::string::npos) << mine;
    const std::string machine = mine.substr(at + 10 + pid.size(), 8);
    const pid_t dead = ::fork();
    if (dead == 0) {
        ::_exit(0);
    }
    ::waitpid(dead, nullptr, 0);
    const auto name = [&](pid_t owner, const std::string& host, const char* letters) {
        return ".data.csv.partial-" + std::to_string(owner) + "-" + host + "-" + letters;
    };
    const std::string otherMachine = machine == "00000000" ? "11111111" : "00000000";
    struct Left {
        const char* what;
        std::string name;
        std::function<void(const fs::path&)> make;
        bool removed;
    };
    const auto file = [](const fs::path& p) { writeText(p, "partial"); };
    const std::vector<Left> table = {
        {"a dead run's file", name(dead, machine, "k3x9q0aa"), file, true},
        {"a live run's file", name(::getppid(), machine, "k3x9q0ab"), file, false},
        {"another machine's", name(dead, otherMachine, "k3x9q0ac"), file, false},
        {"a name from before processes were named", ".data.csv.partial-k3x9q0ad", file, false},
        {"a file with a second name", name(dead, machine, "k3x9q0ae"),
         [&](const fs::path& p) {
             writeText(dir / "kept-name", "partial");
             fs::create_hard_link(dir / "kept-name", p);
         },
         false},
        {"a folder", name(dead, machine, "k3x9q0af"),
         [](const fs::path& p) { fs::create_directory(p); }, false},
        {"a link", name(dead, machine, "k3x9q0ag"),
         [](const fs::path& p) { fs::create_symlink("kept-name", p); }, false},
        {"a number that is no process", name(0, machine, "k3x9q0ah"), file, false},
        {"letters that are not ours", name(dead, machine, "K3X9Q0AI"), file, false},
        {"another user's", name(dead, machine, "k3x9q0aj"),
         [&](const fs::path& p) {
             writeText(p, "partial");
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             } else {
                 fs::remove(p); // no other user's file can be made here
             }
         },
         false},
    };
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "without a name");
        for (const Left& l : table) {
            if (!fs::exists(dir / l.name) && !fs::is_symlink(dir / l.name)) {
                l.make(dir / l.name);
            }
        }
        const std::vector<std::string> before = names();
        EXPECT_FALSE(files::replaceFile((dir / "result.csv").string(), "new", {.named = named}));
        std::vector<std::string> expected;
        for (const std::string& n : before) {
            const bool gone = std::any_of(table.begin(), table.end(),
                                          [&](const Left& l) { return l.removed && l.name == n; });
            if (!gone) {
                expected.push_back(n);
            }
        }
        expected.push_back("result.csv");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(), expected);
        for (const Left& l : table) {
            if (l.removed) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(dir / l.name))) << l.what;
            }
        }
        fs::remove(dir / "result.csv");
    }
}

// A new name taken by another program between the opening and the commit
// is replaced as a file would be: the new content under the name, nothing left.
TEST_F(FileReplacementTest, ANameTakenBeforeTheCommitIsReplaced) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "without a name");
        FileReplacement replacement((dir / "late.txt").string(), {.named = named});
        ASSERT_TRUE(replacement.write("new"));
        writeText(dir / "late.txt", "someone else's");
        ASSERT_TRUE(replacement.commit()) << replacement.error().message();
        EXPECT_EQ(contentOf(dir / "late.txt"), "new");
        EXPECT_EQ(names(), std::vector<std::string>{"late.txt"});
        fs::remove(dir / "late.txt");
    }
}

// Whether an output would replace a file that is read: the same file under
// any name is; another file, a name not taken, a device is not.
TEST_F(FileReplacementTest, WouldReplaceTellsTheSameFileUnderAnyName) {
    fs::create_directories(dir / "sub");
    writeText(dir / "rec.csv", "1,2,3\n");
    writeText(dir / "sub/rec.csv", "1,2,3\n");
    fs::create_symlink("rec.csv", dir / "link.csv");
    fs::create_symlink("link.csv", dir / "link-to-link.csv");
    fs::create_hard_link(dir / "rec.csv", dir / "hard.csv");
    const std::string input = (dir / "rec.csv").string();
    const struct {
        const char* what;
        std::string output;
        bool replaces;
    } cases[] = {
        {"the same path", input, true},
        {"the same file with ./ in its path", (dir / "./rec.csv").string(), true},
        {"through sub/..", (dir / "sub/../rec.csv").string(), true},
        {"a link to it", (dir / "link.csv").string(), true},
        {"a link to a link to it", (dir / "link-to-link.csv").string(), true},
        {"another of its names", (dir / "hard.csv").string(), true},
        {"the same name in another folder", (dir / "sub/rec.csv").string(), false},
        {"a name not taken", (dir / "new.csv").string(), false},
        {"a device", "/dev/null", false},
    };
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(files::wouldReplace(c.output, input), c.replaces);
        EXPECT_EQ(files::wouldReplace(c.output, fd), c.replaces);
        // Either way round.
        EXPECT_EQ(files::wouldReplace(input, c.output), c.replaces);
    }
    ::close(fd);
    // A device read and written at once is no replacement.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(files::wouldReplace("/dev/null", null));
    EXPECT_FALSE(files::wouldReplace("/dev/null", "/dev/null"));
    ::close(null);
}

// Whether two outputs would write one file, made already or not yet.
TEST_F(FileReplacementTest, SameDestinationTellsOneFileOrOneNewName) {
    fs::create_directories(dir / "sub");
    writeText(dir / "made.txt", "x");
    fs::create_symlink("made.txt", dir / "link.txt");
    fs::create_symlink("later.txt", dir / "dangling");
    fs::create_hard_link(dir / "made.txt", dir / "hard.txt");
    const struct {
        const char* what;
        fs::path a, b;
        bool same;
    } cases[] = {
        {"one file by two paths", dir / "made.txt", dir / "sub/../made.txt", true},
        {"a file and a link to it", dir / "made.txt", dir / "link.txt", true},
        {"two names of one file", dir / "made.txt", dir / "hard.txt", true},
        {"one new name, with ./ in one", dir / "new.txt", dir / "./new.txt", true},
        {"a new name and a link to it", dir / "later.txt", dir / "dangling", true},
        {"two new names", dir / "new.txt", dir / "other.txt", false},
        {"a new name in another folder", dir / "new.txt", dir / "sub/new.txt", false},
        {"two files", dir / "made.txt", dir / "sub/made.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(files::sameDestination(c.a.string(), c.b.string()), c.same);
        EXPECT_EQ(files::sameDestination(c.b.string(), c.a.string()), c.same);
    }
}
