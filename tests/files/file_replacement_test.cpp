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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / std::to_string(&c - cases.data());
        fs::create_directories(folder);
        const fs::path path = c.prepare(folder);
        const struct stat devNull = statusOf("/dev/null");

        FileReplacement replacement(path.string());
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
    const ino_t before = statusOf(file).st_ino;

    EXPECT_FALSE(files::replaceFile(file.string(), "new"));
    const struct stat after = statusOf(file);
    EXPECT_NE(after.st_ino, before) << "not replaced by a rename";
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode, S_IFREG | 0640);
    EXPECT_EQ(contentOf(file), "new");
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
    for (const bool dropped : {false, true}) {
        for (const char* name : {"single.txt", "linked.txt", "fresh.txt"}) {
            SCOPED_TRACE(std::string(name) + (dropped ? ", dropped" : ", abandoned"));
            {
                FileReplacement replacement((dir / name).string());
                ASSERT_FALSE(replacement.failed()) << replacement.error().message();
                EXPECT_TRUE(replacement.write("new content"));
                EXPECT_TRUE(fs::exists(replacement.temporaryPath()));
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
