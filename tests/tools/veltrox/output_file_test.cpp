// veltrox convert -o, as a user runs it: what each kind of output path
// becomes (a FIFO read by another program, a file with its mode and its
// other names), and outputs refused before any input is read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.hpp"

namespace {

namespace fs = std::filesystem;
using command_testing::example;
using command_testing::readFile;
using command_testing::Result;
using command_testing::run;
using command_testing::TempFolder;
using command_testing::writeFile;

const std::string kSixAxis = example("calibrations/ft-sensor-6axis.xml");
const std::string kHeader = "Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n";
const std::string kSample = "0.1,0.2,0.3,0.4,0.5,0.6\n";

// The output of a run to standard output, for comparison.
std::string expectedOutput() {
    const Result r = run({"convert", kSixAxis}, kSample);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(kHeader, 0), 0u);
    return r.out;
}

// Another program reads the FIFO while the command writes it; the command
// waits for that reader, as a shell's redirection does, and the FIFO stays one.
TEST(VeltroxOutputFile, AFifoIsWrittenThroughToItsReader) {
    TempFolder folder;
    const std::string fifo = folder.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary); // waits for the command
        std::ostringstream all;
        all << in.rdbuf();
        received = all.str();
    });
    const Result r = run({"convert", kSixAxis, "-o", fifo}, kSample);
    // Should the command never have opened the FIFO, release the reader.
    const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) {
        ::close(unblock);
    }
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(received, expectedOutput());
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"pipe"});
}

// An output that cannot be written fails the run at its start: the input's
// first line, which is bad too, is never read, and nothing is made.
TEST(VeltroxOutputFile, AnOutputThatCannotBeWrittenIsRefusedFirst) {
    TempFolder folder;
    fs::create_directories(folder.path("results"));
    fs::create_symlink("missing/out.csv", folder.path("nowhere.csv"));
    const struct {
        const char* what;
        std::string output;
        const char* reason;
    } cases[] = {
        {"a folder", folder.path("results"), "Is a directory"},
        {"a missing folder", folder.path("missing/out.csv"), "No such file or directory"},
        {"a link into a missing folder", folder.path("nowhere.csv"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run({"convert", kSixAxis, "-o", c.output}, "not,a,sample\n1,2\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "veltrox: cannot write " + c.output + ": " + c.reason + "\n");
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"nowhere.csv", "results"}));
        EXPECT_TRUE(fs::is_empty(folder.path("results")));
    }
}

// A file replaced by the command keeps its permission bits; a file with two
// names gets the results under both; a link stays a link.
TEST(VeltroxOutputFile, AReplacedFileKeepsItsModeAndItsNames) {
    TempFolder folder;
    writeFile(folder.path("private.csv"), "old results\n");
    ::chmod(folder.path("private.csv").c_str(), 0600);
    writeFile(folder.path("first.csv"), "old results\n");
    fs::create_hard_link(folder.path("first.csv"), folder.path("second.csv"));
    fs::create_symlink("private.csv", folder.path("link.csv"));
    const std::string expected = expectedOutput();

    for (const char* name : {"private.csv", "first.csv", "link.csv"}) {
        SCOPED_TRACE(name);
        const Result r = run({"convert", kSixAxis, "-o", folder.path(name)}, kSample);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(readFile(folder.path("private.csv")), expected);
    EXPECT_EQ(fs::status(folder.path("private.csv")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(folder.path("second.csv")), expected);
    EXPECT_EQ(fs::hard_link_count(folder.path("first.csv")), 2u);
    EXPECT_TRUE(fs::is_symlink(folder.path("link.csv")));
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"first.csv", "link.csv", "private.csv", "second.csv"}));
}

} // namespace
