// veltrox convert keeps what it reads and what it leaves: an output never
// replaces a file the run reads, a run killed at any moment leaves no
// temporary file for good, a full disk ends the run with one line and no
// crash, and an HDF5 dataset whose values are not in its file is refused
// before anything is converted.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string.h>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.hpp"

namespace {

namespace fs = std::filesystem;
using command_testing::Child;
using command_testing::example;
using command_testing::readFile;
using command_testing::Result;
using command_testing::run;
using command_testing::runWithFileSizeLimit;
using command_testing::TempFolder;
using command_testing::writeFile;

const std::string kSixAxis = example("calibrations/ft-sensor-6axis.xml");

// n samples of six voltages, each line different.
std::string samples(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = static_cast<double>(i % 1000) / 1000.0;
        for (int k = 0; k < 6; ++k) {
            text += std::to_string(v - k * 0.1) + (k < 5 ? "," : "\n");
        }
    }
    return text;
}

// hdf5_check.py through Debian's Python and h5py; its exit status in status.
std::string hdf5Check(const std::vector<std::string>& args, int& status) {
    return command_testing::runPython(VELTROX_HDF5_CHECK, args, status);
}

// The f64 bytes of the samples' text.
std::string f64Of(const std::string& text) {
    std::string bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t used = 0;
        const double v = std::stod(text.substr(at, 32), &used);
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        at += used + 1;
    }
    return bytes;
}

// Every file a run reads, named as an output under any of its names, is
// refused with both names before anything is read or written (exit status
// 2); a file of the same name in another folder is written.
TEST(VeltroxOutputSafety, AnOutputNeverReplacesAFileThatIsRead) {
    TempFolder folder;
    const std::string rec = folder.path("rec.csv");
    writeFile(rec, samples(5));
    fs::create_symlink("rec.csv", folder.path("link.csv"));
    fs::create_hard_link(rec, folder.path("hard.csv"));
    writeFile(folder.path("rec.f64"), f64Of(samples(5)));
    int python = -1;
    hdf5Check({"write", folder.path("rec.h5"), "/volts", rec}, python);
    ASSERT_EQ(python, 0);
    fs::copy_file(kSixAxis, folder.path("cal.xml"));
    const std::string cal = folder.path("cal.xml");
    fs::create_directories(folder.path("other"));
    const std::string destroys = ": writing it would destroy what is read";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string message; // empty: allowed
    } cases[] = {
        {"the input itself",
         {rec, "-o", rec},
         "-o " + rec + " names the same file as the input " + rec + destroys},
        {"a link to the input",
         {rec, "-o", folder.path("link.csv")},
         "-o " + folder.path("link.csv") + " names the same file as the input " + rec + destroys},
        {"another name of the input",
         {rec, "-o", folder.path("hard.csv")},
         "-o " + folder.path("hard.csv") + " names the same file as the input " + rec + destroys},
        {"./ before the input's name",
         {folder.path("./rec.csv"), "-o", rec},
         "-o " + rec + " names the same file as the input " + folder.path("./rec.csv") + destroys},
        {"f64 in and out",
         {folder.path("rec.f64"), "--input-format", "f64", "--output-format", "f64", "-o",
          folder.path("rec.f64")},
         "-o " + folder.path("rec.f64") + " names the same file as the input " +
             folder.path("rec.f64") + destroys},
        {"HDF5 in and out",
         {folder.path("rec.h5"), "--input-format", "hdf5", "--dataset", "/volts", "--output-format",
          "hdf5", "-o", folder.path("rec.h5")},
         "-o " + folder.path("rec.h5") + " names the same file as the input " +
             folder.path("rec.h5") + destroys},
        {"the calibration file",
         {rec, "-o", cal},
         "-o " + cal + " names the same file as the calibration file " + cal + destroys},
        {"--save-script over the input",
         {rec, "--save-script", folder.path("link.csv")},
         "--save-script " + folder.path("link.csv") + " names the same file as the input " + rec +
             destroys},
        {"--save-script over the calibration file",
         {rec, "--save-script", cal},
         "--save-script " + cal + " names the same file as the calibration file " + cal + destroys},
        {"-o and --save-script one new file",
         {rec, "-o", folder.path("both"), "--save-script", folder.path("./both")},
         "-o " + folder.path("both") + " names the same file as --save-script " +
             folder.path("./both") + ": one output would replace the other"},
        {"the same name in another folder", {rec, "-o", folder.path("other/rec.csv")}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"convert", cal};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto before = folder.names();
        const std::string recording = readFile(rec);
        const std::string calibration = readFile(cal);
        const std::string hdf5 = readFile(folder.path("rec.h5"));
        const Result r = run(arguments);
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "veltrox: " + c.message + "\n");
            EXPECT_EQ(folder.names(), before);
        }
        EXPECT_EQ(readFile(rec), recording);
        EXPECT_EQ(readFile(cal), calibration);
        EXPECT_EQ(readFile(folder.path("rec.h5")), hdf5);
    }
    // The script the set-up came from may be saved over: an update.
    ASSERT_EQ(
        run({"convert", cal, rec, "-o", "-", "--save-script", folder.path("s.script")}).status, 0);
    const Result update = run({"convert", cal, rec, "--script", folder.path("s.script"),
                               "--save-script", folder.path("s.script")});
    EXPECT_EQ(update.status, 0) << update.err;
}

// Through a shell's redirections: the input file on standard input with -o
// naming it, and the input appended to on standard output, are refused;
// pipes are fine.
TEST(VeltroxOutputSafety, RedirectedInputAndOutputAreCheckedToo) {
    TempFolder folder;
    const std::string rec = folder.path("rec.csv");
    writeFile(rec, samples(5));
    const std::string recording = readFile(rec);
    const std::string command =
        "'" + command_testing::veltroxPath() + "' convert '" + kSixAxis + "' ";
    const std::string err = folder.path("err.txt");
    const struct {
        const char* what;
        std::string line;
        int status;
        std::string message;
    } cases[] = {
        {"-o names standard input", command + "-o '" + rec + "' < '" + rec + "'", 2,
         "veltrox: -o " + rec +
             " names the same file as standard input: writing it would destroy what is read\n"},
        {"standard output appends to the input", command + "'" + rec + "' >> '" + rec + "'", 2,
         "veltrox: standard output is the input " + rec + ": the output would be read as input\n"},
        {"pipes in and out", "cat '" + rec + "' | " + command + "| cat > /dev/null", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = std::system((c.line + " 2> '" + err + "'").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(readFile(err), c.message);
        EXPECT_EQ(readFile(rec), recording);
    }
}

// Whether the folder's file system makes files without a name (O_TMPFILE).
bool unnamedFilesIn(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Whether process pid has a file open in folder: a name beginning with
// prefix, or a file without a name there (shown as "folder/#inode (deleted)").
bool writesIn(pid_t pid, const std::string& folder, const std::string& prefix) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fds, ignored)) {
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        if (target.rfind(folder + "/#", 0) == 0 || target.rfind(folder + "/" + prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Feeds samples to a running conversion until it writes its temporary file
// for output in folder (the samples wait in the HDF5 writer until a chunk
// is full, so more come); false if it never does.
bool feedUntilWriting(Child& child, const std::string& folder, const std::string& output) {
    child.write(samples(20000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!writesIn(child.pid(), folder, "." + output + ".partial-")) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        child.write(samples(1000));
    }
    return true;
}

// A run stopped by SIGINT, SIGTERM or SIGHUP while it writes removes its
// temporary file, named or not, before it ends: the folder is as it was.
TEST(VeltroxOutputSafety, AStoppedRunRemovesItsTemporaryFileAtOnce) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool hdf5 : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (hdf5 ? ", HDF5" : ", CSV"));
            TempFolder folder;
            const std::string root = fs::path(folder.path("x")).parent_path().string();
            const std::string output = hdf5 ? "out.h5" : "out.csv";
            writeFile(folder.path(output), "the old results\n");
            const auto before = folder.names();
            std::vector<std::string> arguments{"convert", kSixAxis, "-o", folder.path(output)};
            if (hdf5) {
                arguments.insert(arguments.end(), {"--output-format", "hdf5"});
            }
            Child child(arguments);
            ASSERT_TRUE(feedUntilWriting(child, root, output));
            ::kill(child.pid(), signal);
            EXPECT_EQ(child.finish().status, -1);
            EXPECT_EQ(folder.names(), before);
            EXPECT_EQ(readFile(folder.path(output)), "the old results\n");
        }
    }
}

// A run killed (SIGKILL) while it writes, its input coming slowly through a
// pipe: the folder holds nothing new where files without a name can be made;
// a named temporary file (HDF5, which the library writes by name) is removed
// by the next run in that folder, whose output h5py reads.
TEST(VeltroxOutputSafety, AKilledRunLeavesNoTemporaryFile) {
    const struct {
        const char* what;
        std::vector<std::string> format;
        std::string output;
        bool named;
    } cases[] = {
        {"CSV", {}, "out.csv", false},
        {"f64", {"--output-format", "f64"}, "out.f64", false},
        {"HDF5", {"--output-format", "hdf5"}, "out.h5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string root = fs::path(folder.path("x")).parent_path().string();
        writeFile(folder.path(c.output), "the old results\n");
        const auto before = folder.names();
        std::vector<std::string> arguments{"convert", kSixAxis, "-o", folder.path(c.output)};
        arguments.insert(arguments.end(), c.format.begin(), c.format.end());
        {
            Child child(arguments);
            ASSERT_TRUE(feedUntilWriting(child, root, c.output));
            ::kill(child.pid(), SIGKILL);
            EXPECT_EQ(child.finish().status, -1);
        }
        EXPECT_EQ(readFile(folder.path(c.output)), "the old results\n");
        if (!c.named && unnamedFilesIn(root)) {
            EXPECT_EQ(folder.names(), before);
        }
        if (c.named) {
            EXPECT_GT(folder.names().size(), before.size()) << "the named file is gone already";
        }
        // The next run in the folder removes what the dead one left.
        writeFile(folder.path("in.csv"), samples(50));
        const Result csv =
            run({"convert", kSixAxis, folder.path("in.csv"), "-o", folder.path("next.csv")});
        ASSERT_EQ(csv.status, 0) << csv.err;
        const Result next = run({"convert", kSixAxis, folder.path("in.csv"), "--output-format",
                                 "hdf5", "-o", folder.path("next.h5")});
        ASSERT_EQ(next.status, 0) << next.err;
        auto expected = before;
        for (const char* name : {"in.csv", "next.csv", "next.h5"}) {
            expected.push_back(name);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.names(), expected);
        int python = -1;
        hdf5Check({"compare", folder.path("next.h5"), folder.path("next.csv")}, python);
        EXPECT_EQ(python, 0);
    }
}

// A disk that fills while the output is written: one line naming the file
// the user asked for and the system's reason, exit status 1, no crash, and
// nothing left in the folder; the old file of that name is untouched.  With
// a limit on the size of the files the command writes (which works without
// privileges), and on a small file system where one may be mounted.
TEST(VeltroxOutputSafety, AFullDiskEndsTheRunWithOneLineAndNothingLeft) {
    const std::string input = samples(40000); // about 1.7 MB of forces as text
    const struct {
        const char* what;
        std::vector<std::string> format;
        const char* output;
        std::string message; // after "veltrox: " and the output's path
    } formats[] = {
        {"CSV", {}, "out.csv", ""},
        {"f64", {"--output-format", "f64"}, "out.f64", ""},
        {"HDF5", {"--output-format", "hdf5"}, "out.h5", ": cannot write /ft: "},
    };
    const auto check = [&](const std::string& folderPath, const std::vector<std::string>& names,
                           const Result& r, const std::string& output, const std::string& message,
                           const char* reason) {
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string expected = message.empty()
                                         ? "veltrox: cannot write " + output + ": " + reason + "\n"
                                         : "veltrox: " + output + message + reason + "\n";
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(readFile(output), "the old results\n");
        std::vector<std::string> now;
        for (const auto& entry : fs::directory_iterator(folderPath)) {
            now.push_back(entry.path().filename().string());
        }
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, names);
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(std::string(f.what) + ", a limit on the file size");
        TempFolder folder;
        writeFile(folder.path("in.csv"), input);
        writeFile(folder.path(f.output), "the old results\n");
        std::vector<std::string> arguments{"convert", kSixAxis, folder.path("in.csv"), "-o",
                                           folder.path(f.output)};
        arguments.insert(arguments.end(), f.format.begin(), f.format.end());
        const Result r = runWithFileSizeLimit(256 << 10, arguments);
        check(fs::path(folder.path("x")).parent_path().string(), folder.names(), r,
              folder.path(f.output), f.message, "File too large");
    }
    TempFolder mountPoint;
    const std::string small = fs::path(mountPoint.path("x")).parent_path().string();
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
        std::printf("[ SKIPPED  ] no 1 MB file system of our own: mounting one is not allowed "
                    "here (%s)\n",
                    std::strerror(errno));
        return;
    }
    struct Unmount {
        const std::string& at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{small};
    for (const auto& f : formats) {
        SCOPED_TRACE(std::string(f.what) + ", a full file system");
        const std::string output = small + "/" + f.output;
        writeFile(output, "the old results\n");
        TempFolder folder;
        writeFile(folder.path("in.csv"), input);
        std::vector<std::string> arguments{"convert", kSixAxis, folder.path("in.csv"), "-o",
                                           output};
        arguments.insert(arguments.end(), f.format.begin(), f.format.end());
        const Result r = run(arguments);
        check(small, {f.output}, r, output, f.message, "No space left on device");
        fs::remove(output);
    }
}

// An HDF5 dataset whose values cannot all be in its file is refused with a
// sentence naming the file, the dataset and its shape, before a sample is
// converted: no output is made.  A dataset whose values are all there, made
// by h5py, converts.
TEST(VeltroxHdf5Input, ADatasetWhoseValuesAreNotInTheFileIsRefused) {
    TempFolder folder;
    const struct {
        const char* kind;
        std::string problem;
    } cases[] = {
        {"huge", "(1000000000000000 x 6) was never written: the file holds its shape only"},
        {"contiguous", "(100 x 6) was never written: the file holds its shape only"},
        {"part", "(100 x 6) is written in part only: 2 of its 10 chunks are in the file"},
        {"overflow", "(4611686018427387904 x 6) claims more values than can be counted"},
        {"external", "(10 x 6) keeps its values in other files, which are not read"},
        {"virtual", "(10 x 6) keeps its values in other files, which are not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string file = folder.path(std::string(c.kind) + ".h5");
        int python = -1;
        hdf5Check({"unstored", file, "/volts", c.kind}, python);
        ASSERT_EQ(python, 0);
        for (const char* format : {"csv", "hdf5"}) {
            const std::string output = folder.path(std::string("out.") + format);
            const Result r = run({"convert", kSixAxis, file, "--input-format", "hdf5", "--dataset",
                                  "/volts", "--output-format", format, "-o", output});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "veltrox: " + file + ": the dataset /volts " + c.problem +
                                 " (--dataset /volts)\n");
            EXPECT_FALSE(fs::exists(output));
        }
    }
    writeFile(folder.path("whole.csv"), "a,b,c,d,e,f\n" + samples(30));
    int python = -1;
    hdf5Check({"write", folder.path("whole.h5"), "/volts", folder.path("whole.csv")}, python);
    ASSERT_EQ(python, 0);
    const Result whole = run({"convert", kSixAxis, folder.path("whole.h5"), "--input-format",
                              "hdf5", "--dataset", "/volts"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 31);
}

// A chunk the library cannot read back, found while converting, ends the
// run with one line naming the file and the dataset; no output is made.
TEST(VeltroxHdf5Input, AnUnreadableChunkEndsTheRunWithOneLine) {
    TempFolder folder;
    const std::string file = folder.path("corrupt.h5");
    int python = -1;
    hdf5Check({"unstored", file, "/volts", "corrupt"}, python);
    ASSERT_EQ(python, 0);
    for (const char* format : {"csv", "hdf5"}) {
        SCOPED_TRACE(format);
        const std::string output = folder.path(std::string("out.") + format);
        const Result r = run({"convert", kSixAxis, file, "--input-format", "hdf5", "--dataset",
                              "/volts", "--output-format", format, "-o", output});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "veltrox: " + file + ": cannot read the dataset /volts: inflate() failed\n");
        EXPECT_EQ(folder.names(), std::vector<std::string>{"corrupt.h5"});
    }
}

} // namespace
