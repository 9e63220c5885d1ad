// pendra-plot as a user runs it: a converted recording in, a figure out,
// and the figure's pixels looked at: both panels drawn, the saturated
// stretch shaded where it lies; SVG and PDF output that other programs read.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cmath>
#include <string>

#include "figure.hpp"
#include <hdf5file/layout.hpp>
#include <hdf5file/writer.hpp>

namespace {

// A status of -1 stands for every run without a normal exit: not started, crashed or still going
// at the time limit. It can't be mistaken for the codes 0, 1 and 2 that the tests expect.
struct PlotRun {
    int status = -1;
    QString err;
};

PlotRun RunPlot(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(PENDRA_PLOT_PATH), arguments);
    // Closing standard input gives the program an end of file if it reads there, so it can't sit
    // waiting until the time limit.
    process.closeWriteChannel();
    // The wait, of up to 60 seconds, also returns false when the program could not be started, so
    // a wrong path ends here with status -1 and an empty err.
    if (!process.waitForFinished(60000)) {
        process.kill();
        return {};
    }
    // After a crash exitCode() means nothing, so it is used only when the exit was normal.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Ten seconds at 100 samples a second, the forces and torques slow waves, the
// samples from 4 s to 6 s saturated.
QString Recording(bool flagged) {
    QString text = QStringLiteral("time [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]");
    text += flagged ? QStringLiteral(",saturated\n") : QStringLiteral("\n");
    for (int i = 0; i <= 1000; ++i) {
        // Dividing the index, rather than adding up 0.01, makes 400 / 100.0 exactly 4 and 600 /
        // 100.0 exactly 6. Both ends are therefore flagged, 201 of the 1001 rows.
        const double t = i / 100.0;
        // Seventeen significant digits are enough for a double to be read back as the same value.
        text += QString::number(t, 'g', 17);
        for (int axis = 0; axis < 6; ++axis) {
            // Amplitude and frequency both grow with the axis, so the six curves differ: the first
            // is 10 sin(t / 3), the last 60 sin(2t).
            text += QLatin1Char(',') +
                    QString::number((axis + 1) * 10.0 * std::sin(t * (axis + 1) / 3.0), 'g', 17);
        }
        if (flagged) {
            text += (t >= 4.0 && t <= 6.0) ? QStringLiteral(",1") : QStringLiteral(",0");
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// Returns void because ASSERT_TRUE needs that; a failure leaves this function but not the calling
// test. The QFile closes on return, so the text is on disk before the program is started.
void WriteText(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Compares channel by channel, limits included, and ignores alpha. The tolerance lets pixels
// through that smoothing or blending has shifted a little.
bool Near(QRgb pixel, QColor colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The shade blended over the white background, as it shows where no line crosses it.
QColor ShadeOnWhite() {
    const QColor shade = pendraplot::SaturatedShade();
    const double a = shade.alphaF();
    // Each channel is weighted by the shade's alpha against white's 255: a channel of 200 at alpha
    // 0.2 gives 40 + 204 = 244.
    const auto mix = [a](int c) { return static_cast<int>(std::lround(c * a + 255 * (1 - a))); };
    return QColor(mix(shade.red()), mix(shade.green()), mix(shade.blue()));
}

struct Counts {
    // Indexed in the order of SeriesColours(), one count of pixels for each line of a panel.
    std::array<int, 3> lines{};
    int shade = 0;
    int shadeLeft = 0, shadeRight = 0; // leftmost and rightmost column with shade
};

// The pixels of the rows from top to bottom, left of the legends.
Counts Look(const QImage& image, int top, int bottom) {
    Counts counts;
    // The bounds start crossed so that the first shaded pixel sets both. With no shade they stay
    // at the width and -1, so callers must check the shade count before using them.
    counts.shadeLeft = image.width();
    counts.shadeRight = -1;
    for (int y = top; y < bottom; ++y) {
        // Only the left 85 percent is scanned, columns 0 to 849 of a 1000 pixel image, because
        // samples of the line colours in a legend would count as line pixels.
        for (int x = 0; x < image.width() * 85 / 100; ++x) {
            const QRgb pixel = image.pixel(x, y);
            for (int k = 0; k < 3; ++k) {
                counts.lines[k] += Near(pixel, pendraplot::SeriesColours()[k], 30) ? 1 : 0;
            }
            // This tolerance must stay below the shade's distance from white, or the bare
            // background would count as shade and the test that expects none would fail.
            if (Near(pixel, ShadeOnWhite(), 6)) {
                ++counts.shade;
                counts.shadeLeft = std::min(counts.shadeLeft, x);
                counts.shadeRight = std::max(counts.shadeRight, x);
            }
        }
    }
    return counts;
}

// Each test gets its own fixture and so its own temporary folder, removed with it; files of the
// same name in different tests never meet. path() only builds a name and creates nothing.
class PendraPlotTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder_.filePath(name); }
    QTemporaryDir folder_;
};

TEST_F(PendraPlotTest, DrawsBothPanelsAndShadesTheSaturatedStretch) {
    WriteText(path("forces.csv"), Recording(true));
    const PlotRun run = RunPlot(
        {path("forces.csv"), "-o", path("figure.png"), "--width", "1000", "--height", "700"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const QImage image(path("figure.png"));
    // An image that failed to load has no size, so this stops the test before Look reads pixels
    // that are not there.
    ASSERT_EQ(image.size(), QSize(1000, 700));

    // The panels are taken as the upper and lower halves; bottom is exclusive, so row 350 belongs
    // to the torques alone.
    for (const auto& [name, top, bottom] :
         {std::tuple{"forces", 0, 350}, std::tuple{"torques", 350, 700}}) {
        SCOPED_TRACE(name);
        const Counts counts = Look(image, top, bottom);
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(counts.lines[k], 300) << "line " << k;
        }
        // Two seconds of ten: about a fifth of the plot's width, a little
        // right of the middle (the plot starts after the axis's labels).
        ASSERT_GT(counts.shade, 1000);
        // The divisor is the --width given above, and the two must change together. Columns 400
        // and 560 would give 0.4 and 0.56, a stretch 0.16 wide.
        const double left = counts.shadeLeft / 1000.0;
        const double right = counts.shadeRight / 1000.0;
        EXPECT_GT(left, 0.3);
        // The limit of 0.75 lies inside the 85 percent that Look scans, so a stretch that passes
        // was not merely cut off by the scan.
        EXPECT_LT(right, 0.75);
        EXPECT_GT(right - left, 0.1);
        EXPECT_LT(right - left, 0.3);
    }
}

TEST_F(PendraPlotTest, ARangeDrawsOnlyItsStretch) {
    WriteText(path("forces.csv"), Recording(true));
    // 0 s to 3 s holds no saturated sample.
    const PlotRun run = RunPlot({path("forces.csv"), "-o", path("early.png"), "--to", "3"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage image(path("early.png"));
    // No size was asked for, so this also pins the default of 1200 by 800.
    ASSERT_EQ(image.size(), QSize(1200, 800));
    EXPECT_EQ(Look(image, 0, 800).shade, 0);
    EXPECT_GT(Look(image, 0, 400).lines[0], 100);
}

TEST_F(PendraPlotTest, ReadsTheHdf5FileOfAConversion) {
    hdf5file::WriterLayout layout;
    for (const char* name : {"Fx", "Fy", "Fz"}) {
        layout.columns.push_back({name, "lbf"});
    }
    for (const char* name : {"Tx", "Ty", "Tz"}) {
        layout.columns.push_back({name, "lbf-in"});
    }
    layout.time = true;
    layout.saturated = true;
    {
        // The inner block ends the writer's life before the program opens the file.
        hdf5file::Writer writer(path("forces.h5").toStdString(), layout);
        std::vector<double> values, times;
        std::vector<std::uint8_t> flags;
        for (int i = 0; i <= 1000; ++i) {
            const double t = i / 100.0;
            times.push_back(t);
            flags.push_back(t >= 4.0 && t <= 6.0 ? 1 : 0);
            for (int axis = 0; axis < 6; ++axis) {
                // Values go in sample by sample, six at a time in the order of layout.columns:
                // 6006 values against 1001 times and 1001 flags.
                values.push_back((axis + 1) * 10.0 * std::sin(t * (axis + 1) / 3.0));
            }
        }
        writer.Append(values, times, flags);
        writer.Close();
    }
    const PlotRun run = RunPlot(
        {path("forces.h5"), "-o", path("figure.png"), "--width", "1000", "--height", "700"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage image(path("figure.png"));
    const Counts counts = Look(image, 0, 350);
    EXPECT_GT(counts.lines[2], 300);
    EXPECT_GT(counts.shade, 1000);
}

TEST_F(PendraPlotTest, WritesSvgAndPdfThatOtherProgramsRead) {
    WriteText(path("forces.csv"), Recording(true));
    ASSERT_EQ(RunPlot({path("forces.csv"), "-o", path("figure.svg")}).status, 0);
    QSvgRenderer svg(path("figure.svg"));
    EXPECT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 1200, 800));

    // The capital ending checks that the format is chosen without regard to case.
    ASSERT_EQ(RunPlot({path("forces.csv"), "-o", path("figure.PDF")}).status, 0);
    QFile pdf(path("figure.PDF"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // Rendered back to pixels by poppler, the figure shows its lines.
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    ASSERT_FALSE(pdftoppm.isEmpty()) << "pdftoppm (poppler-utils) is needed";
    QProcess render;
    // At 96 dots an inch the page should come back at the figure's own pixel width. With
    // -singlefile the output is page.png, without a page number in its name.
    render.start(pdftoppm, {"-png", "-r", "96", "-singlefile", path("figure.PDF"), path("page")});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QImage page(path("page.png"));
    ASSERT_FALSE(page.isNull());
    // Two pixels of slack allow for rounding between pixels and the page's own units.
    EXPECT_NEAR(page.width(), 1200, 2);
    EXPECT_GT(Look(page, 0, page.height() / 2).lines[0], 100);
}

TEST_F(PendraPlotTest, RefusesWhatItCannotDrawWithTheReason) {
    WriteText(path("forces.csv"), Recording(false));
    WriteText(path("short.csv"), QStringLiteral("Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n"
                                                "1,2,3,4,5,6\n1,2,3,4,5\n"));
    WriteText(path("back.csv"), QStringLiteral("t,Fx,Fy,Fz,Tx,Ty,Tz\n1,1,2,3,4,5,6\n"
                                               "0.5,1,2,3,4,5,6\n"));
    WriteText(path("header.csv"), QStringLiteral("Fx [N],Fy [N],Fz [N]\n1,2,3\n"));
    WriteText(path("empty.csv"), QStringLiteral("Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n"));
    const struct {
        QStringList arguments;
        int status;
        QString message;
    } cases[] = {
        {{path("forces.csv"), "-o", path("figure.gif")}, 2, "must end in .png, .svg or .pdf"},
        {{path("forces.csv")}, 2, "no output file"},
        {{path("forces.csv"), "-o", path("f.png"), "--width", "50"},
         2,
         "--width takes a whole number of pixels from 200 to 16384"},
        {{path("forces.csv"), "-o", path("f.png"), "--from", "5", "--to", "2"},
         2,
         "--from must be less than --to"},
        {{path("forces.csv"), "-o", path("f.png"), "--from", "20"}, 2, "is empty"},
        {{path("forces.csv"), "-o", path("f.png"), "--from", "2.001", "--to", "2.002"},
         1,
         "no sample lies between 2.001 and 2.002"},
        {{path("missing.csv"), "-o", path("f.png")}, 1, path("missing.csv") + ": "},
        {{path("short.csv"), "-o", path("f.png")}, 1, path("short.csv") + ":3: "},
        {{path("back.csv"), "-o", path("f.png")}, 1, path("back.csv") + ":3: the time goes back"},
        {{path("header.csv"), "-o", path("f.png")}, 1, path("header.csv") + ":1: "},
        {{path("empty.csv"), "-o", path("f.png")}, 1, "no samples to draw"},
        {{path("forces.csv"), "-o", path("no/such/folder/f.png")}, 1, path("no/such/folder/f.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const PlotRun run = RunPlot(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.startsWith("pendra-plot: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        // The cases share one folder, so an f.png left by one refusal would fail the later ones
        // too.
        EXPECT_FALSE(QFile::exists(path("f.png")));
    }
}

// An HDF5 recording whose /ft (or /time) claims a shape whose values are
// not in the file is refused with a sentence naming the file, the dataset
// and the shape, not with a failed allocation.  The files are made by h5py.
TEST_F(PendraPlotTest, RefusesAnHdf5RecordingWhoseValuesAreNotInTheFile) {
    // Creating a dataset from a shape without data stores no values. For ft the claimed 10^15 rows
    // of six doubles would take 48 petabytes; for time, /ft is really written and only /time is
    // hollow.
    const QString make = QStringLiteral(
        "import sys, h5py, numpy as np\n"
        "with h5py.File(sys.argv[1], 'w') as f:\n"
        "    if sys.argv[2] == 'ft':\n"
        "        f.create_dataset('/ft', shape=(10**15, 6), dtype='f8', chunks=(8192, 6),\n"
        "                         maxshape=(None, 6))\n"
        "    else:\n"
        "        f.create_dataset('/ft', data=np.zeros((10, 6)))\n"
        "        f.create_dataset('/time', shape=(10,), dtype='f8')\n");
    const struct {
        const char* kind;
        QString message;
    } cases[] = {
        {"ft", "the dataset /ft (1000000000000000 x 6) was never written"},
        {"time", "the dataset /time (10) was never written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString file = path(QStringLiteral("%1.h5").arg(c.kind));
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), make, file, QString::fromLatin1(c.kind)});
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const PlotRun run = RunPlot({file, "-o", path("f.png")});
        EXPECT_EQ(run.status, 1);
        // The whole of standard error is compared, newline included, so an extra warning fails the
        // test as well.
        EXPECT_EQ(run.err,
                  "pendra-plot: " + file + ": " + c.message + ": the file holds its shape only\n");
        EXPECT_FALSE(QFile::exists(path("f.png")));
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before the application is constructed, since that is when Qt picks its platform.
    // The programs started by RunPlot inherit it, so neither side needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argv first and leaves the rest for GoogleTest.
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
