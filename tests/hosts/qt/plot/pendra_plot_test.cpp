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
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "figure.hpp"
#include <hdf5file/layout.hpp>
#include <hdf5file/writer.hpp>

namespace {

// The status stays -1 for a run that crashed, hung or did not start; an exit code is 0 to 255, so
// the two cannot be mixed up.
struct PlotRun {
    int status = -1;
    QString err;
};

// Runs the built program as a separate process and returns its exit status and error text. Nothing
// is asserted here, so the same helper serves runs that should succeed and runs that should be
// refused.
PlotRun RunPlot(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(PENDRA_PLOT_PATH), arguments);
    // Closes the program's standard input, so a read from it would meet the end and not wait.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        // Ends a run that hangs, so that it does not outlive the test. The result then has status
        // -1 and no text.
        process.kill();
        return {};
    }
    // The exit code means something only after a normal exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Ten seconds at 100 samples a second, the forces and torques slow waves, the
// samples from 4 s to 6 s saturated.
QString Recording(bool flagged) {
    // The header and the rows must agree on the saturated column, so flagged decides both.
    QString text = QStringLiteral("time [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]");
    text += flagged ? QStringLiteral(",saturated\n") : QStringLiteral("\n");
    // Both ends are included: 1001 rows, from 0 s to 10 s.
    for (int i = 0; i <= 1000; ++i) {
        // Dividing gives exactly 4 at row 400 and 6 at row 600, so the comparisons below flag
        // these rows too, 201 in total. Adding up steps of 0.01 would drift off them.
        const double t = i / 100.0;
        // Seventeen significant digits bring a double back exactly when it is read.
        text += QString::number(t, 'g', 17);
        for (int axis = 0; axis < 6; ++axis) {
            // Axis k swings by 10 * (k + 1) with its own period; axis 2, for one, is 30 * sin(t).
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

void WriteText(const QString& path, const QString& text) {
    QFile file(path);
    // A failed assertion leaves this helper but not the test that called it, which goes on and
    // fails later at the missing file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed when the function returns, so its bytes are written out before a program
    // is started on it.
    file.write(text.toUtf8());
}

// The tolerance holds for red, green and blue separately, not for their sum.
bool Near(QRgb pixel, QColor colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// What Look finds in one panel: pixels near each of three line colours, and the amount and extent
// of the shade.
struct Counts {
    std::array<int, 3> lines{};
    int shade = 0;
    int shadeLeft = 0, shadeRight = 0; // leftmost and rightmost column with shade
};

// The column just right of the plot's frame in the middle of the rows from
// top to bottom, where the legend begins.
int RightOfFrame(const QImage& image, int top, int bottom) {
    // One row is enough, as the frame's right side runs down the whole plot. The row must lie
    // inside a plot for the scan to meet it.
    const int y = (top + bottom) / 2;
    // Scanning from the right meets the frame's right side first; from the left it would stop at
    // the left side.
    for (int x = image.width() - 1; x > 0; --x) {
        if (Near(image.pixel(x, y), pendraplot::FrameColour(), 8)) {
            // Steps four pixels past the match, beyond the frame's own line.
            return x + 4;
        }
    }
    // Without a frame pixel in the row, 85 percent of the width is taken: 850 of 1000.
    return image.width() * 85 / 100;
}

// The pixels of the rows from top to bottom, left of the legends; the lines
// those of the panel's three axes from first.
Counts Look(const QImage& image, int top, int bottom, std::size_t first) {
    Counts counts;
    // The extent starts inside out, so the first shaded pixel sets both ends. Without shade the
    // left end stays greater than the right one.
    counts.shadeLeft = image.width();
    counts.shadeRight = -1;
    // The legend repeats the line colours and the shade, so counting it would find them even in an
    // empty plot.
    const int right = RightOfFrame(image, top, bottom);
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < right; ++x) {
            const QRgb pixel = image.pixel(x, y);
            for (int k = 0; k < 3; ++k) {
                // The wide tolerance also takes in pixels blended at a line's edge. The shade
                // below is a flat area and gets a narrow one.
                counts.lines[k] += Near(pixel, pendraplot::AxisColour(first + k), 30) ? 1 : 0;
            }
            if (Near(pixel, pendraplot::SaturatedShade(), 6)) {
                ++counts.shade;
                counts.shadeLeft = std::min(counts.shadeLeft, x);
                counts.shadeRight = std::max(counts.shadeRight, x);
            }
        }
    }
    return counts;
}

// An HDF5 recording as veltrox convert writes it: rows of six values, with
// times and saturation flags when given.
void WriteHdf5(const QString& path, const std::vector<std::array<double, 6>>& rows,
               const std::vector<double>& times, const std::vector<std::uint8_t>& flags = {}) {
    hdf5file::WriterLayout layout;
    for (const char* name : {"Fx", "Fy", "Fz"}) {
        layout.columns.push_back({name, "N"});
    }
    for (const char* name : {"Tx", "Ty", "Tz"}) {
        layout.columns.push_back({name, "Nm"});
    }
    // An empty vector means that the recording has no times or no flags, so the layout leaves them
    // out. Both must otherwise have one entry per row.
    layout.time = !times.empty();
    layout.saturated = !flags.empty();
    hdf5file::Writer writer(path.toStdString(), layout);
    std::vector<double> values;
    for (const auto& row : rows) {
        // The values go in row by row, six to a row, in the order of the layout's columns.
        values.insert(values.end(), row.begin(), row.end());
    }
    writer.Append(values, times, flags);
    // Closed here, as the program under test opens the file right after.
    writer.Close();
}

// The same recording as CSV, its numbers written exactly.
QString Csv(const std::vector<std::array<double, 6>>& rows, const std::vector<double>& times) {
    // The time column is in the header exactly when the rows below write it; an empty vector of
    // times leaves out both.
    QString text = times.empty() ? QString() : QStringLiteral("time [s],");
    text += QStringLiteral("Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QStringList fields;
        if (!times.empty()) {
            fields.append(QString::number(times[i], 'g', 17));
        }
        for (const double value : rows[i]) {
            fields.append(QString::number(value, 'g', 17));
        }
        text += fields.join(',') + '\n';
    }
    return text;
}

// Runs the reference script with the caller's arguments, the first of which names the task. Only
// the exit code comes back, so callers compare it with 0.
int Python(const QStringList& arguments) {
    QProcess python;
    python.start("/usr/bin/python3", QStringList{PLOT_REFERENCE} + arguments);
    python.waitForFinished(60000);
    return python.exitCode();
}

// Each test runs on a fresh object of this class, so it starts with an empty folder of its own,
// and file names may repeat between tests.
class PendraPlotTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder_.filePath(name); }
    // The folder and what is in it are removed when the object goes.
    QTemporaryDir folder_;
};

// Judges the picture by colour counts per half, not by comparison with a stored picture, so small
// shifts in layout or fonts do not fail it.
TEST_F(PendraPlotTest, DrawsBothPanelsAndShadesTheSaturatedStretch) {
    WriteText(path("forces.csv"), Recording(true));
    const PlotRun run = RunPlot(
        {path("forces.csv"), "-o", path("figure.png"), "--width", "1000", "--height", "700"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const QImage image(path("figure.png"));
    ASSERT_EQ(image.size(), QSize(1000, 700));

    // The upper half of the 700 rows holds axes 0 to 2, the lower half axes 3 to 5.
    for (const auto& [name, top, bottom, first] :
         {std::tuple{"forces", 0, 350, 0u}, std::tuple{"torques", 350, 700, 3u}}) {
        SCOPED_TRACE(name);
        const Counts counts = Look(image, top, bottom, first);
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(counts.lines[k], 300) << "line " << k;
        }
        // Two seconds of ten: about a fifth of the plot's width, a little
        // right of the middle (the plot starts after the axis's labels).
        ASSERT_GT(counts.shade, 1000);
        // Turns columns into parts of the picture's width, which is the 1000 given to the program
        // above; the two must be changed together.
        const double left = counts.shadeLeft / 1000.0;
        const double right = counts.shadeRight / 1000.0;
        // The bounds are loose because the plot is narrower than the picture by its labels and
        // legend. They still fail a shade that is misplaced or covers the whole plot.
        EXPECT_GT(left, 0.3);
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
    ASSERT_EQ(image.size(), QSize(1200, 800));
    // Looks over both panels at once, as the shade does not depend on the axes asked for.
    EXPECT_EQ(Look(image, 0, 800, 0).shade, 0);
    // The lines must still be there, or an empty figure would pass the check above.
    EXPECT_GT(Look(image, 0, 400, 0).lines[0], 100);
}

TEST_F(PendraPlotTest, ReadsTheHdf5FileOfAConversion) {
    // WriteHdf5 is fixed to N and Nm, so this test builds its own layout with other units and with
    // both times and flags.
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
        // The writer lives in this block and is gone before the program opens the file.
        hdf5file::Writer writer(path("forces.h5").toStdString(), layout);
        std::vector<double> values, times;
        std::vector<std::uint8_t> flags;
        for (int i = 0; i <= 1000; ++i) {
            const double t = i / 100.0;
            times.push_back(t);
            flags.push_back(t >= 4.0 && t <= 6.0 ? 1 : 0);
            for (int axis = 0; axis < 6; ++axis) {
                // The same waves as in the CSV recording, so the same pixel counts can be
                // expected.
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
    const Counts counts = Look(image, 0, 350, 0);
    // Index 2 is the third axis, 30 * sin(t) here.
    EXPECT_GT(counts.lines[2], 300);
    EXPECT_GT(counts.shade, 1000);
}

TEST_F(PendraPlotTest, WritesSvgAndPdfThatOtherProgramsRead) {
    WriteText(path("forces.csv"), Recording(true));
    ASSERT_EQ(RunPlot({path("forces.csv"), "-o", path("figure.svg")}).status, 0);
    QSvgRenderer svg(path("figure.svg"));
    EXPECT_TRUE(svg.isValid());
    // The default size again, now as the SVG's own coordinates.
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 1200, 800));

    // The ending in capitals shows that the format is chosen without regard to case.
    ASSERT_EQ(RunPlot({path("forces.csv"), "-o", path("figure.PDF")}).status, 0);
    QFile pdf(path("figure.PDF"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The signature a PDF file starts with; an SVG or PNG under that name would fail here.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // Rendered back to pixels by poppler, the figure shows its lines.
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    ASSERT_FALSE(pdftoppm.isEmpty()) << "pdftoppm (poppler-utils) is needed";
    QProcess render;
    // At 96 dots an inch the page must be 12.5 inches wide to come back as 1200 pixels. With
    // -singlefile the result is page.png, without a page number in its name.
    render.start(pdftoppm, {"-png", "-r", "96", "-singlefile", path("figure.PDF"), path("page")});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QImage page(path("page.png"));
    ASSERT_FALSE(page.isNull());
    // Two pixels are left for rounding between the page's units and pixels.
    EXPECT_NEAR(page.width(), 1200, 2);
    EXPECT_GT(Look(page, 0, page.height() / 2, 0).lines[0], 100);
}

// Status 2 stands for arguments the program does not accept, status 1 for input that cannot be
// read or holds nothing to draw and for output that cannot be written. The message is matched in
// part, so its wording around that part is free.
TEST_F(PendraPlotTest, RefusesWhatItCannotDrawWithTheReason) {
    WriteText(path("forces.csv"), Recording(false));
    WriteText(path("short.csv"), QStringLiteral("Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n"
                                                "1,2,3,4,5,6\n1,2,3,4,5\n"));
    // The time falls from 1 to 0.5 on the file's third line.
    WriteText(path("back.csv"), QStringLiteral("t,Fx,Fy,Fz,Tx,Ty,Tz\n1,1,2,3,4,5,6\n"
                                               "0.5,1,2,3,4,5,6\n"));
    // Three of the six columns: refused at the header, before a row is read as data.
    WriteText(path("header.csv"), QStringLiteral("Fx [N],Fy [N],Fz [N]\n1,2,3\n"));
    // A proper header without rows, which is refused for having nothing to draw, not for its form.
    WriteText(path("empty.csv"), QStringLiteral("Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n"));
    // The limits are tried just outside, 99 and 16385. From 2.001 to 2.002 is a proper stretch,
    // but the samples lie at 2.00 and 2.01, so it gets status 1, while --from 20 lies past the end
    // at 10 s and gets 2.
    const struct {
        QStringList arguments;
        int status;
        QString message;
    } cases[] = {
        {{path("forces.csv"), "-o", path("figure.gif")}, 2, "must end in .png, .svg or .pdf"},
        {{path("forces.csv")}, 2, "no output file"},
        {{path("forces.csv"), "-o", path("f.png"), "--width", "50"},
         2,
         "--width takes a whole number of pixels from 100 to 16384"},
        {{path("forces.csv"), "-o", path("f.png"), "--from", "5", "--to", "2"},
         2,
         "--from must be less than --to"},
        {{path("forces.csv"), "-o", path("f.png"), "--from", "20"}, 2, "is empty"},
        {{path("forces.csv"), "-o", path("f.png"), "--from", "nan"}, 2, "--from takes a number"},
        {{path("forces.csv"), "-o", path("f.png"), "--to", "1e999"}, 2, "--to takes a number"},
        {{path("forces.csv"), "-o", path("f.png"), "--to", "-inf"}, 2, "--to takes a number"},
        {{path("forces.csv"), "-o", path("f.png"), "--width", "99"},
         2,
         "--width takes a whole number of pixels from 100 to 16384"},
        {{path("forces.csv"), "-o", path("f.png"), "--height", "16385"},
         2,
         "--height takes a whole number of pixels from 100 to 16384"},
        {{path("forces.csv"), "-o", path("f.png"), "--height", "1e3"},
         2,
         "--height takes a whole number of pixels from 100 to 16384"},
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
        // The program's name comes first in both kinds of refusal.
        EXPECT_TRUE(run.err.startsWith("pendra-plot: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        // A refused run must not leave a figure, not even an empty or partial one.
        EXPECT_FALSE(QFile::exists(path("f.png")));
    }
}

// Under a limit on the file size, as a shell's ulimit -f sets it (the
// signal at its default action), a figure that does not fit ends the run
// with one line naming the figure, exit status 1, and no file left.
TEST_F(PendraPlotTest, AFigureBeyondTheFileSizeLimitIsAFailedWrite) {
    WriteText(path("forces.csv"), Recording(true));
    for (const char* name : {"f.png", "f.svg", "f.pdf"}) {
        SCOPED_TRACE(name);
        QProcess process;
        // prlimit sets the limit and then runs the program under it, so this test process and its
        // CSV are not affected. A figure over 4096 bytes cannot be written in full.
        process.start(QStringLiteral("/usr/bin/prlimit"),
                      {QStringLiteral("--fsize=4096"), QStringLiteral("--"),
                       QStringLiteral(PENDRA_PLOT_PATH), path("forces.csv"), QStringLiteral("-o"),
                       path(name)});
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000));
        // A write past the limit raises a signal whose default action ends the process. A normal
        // exit shows that the program got the failed write as an error and reported it.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        // The whole error output is compared, so a second line from a library would fail.
        EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardError()),
                  "pendra-plot: " + path(name) + ": File too large\n");
        // Hidden files are listed too, so a temporary file under a dotted name would also be
        // found.
        EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("forces.csv")});
    }
}

// WCAG's relative luminance of a colour, for contrast ratios.
double Luminance(QColor colour) {
    // Undoes the sRGB curve of a channel between 0 and 1: a straight line for the darkest values,
    // a power above.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white has luminance 1 and black 0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// Runs from 1 for equal luminance to 21 for black on white, 1.05 / 0.05. The order of the two
// colours does not matter.
double Contrast(QColor a, QColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A saturation of one sample among thousands is shaded a few pixels wide in
// a colour that stands apart from the background and the grid; a recording
// that flags saturation but has none shows no shade, not even in the legend.
TEST_F(PendraPlotTest, ShadesShortSaturationsVisiblyAndOnlyThem) {
    // The colours are checked first by themselves, then in drawn pictures: a shade that is wide
    // enough but too pale would still be missed by a reader.
    const QColor shade = pendraplot::SaturatedShade();
    EXPECT_GE(Contrast(shade, Qt::white), 1.3);
    EXPECT_GE(Contrast(shade, pendraplot::GridColour()), 1.1);
    // The contrast ratio sees brightness only. This sum over the channels, 0 to 765, also asks for
    // a difference in hue.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    EXPECT_GE(distance(shade, Qt::white), 120);
    EXPECT_GE(distance(shade, pendraplot::GridColour()), 120);

    const struct {
        const char* name;
        std::vector<int> saturated; // sample numbers of 10,000 over 10 s
        int width;
        int stretches;
    } cases[] = {
        {"one sample", {5000}, 1200, 1},
        {"one sample, wide", {5000}, 3000, 1},
        {"one sample, narrow", {5000}, 200, 1},
        {"two samples far apart", {1000, 9000}, 1200, 2},
        {"the first and the last sample", {0, 9999}, 1200, 2},
        {"nothing", {}, 1200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString text =
            QStringLiteral("time [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm],saturated\n");
        // Ten thousand rows a millisecond apart, from 0 to 9.999 s.
        for (int i = 0; i < 10000; ++i) {
            const bool flagged =
                std::find(c.saturated.begin(), c.saturated.end(), i) != c.saturated.end();
            // Only Fx moves; the other five columns hold 1 to 5, so five of the lines stay level.
            text += QStringLiteral("%1,%2,1,2,3,4,5,%3\n")
                        .arg(i / 1000.0, 0, 'g', 17)
                        .arg(std::sin(i / 500.0))
                        .arg(flagged ? 1 : 0);
        }
        WriteText(path("short.csv"), text);
        const int height = 400;
        const PlotRun run =
            RunPlot({path("short.csv"), "-o", path("short.png"), "--width",
                     QString::number(c.width), "--height", QString::number(height)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QImage image(path("short.png"));
        // Runs of shaded columns along a row through both plots.
        for (const int y : {height / 5, height * 3 / 4}) {
            std::vector<int> runs;
            int length = 0;
            // The frame is looked for in row y itself, the middle of y - 1 and y + 1, so the scan
            // ends before the legend.
            for (int x = 0; x < RightOfFrame(image, y - 1, y + 1); ++x) {
                // Two levels of tolerance admit the plain shade and little else; a column of
                // another colour ends the run.
                if (Near(image.pixel(x, y), shade, 2)) {
                    ++length;
                } else if (length > 0) {
                    runs.push_back(length);
                    length = 0;
                }
            }
            // A run that reaches the last column has no unshaded column after it to end it.
            if (length > 0) {
                runs.push_back(length);
            }
            // The exact number shows that distant samples stay apart and that none is lost at the
            // ends of the recording.
            ASSERT_EQ(static_cast<int>(runs.size()), c.stretches) << "row " << y;
            for (const int columns : runs) {
                // Drawn to scale, one sample of 10,000 would cover about 0.12 of a pixel at 1200,
                // so a least width has to apply. Six columns is the upper limit, so the shade does
                // not suggest a long saturation.
                EXPECT_GE(columns, static_cast<int>(pendraplot::kLeastShadeWidth)) << "row " << y;
                EXPECT_LE(columns, 6) << "row " << y;
            }
        }
        // The scan covers the whole picture, legend included, with a wider tolerance than above:
        // here a near miss counts against the figure.
        if (c.stretches == 0) {
            int anywhere = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    anywhere += Near(image.pixel(x, y), shade, 6) ? 1 : 0;
                }
            }
            EXPECT_EQ(anywhere, 0) << "a shade, or its legend entry, where nothing saturated";
        }
    }
}

// Recordings at the ends of the doubles, from a CSV and from HDF5: each is
// drawn, every panel shows its three lines (or markers), and the SVG holds
// numbers only.
TEST_F(PendraPlotTest, DrawsRecordingsAtTheEndsOfTheDoubles) {
    constexpr double kMax = std::numeric_limits<double>::max();
    using Rows = std::vector<std::array<double, 6>>;
    // The six values differ within each row and change between rows, so no line lies level or
    // hides under another throughout.
    const Rows steps = {{1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, 6, 5}, {3, 0, 5, 2, 7, 4}};
    const struct {
        const char* name;
        Rows rows;
        std::vector<double> times;
    } cases[] = {
        {"forces of plus and minus 1e308",
         {{1e308, -1e308, 1e308, -1e308, 1e308, -1e308},
          {-1e308, 1e308, 0, 1e308, -1e308, 0},
          {1e308, 0, -1e308, 0, 1e308, 1e308}},
         {0, 1, 2}},
        {"the largest doubles",
         {{kMax, -kMax, 0, -kMax, kMax, 0}, {-kMax, kMax, kMax, kMax, -kMax, -kMax}},
         {0, 1}},
        {"times 0 and 1e308", {steps[0], steps[1]}, {0, 1e308}},
        {"times 0 and 1e-300", {steps[0], steps[1]}, {0, 1e-300}},
        {"times 0 and the smallest double", {steps[0], steps[1]}, {0, 5e-324}},
        {"values of the smallest doubles",
         {{5e-324, 1e-320, 2e-320, 1e-320, -1e-320, 5e-324},
          {3e-320, -5e-324, 1e-320, -2e-320, 2e-320, -3e-320}},
         {0, 1}},
        {"times across the doubles", steps, {-1e308, 0, 1e308}},
        {"one row", {steps[0]}, {3.5}},
        {"one row without times", {steps[0]}, {}},
        {"one row at the largest time", {steps[0]}, {kMax}},
        {"rows at one time", steps, {2, 2, 2}},
    };
    // The two formats are read from the same numbers. Each round overwrites the input and the
    // figures of the one before.
    for (const auto& c : cases) {
        for (const bool hdf5 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (hdf5 ? " (HDF5)" : " (CSV)"));
            const QString input = path(hdf5 ? "extreme.h5" : "extreme.csv");
            if (hdf5) {
                WriteHdf5(input, c.rows, c.times);
            } else {
                WriteText(input, Csv(c.rows, c.times));
            }
            const PlotRun run =
                RunPlot({input, "-o", path("extreme.png"), "--width", "600", "--height", "400"});
            ASSERT_EQ(run.status, 0) << run.err.toStdString();
            // Success has to be silent as well: a warning about a bad coordinate would show up
            // here.
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
            const QImage image(path("extreme.png"));
            ASSERT_EQ(image.size(), QSize(600, 400));
            // Axes 0 to 2 in the upper 200 rows, 3 to 5 in the lower 200.
            for (const auto& [top, bottom, first] :
                 {std::tuple{0, 200, 0u}, std::tuple{200, 400, 3u}}) {
                const Counts counts = Look(image, top, bottom, first);
                for (int k = 0; k < 3; ++k) {
                    // A marker of one sample is a disc of about 28 pixels.
                    EXPECT_GT(counts.lines[k], 15) << "axis " << first + k;
                }
            }
            // The PNG shows that something was drawn; the SVG has the coordinates as text, where a
            // bad number can be searched for.
            ASSERT_EQ(RunPlot({input, "-o", path("extreme.svg")}).status, 0);
            QFile svg(path("extreme.svg"));
            ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
            // In lower case one search finds each spelling. It looks through the whole file, so a
            // label or title with "inf" inside a word would fail as well.
            const QByteArray text = svg.readAll().toLower();
            EXPECT_FALSE(text.contains("nan")) << "a coordinate is not a number";
            EXPECT_FALSE(text.contains("inf")) << "a coordinate is infinite";
        }
    }
}

// Files that hold what cannot be drawn: each refused with a sentence that
// names the file and the value, never an exception's bare words, and no
// figure written.
TEST_F(PendraPlotTest, RefusesRecordingsThatCannotBeDrawn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::array<double, 6> good = {1, 2, 3, 4, 5, 6};
    // The bad value is in the second row and third column, which the message gives as /ft[1, 2],
    // counted from 0.
    WriteHdf5(path("nan.h5"), {good, {1, 2, nan, 4, 5, 6}}, {0, 1});
    WriteHdf5(path("all-nan.h5"), {{nan, nan, nan, nan, nan, nan}}, {0});
    // No times here, so the file has only its values to be refused for.
    WriteHdf5(path("inf.h5"), {good, {1, 2, 3, 4, 5, -inf}}, {});
    WriteHdf5(path("time-nan.h5"), {good, good}, {0, nan});
    WriteHdf5(path("time-inf.h5"), {good, good}, {0, inf});
    // The time falls at the third row. The message says sample 3, counted from 1, while the
    // bracketed indices of the other messages count from 0.
    WriteHdf5(path("back.h5"), {good, good, good}, {0, 2, 1});
    // No rows and no times: a file with its columns and no samples.
    WriteHdf5(path("none.h5"), {}, {});
    WriteText(path("nan.csv"),
              QStringLiteral("time [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n"
                             "0,1,2,3,4,5,6\n1,1,2,nan,4,5,6\n"));
    // 1e999 is beyond the largest double. Without a time column Tz is field 6.
    WriteText(path("huge.csv"), QStringLiteral("Fx,Fy,Fz,Tx,Ty,Tz\n1,2,3,4,5,1e999\n"));
    // The script makes a file that claims 10^12 rows; the assertion ends the test if it could not.
    ASSERT_EQ(Python({"huge", path("claims.h5"), "1000000000000"}), 0);
    const struct {
        QString input;
        QString message;
    } cases[] = {
        {path("nan.h5"), path("nan.h5") + ": /ft[1, 2] (Fz) is not a finite number: nan"},
        {path("all-nan.h5"), path("all-nan.h5") + ": /ft[0, 0] (Fx) is not a finite number: nan"},
        {path("inf.h5"), path("inf.h5") + ": /ft[1, 5] (Tz) is not a finite number: -inf"},
        {path("time-nan.h5"), path("time-nan.h5") + ": /time[1] is not a finite number: nan"},
        {path("time-inf.h5"), path("time-inf.h5") + ": /time[1] is not a finite number: inf"},
        {path("back.h5"), path("back.h5") + ": the time goes back at sample 3"},
        {path("none.h5"), path("none.h5") + ": no samples to draw"},
        {path("claims.h5"),
         path("claims.h5") + ": the dataset /ft (1000000000000 x 6) was never written"},
        {path("nan.csv"), path("nan.csv") + ":3: field 4 is not a finite number: \"nan\""},
        {path("huge.csv"), path("huge.csv") + ":2: field 6 is not a finite number: \"1e999\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const PlotRun run = RunPlot({c.input, "-o", path("f.png")});
        EXPECT_EQ(run.status, 1);
        // The message is compared from its first character on, so the file must be named before
        // the reason.
        EXPECT_TRUE(run.err.startsWith("pendra-plot: " + c.message)) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith('\n'));
        // Together with the newline at the end, this means the refusal is exactly one line.
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        // An exception's own text, such as std::bad_alloc, would contain this.
        EXPECT_FALSE(run.err.contains("std::")) << run.err.toStdString();

        EXPECT_FALSE(QFile::exists(path("f.png")));
    }
}

// An HDF5 recording whose /ft (or /time) claims a shape whose values are
// not in the file is refused with a sentence naming the file, the dataset
// and the shape, not with a failed allocation.  The files are made by h5py.
TEST_F(PendraPlotTest, RefusesAnHdf5RecordingWhoseValuesAreNotInTheFile) {
    // For "ft" the values would take 48 bytes a row, 4.8 * 10^16 bytes, but a chunked dataset
    // without written chunks stores none of them. For "time" the values are real and only the ten
    // times are missing, so both datasets need the check.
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
        // Picks the branch of the script and also names the file.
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
        // A missing h5py shows up here with Python's own message and is not taken for a fault of
        // the program.
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const PlotRun run = RunPlot({file, "-o", path("f.png")});
        EXPECT_EQ(run.status, 1);
        // The full text is compared, so the reason has to follow the shape and nothing may come
        // after it.
        EXPECT_EQ(run.err,
                  "pendra-plot: " + file + ": " + c.message + ": the file holds its shape only\n");
        EXPECT_FALSE(QFile::exists(path("f.png")));
    }
}

// Any finite stretch is drawn, however wide or narrow against the
// recording: whatever of it holds samples, in numbers only.
TEST_F(PendraPlotTest, DrawsAnyFiniteStretch) {
    WriteText(path("forces.csv"), Recording(true));
    // The first stretch is wider than the largest double, so its plain width would be infinite.
    // From 4.995 to 5.005 holds the sample at 5 alone, and from 9.99 holds the last two, at 9.99
    // and 10.
    const QStringList stretches[] = {
        {"--from", "-1e308", "--to", "1e308"},
        {"--from", "-1.7976931348623157e308"},
        {"--from", "4.995", "--to", "5.005"}, // one sample
        {"--from", "5", "--to", "5.000000000001"},
        {"--from", "9.99"},
        {"--to", "0.005"}, // the first sample alone
    };
    for (const QStringList& stretch : stretches) {
        SCOPED_TRACE(stretch.join(' ').toStdString());
        // The same output name is used throughout, so each run also has to replace the figure
        // before it.
        const PlotRun run =
            RunPlot(QStringList{path("forces.csv"), "-o", path("stretch.svg")} + stretch);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        QFile svg(path("stretch.svg"));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        const QByteArray text = svg.readAll().toLower();
        EXPECT_FALSE(text.contains("nan"));
        EXPECT_FALSE(text.contains("inf"));
        // Given bytes, the renderer takes them as the document itself and not as a file name.
        EXPECT_TRUE(QSvgRenderer(text).isValid());
    }
}

// A recording without times is drawn over sample numbers: the axis says
// so, and a stretch given for it is noted to be in sample numbers.
TEST_F(PendraPlotTest, SaysWhenTheStretchIsInSampleNumbers) {
    // A hundred rows whose first column equals the row number, so a stretch from 10 to 50 lies
    // well inside.
    std::vector<std::array<double, 6>> rows;
    for (int i = 0; i < 100; ++i) {
        rows.push_back({double(i), 1, 2, 3, 4, 5});
    }
    WriteText(path("untimed.csv"), Csv(rows, {}));
    WriteHdf5(path("untimed.h5"), rows, {});
    WriteText(path("timed.csv"), Recording(false));
    const QString note = QStringLiteral(": --from and --to are sample numbers, counted from 0");
    // The note is due only when a stretch is given and the recording has no times. The last two
    // cases each lack one of these conditions.
    const struct {
        QStringList arguments;
        bool noted;
    } cases[] = {
        {{path("untimed.csv"), "--from", "10", "--to", "50"}, true},
        {{path("untimed.h5"), "--to", "50"}, true},
        {{path("untimed.csv")}, false},
        {{path("timed.csv"), "--from", "1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const PlotRun run = RunPlot(c.arguments + QStringList{"-o", path("f.png")});
        // The note goes to the error output of a run that still succeeds.
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.err.contains(note), c.noted) << run.err.toStdString();
        // Removed so that the next case starts without a figure.
        QFile::remove(path("f.png"));
    }
    // Asking for help is a success, not a refusal of missing arguments.
    const PlotRun help = RunPlot({"--help"});
    EXPECT_EQ(help.status, 0);
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object is made, which loads the platform plugin. With
    // offscreen the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt needs this object for fonts, and so for text in the pictures. It stays alive until the
    // last test has run.
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
