// pendra-view in a real window: an X server of its own (Xvfb), the real xcb
// platform, samples through a pipe, a drag with the mouse (xdotool) and
// screenshots (ImageMagick's import) whose pixels show what a person sees.
//
// The tools are required: without them the test fails and says what to
// install, rather than passing without having looked.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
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

class PendraViewWindow : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
                << tool << " is missing: run scripts/install-deps.sh (xvfb, xdotool, imagemagick)";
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
                red = Find(image, kRed, image.rect());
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
        view_.start(PENDRA_VIEW_PATH, arguments);
        ASSERT_TRUE(view_.waitForStarted());
    }
    void Feed(const QByteArray& lines) {
        view_.write(lines);
        view_.waitForBytesWritten(5000);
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
    StartView({"--default-view", "--max-force=20", "--max-torque", "5"});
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
    EXPECT_TRUE(cube.bounds.contains(all.center()));
    EXPECT_GT(cube.bounds.height(), all.height() / 2);
    const QRect chartArea(0, cube.bounds.bottom() + 40, all.width(), all.height());
    EXPECT_EQ(Find(start, kRed, chartArea).count, 0);
    EXPECT_EQ(Find(start, kCyan, chartArea).count, 0);

    const Pixels force = Find(start, kRed, all);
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
            tipped = Find(Screenshot("tipped.png"), kRed, all);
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
            swung = Find(Screenshot("swung.png"), kRed, all);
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
    const Pixels before = Find(Screenshot("flood.png"), kRed, QRect(0, 0, 2000, 2000));
    ASSERT_GT(before.count, 20);
    Drag({100, 100}, {100, 140});
    Pixels after;
    EXPECT_TRUE(WaitFor(
        [&] {
            after = Find(Screenshot("flooded.png"), kRed, QRect(0, 0, 2000, 2000));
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
    // Elevation: 0 + 750 clamped to 180, then 40 back.  Azimuth: -50.
    EXPECT_TRUE(state.contains("\nElevation=140\n")) << state.toStdString();
    EXPECT_TRUE(state.contains("\nAzimuth=-50\n")) << state.toStdString();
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
        {{"--max-torque=-2"}, 2, "", "pendra-view: --max-torque must be greater than 0\n"},
        {{"--replay", "fast"}, 2, "", "pendra-view: --replay: 'fast' is not a number\n"},
        {{"a.csv", "b.csv"}, 2, "", "pendra-view: only one input file can be shown, got 2\n"},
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

} // namespace
