// Where SaveScript's text lands: links, devices, FIFOs, hard links, long
// names, folders that may not be written, and the permissions of new files.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "error_matchers.hpp"
#include "script_fixture.hpp"
#include "without_privileges.hpp"

using namespace script_testing;
using testing_support::raises;

// Every call of umask while watched is counted: reading the mask that way
// sets it for every thread of the process, which saving must never do.  The
// definition is exported so that it takes the place of the C library's for
// the libraries of this process too.
namespace {
// Raised just around the saves under test, so the calls a test makes itself to set and restore the
// mask are not counted.
std::atomic<bool> watchingUmask{false};
std::atomic<int> umaskCalls{0};
} // namespace

extern "C" __attribute__((visibility("default"))) mode_t umask(mode_t mask) noexcept {
    using Umask = mode_t (*)(mode_t);
    // RTLD_NEXT finds the next definition after this one; an ordinary lookup by name could find
    // this function again and recurse without end. The static keeps the address, so the lookup
    // runs once.
    static const auto real = reinterpret_cast<Umask>(::dlsym(RTLD_NEXT, "umask"));
    if (watchingUmask) {
        ++umaskCalls;
    }
    return real(mask);
}

namespace {

// Uses lstat, so a link is reported as a link and not as its target. If the call fails, the
// expectation records it and the zeroed struct gives mode 0.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}

// Counts direct entries without descending, so a temporary file left behind by a save shows up as
// one too many.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

using testing_support::withoutPrivileges;

// Looks at both ends of the text: the start rules out the old contents, the closing tag a text cut
// short.
bool isScript(const std::string& text) {
    return text.starts_with("<?xml") && text.find("</FTScript>") != std::string::npos;
}

class ScriptOutputTest : public ScriptTest {};

// A new file gets 0666 less the mask 027, which is 0640. The existing file has 0604, which this
// mask could not produce (it would give 0600), so finding 0604 afterwards means the mode was kept.
TEST_F(ScriptOutputTest, PermissionsComeFromTheUmaskOrTheReplacedFile) {
    ComPtr<FTSensor> sensor = loadedSensor();
    const mode_t previous = ::umask(027);
    const fs::path fresh = dir / "fresh.xml";
    const fs::path kept = dir / "kept.xml";
    write("kept.xml", "old");
    ::chmod(kept.c_str(), 0604);

    watchingUmask = true;
    umaskCalls = 0;
    sensor->SaveScript(fresh.string());
    sensor->SaveScript(kept.string());
    // Switched off before the mask is restored, since that call goes through the counting umask as
    // well.
    watchingUmask = false;
    ::umask(previous);

    EXPECT_EQ(umaskCalls, 0) << "saving changed the process's umask";
    EXPECT_EQ(modeOf(fresh) & 07777, 0640u);
    EXPECT_EQ(modeOf(kept) & 07777, 0604u);
    EXPECT_TRUE(isScript(read(kept.string())));
}

// Eight threads save 25 files each. If one save changed the mask even briefly, another thread
// could create a file with the wrong mode in that moment.
TEST_F(ScriptOutputTest, ThreadsSavingAtOnceLeaveTheUmaskAlone) {
    const mode_t previous = ::umask(022);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // An exception leaving a thread's function would end the whole process, so failures
            // are counted here and checked after the joins.
            try {
                ComPtr<FTSensor> sensor = loadedSensor();
                for (int i = 0; i < 25; ++i) {
                    sensor->SaveScript(
                        (dir / ("t" + std::to_string(t) + "-" + std::to_string(i))).string());
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // One call both restores the mask and returns the one in force after the saves.
    const mode_t after = ::umask(previous);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(after, 022u);
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with("t")) {
            EXPECT_EQ(modeOf(entry.path()) & 07777, 0644u) << entry.path();
        }
    }
}

// The link targets are relative to the folder of the link: chain.xml leads to hop.xml and on to
// sub/real.xml.
TEST_F(ScriptOutputTest, LinksAreFollowedAndStayLinks) {
    ComPtr<FTSensor> sensor = loadedSensor();
    fs::create_directories(dir / "sub");
    write("sub/real.xml", "old");
    fs::create_symlink("sub/real.xml", dir / "hop.xml");
    fs::create_symlink("hop.xml", dir / "chain.xml");
    fs::create_symlink("sub/later.xml", dir / "dangling.xml");
    fs::create_symlink("missing/x.xml", dir / "nowhere.xml");

    sensor->SaveScript((dir / "chain.xml").string());
    EXPECT_TRUE(fs::is_symlink(dir / "chain.xml"));
    EXPECT_TRUE(fs::is_symlink(dir / "hop.xml"));
    EXPECT_TRUE(isScript(read((dir / "sub/real.xml").string())));

    // A link to a name not yet taken creates the file it names.
    sensor->SaveScript((dir / "dangling.xml").string());
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.xml"));
    EXPECT_TRUE(isScript(read((dir / "sub/later.xml").string())));

    EXPECT_TRUE(raises([&] { sensor->SaveScript((dir / "nowhere.xml").string()); },
                       errSaveScriptFile, "Could not save script file.", 1315));
    EXPECT_TRUE(fs::is_symlink(dir / "nowhere.xml"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(ScriptOutputTest, AFifoIsWrittenThroughAndNeverWaitedOn) {
    ComPtr<FTSensor> sensor = loadedSensor();
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Nobody reads: the save fails at once and the FIFO stays one.
    EXPECT_TRUE(raises([&] { sensor->SaveScript(fifo.string()); }, errSaveScriptFile,
                       "Could not save script file.", 1315));
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));

    // With a reader the text goes down the pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The save runs in this same thread and nothing reads until it returns, so the whole text has
    // to fit in the pipe's buffer.
    sensor->SaveScript(fifo.string());
    std::string received(65536, '\0');
    const ssize_t n = ::read(reader, received.data(), received.size());
    ::close(reader);
    // Stops on 0 or -1 before n is cast to an unsigned size.
    ASSERT_GT(n, 0);
    received.resize(static_cast<std::size_t>(n));
    EXPECT_TRUE(isScript(received));
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_EQ(entriesIn(dir), 2u); // cal.xml, pipe
}

TEST_F(ScriptOutputTest, DevicesAreWrittenThroughAndStayDevices) {
    ComPtr<FTSensor> sensor = loadedSensor();
    const struct {
        const char* name;
        unsigned minor; // of the memory devices: 3 discards, 7 is always full
        bool saves;
    } cases[] = {{"null", 3, true}, {"full", 7, false}};
    for (const auto& c : cases) {
        const fs::path node = dir / c.name;
        if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)) != 0) {
            GTEST_SKIP() << "cannot make device nodes here";
        }
        // A node can exist and still refuse to open, for example where the file system is mounted
        // without device support.
        const int probe = ::open(node.c_str(), O_WRONLY);
        if (probe < 0) {
            GTEST_SKIP() << "device nodes cannot be opened in this folder";
        }
        ::close(probe);
        if (c.saves) {
            EXPECT_NO_THROW(sensor->SaveScript(node.string())) << c.name;
        } else {
            // The full device opens for writing and then refuses the data, so the error has to be
            // noticed when the text is written out, not at the open.
            EXPECT_TRUE(raises([&] { sensor->SaveScript(node.string()); }, errSaveScriptFile,
                               "Could not save script file.", 1315))
                << c.name;
        }
        EXPECT_TRUE(S_ISCHR(modeOf(node))) << c.name;
    }
}

// The text has to go into the existing inode: renaming a new file over first.xml would leave "old"
// under second.xml and drop the link count to 1.
TEST_F(ScriptOutputTest, AllNamesOfAHardLinkedFileSeeTheNewText) {
    ComPtr<FTSensor> sensor = loadedSensor();
    const std::string first = write("first.xml", "old");
    fs::create_hard_link(first, dir / "second.xml");
    sensor->SaveScript(first);
    EXPECT_TRUE(isScript(read((dir / "second.xml").string())));
    EXPECT_EQ(fs::hard_link_count(first), 2u);
}

TEST_F(ScriptOutputTest, ANameAsLongAsTheSystemAllows) {
    ComPtr<FTSensor> sensor = loadedSensor();
    // Close to the 255 bytes that common Linux file systems allow, so a temporary name made by
    // adding more than five characters would be refused.
    const std::string name(250, 'n');
    sensor->SaveScript((dir / name).string());
    EXPECT_TRUE(isScript(read((dir / name).string())));
    sensor->SaveScript((dir / name).string());
    EXPECT_EQ(entriesIn(dir), 2u);
}

TEST_F(ScriptOutputTest, AWritableFileInAFolderThatMayNotBeWritten) {
    ComPtr<FTSensor> sensor = loadedSensor();
    // Mode 0555 bars adding, renaming or removing entries, while the file's 0666 lets anyone write
    // to it. Root is not held by these bits, hence withoutPrivileges.
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    const std::string target = (locked / "setup.xml").string();
    write("locked/setup.xml", "previous contents");
    ::chmod(target.c_str(), 0666);
    ::chmod(locked.c_str(), 0555);

    // Written in place, as an open-truncate-write does.
    EXPECT_TRUE(withoutPrivileges([&] {
        try {
            sensor->SaveScript(target);
            return true;
        } catch (...) {
            return false;
        }
    }));
    EXPECT_TRUE(isScript(read(target)));
    EXPECT_EQ(entriesIn(locked), 1u);

    // A new name there cannot be made at all.
    EXPECT_TRUE(withoutPrivileges([&] {
        return testing_support::errorNumber(
                   [&] { sensor->SaveScript((locked / "new.xml").string()); }) == errSaveScriptFile;
    }));
    EXPECT_EQ(entriesIn(locked), 1u);
}

} // namespace
