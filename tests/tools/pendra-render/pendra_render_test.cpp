// The pendra-render tool, run as a user runs it.

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char ch : text) {
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PendraRender : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("pendra_render_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // shellPrefix runs in the same shell just before the program, to change
    // the limits it inherits.
    Result Run(const std::vector<std::string>& arguments,
               const std::string& shellPrefix = {}) const {
        std::string command = shellPrefix + Quote(PENDRA_RENDER_PATH);
        for (const std::string& argument : arguments) {
            command += " " + Quote(argument);
        }
        command +=
            " >" + Quote((dir_ / "out.txt").string()) + " 2>" + Quote((dir_ / "err.txt").string());
        const int raw = std::system(command.c_str());
        Result result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = ReadFile(dir_ / "out.txt");
        result.err = ReadFile(dir_ / "err.txt");
        return result;
    }

    std::string Output(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(PendraRender, HelpPrintsUsage) {
    const Result result = Run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Usage: pendra-render"), std::string::npos);
    EXPECT_NE(result.out.find("--background RRGGBB"), std::string::npos);
    EXPECT_TRUE(result.err.empty());
}

TEST_F(PendraRender, BadOptionsExitWithTwo) {
    const std::string png = Output("bad.png");
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", "-o", png},
        {"--size"},
        {"--size", "0x10", "-o", png},
        {"--size", "400", "-o", png},
        {"--size", "20000x10", "-o", png},
        {"--size", "10x10x", "-o", png},
        {"--azimuth", "ten", "-o", png},
        {"--elevation", "nan", "-o", png},
        {"--inclination", "1e999", "-o", png},
        {"--max-force", "0", "-o", png},
        {"--max-torque", "-3", "-o", png},
        {"--force", "1,2", "-o", png},
        {"--torque", "1,2,3,4", "-o", png},
        {"--force", "1,,3", "-o", png},
        {"--background", "12345", "-o", png},
        {"--background", "GG0000", "-o", png},
        {"--background", "-12345", "-o", png},
        {"extra", "-o", png},
        {"--size", "10x10"},
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += argument + " ";
        }
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_EQ(result.err.rfind("pendra-render: ", 0), 0U) << shown << result.err;
        EXPECT_FALSE(fs::exists(png)) << shown;
    }
}

// The files of a folder, the test's own output files left out.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "out.txt" && name != "err.txt") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool CanCreateFileIn(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    fs::remove(probe);
    return true;
}

// Full disks and files that cannot be written end with status 1 and the
// reason, leaving no file, not even an empty or partial one.
TEST_F(PendraRender, UnwritableOutputExitsWithOneAndLeavesNoFile) {
    fs::create_directories(dir_ / "folder");
    ASSERT_EQ(::mkfifo(Output("pipe").c_str(), 0600), 0);
    // The shell's file size limit is 1 block, far below the picture's size:
    // writing fails part way, as on a full disk.  The signal is left at its
    // default action, as in a user's shell: the program must not die of it.
    const std::string fullDisk = "trap - XFSZ; ulimit -f 1; ";
    const struct {
        const char* name;
        std::string output;
        std::string prefix;
        const char* reason;
    } cases[] = {
        {"full device", "/dev/full", "", "No space left on device"},
        {"full disk", Output("full.png"), fullDisk, "File too large"},
        {"missing folder", (dir_ / "missing" / "x.png").string(), "", "No such file or directory"},
        {"a folder", (dir_ / "folder").string(), "", "Is a directory"},
        // Written in place, not replaced, and without waiting for a reader.
        {"pipe without a reader", Output("pipe"), "", "No such device or address"},
    };
    for (const auto& c : cases) {
        const Result result = Run({"--size", "300x300", "-o", c.output}, c.prefix);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, "pendra-render: cannot write '" + c.output + "': " + c.reason + "\n")
            << c.name;
        EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"folder", "pipe"})) << c.name;
        EXPECT_TRUE(fs::is_empty(dir_ / "folder")) << c.name;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_fifo(Output("pipe")));
}

// Folder permissions do not bind root, so there the program runs as nobody.
TEST_F(PendraRender, ReadOnlyFolderExitsWithOne) {
    const fs::path folder = dir_ / "readonly";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    std::string prefix;
    if (CanCreateFileIn(folder)) {
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // The unprivileged user must be able to run the program at all (a
        // build folder under a private home is out of its reach).
        if (::geteuid() != 0 || Run({"--help"}, prefix).status != 0) {
            fs::permissions(folder, fs::perms::owner_all);
            GTEST_SKIP() << "no user here that folder permissions bind";
        }
    }
    const std::string output = (folder / "x.png").string();
    const Result result = Run({"-o", output}, prefix);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "pendra-render: cannot write '" + output + "': Permission denied\n");
    EXPECT_TRUE(fs::is_empty(folder));
}

// A failed write leaves the old picture as it was; a good one replaces it
// whole, keeps its permission bits and writes through a link, which stays a
// link.
TEST_F(PendraRender, ReplacesAnOldPictureWholeOrNotAtAll) {
    const fs::path old = dir_ / "scene.png";
    { std::ofstream(old) << "old picture"; }
    fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("scene.png", dir_ / "link.png");

    const Result failed = Run({"-o", old.string()}, "trap - XFSZ; ulimit -f 1; ");
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_EQ(ReadFile(old), "old picture");
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"link.png", "scene.png"}));

    const Result written = Run({"--size", "30x20", "-o", (dir_ / "link.png").string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
    EXPECT_EQ(QImage(QString::fromStdString(old.string())).size(), QSize(30, 20));
    EXPECT_EQ(fs::status(old).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"link.png", "scene.png"}));
}

// A link to a file that does not exist yet makes that file.
TEST_F(PendraRender, DanglingLinkMakesItsTarget) {
    fs::create_directories(dir_ / "pictures");
    fs::create_symlink("pictures/new.png", dir_ / "link.png");
    const Result result = Run({"--size", "10x10", "-o", (dir_ / "link.png").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
    EXPECT_EQ(QImage(QString::fromStdString((dir_ / "pictures" / "new.png").string())).size(),
              QSize(10, 10));
}

TEST_F(PendraRender, DefaultsGiveAWhiteSquare) {
    const std::string png = Output("default.png");
    ASSERT_EQ(Run({"-o", png}).status, 0);
    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(400, 400));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(200, 140), qRgb(0, 0, 0)) << "the +Z axis";
}

// The background is given red first and fills the whole image; the vectors
// keep their colours over it.
TEST_F(PendraRender, DrawsTheFrameOnTheBackground) {
    const std::string png = Output("frame.png");
    const Result result = Run({"--size", "300x200", "--background", "#336699", "--force", "0,20,0",
                               "--max-torque", "5", "--torque=0,0,-7.5", "--output", png});
    ASSERT_EQ(result.status, 0) << result.err;
    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x33, 0x66, 0x99));
    EXPECT_EQ(image.pixel(299, 199), qRgb(0x33, 0x66, 0x99));
    // Centre (150, 100), h 100: the force runs right to x = 215, 3 pixels wide.
    EXPECT_EQ(image.pixel(190, 99), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(190, 101), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(190, 102), qRgb(0x33, 0x66, 0x99));
    // The torque is clipped: grey, 5 wide, running down.
    EXPECT_EQ(image.pixel(148, 130), qRgb(128, 128, 128));
    EXPECT_EQ(image.pixel(152, 130), qRgb(128, 128, 128));
    EXPECT_EQ(image.pixel(153, 130), qRgb(0x33, 0x66, 0x99));
}

// A force far beyond the largest double's square root is still drawn, clipped:
// black and 5 pixels wide, from the centre (200, 200) to the +Y face at x = 330.
// The black +Y axis under it shows white in the middle row.
TEST_F(PendraRender, HugeForceIsDrawnClipped) {
    const std::string png = Output("huge.png");
    const Result result = Run({"--force", "0,1e300,0", "-o", png});
    ASSERT_EQ(result.status, 0) << result.err;
    const QImage image(QString::fromStdString(png));
    for (const int y : {198, 199, 201, 202}) {
        EXPECT_EQ(image.pixel(300, y), qRgb(0, 0, 0)) << y;
    }
    EXPECT_EQ(image.pixel(300, 200), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(300, 203), qRgb(255, 255, 255));
}

TEST_F(PendraRender, AcceptsNegativeValues) {
    const std::string png = Output("negative.png");
    const Result result = Run({"--azimuth", "-30", "--elevation", "-20", "--force", "-1,2,-3",
                               "--torque", "-1e1,0.5,+2", "-o", png});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(png));
}

} // namespace
