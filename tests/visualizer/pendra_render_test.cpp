// The pendra-render tool, run as a user runs it.

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
    // Stays -1 unless an exit code was obtained, and no real exit code is negative.
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char ch : text) {
        // A single-quoted shell word cannot hold a single quote, so the word is closed, an escaped
        // quote added and the word opened again: it's becomes 'it'\''s'. An empty text gives '',
        // which still counts as an argument.
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return quoted + "'";
}

// A file that cannot be opened reads as an empty string, just like an empty file.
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
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("pendra_render_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Waits for the tool to end, then reads back its two output streams. The redirections
    // truncate, so a second run in one test replaces the text of the first.
    Result Run(const std::vector<std::string>& arguments) const {
        std::string command = Quote(PENDRA_RENDER_PATH);
        for (const std::string& argument : arguments) {
            command += " " + Quote(argument);
        }
        command +=
            " >" + Quote((dir_ / "out.txt").string()) + " 2>" + Quote((dir_ / "err.txt").string());
        const int raw = std::system(command.c_str());
        Result result;
        // std::system gives a wait status, not an exit code, so the code has to be extracted. A
        // program the shell cannot find gives 127, which is neither the 1 nor the 2 expected
        // below.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = ReadFile(dir_ / "out.txt");
        result.err = ReadFile(dir_ / "err.txt");
        return result;
    }

    // Builds the path without creating the file, so its existence later shows that the tool wrote
    // it.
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
    // Some values fail by range rather than form: 1e999 overflows a double and 20000x10 is well
    // formed. "-12345" has the six characters of a colour, but one is a sign. The last row lacks
    // an output file.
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
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix of the message.
        EXPECT_EQ(result.err.rfind("pendra-render: ", 0), 0U) << shown << result.err;
        EXPECT_FALSE(fs::exists(png)) << shown;
    }
}

TEST_F(PendraRender, UnwritableOutputExitsWithOne) {
    // The directory "missing" is never created, so the options are valid and the failure comes
    // from writing.
    const Result result = Run({"-o", (dir_ / "missing" / "x.png").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot write"), std::string::npos);
}

TEST_F(PendraRender, DefaultsGiveAWhiteSquare) {
    const std::string png = Output("default.png");
    ASSERT_EQ(Run({"-o", png}).status, 0);
    const QImage image(QString::fromStdString(png));
    // An image that failed to load has size 0 x 0 and stops the test before a pixel is read.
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
    // Row 100 is not sampled: the black +Y axis lies under the vector there, and XOR over it does
    // not give red.
    EXPECT_EQ(image.pixel(190, 101), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(190, 102), qRgb(0x33, 0x66, 0x99));
    // The torque is clipped: grey, 5 wide, running down.
    EXPECT_EQ(image.pixel(148, 130), qRgb(128, 128, 128));
    EXPECT_EQ(image.pixel(152, 130), qRgb(128, 128, 128));
    // The torque of 7.5 is cut to the full scale of 5, which ends 65 pixels down at y = 165, so
    // row 130 crosses it.
    EXPECT_EQ(image.pixel(153, 130), qRgb(0x33, 0x66, 0x99));
}

TEST_F(PendraRender, AcceptsNegativeValues) {
    const std::string png = Output("negative.png");
    // Values that begin with a dash must not be taken for options. The lists also try an exponent
    // and a plus sign.
    const Result result = Run({"--azimuth", "-30", "--elevation", "-20", "--force", "-1,2,-3",
                               "--torque", "-1e1,0.5,+2", "-o", png});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(png));
}

} // namespace
