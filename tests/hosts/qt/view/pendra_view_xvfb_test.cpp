// pendra-view in a real window: an X server of its own (Xvfb), the real xcb
// platform, samples through a pipe, a drag with the mouse (xdotool) and
// screenshots (ImageMagick's import) whose pixels show what a person sees.
//
// The tools are required: without them the test fails and says what to
// install, rather than passing without having looked.

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kYellow = qRgb(255, 255, 0);

// Polls until ready() or timeoutMs passes; true when ready.
bool WaitFor(const std::function<bool()>& ready, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

struct Pixels {
    int count = 0;
    QPointF centre{-1, -1};
    QRect bounds;
};

Pixels Find(const QImage& image, QRgb colour, QRect area) {
    Pixels found;
    double x = 0, y = 0;
    area = area.intersected(image.rect());
    for (int row = area.top(); row <= area.bottom(); ++row) {
        for (int column = area.left(); column <= area.right(); ++column) {
            if ((image.pixel(column, row) & 0xffffff) == (colour & 0xffffff)) {
                ++found.count;
                x += column;
                y += row;
                found.bounds |= QRect(column, row, 1, 1);
            }
        }
    }
    if (found.count > 0) {
        found.centre = {x / found.count, y / found.count};
    }
    return found;
}

// The yellow edges of the cube: where the 3-D view draws.
QRect CubeBounds(const QImage& image) {
    return Find(image, kYellow, image.rect()).bounds;
}

// The first row below from that holds a run of at least run white pixels:
// the top of the chart's plot.
int PlotTop(const QImage& image, int from, int run = 100) {
    for (int row = std::max(from, 0); row < image.height(); ++row) {
        int length = 0;
        for (int column = 0; column < image.width(); ++column) {
            length = (image.pixel(column, row) & 0xffffff) == 0xffffff ? length + 1 : 0;
            if (length >= run) {
                return row;
            }
        }
    }
    return image.height();
}

class PendraViewWindow : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import", "xprop"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
                << tool
                << " is missing: run scripts/install-deps.sh (xvfb, xdotool, imagemagick, "
                   "x11-utils)";
        }
        ASSERT_TRUE(dir_.isValid());
        StartServer();
        if (HasFatalFailure()) {
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        const QString runtime = dir_.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        // Under LeakSanitizer: the session bus library keeps a buffer to the
        // end of the process; that is not ours to report.
        QFile suppressions(dir_.filePath("lsan.supp"));
        ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
        suppressions.write("leak:libdbus-1.so\n");
        suppressions.close();
        const QString lsan = environment.value("LSAN_OPTIONS");
        environment.insert("LSAN_OPTIONS", (lsan.isEmpty() ? QString() : lsan + ":") +
                                               "suppressions=" + suppressions.fileName());
        environment_ = environment;
    }

    void TearDown() override {
        for (QProcess* process : {&view_, &server_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

    // Xvfb picks a free display itself and writes its number to fd 3.
    void StartServer() {
        const QString numberFile = dir_.filePath("display");
        server_.setProgram("/bin/sh");
        server_.setArguments({"-c",
                              "exec Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp "
                              "-noreset 3>\"$0\"",
                              numberFile});
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start();
        ASSERT_TRUE(server_.waitForStarted()) << "cannot start Xvfb";
        ASSERT_TRUE(WaitFor([&] {
            QFile file(numberFile);
            if (!file.open(QIODevice::ReadOnly)) {
                return false;
            }
            const QByteArray text = file.readAll();
            if (!text.endsWith('\n')) {
                return false;
            }
            display_ = ":" + QString::fromLatin1(text.trimmed());
            return true;
        })) << "Xvfb did not report its display";
    }

    // The errors pendra-view wrote so far.
    QString Errors() {
        QFile file(dir_.filePath("stderr.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits for pendra-view's window and then for its title to satisfy ready.
    bool WaitForTitle(const std::function<bool(const QString&)>& ready, int timeoutMs = 20000) {
        std::optional<QString> window;
        if (!WaitFor([&] { return (window = Window()).has_value(); })) {
            ADD_FAILURE() << "no pendra-view window appeared";
            return false;
        }
        window_ = *window;
        return WaitFor([&] { return ready(Title()); }, timeoutMs);
    }

    // Presses keys in the window, as a user would.
    void Keys(const QStringList& keys) {
        Tool("xdotool", QStringList{"windowfocus", "--sync", window_, "key"} + keys);
    }

    // Answers the file dialog titled title with path.
    // done: what shows that the answer was taken (by default, the file exists).
    bool SaveThrough(const QString& title, const QString& path, std::function<bool()> done = {}) {
        if (!done) {
            done = [path] { return QFile::exists(path); };
        }
        QString dialog;
        if (!WaitFor([&] {
                dialog = Tool("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"})
                             .split('\n')
                             .front();
                return !dialog.isEmpty();
            })) {
            return false;
        }
        // The dialog opens in pendra-view's working folder, the test's own:
        // a bare file name is typed there, since a long path lets the
        // dialog's completer list a crowded folder half-way and take keys.
        const QString typed =
            QFileInfo(path).absolutePath() == QFileInfo(dir_.path()).absoluteFilePath()
                ? QFileInfo(path).fileName()
                : path;
        // The dialog takes its keyboard focus a moment after it shows; on a
        // busy machine the first keys may come too early, so try again while
        // the dialog is still there.
        for (int attempt = 0; attempt < 4; ++attempt) {
            QThread::msleep(300);
            Tool("xdotool", {"windowfocus", "--sync", dialog, "key", "ctrl+a"});
            Tool("xdotool", {"type", "--delay", "5", typed});
            Tool("xdotool", {"key", "Return"});
            if (WaitFor(done, 3000)) {
                return true;
            }
        }
        return false;
    }

    // Saves the charted samples through Ctrl+Shift+S and its dialog; their
    // CSV text once the message that follows them has come.
    QByteArray ExportedSamples(const QString& name) {
        const QString path = dir_.filePath(name);
        Keys({"ctrl+shift+s"});
        if (!SaveThrough("Save samples", path)) {
            ADD_FAILURE() << "the samples were not saved: " << Errors().toStdString();
            return {};
        }
        if (!WaitFor([&] { return Errors().contains("samples saved to '" + path + "'"); })) {
            ADD_FAILURE() << "no message after saving: " << Errors().toStdString();
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs a tool against the test's display; its standard output.
    QString Tool(const QString& program, const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment_);
        tool.start(program, arguments);
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0) {
            return {};
        }
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    // Starts pendra-view, feeds it one sample, waits for its window to show
    // it and returns where the red force vector's pixels are.
    Pixels ShowOneSample(const QStringList& arguments) {
        StartView(arguments);
        Feed("0,10,10,0,0,0\n");
        std::optional<QString> window;
        if (!WaitFor([&] { return (window = Window()).has_value(); })) {
            ADD_FAILURE() << "no pendra-view window appeared";
            return {};
        }
        window_ = *window;
        if (!WaitFor([&] { return Title().startsWith("pendra-view: Fx 0 Fy 10 Fz 10"); })) {
            ADD_FAILURE() << "the title does not show the sample: " << Title().toStdString();
        }
        Pixels red;
        WaitFor(
            [&] {
                const QImage image = Screenshot("sample.png");
                red = Find(image, kRed, CubeBounds(image));
                return red.count > 0;
            },
            5000);
        return red;
    }
    // Closes the window with Ctrl+Q, as a user would; the program ends with 0.
    void CloseView() {
        // Real key presses go to the focused window (no window manager here).
        Tool("xdotool", {"windowfocus", "--sync", window_, "key", "ctrl+q"});
        EXPECT_TRUE(view_.waitForFinished(10000)) << "Ctrl+Q did not close pendra-view";
        EXPECT_EQ(view_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(view_.exitCode(), 0);
    }

    void StartView(const QStringList& arguments) {
        view_.setProcessEnvironment(environment_);
        view_.setStandardErrorFile(dir_.filePath("stderr.txt"));
        view_.setWorkingDirectory(dir_.path());
        view_.start(PENDRA_VIEW_PATH, arguments);
        ASSERT_TRUE(view_.waitForStarted());
    }
    // Writes lines to pendra-view's standard input, all of them: without an
    // event loop, each wait writes only what the pipe takes.
    void Feed(const QByteArray& lines) {
        view_.write(lines);
        while (view_.bytesToWrite() > 0 && view_.waitForBytesWritten(5000)) {
        }
    }

    std::optional<QString> Window() {
        const QString found =
            Tool("xdotool", {"search", "--onlyvisible", "--name", "^pendra-view: "});
        if (found.isEmpty()) {
            return std::nullopt;
        }
        return found.split('\n').front();
    }
    QString Title() { return Tool("xdotool", {"getwindowname", window_}); }

    QImage Screenshot(const QString& name) {
        const QString path = dir_.filePath(name);
        Tool("import", {"-window", window_, path});
        QImage image(path);
        if (const QByteArray keep = qgetenv("PENDRA_VIEW_SCREENSHOTS"); !keep.isEmpty()) {
            image.save(QDir(QString::fromLocal8Bit(keep)).filePath(name));
        }
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // Presses the left button at from, moves in steps to to, releases.
    void Drag(QPoint from, QPoint to) {
        QStringList arguments{
            "mousemove", "--window", window_, QString::number(from.x()), QString::number(from.y()),
            "mousedown", "1"};
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            arguments << "mousemove"
                      << "--window" << window_ << QString::number(at.x())
                      << QString::number(at.y());
        }
        arguments << "mouseup"
                  << "1";
        ASSERT_EQ(
            QProcess::execute("env", QStringList{"DISPLAY=" + display_, "xdotool"} + arguments), 0);
    }

    QTemporaryDir dir_;
    QProcess server_;
    QProcess view_;
    QString display_;
    QProcessEnvironment environment_;
    QString window_;
};

TEST_F(PendraViewWindow, AnimatesFromAPipeAndTurnsWithTheMouse) {
    StartView(
        {"--default-view", "--azimuth=0", "--elevation=0", "--max-force=20", "--max-torque", "5"});
    // A force up and to the right, off the axes; a small torque.
    Feed("Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n"
         "0,4,4,0,0,1\n"
         "0,8,8,0,0,1\n"
         "1,2,oops,4,5,6\n"
         "0,10,10,1,0.5,-0.25\n");
    std::optional<QString> window;
    ASSERT_TRUE(WaitFor([&] { return (window = Window()).has_value(); }))
        << "no pendra-view window appeared on " << display_.toStdString();
    window_ = *window;
    const QString last = "pendra-view: Fx 0 Fy 10 Fz 10 N | Tx 1 Ty 0.5 Tz -0.25 Nm";
    ASSERT_TRUE(WaitFor([&] { return Title() == last; })) << Title().toStdString();

    // The title can change before the next frame is on the screen: look
    // until the force vector shows.
    QImage start;
    WaitFor(
        [&] {
            start = Screenshot("start.png");
            return !start.isNull() && Find(start, kRed, start.rect()).count > 20;
        },
        5000);
    ASSERT_FALSE(start.isNull());
    const QRect all = start.rect();
    // The 3-D view: the cube's yellow edges frame the window's centre and
    // span more than half its height; the chart below draws no pure red or cyan.
    const Pixels cube = Find(start, kYellow, all);
    ASSERT_GT(cube.count, 0);
    EXPECT_GT(cube.bounds.height(), all.height() / 3);
    const QRect chartArea(0, cube.bounds.bottom() + 40, all.width(), all.height());
    EXPECT_EQ(Find(start, kRed, chartArea).count, 0);
    EXPECT_EQ(Find(start, kCyan, chartArea).count, 0);

    // The legend above the view shows red too: the vector is looked for
    // where the cube is.
    const QRect scene = cube.bounds;
    const Pixels force = Find(start, kRed, scene);
    ASSERT_GT(force.count, 20);
    const QPointF centre = QRectF(cube.bounds).center();
    EXPECT_GT(force.centre.x(), centre.x() + 10);
    EXPECT_LT(force.centre.y(), centre.y() - 10);

    // Down 40 pixels: the top of the scene tips toward the viewer, the force's
    // tip comes down.
    const QPoint grip = cube.bounds.topLeft() + QPoint(30, 30);
    Drag(grip, grip + QPoint(0, 40));
    Pixels tipped;
    EXPECT_TRUE(WaitFor(
        [&] {
            tipped = Find(Screenshot("tipped.png"), kRed, scene);
            return tipped.centre.y() > force.centre.y() + 5;
        },
        5000))
        << "red centre before " << force.centre.y() << ", after " << tipped.centre.y();

    // Right 40 pixels: the scene swings +Y away from the viewer, the force's
    // reach to the right shrinks.
    Drag(grip, grip + QPoint(40, 0));
    Pixels swung;
    EXPECT_TRUE(WaitFor(
        [&] {
            swung = Find(Screenshot("swung.png"), kRed, scene);
            return swung.centre.x() < tipped.centre.x() - 3;
        },
        5000))
        << "red centre before " << tipped.centre.x() << ", after " << swung.centre.x();

    // New samples keep coming; the end of the input leaves the last one shown.
    Feed("0,-6,2,0,0,0\n3.5,-2.25,1,0.5,0.25,-0.125\n");
    view_.closeWriteChannel();
    const QString ended =
        "pendra-view: Fx 3.5 Fy -2.25 Fz 1 N | Tx 0.5 Ty 0.25 Tz -0.125 Nm (end of input)";
    EXPECT_TRUE(WaitFor([&] { return Title() == ended; })) << Title().toStdString();
    QThread::msleep(300);
    EXPECT_EQ(view_.state(), QProcess::Running) << "the window closed at the end of the input";
    EXPECT_TRUE(Window().has_value());

    QFile stderrFile(dir_.filePath("stderr.txt"));
    ASSERT_TRUE(stderrFile.open(QIODevice::ReadOnly));
    const QString errors = QString::fromUtf8(stderrFile.readAll());
    EXPECT_EQ(errors.count("pendra-view: stdin:4: 'oops' is not a number; line skipped\n"), 1)
        << errors.toStdString();
}

// The six values of each line of CSV text after its header, from the
// column first on: exact doubles.
std::vector<std::array<double, 6>> Values(const QByteArray& csv, int first) {
    std::vector<std::array<double, 6>> rows;
    const QList<QByteArray> lines = csv.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) {
            continue;
        }
        const QList<QByteArray> fields = lines[i].split(',');
        std::array<double, 6> row{};
        for (int c = 0; c < 6 && first + c < fields.size(); ++c) {
            row[c] = std::strtod(fields[first + c].constData(), nullptr);
        }
        rows.push_back(row);
    }
    return rows;
}

QByteArray RunCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Voltages in: pendra-view converts them in its own process with the
// set-up veltrox convert takes, and charts the very numbers the command
// writes, from a CSV file or from binary voltages on standard input.
TEST_F(PendraViewWindow, VoltagesInGiveTheForcesOfTheConversionCommand) {
    const QString calibrations = EXAMPLES_DIR "/calibrations/";
    const QString recording = EXAMPLES_DIR "/recordings/ft-sensor-6axis-recording.csv";
    // The example recording as f64: a time column in seconds, then the
    // gauges and the thermistor.
    const QString binary = dir_.filePath("volts.f64");
    {
        QFile in(recording);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(binary);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const QList<QByteArray> lines = in.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].trimmed().isEmpty()) {
                continue;
            }
            double t = static_cast<double>(i - 1) / 500.0;
            out.write(reinterpret_cast<const char*>(&t), sizeof t);
            for (const QByteArray& field : lines[i].split(',')) {
                const double v = std::strtod(field.constData(), nullptr);
                out.write(reinterpret_cast<const char*>(&v), sizeof v);
            }
        }
    }
    const struct {
        const char* what;
        QStringList setup;   // for both programs
        QStringList input;   // pendra-view's input options
        QString file;        // the input; empty: the binary file on standard input
        QString calibration; // the file
    } cases[] = {
        {"CSV with a tare, other units and a tool transform",
         {"--bias-rows", "50", "--force-units", "lb", "--torque-units", "in-lb", "--transform",
          "Dz=25mm", "--transform", "Rz=30degrees"},
         {"--rate", "1000"},
         recording,
         "ft-sensor-6axis.xml"},
        {"f64 on standard input, temperature compensation on",
         {"--temp-comp", "on", "--bias-rows", "10", "--input-format", "f64", "--time-column"},
         {},
         {},
         "ft-sensor-tempcomp.xml"},
    };
    for (const auto& c : cases) {
        const QString calibration = calibrations + c.calibration;
        const QByteArray expected = RunCommand(
            VELTROX_PATH,
            QStringList{"convert", calibration, c.file.isEmpty() ? binary : c.file} + c.setup);
        QStringList arguments =
            QStringList{"--default-view", "--calibration-file", calibration} + c.setup + c.input;
        if (!c.file.isEmpty()) {
            arguments << c.file;
        }
        StartView(arguments);
        if (c.file.isEmpty()) {
            QFile in(binary);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            Feed(in.readAll());
            view_.closeWriteChannel();
        }
        ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.endsWith("(end of input)"); }))
            << c.what << ": " << Title().toStdString() << "\n"
            << Errors().toStdString();
        const QByteArray shown = ExportedSamples(QStringLiteral("voltages-%1.csv").arg(&c - cases));
        // The axis titles with the units the set-up asked for, after the
        // time column (the command writes one when its input has times).
        const int timed = c.file.isEmpty() ? 1 : 0;
        const auto titles = [](const QByteArray& csv, int skip) {
            return csv.left(csv.indexOf('\n')).split(',').mid(skip);
        };
        EXPECT_EQ(titles(shown, 1), titles(expected, timed)) << c.what;
        const auto want = Values(expected, timed);
        const auto got = Values(shown, 1);
        ASSERT_EQ(got.size(), want.size()) << c.what;
        std::size_t differing = 0;
        for (std::size_t r = 0; r < want.size(); ++r) {
            differing += got[r] != want[r] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << c.what;
        view_.terminate();
        ASSERT_TRUE(view_.waitForFinished(10000));
    }
}

// T tares with the mean of the next samples (as many as --tare-samples
// says), the Untare button takes the tare away; the title says what is in
// force and since when.
TEST_F(PendraViewWindow, TareAtAnyMomentWithTheKeyAndUntareWithTheButton) {
    StartView({"--default-view", "--max-force", "100", "--tare-samples", "4"});
    QByteArray lines = "t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n";
    for (int i = 0; i < 100; ++i) {
        lines += QByteArray::number(i / 100.0) + ",10,-5,3,1,2,3\n";
    }
    Feed(lines);
    ASSERT_TRUE(WaitForTitle([](const QString& t) {
        return t == "pendra-view: Fx 10 Fy -5 Fz 3 N | Tx 1 Ty 2 Tz 3 Nm";
    })) << Title().toStdString();
    Keys({"t"});
    ASSERT_TRUE(WaitFor([&] { return Title().contains("| Taring: 0 of 4 samples"); }))
        << Title().toStdString();
    // The four samples of the tare (their mean: 12 -4 3.5 1 2.25 -3) are
    // shown as they come; the samples after them less the mean.
    Feed("1.00,11,-4,3,1,2,-3\n1.01,13,-4,4,1,2.5,-3\n1.02,12,-4,3,1,2,-3\n"
         "1.03,12,-4,4,1,2.5,-3\n");
    Feed("1.04,20,0,3.5,1,2.25,-2\n");
    const QString tared = "pendra-view: Fx 8 Fy 4 Fz 0 N | Tx 0 Ty 0 Tz 1 Nm | Tared since 1.03 s "
                          "(mean of 4 samples)";
    EXPECT_TRUE(WaitFor([&] { return Title() == tared; })) << Title().toStdString();
    const QImage shown = Screenshot("tared.png");

    // The Untare button, right of the number of samples in the second row.
    const QPoint untare(268, 42);
    Tool("xdotool", {"mousemove", "--window", window_, QString::number(untare.x()),
                     QString::number(untare.y()), "click", "1"});
    Feed("1.05,20,0,3.5,1,2.25,-2\n");
    EXPECT_TRUE(WaitFor([&] {
        return Title() == "pendra-view: Fx 20 Fy 0 Fz 3.5 N | Tx 1 Ty 2.25 Tz -2 Nm";
    })) << Title().toStdString();

    // Again, now with the Tare button at the start of that row.
    Tool("xdotool", {"mousemove", "--window", window_, "40", "42", "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return Title().contains("| Taring: 0 of 4 samples"); }))
        << Title().toStdString();
    Feed("1.06,20,0,3.5,1,2.25,-2\n1.07,20,0,3.5,1,2.25,-2\n1.08,20,0,3.5,1,2.25,-2\n"
         "1.09,20,0,3.5,1,2.25,-2\n1.10,21,0,3.5,1,2.25,-2\n");
    EXPECT_TRUE(WaitFor([&] {
        return Title() == "pendra-view: Fx 1 Fy 0 Fz 0 N | Tx 0 Ty 0 Tz 0 Nm | Tared since "
                          "1.09 s (mean of 4 samples)";
    })) << Title().toStdString();
    // A tare over a tare: the mean of the samples as they came, not as tared.
    Keys({"t"});
    ASSERT_TRUE(WaitFor([&] { return Title().contains("earlier tare holds meanwhile"); }))
        << Title().toStdString();
    Feed("1.11,30,0,0,0,0,0\n1.12,30,0,0,0,0,0\n1.13,30,0,0,0,0,0\n1.14,30,0,0,0,0,0\n"
         "1.15,31,0,0,0,0,0\n");
    EXPECT_TRUE(WaitFor([&] { return Title().startsWith("pendra-view: Fx 1 Fy 0 Fz 0 N"); }))
        << Title().toStdString();
    CloseView();
    // The number of samples is kept for the next session.
    const QSettings saved(dir_.filePath("config/VELTROX/pendra-view.conf"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("view/tareSamples").toInt(), 4);
}

// A tare the input ends before is given up and said so; after the end, T
// says that nothing can be tared instead of "taring" for ever.
TEST_F(PendraViewWindow, ATareTheInputEndsBeforeIsGivenUp) {
    StartView({"--default-view", "--tare-samples", "10"});
    Feed("t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n0,1,2,3,4,5,6\n");
    ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.startsWith("pendra-view: Fx 1 "); }))
        << Title().toStdString();
    Keys({"t"});
    ASSERT_TRUE(WaitFor([&] { return Title().contains("| Taring: 0 of 10 samples"); }))
        << Title().toStdString();
    Feed("0.1,1,2,3,4,5,6\n0.2,1,2,3,4,5,6\n0.3,7,2,3,4,5,6\n");
    view_.closeWriteChannel();
    ASSERT_TRUE(WaitFor([&] { return Title().endsWith("(end of input)"); }))
        << Title().toStdString();
    EXPECT_EQ(Title(), "pendra-view: Fx 7 Fy 2 Fz 3 N | Tx 4 Ty 5 Tz 6 Nm (end of input)");
    EXPECT_TRUE(Errors().contains(
        "stdin: the input ended after 3 of the 10 samples the tare asks for; no tare is made"))
        << Errors().toStdString();
    Keys({"t"});
    EXPECT_TRUE(WaitFor([&] { return Errors().contains("cannot tare: the input has ended"); }))
        << Errors().toStdString();
    EXPECT_EQ(Title(), "pendra-view: Fx 7 Fy 2 Fz 3 N | Tx 4 Ty 5 Tz 6 Nm (end of input)");
    CloseView();
}

// An hour at 1 kHz, charted over 600 s: zoomed out, the chart reaches back to
// the start; saved, every sample of the hour is in the file.
TEST_F(PendraViewWindow, AnHourOfSamplesIsKeptWholeForZoomingOutAndExport) {
    constexpr int kSamples = 3'600'000;
    const QString hour = dir_.filePath("hour.csv");
    {
        QFile file(hour);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n";
        char line[96];
        for (int i = 0; i < kSamples; ++i) {
            // Fx steps from 5 to 15 half way; Fy numbers the sample in its
            // second, in thousandths (a thin band at the bottom of the plot).
            const int n = std::snprintf(line, sizeof line, "%d.%03d,%d,0.%03d,0,0,0,0.5\n",
                                        i / 1000, i % 1000, i < kSamples / 2 ? 5 : 15, i % 1000);
            text.append(line, n);
            if (text.size() > (1 << 22)) {
                file.write(text);
                text.clear();
            }
        }
        file.write(text);
    }
    StartView({"--default-view", "--seconds", "600", "--max-force", "20", hour});
    ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.endsWith("(end of input)"); }, 60000))
        << Title().toStdString();
    const QColor fx(0x1f, 0x77, 0xb4);
    const QImage last = Screenshot("hour-last.png");
    // Grid lines 100 pixels apart: a shorter run of white finds the plot.
    const int top = PlotTop(last, CubeBounds(last).bottom() + 1, 60);
    const QRect plot(0, top, last.width(), last.height() - top - 40);
    // The last 600 s: Fx at 15 only.
    const Pixels before = Find(last, fx.rgb(), plot);
    ASSERT_GT(before.count, 100);
    EXPECT_LT(before.bounds.height(), 5);

    // Nine notches out about the right of the plot: the whole hour and a little before.
    const QPoint at(last.width() - 150, top + 40);
    Tool("xdotool", {"mousemove", "--window", window_, QString::number(at.x()),
                     QString::number(at.y()), "click", "--repeat", "9", "--delay", "30", "5"});
    Pixels after;
    EXPECT_TRUE(WaitFor(
        [&] {
            after = Find(Screenshot("hour-all.png"), fx.rgb(), plot);
            return after.bounds.height() > 20;
        },
        5000))
        << "zoomed out, Fx at 5 (the first half hour) does not show";
    // The line begins in the left fifth of the plot: at 0 s.
    EXPECT_LT(after.bounds.left(), last.width() / 5) << after.bounds.left();

    const QByteArray csv = ExportedSamples("hour-export.csv");
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_EQ(lines.size(), kSamples + 2); // the header, and nothing after the last line end
    EXPECT_EQ(lines.front(), "time [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]");
    int wrong = 0;
    char time[32], fy[32];
    for (int i = 0; i < kSamples; ++i) {
        const QList<QByteArray> fields = lines[i + 1].split(',');
        std::snprintf(time, sizeof time, "%d.%03d", i / 1000, i % 1000);
        std::snprintf(fy, sizeof fy, "0.%03d", i % 1000);
        if (fields.size() != 7 ||
            std::strtod(fields[0].constData(), nullptr) != std::strtod(time, nullptr) ||
            fields[1].toInt() != (i < kSamples / 2 ? 5 : 15) ||
            std::strtod(fields[2].constData(), nullptr) != std::strtod(fy, nullptr)) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Ctrl+R records what arrives into an HDF5 file, Ctrl+R again finishes it;
// read back with h5py it holds the forces shown, the voltages they came
// from, the times, the saturation and the set-up, as the conversion
// command's HDF5 file of the same samples holds them.
TEST_F(PendraViewWindow, ARecordingReadBackHoldsWhatWasShown) {
    const QString calibration = EXAMPLES_DIR "/calibrations/ft-sensor-6axis.xml";
    const QStringList setup{"--bias-rows", "50", "--force-units", "lb", "--transform", "Dz=25mm"};
    // A gauge beyond the output range in some samples: saturated.
    {
        QFile in(EXAMPLES_DIR "/recordings/ft-sensor-6axis-recording.csv");
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = in.readAll().split('\n');
        for (int i = 1500; i < 1520; ++i) {
            lines[i] = "12.5" + lines[i].mid(lines[i].indexOf(','));
        }
        QFile out(dir_.filePath("saturating.csv"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lines.join('\n'));
    }
    const QString recording = dir_.filePath("saturating.csv");
    const QString reference = dir_.filePath("reference.h5");
    RunCommand(VELTROX_PATH,
               QStringList{"convert", calibration, recording, "--rate", "1000", "--flag-saturation",
                           "--output-format", "hdf5", "-o", reference} +
                   setup);
    QFile in(recording);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = in.readAll().split('\n');
    ASSERT_GE(lines.size(), 2001);

    StartView(QStringList{"--default-view", "--rate", "1000", "--calibration-file", calibration} +
              setup);
    QByteArray first = lines[0] + "\n";
    for (int i = 1; i <= 1000; ++i) {
        first += lines[i] + "\n";
    }
    Feed(first);
    // The 1000th sample on the screen: everything before it has been taken.
    const QByteArray converted =
        RunCommand(VELTROX_PATH, QStringList{"convert", calibration, recording} + setup);
    const QList<QByteArray> forces = converted.split('\n');
    const QList<QByteArray> thousandth = forces[1000].split(',');
    const QString fx = QString::number(thousandth[0].toDouble(), 'g', 6);
    ASSERT_TRUE(WaitForTitle([&](const QString& t) {
        return t.startsWith("pendra-view: Fx " + fx + " ");
    })) << Title().toStdString();

    const QString path = dir_.filePath("recorded.h5");
    Keys({"ctrl+r"});
    ASSERT_TRUE(SaveThrough("Record", path, [&] {
        return Errors().contains("recording to '" + path + "'");
    })) << Errors().toStdString();
    EXPECT_FALSE(QFile::exists(path)) << "the file appears only once it is finished";
    QByteArray second;
    for (int i = 1001; i <= 2000; ++i) {
        second += lines[i] + "\n";
    }
    Feed(second);
    view_.closeWriteChannel();
    ASSERT_TRUE(WaitFor([&] { return Title().endsWith("(end of input)"); }))
        << Title().toStdString();
    Screenshot("recording-live.png");
    Keys({"ctrl+r"});
    ASSERT_TRUE(WaitFor([&] { return Errors().contains("recording saved to '" + path + "'"); }))
        << Errors().toStdString();

    // h5py's reading of both files.
    QFile script(dir_.filePath("compare.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(R"(
import sys, h5py, numpy as np
rec, ref, volts = h5py.File(sys.argv[1], 'r'), h5py.File(sys.argv[2], 'r'), sys.argv[3]
v = np.loadtxt(volts, delimiter=',', skiprows=1)
problems = []
def check(what, ok):
    if not ok:
        problems.append(what)
n = rec['/ft'].shape[0]
check('1000 samples, not %d' % n, n == 1000)
check('forces', np.array_equal(rec['/ft'][:], ref['/ft'][1000:2000]))
check('times', np.array_equal(rec['/time'][:], ref['/time'][1000:2000]))
check('saturation', np.array_equal(rec['/saturated'][:], ref['/saturated'][1000:2000]))
check('20 saturated, not %d' % rec['/saturated'][:].sum(), rec['/saturated'][:].sum() == 20)
check('voltages', np.array_equal(rec['/voltages'][:], v[1000:2000]))
check('voltage columns', [c.decode() if isinstance(c, bytes) else c for c in rec['/voltages'].attrs['columns']] == ['g0','g1','g2','g3','g4','g5','thermistor'])
for name in ('columns', 'units'):
    check('/ft ' + name, list(rec['/ft'].attrs[name]) == list(ref['/ft'].attrs[name]))
for name, value in ref.attrs.items():
    check('attribute ' + name, name in rec.attrs and np.array_equal(np.asarray(rec.attrs[name]), np.asarray(value)))
print('; '.join(problems) if problems else 'same')
)");
    script.close();
    QProcess python;
    python.start("/usr/bin/python3", {script.fileName(), path, reference, recording});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), "same")
        << python.readAllStandardError().toStdString();
}

// A recording, the samples or a picture saved over a file pendra-view reads
// (its input, its calibration) are refused with the reason, and the file
// keeps what it held.
TEST_F(PendraViewWindow, NothingIsSavedOverAFileItReads) {
    const QString input = dir_.filePath("volts.csv");
    const QString calibration = dir_.filePath("sensor.xml");
    ASSERT_TRUE(QFile::copy(EXAMPLES_DIR "/recordings/ft-sensor-6axis-recording.csv", input));
    ASSERT_TRUE(QFile::copy(EXAMPLES_DIR "/calibrations/ft-sensor-6axis.xml", calibration));
    const auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray volts = content(input), sensor = content(calibration);
    StartView({"--default-view", "--calibration-file", calibration, input});
    ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.endsWith("(end of input)"); }))
        << Title().toStdString() << Errors().toStdString();
    const QString destroys = ": writing it would destroy what is read";
    const struct {
        const char* keys;
        const char* dialog;
        QString path;
        QString message;
    } cases[] = {
        {"ctrl+r", "Record", input,
         "cannot record to '" + input + "': " + input + " names the same file as the input " +
             input + destroys},
        {"ctrl+r", "Record", calibration,
         "cannot record to '" + calibration + "': " + calibration +
             " names the same file as the calibration file " + calibration + destroys},
        {"ctrl+shift+s", "Save samples", input,
         "cannot save samples to '" + input + "': " + input + " names the same file as the input " +
             input + destroys},
        {"ctrl+s", "Save picture", calibration,
         "cannot save picture to '" + calibration + "': " + calibration +
             " names the same file as the calibration file " + calibration + destroys},
    };
    for (const auto& c : cases) {
        Keys({c.keys});
        // The dialog asks whether to replace the file: Alt+Y answers yes
        // once it shows (and does nothing in the file dialog before it).
        EXPECT_TRUE(SaveThrough(c.dialog, c.path,
                                [&] {
                                    Tool("xdotool", {"key", "alt+y"});
                                    return Errors().contains(c.message);
                                }))
            << c.keys << ": " << Errors().toStdString();
    }
    EXPECT_EQ(content(input), volts);
    EXPECT_EQ(content(calibration), sensor);
    // Nor over the recording being made, which would replace it when finished.
    const QString recording = dir_.filePath("recording.h5");
    Keys({"ctrl+r"});
    ASSERT_TRUE(SaveThrough("Record", recording, [&] {
        return Errors().contains("recording to '" + recording + "'");
    })) << Errors().toStdString();
    Keys({"ctrl+shift+s"});
    EXPECT_TRUE(SaveThrough("Save samples", recording, [&] {
        return Errors().contains("cannot save samples to '" + recording + "': " + recording +
                                 " is the file being recorded: the recording would replace it "
                                 "when finished");
    })) << Errors().toStdString();
    EXPECT_FALSE(QFile::exists(recording));
    CloseView();
    EXPECT_TRUE(Errors().contains("recording saved to '" + recording + "'"))
        << Errors().toStdString();
}

// The "saturated" column of forces in: the chart shades the saturated
// stretches where they are, and the readout and the title say so while the
// latest samples are saturated.
TEST_F(PendraViewWindow, SaturatedStretchesAreShadedOnTheChart) {
    StartView({"--default-view", "--max-force", "100"});
    QByteArray lines = "t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm],saturated\n";
    for (int i = 0; i < 2000; ++i) {
        // Saturated from 0.8 s to 1.2 s, and the last few samples.
        const bool saturated = (i >= 800 && i < 1200) || i >= 1990;
        lines +=
            QByteArray::number(i / 1000.0) + (saturated ? ",90,0,0,0,0,0,1\n" : ",5,0,0,0,0,0,0\n");
    }
    Feed(lines);
    view_.closeWriteChannel();
    ASSERT_TRUE(WaitForTitle([](const QString& t) {
        return t.endsWith("| saturated (end of input)");
    })) << Title().toStdString();
    QImage image;
    Pixels shade;
    // The shade over the plot's white, give or take rounding.
    const auto shaded = [](QRgb p) {
        return std::abs(qRed(p) - 226) <= 2 && std::abs(qGreen(p) - 211) <= 2 &&
               std::abs(qBlue(p) - 236) <= 2;
    };
    WaitFor(
        [&] {
            image = Screenshot("saturated.png");
            shade = {};
            const int top = PlotTop(image, CubeBounds(image).bottom() + 1, 60);
            for (int y = top; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (shaded(image.pixel(x, y))) {
                        ++shade.count;
                        shade.bounds |= QRect(x, y, 1, 1);
                    }
                }
            }
            return shade.count > 1000;
        },
        5000);
    ASSERT_GT(shade.count, 1000);
    // 0.8 to 1.2 s of the 2 s the chart spans: a fifth of the plot about
    // its middle, and a sliver at its right end.
    const int top = PlotTop(image, CubeBounds(image).bottom() + 1, 60);
    // Along a row near the top of the plot: the plot is white or shaded.
    int firstShaded = -1, lastShaded = -1, columns = 0, left = -1, right = -1;
    const int row = top + 20;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, row);
        const bool shadedHere = shaded(p);
        if (shadedHere || (p & 0xffffff) == 0xffffff) {
            right = x;
            left = left < 0 ? x : left;
        }
        if (shadedHere) {
            columns += 1;
            lastShaded = x;
            firstShaded = firstShaded < 0 ? x : firstShaded;
        }
    }
    const double width = right - left;
    EXPECT_NEAR(firstShaded, left + 0.4 * width, 3);
    // 0.4 s of the 2 s, and at least a sliver for the last ten samples.
    EXPECT_GE(columns, static_cast<int>(0.2 * width));
    EXPECT_LE(columns, static_cast<int>(0.2 * width) + 12);
    EXPECT_GE(lastShaded, right - 4) << "the last samples are not shaded";
}

// The pointer over the chart brings up the value cursor: a line from the
// top of the plot to its bottom at the pointer, with the values in a box;
// it goes when the pointer leaves.
TEST_F(PendraViewWindow, AValueCursorFollowsThePointerOverTheChart) {
    StartView({"--default-view"});
    QByteArray lines = "t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n";
    for (int i = 0; i <= 2000; ++i) {
        lines +=
            QByteArray::number(i / 1000.0) + (i < 1000 ? ",5,-5,0,0,0,0\n" : ",15,-5,0,0,0,0\n");
    }
    Feed(lines);
    view_.closeWriteChannel();
    ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.endsWith("(end of input)"); }));
    const QImage before = Screenshot("no-cursor.png");
    const int top = PlotTop(before, CubeBounds(before).bottom() + 1, 60);
    const QRgb cursor = qRgb(0x30, 0x30, 0x30);
    const auto column = [&](const QImage& image, int x) {
        return Find(image, cursor, QRect(x - 1, top, 3, image.height() - top)).count;
    };
    const int x = before.width() / 3;
    EXPECT_LT(column(before, x), 10);
    Tool("xdotool",
         {"mousemove", "--window", window_, QString::number(x), QString::number(top + 60)});
    QImage with;
    EXPECT_TRUE(WaitFor(
        [&] {
            with = Screenshot("cursor.png");
            return column(with, x) > 100;
        },
        5000))
        << column(with, x);
    // The box beside the line: the tool-tip colour, right of the pointer.
    const QRgb box = with.pixel(x + 30, top + 8);
    EXPECT_NE(box & 0xffffff, 0xffffffu) << "no box of values beside the cursor";
    Tool("xdotool", {"mousemove", "--window", window_, QString::number(x), "30"});
    EXPECT_TRUE(WaitFor([&] { return column(Screenshot("cursor-gone.png"), x) < 10; }, 5000));
}

// The window asks the window manager for a size that keeps every button,
// the 3-D view and both panels of the chart; at that size all of them show.
// The border between the view and the charts is dragged to share the height.
TEST_F(PendraViewWindow, TheLayoutKeepsTheViewAndBothPanelsAtTheSmallestSize) {
    StartView({"--default-view", EXAMPLES_DIR "/recordings/ft-sensor-6axis-loads.csv"});
    ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.endsWith("(end of input)"); }));
    const QString hints = Tool("xprop", {"-id", window_, "WM_NORMAL_HINTS"});
    const QRegularExpression minimum("program specified minimum size: (\\d+) by (\\d+)");
    const auto match = minimum.match(hints);
    ASSERT_TRUE(match.hasMatch()) << hints.toStdString();
    const int width = match.captured(1).toInt(), height = match.captured(2).toInt();
    EXPECT_GE(width, 400);
    EXPECT_GE(height, 480);
    Tool("xdotool",
         {"windowsize", "--sync", window_, QString::number(width), QString::number(height)});
    // The panels: below the chart's legend, two stretches of rows (20 or
    // more) that are not the window's ground, one above the other.
    const auto panels = [](const QImage& image, int from) {
        std::vector<int> starts;
        const QRgb ground = image.pixel(1, image.height() - 2) & 0xffffff;
        const int x = image.width() / 2;
        int run = 0;
        for (int y = std::max(from, 0); y < image.height(); ++y) {
            const bool panel = (image.pixel(x, y) & 0xffffff) != ground;
            run = panel ? run + 1 : 0;
            if (run == 20) {
                starts.push_back(y - 19);
            }
        }
        return starts;
    };
    QImage image;
    QRect cube;
    std::vector<int> starts;
    WaitFor(
        [&] {
            image = Screenshot("smallest.png");
            cube = CubeBounds(image);
            starts = cube.isEmpty() ? std::vector<int>{}
                                    : panels(image, PlotTop(image, cube.bottom() + 1, 40) - 2);
            return image.size() == QSize(width, height) && cube.height() > 80 && starts.size() == 2;
        },
        5000);
    EXPECT_EQ(image.size(), QSize(width, height));
    EXPECT_GT(cube.height(), 80) << "the 3-D view is squeezed away";
    ASSERT_EQ(starts.size(), 2u) << "the force and the torque panel";

    // Dragging the border 60 pixels up gives the chart 60 pixels more.
    Tool("xdotool", {"windowsize", "--sync", window_, "760", "820"});
    QImage big;
    std::vector<int> before;
    WaitFor(
        [&] {
            big = Screenshot("big.png");
            before = panels(big, PlotTop(big, CubeBounds(big).bottom() + 1, 40) - 2);
            return big.size() == QSize(760, 820) && before.size() == 2;
        },
        5000);
    ASSERT_EQ(before.size(), 2u);
    const QRect bigCube = CubeBounds(big);
    // The handle lies just above the chart's legend, a few pixels high:
    // grip it where it is found.
    std::vector<int> after;
    bool moved = false;
    for (const int offset : {30, 29, 31, 28, 32}) {
        const int grip = before[0] - offset;
        Drag({380, grip}, {380, grip - 60});
        moved = WaitFor(
            [&] {
                const QImage now = Screenshot("dragged.png");
                after = panels(now, PlotTop(now, CubeBounds(now).bottom() + 1, 40) - 2);
                return after.size() == 2 && after[0] < before[0] - 40;
            },
            1000);
        if (moved) {
            break;
        }
    }
    EXPECT_TRUE(moved) << "the border did not move: panel from " << before[0] << " to "
                       << (after.empty() ? -1 : after[0]) << ", cube to " << bigCube.bottom();
    // The view gave as much: the cube is smaller.
    EXPECT_LT(CubeBounds(Screenshot("dragged.png")).height(), bigCube.height() - 20);
}

// Samples that stop coming for a while: the window says so, and the line
// is not drawn across the stall; a gap in the samples' own times is not
// bridged either.
TEST_F(PendraViewWindow, AStallOrAGapBreaksTheLine) {
    const QColor fx(0x1f, 0x77, 0xb4);
    // The Fx pixels of one column of the plot.
    const auto tallest = [&](const QImage& image, int top, int from, int to) {
        int most = 0;
        for (int x = from; x <= to; ++x) {
            most = std::max(most, Find(image, fx.rgb(), QRect(x, top, 1, 120)).count);
        }
        return most;
    };
    {
        StartView({"--default-view", "--rate", "1000", "--seconds", "1", "--max-force", "100"});
        QByteArray before = "Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n";
        for (int i = 0; i < 500; ++i) {
            before += "5,0,0,0,0,0\n";
        }
        Feed(before);
        ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.endsWith("| stalled"); }, 5000))
            << Title().toStdString();
        QByteArray after;
        for (int i = 0; i < 500; ++i) {
            after += "65,0,0,0,0,0\n";
        }
        Feed(after);
        view_.closeWriteChannel();
        ASSERT_TRUE(WaitFor([&] { return Title().endsWith("(end of input)"); }))
            << Title().toStdString();
        EXPECT_FALSE(Title().contains("stalled")) << Title().toStdString();
        const QImage image = Screenshot("stall.png");
        const int top = PlotTop(image, CubeBounds(image).bottom() + 1, 60);
        const Pixels line = Find(image, fx.rgb(), QRect(0, top, image.width(), 120));
        ASSERT_GT(line.count, 100);
        EXPECT_GT(line.bounds.height(), 20) << "both levels show";
        // No column climbs from 5 to 65: the line stops and starts again.
        EXPECT_LT(tallest(image, top, line.bounds.left(), line.bounds.right()), 6);
        view_.terminate();
        ASSERT_TRUE(view_.waitForFinished(10000));
    }
    {
        StartView({"--default-view", "--max-force", "100"});
        QByteArray lines = "t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n";
        for (int i = 0; i < 500; ++i) {
            lines += QByteArray::number(i / 1000.0) + ",5,0,0,0,0,0\n";
        }
        for (int i = 1500; i <= 2000; ++i) {
            lines += QByteArray::number(i / 1000.0) + ",65,0,0,0,0,0\n";
        }
        Feed(lines);
        view_.closeWriteChannel();
        ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.endsWith("(end of input)"); }));
        const QImage image = Screenshot("gap.png");
        const int top = PlotTop(image, CubeBounds(image).bottom() + 1, 60);
        const Pixels line = Find(image, fx.rgb(), QRect(0, top, image.width(), 120));
        ASSERT_GT(line.count, 100);
        // 0.5 s to 1.5 s of the 2 s: nothing drawn in the middle of the plot.
        const int middle = line.bounds.center().x();
        EXPECT_EQ(Find(image, fx.rgb(), QRect(middle - 20, top, 41, 120)).count, 0);
        EXPECT_LT(tallest(image, top, line.bounds.left(), line.bounds.right()), 6);
    }
}

// Ctrl+S saves the frame that was shown when it was pressed, not the one
// shown once a file is chosen.
TEST_F(PendraViewWindow, SavePictureKeepsTheFrameShownWhenAsked) {
    StartView({"--default-view", "--max-force", "20"});
    Feed("Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n0,10,10,0,0,0\n");
    ASSERT_TRUE(
        WaitForTitle([](const QString& t) { return t.startsWith("pendra-view: Fx 0 Fy 10"); }));
    QThread::msleep(300);
    const QImage asked = Screenshot("asked.png");
    const Pixels red = Find(asked, kRed, CubeBounds(asked));
    ASSERT_GT(red.count, 20);
    Keys({"ctrl+s"});
    // While the dialog is open the force turns the other way.
    Feed("0,-10,-10,0,0,0\n");
    const QString picture = dir_.filePath("frame.png");
    ASSERT_TRUE(SaveThrough("Save picture", picture)) << Errors().toStdString();
    QImage saved;
    ASSERT_TRUE(WaitFor([&] { return saved.load(picture); }, 5000));
    saved = saved.convertToFormat(QImage::Format_RGB32);
    const Pixels savedRed = Find(saved, kRed, CubeBounds(saved));
    EXPECT_NEAR(savedRed.centre.x(), red.centre.x(), 1.0);
    EXPECT_NEAR(savedRed.centre.y(), red.centre.y(), 1.0);
    EXPECT_TRUE(WaitFor([&] { return Title().startsWith("pendra-view: Fx 0 Fy -10"); }));
}

// The 3-D view: on a dark ground the yellow cube stands out; the wheel
// zooms it, Home (or Reset view) brings back the starting view.
TEST_F(PendraViewWindow, TheViewZoomsWithTheWheelAndResetsAndShowsTheCubeClearly) {
    const Pixels shown = ShowOneSample({"--default-view"});
    ASSERT_GT(shown.count, 20);
    const QImage start = Screenshot("view-start.png");
    const QRect cube = CubeBounds(start);
    // The ground just inside the cube's bounding box, and its contrast with
    // the cube's yellow (WCAG's ratio of relative luminances).
    const QRgb ground = start.pixel(cube.left() + 3, cube.bottom() - 3);
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double contrast = (luminance(kYellow) + 0.05) / (luminance(ground) + 0.05);
    EXPECT_GT(contrast, 4.5) << std::hex << ground;

    const QPoint centre = QRectF(cube).center().toPoint();
    Tool("xdotool", {"mousemove", "--window", window_, QString::number(centre.x()),
                     QString::number(centre.y()), "click", "--repeat", "2", "4"});
    QRect zoomed;
    EXPECT_TRUE(WaitFor(
        [&] {
            zoomed = CubeBounds(Screenshot("view-zoomed.png"));
            return zoomed.width() > cube.width() * 1.3;
        },
        5000))
        << cube.width() << " then " << zoomed.width();
    // Turned far up: it stops at looking straight down.
    Drag(centre, centre + QPoint(0, 300));
    Keys({"Home"});
    QRect reset;
    EXPECT_TRUE(WaitFor(
        [&] {
            reset = CubeBounds(Screenshot("view-reset.png"));
            return reset == cube;
        },
        5000))
        << "reset: " << reset.width() << "x" << reset.height() << " at " << reset.left() << ","
        << reset.top() << ", first " << cube.width() << "x" << cube.height();
    CloseView();
    const QSettings saved(dir_.filePath("config/VELTROX/pendra-view.conf"), QSettings::IniFormat);
    const QString state = saved.value("view/state").toString();
    EXPECT_TRUE(state.contains("\nElevation=25\n")) << state.toStdString();
    EXPECT_TRUE(state.contains("\nAzimuth=35\n")) << state.toStdString();
}

// Forces in, recorded, and pendra-view ended by SIGTERM: the recording is
// finished, not lost, with the forces, their times and the saturation.
TEST_F(PendraViewWindow, ARecordingOfForcesIsFinishedWhenTheProgramIsEnded) {
    StartView({"--default-view"});
    Feed("t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm],saturated\n0,1,2,3,4,5,6,0\n");
    ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.startsWith("pendra-view: Fx 1 "); }));
    const QString path = dir_.filePath("forces.h5");
    Keys({"ctrl+r"});
    ASSERT_TRUE(SaveThrough("Record", path, [&] {
        return Errors().contains("recording to '" + path + "'");
    })) << Errors().toStdString();
    Feed("0.5,1.5,2,3,4,5,6,1\n1,-2.25,2,3,4,5,6,0\n");
    ASSERT_TRUE(WaitFor([&] { return Title().startsWith("pendra-view: Fx -2.25 "); }));
    view_.terminate();
    ASSERT_TRUE(view_.waitForFinished(10000));
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, h5py\n"
                                      "f = h5py.File(sys.argv[1], 'r')\n"
                                      "print(f['/ft'][:].tolist(), f['/time'][:].tolist(), "
                                      "f['/saturated'][:].tolist(), f.attrs['force_units'])",
                                      path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              "[[1.5, 2.0, 3.0, 4.0, 5.0, 6.0], [-2.25, 2.0, 3.0, 4.0, 5.0, 6.0]] [0.5, 1.0] "
              "[1, 0] N")
        << python.readAllStandardError().toStdString();
}

// The view's context menu opens the control's property page; a value typed
// into its first field (MaxForce) and accepted with Return is taken.
TEST_F(PendraViewWindow, ThePropertyPageEditsTheView) {
    const Pixels shown = ShowOneSample({"--default-view"});
    ASSERT_GT(shown.count, 20);
    const QImage image = Screenshot("before-page.png");
    const QPoint inside = CubeBounds(image).center();
    Tool("xdotool", {"mousemove", "--window", window_, QString::number(inside.x()),
                     QString::number(inside.y()), "click", "3"});
    QThread::msleep(300);
    Tool("xdotool", {"key", "p"});
    QString frame;
    ASSERT_TRUE(WaitFor([&] {
        frame =
            Tool("xdotool", {"search", "--onlyvisible", "--name", "^Pendra Control Properties$"})
                .split('\n')
                .front();
        return !frame.isEmpty();
    })) << "no property page";
    QThread::msleep(300);
    Tool("xdotool", {"windowfocus", "--sync", frame, "key", "ctrl+a"});
    Tool("xdotool", {"type", "--delay", "5", "45"});
    Tool("xdotool", {"key", "Return"});
    EXPECT_TRUE(WaitFor([&] {
        return Tool("xdotool", {"search", "--onlyvisible", "--name", "^Pendra Control Properties$"})
            .isEmpty();
    })) << "the page stayed open";
    Screenshot("after-page.png");
    CloseView();
    const QSettings saved(dir_.filePath("config/VELTROX/pendra-view.conf"), QSettings::IniFormat);
    const QString state = saved.value("view/state").toString();
    EXPECT_TRUE(state.contains("\nMaxForce=45\n")) << state.toStdString();
}

TEST_F(PendraViewWindow, ANewWindowStartsAtTheSavedViewUnlessToldOtherwise) {
    const Pixels turned = ShowOneSample({"--default-view", "--azimuth=40", "--elevation=-20"});
    ASSERT_GT(turned.count, 20);
    CloseView();

    // No options: the view saved at the close.
    const Pixels saved = ShowOneSample({});
    EXPECT_NEAR(saved.centre.x(), turned.centre.x(), 1.0);
    EXPECT_NEAR(saved.centre.y(), turned.centre.y(), 1.0);
    CloseView();

    // --default-view: all angles 0 again, the vector elsewhere.
    const Pixels fresh = ShowOneSample({"--default-view"});
    EXPECT_GT(std::abs(fresh.centre.x() - turned.centre.x()) +
                  std::abs(fresh.centre.y() - turned.centre.y()),
              5.0);
    CloseView();
}

TEST_F(PendraViewWindow, StaysResponsiveUnderAFloodOfSamples) {
    // As fast as a pipe can carry them: the window must still follow the mouse.
    view_.setProcessEnvironment(environment_);
    view_.setStandardErrorFile(dir_.filePath("stderr.txt"));
    view_.start("/bin/sh",
                {"-c", "yes 0,10,10,1,2,3 | exec \"$0\" --default-view", PENDRA_VIEW_PATH});
    ASSERT_TRUE(view_.waitForStarted());
    std::optional<QString> window;
    ASSERT_TRUE(WaitFor([&] {
        window = Window();
        return window && Tool("xdotool", {"getwindowname", *window}).contains("Fx 0 Fy 10 Fz 10");
    })) << "no window showing the samples";
    window_ = *window;
    const QImage flood = Screenshot("flood.png");
    const QRect scene = CubeBounds(flood);
    const Pixels before = Find(flood, kRed, scene);
    ASSERT_GT(before.count, 20);
    Drag(scene.topLeft() + QPoint(20, 20), scene.topLeft() + QPoint(20, 60));
    Pixels after;
    EXPECT_TRUE(WaitFor(
        [&] {
            after = Find(Screenshot("flooded.png"), kRed, scene);
            return after.centre.y() > before.centre.y() + 5;
        },
        5000))
        << "the view did not turn: red centre " << before.centre.y() << " then "
        << after.centre.y();
}

TEST_F(PendraViewWindow, ADragKeepsTurningTheViewOutsideIt) {
    // The pointer is captured from the press to the release: moves over the
    // chart below, and beyond the window, still turn the view.
    const Pixels shown = ShowOneSample({"--default-view"});
    ASSERT_GT(shown.count, 20);
    Drag({100, 100}, {50, 850}); // 50 left, 750 down: over the chart and below the window
    Drag({100, 100}, {100, 60}); // then 40 up
    CloseView();
    const QSettings saved(dir_.filePath("config/VELTROX/pendra-view.conf"), QSettings::IniFormat);
    const QString state = saved.value("view/state").toString();
    // From pendra-view's own starting view (35, 25): elevation 25 + 750
    // held at 90 (the view never turns over the top), then 40 back;
    // azimuth 35 - 50.
    EXPECT_TRUE(state.contains("\nElevation=50\n")) << state.toStdString();
    EXPECT_TRUE(state.contains("\nAzimuth=-15\n")) << state.toStdString();
}

// What needs no window needs no display either.
TEST(PendraViewCommand, AnswersHelpAndBadCommandLinesWithoutADisplay) {
    const struct {
        QStringList arguments;
        int status;
        const char* output; // the start of standard output
        const char* errors; // the start of standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: pendra-view [options] [FILE]\n", ""},
        {{"--version"}, 0, "pendra-view " PENDRA_VIEW_VERSION "\n", ""},
        {{"--rate", "0"}, 2, "", "pendra-view: --rate must be greater than 0"},
        {{"--max-torque=-2"}, 2, "", "pendra-view: --max-torque must be greater than 0\n"},
        {{"--replay", "fast"}, 2, "", "pendra-view: --replay: 'fast' is not a number\n"},
        {{"a.csv", "b.csv"}, 2, "", "pendra-view: only one input file can be shown, got 2\n"},
        // A calibration that cannot be used ends the program before a window.
        {{"--calibration-file", "/no/such.xml", "/dev/null"},
         1,
         "",
         "pendra-view: Cannot open the specified calibration file."},
        {{"--calibration-file", EXAMPLES_DIR "/calibrations/ft-sensor-6axis.xml", "--force-units",
          "furlong", "/dev/null"},
         1,
         "",
         "pendra-view: Unknown force units: furlong"},
        {{"--calibration-file", EXAMPLES_DIR "/calibrations/ft-sensor-6axis.xml", "--transform",
          "Dz=25", "/dev/null"},
         1,
         "",
         "pendra-view: --transform Dz=25: the value has no unit"},
    };
    for (const auto& c : cases) {
        QProcess view;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        view.setProcessEnvironment(environment);
        view.start(PENDRA_VIEW_PATH, c.arguments);
        ASSERT_TRUE(view.waitForFinished(20000));
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(view.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(view.exitCode(), c.status) << what;
        EXPECT_TRUE(view.readAllStandardOutput().startsWith(c.output)) << what;
        EXPECT_TRUE(view.readAllStandardError().startsWith(c.errors)) << what;
    }
}

TEST_F(PendraViewWindow, AnInputThatCannotBeOpenedEndsWithStatus1) {
    StartView({dir_.filePath("missing.csv")});
    ASSERT_TRUE(view_.waitForFinished(20000));
    EXPECT_EQ(view_.exitCode(), 1);
    QFile errors(dir_.filePath("stderr.txt"));
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_TRUE(errors.readAll().contains("pendra-view: cannot open '" +
                                          dir_.filePath("missing.csv").toLocal8Bit() +
                                          "': No such file or directory\n"));
}

// A recording sent at once (a 2 s step of Fx half way) is charted by its own
// times, or by --rate for one without a time column: the Fx line spans the
// plot and the step sits in its middle, however fast the lines arrived.
TEST_F(PendraViewWindow, TheChartSpansARecordingsOwnTimesWhenSentAtOnce) {
    const struct {
        const char* what;
        bool timeColumn;
        QStringList arguments;
    } cases[] = {
        {"a time column", true, {"--default-view"}},
        {"--rate without a time column", false, {"--default-view", "--rate", "1000"}},
    };
    const QColor fx(0x1f, 0x77, 0xb4);
    for (const auto& c : cases) {
        QByteArray lines = c.timeColumn ? "t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n"
                                        : "Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n";
        for (int i = 0; i <= 2000; ++i) {
            if (c.timeColumn) {
                lines += QByteArray::number(i / 1000.0) + ",";
            }
            lines += i < 1000 ? "5,-5,0,0,0,0\n" : "15,-5,0,0,0,0\n";
        }
        StartView(c.arguments);
        Feed(lines);
        view_.closeWriteChannel();
        ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.endsWith("(end of input)"); }))
            << c.what;
        QImage image;
        Pixels line;
        WaitFor(
            [&] {
                image = Screenshot("recording.png");
                // The plot, below the chart's own legend.
                const int top = PlotTop(image, CubeBounds(image).bottom() + 1);
                line = Find(image, fx.rgb(), QRect(0, top, image.width(), image.height()));
                return line.count > 100;
            },
            5000);
        ASSERT_GT(line.count, 100) << c.what;
        // Across most of the window's width, not squeezed into a line.
        EXPECT_GT(line.bounds.width(), image.width() / 2) << c.what;
        // The step: the column where the line climbs.
        int stepColumn = -1, tallest = 0;
        for (int column = line.bounds.left(); column <= line.bounds.right(); ++column) {
            const Pixels at =
                Find(image, fx.rgb(), QRect(column, line.bounds.top(), 1, line.bounds.height()));
            if (at.count > tallest) {
                tallest = at.count;
                stepColumn = column;
            }
        }
        EXPECT_NEAR(stepColumn, line.bounds.center().x(), line.bounds.width() * 0.03)
            << c.what << ": step at " << stepColumn << ", line " << line.bounds.left() << " to "
            << line.bounds.right();
        view_.terminate();
        ASSERT_TRUE(view_.waitForFinished(10000));
    }
}

// Several turns and window sizes: the cube's edges never reach the legend
// above the view or the chart below it, nor the window's sides.
TEST_F(PendraViewWindow, TheWholeCubeShowsAtEveryAngleAndWindowSize) {
    const struct {
        double azimuth, elevation;
        int width, height;
    } cases[] = {
        {35, 25, 760, 820},  {0, 0, 760, 820},     {45, 35.26, 500, 900},
        {-60, 80, 900, 500}, {135, 145, 420, 420},
    };
    for (const auto& c : cases) {
        StartView({"--default-view", "--azimuth", QString::number(c.azimuth), "--elevation",
                   QString::number(c.elevation)});
        ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.startsWith("pendra-view"); }));
        Tool("xdotool", {"windowsize", "--sync", window_, QString::number(c.width),
                         QString::number(c.height)});
        const QString name = QStringLiteral("cube-%1-%2-%3x%4.png")
                                 .arg(c.azimuth)
                                 .arg(c.elevation)
                                 .arg(c.width)
                                 .arg(c.height);
        // The window may show the frame of its old size for a moment: look
        // until the resized frame is on the screen, then judge it.
        QImage image;
        QRect cube;
        Pixels bar;
        const auto inside = [&] {
            // The legend's torque bar is the lowest thing above the view.
            return cube.top() > bar.bounds.bottom() + 2 &&
                   cube.bottom() < PlotTop(image, cube.top()) - 20 && cube.left() > 2 &&
                   cube.right() < image.width() - 3;
        };
        WaitFor(
            [&] {
                image = Screenshot(name);
                cube = CubeBounds(image);
                bar = Find(image, kCyan, QRect(0, 0, 40, image.height() / 2));
                return image.size() == QSize(c.width, c.height) && !cube.isEmpty() &&
                       bar.count > 0 && inside();
            },
            5000);
        const std::string what = name.toStdString();
        ASSERT_FALSE(cube.isEmpty()) << what;
        ASSERT_GT(bar.count, 0) << what;
        EXPECT_EQ(image.size(), QSize(c.width, c.height)) << what;
        EXPECT_TRUE(inside()) << what << ": cube " << cube.left() << "," << cube.top() << " to "
                              << cube.right() << "," << cube.bottom() << ", legend to "
                              << bar.bounds.bottom() << ", plot from "
                              << PlotTop(image, cube.top());
        view_.terminate();
        ASSERT_TRUE(view_.waitForFinished(10000));
    }
}

// The space bar stops the chart; samples keep coming (the title and the
// legend follow them); the space bar again shows them at once.
TEST_F(PendraViewWindow, PauseStopsTheChartWhileSamplesArriveAndResumeCatchesUp) {
    StartView({"--default-view", "--max-force", "100"});
    QByteArray lines = "t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n";
    for (int i = 0; i < 100; ++i) {
        lines += QByteArray::number(i / 100.0) + ",10,0,0,0,0,0\n";
    }
    Feed(lines);
    ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.startsWith("pendra-view: Fx 10 "); }));
    Keys({"space"});
    QThread::msleep(300);
    const QImage paused = Screenshot("paused.png");
    const QRect chart(0, CubeBounds(paused).bottom() + 1, paused.width(),
                      paused.height() - CubeBounds(paused).bottom() - 1);

    lines.clear();
    for (int i = 100; i < 300; ++i) {
        lines += QByteArray::number(i / 100.0) + ",-60,0,0,0,0,0\n";
    }
    Feed(lines);
    EXPECT_TRUE(WaitFor([&] { return Title().startsWith("pendra-view: Fx -60 "); }))
        << "the samples stopped with the chart: " << Title().toStdString();
    QThread::msleep(300);
    const QImage still = Screenshot("still.png");
    EXPECT_EQ(paused.copy(chart), still.copy(chart)) << "the chart moved while paused";

    Keys({"space"});
    QImage resumed;
    EXPECT_TRUE(WaitFor(
        [&] {
            resumed = Screenshot("resumed.png");
            return resumed.copy(chart) != still.copy(chart);
        },
        5000))
        << "resuming did not show the new samples";
    // The Fx line now also runs lower down, at -60.
    const Pixels fx = Find(resumed, QColor(0x1f, 0x77, 0xb4).rgb(), chart);
    const Pixels fxBefore = Find(paused, QColor(0x1f, 0x77, 0xb4).rgb(), chart);
    EXPECT_GT(fx.bounds.bottom(), fxBefore.bounds.bottom() + 10);
}

// Ctrl+S and Ctrl+Shift+S, answered in their file dialogs: a PNG of the
// window and a CSV of the charted samples that pendra-view reads back.
TEST_F(PendraViewWindow, ExportWritesAPictureAndSamplesThatReadBack) {
    StartView({"--default-view"});
    const QByteArray lines = "t [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n"
                             "0.25,1,2,3,0.5,0.125,-4\n"
                             "0.5,1.5,-2.75,30,0.5,0.25,-4\n"
                             "0.75,2,-3,29,0.625,0.25,-3.5\n";
    Feed(lines);
    ASSERT_TRUE(WaitForTitle([](const QString& t) { return t.startsWith("pendra-view: Fx 2 "); }));

    const QString picture = dir_.filePath("window.png");
    Keys({"ctrl+s"});
    ASSERT_TRUE(SaveThrough("Save picture", picture)) << Errors().toStdString();
    QImage saved;
    EXPECT_TRUE(WaitFor([&] { return saved.load(picture); }, 5000));
    const QImage shown = Screenshot("exported.png");
    EXPECT_EQ(saved.size(), shown.size());
    EXPECT_GT(Find(saved.convertToFormat(QImage::Format_RGB32), kYellow, saved.rect()).count, 100);

    const QString samples = dir_.filePath("samples.csv");
    Keys({"ctrl+shift+s"});
    ASSERT_TRUE(SaveThrough("Save samples", samples)) << Errors().toStdString();
    QFile csv(samples);
    QByteArray text;
    EXPECT_TRUE(WaitFor(
        [&] { return csv.open(QIODevice::ReadOnly) && (text = csv.readAll()).count('\n') == 4; },
        5000));
    EXPECT_EQ(text, "time [s],Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n"
                    "0.25,1,2,3,0.5,0.125,-4\n"
                    "0.5,1.5,-2.75,30,0.5,0.25,-4\n"
                    "0.75,2,-3,29,0.625,0.25,-3.5\n");
    // The message follows the file, so it may come a moment later.
    EXPECT_TRUE(
        WaitFor([&] { return Errors().contains("samples saved to '" + samples + "'"); }, 5000))
        << Errors().toStdString();
    Tool("xdotool", {"windowfocus", "--sync", window_, "key", "ctrl+q"});
    ASSERT_TRUE(view_.waitForFinished(10000));

    // And back in: the saved samples are shown as they were.
    StartView({"--default-view", samples});
    EXPECT_TRUE(WaitForTitle([](const QString& t) {
        return t == "pendra-view: Fx 2 Fy -3 Fz 29 N | Tx 0.625 Ty 0.25 Tz -3.5 Nm (end of input)";
    })) << Title().toStdString();
}

// Closed or write-only standard input: a message and status 1, before any
// window opens.
TEST_F(PendraViewWindow, AStandardInputThatCannotBeReadEndsWithStatus1) {
    const struct {
        const char* redirect;
        const char* message;
    } cases[] = {
        {"<&-", "pendra-view: cannot read standard input: Bad file descriptor\n"},
        {"0>/dev/null", "pendra-view: cannot read standard input: it is open for writing only\n"},
    };
    for (const auto& c : cases) {
        QProcess view;
        view.setProcessEnvironment(environment_);
        view.start("/bin/sh",
                   {"-c", QStringLiteral("exec \"$0\" %1").arg(c.redirect), PENDRA_VIEW_PATH});
        ASSERT_TRUE(view.waitForFinished(20000)) << c.redirect;
        EXPECT_EQ(view.exitCode(), 1) << c.redirect;
        EXPECT_EQ(QString::fromUtf8(view.readAllStandardError()), c.message) << c.redirect;
        EXPECT_FALSE(Window().has_value()) << c.redirect;
    }
}

// A saved view that cannot be drawn is not taken: pendra-view says so,
// starts at its own view and saves a good one at the close.
TEST_F(PendraViewWindow, ASavedViewThatCannotBeDrawnIsRefused) {
    const QString config = dir_.filePath("config/VELTROX/pendra-view.conf");
    QDir().mkpath(QFileInfo(config).path());
    {
        QSettings settings(config, QSettings::IniFormat);
        settings.setValue("view/state", "_Version=1.0\nMaxForce=-20\nMaxTorque=20\nElevation=0\n"
                                        "Inclination=0\nAzimuth=0\n");
    }
    const Pixels shown = ShowOneSample({});
    EXPECT_GT(shown.count, 20);
    EXPECT_TRUE(Errors().contains("pendra-view: saved view not used: MaxForce is -20, but must be "
                                  "a finite number greater than 0"))
        << Errors().toStdString();
    CloseView();
    const QSettings saved(config, QSettings::IniFormat);
    const QString state = saved.value("view/state").toString();
    EXPECT_TRUE(state.contains("\nMaxForce=20\n")) << state.toStdString();
    EXPECT_TRUE(state.contains("\nAzimuth=35\n")) << state.toStdString();
}

} // namespace
