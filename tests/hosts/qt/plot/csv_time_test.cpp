// pendra-plot's times for a CSV that veltrox convert wrote are, bit for bit,
// the times the same conversion writes to an HDF5 file's /time: both read a
// time text by the recording format's one time base.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "recording_file.hpp"

namespace {

// Runs veltrox convert; its exit status, -1 when it did not end.
int Convert(const QStringList& arguments, QString& err) {
    QProcess process;
    process.start(QStringLiteral(VELTROX_COMMAND_PATH), QStringList{"convert"} + arguments);
    // Closing the input lets a command that reads it see its end instead of waiting for data.
    process.closeWriteChannel();
    // Also false when the program could not be started. The limit is 60 seconds, and err is left
    // unchanged on this path.
    if (!process.waitForFinished(60000)) {
        process.kill();
        return -1;
    }
    err = QString::fromLocal8Bit(process.readAllStandardError());
    // An exit code means something only after a normal exit, so a crash is reported as -1 too.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The position of every sample as pendra-plot's reader hands it over.
struct Positions : pendraplot::SampleSink {
    bool timed = false;
    std::vector<double> position;
    void Start(const pendraplot::RecordingInfo& info) override { timed = info.timed; }
    void Sample(double at, std::span<const double, pendraplot::kAxes>, bool) override {
        position.push_back(at);
    }
};

Positions ReadPositions(const QString& path) {
    Positions positions;
    // The reader calls back into positions while it runs, so the struct is complete when the call
    // returns.
    pendraplot::ReadForceRecording(path, positions);
    return positions;
}

TEST(PendraPlotTimes, AreTheTimesOfTheHdf5File) {
    // Each header names its time column and, except for the plain "t", a unit. The stamps in us
    // and ns are large, and those in ns lie beyond what a double holds exactly, so any difference
    // in rounding between the two paths would show. The last case stops at 1,000 samples because n
    // % 1000 would then start again at .000 and the time would go back.
    const struct {
        const char* header;
        std::string (*text)(long long n);
        int samples;
    } cases[] = {
        {"time_ms", [](long long n) { return std::to_string(n + 1); }, 99'999},
        {"t [us]", [](long long n) { return std::to_string(1'767'225'600'000'000 + 10 * n); },
         20'000},
        {"timestamp_ns",
         [](long long n) { return std::to_string(1'767'225'600'000'000'000 + 999'983 * n); },
         20'000},
        {"t", [](long long n) { return "1767225600." + std::to_string(1000 + n % 1000).substr(1); },
         1'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // A new folder for each case, removed with its files at the end of the pass, so no output
        // of an earlier case can be read by mistake.
        QTemporaryDir folder;
        std::string text = std::string(c.header) + ",g0,g1,g2,g3,g4,g5\n";
        for (int n = 0; n < c.samples; ++n) {
            text += c.text(n) + ",0.1,0.2,0.3,0.4,0.5,0.6\n";
        }
        QFile input(folder.filePath("in.csv"));
        ASSERT_TRUE(input.open(QIODevice::WriteOnly));
        input.write(text.data(), static_cast<qint64>(text.size()));
        // Closing writes out what is still buffered, before another process opens the file.
        input.close();
        const QString calibration = QStringLiteral(VELTROX_SIX_AXIS_CALIBRATION);
        QString err;
        ASSERT_EQ(Convert({calibration, input.fileName(), "-o", folder.filePath("out.csv")}, err),
                  0)
            << err.toStdString();
        ASSERT_EQ(Convert({calibration, input.fileName(), "--output-format", "hdf5", "-o",
                           folder.filePath("out.h5")},
                          err),
                  0)
            << err.toStdString();
        const Positions csv = ReadPositions(folder.filePath("out.csv"));
        const Positions hdf5 = ReadPositions(folder.filePath("out.h5"));
        ASSERT_TRUE(csv.timed);
        ASSERT_TRUE(hdf5.timed);
        // The sizes are checked before the memcmp, which reads as many bytes from both vectors as
        // csv holds. They also show that neither output lost a sample.
        ASSERT_EQ(csv.position.size(), static_cast<std::size_t>(c.samples));
        ASSERT_EQ(hdf5.position.size(), csv.position.size());
        EXPECT_EQ(std::memcmp(csv.position.data(), hdf5.position.data(),
                              csv.position.size() * sizeof(double)),
                  0);
    }
}

} // namespace
