// pendra-view: a window that shows force/torque samples live, as a force and a
// torque vector in a turnable 3-D view above a strip chart of the six
// components.  Reads a file or standard input on a thread of its own.
//
// Exit status: 0 when the window is closed, 1 when the input cannot be
// opened or read (checked before the display is opened), 2 for a bad
// command line.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "command_error.hpp"
#include "force_conversion.hpp"
#include "pendra_qt/pendra_widget.hpp"
#include "sample_stream.hpp"
#include "tare_control.hpp"
#include "view_options.hpp"
#include "view_window.hpp"

namespace {

constexpr const char* kStateKey = "view/state";
constexpr const char* kTareSamplesKey = "view/tareSamples";
constexpr int kDefaultTareSamples = 100;

// SIGINT and SIGTERM end the event loop like closing the window does, so the
// view is saved; the handler only writes a byte that a notifier picks up.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void QuitOnSignals(QObject& parent) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &parent);
    QObject::connect(notifier, &QSocketNotifier::activated, &parent, [] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void Message(const QString& text) {
    std::fprintf(stderr, "pendra-view: %s\n", text.toLocal8Bit().constData());
}

// The input as a file descriptor of our own, or -1 after a message.  Done
// before the display is opened: with standard input closed, the display's
// connection would otherwise take descriptor 0 and be read as samples.
int OpenInput(const QString& path) {
    if (path.isEmpty()) {
        const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
        if (flags < 0) {
            Message(QStringLiteral("cannot read standard input: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return -1;
        }
        if ((flags & O_ACCMODE) == O_WRONLY) {
            Message(QStringLiteral("cannot read standard input: it is open for writing only"));
            return -1;
        }
        const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            Message(QStringLiteral("cannot read standard input: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return -1;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            Message(QStringLiteral("cannot read standard input: it is a directory"));
            ::close(fd);
            return -1;
        }
        return fd;
    }
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Message(QStringLiteral("cannot open '%1': %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        Message(QStringLiteral("cannot read '%1': it is a directory").arg(path));
        ::close(fd);
        return -1;
    }
    return fd;
}

// Keeps descriptors 0 to 2 taken, by /dev/null where they are closed, so that
// nothing opened later (the display's connection) lands on them.
void OccupyStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
}

// Whether arguments hold an option that QApplication takes for itself
// ("-platform offscreen", "-geometry 800x600", ...): only QApplication can then
// tell our options from its own.
bool HasQtOptions(const QStringList& arguments) {
    static const QStringList qtOptions = {"-platform",
                                          "-platformpluginpath",
                                          "-platformtheme",
                                          "-plugin",
                                          "-display",
                                          "-geometry",
                                          "-qwindowgeometry",
                                          "-title",
                                          "-qwindowtitle",
                                          "-qwindowicon",
                                          "-style",
                                          "-stylesheet",
                                          "-reverse",
                                          "-session",
                                          "-name",
                                          "-widgetcount",
                                          "-nograb",
                                          "-dograb",
                                          "-sync"};
    for (const auto& argument : arguments) {
        if (qtOptions.contains(argument.section('=', 0, 0))) {
            return true;
        }
    }
    return false;
}

// Voltages in: the calibration set up before any window opens, so that a
// calibration that cannot be used ends the program with its reason, also
// without a display.  False after a message.
bool MakeConversion(const pendraview::ViewOptions& options,
                    std::unique_ptr<pendraview::ForceConversion>& conversion) {
    if (options.calibrationFile.isEmpty() || conversion) {
        return true;
    }
    pendraview::ConversionSetup setup;
    setup.calibrationFile = options.calibrationFile.toStdString();
    setup.choice.calibration = options.calibration;
    setup.choice.forceUnits = options.forceUnits;
    setup.choice.torqueUnits = options.torqueUnits;
    setup.choice.transforms = options.transforms;
    setup.choice.tempComp = options.tempComp;
    setup.script = options.script.toStdString();
    try {
        conversion = std::make_unique<pendraview::ForceConversion>(setup);
    } catch (const veltrox_cli::CommandError& e) {
        for (const QString& line : QString::fromStdString(e.what()).split('\n')) {
            Message(line);
        }
        return false;
    } catch (const automation::Error& e) {
        Message(QString::fromStdString(veltrox_cli::describe(e)));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Under a limit on the file size (ulimit -f) a recording or an export
    // past it fails and is reported, instead of the signal ending the window.
    std::signal(SIGXFSZ, SIG_IGN);
    // Help, the version, a bad command line and an input that cannot be read
    // are answered before a window system is needed, so they work without a
    // display.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) {
        rawArguments << QString::fromLocal8Bit(argv[i]);
    }
    auto parsed = pendraview::ParseViewOptions(rawArguments);
    if (parsed.action == pendraview::ParsedOptions::Action::Help ||
        parsed.action == pendraview::ParsedOptions::Action::Version) {
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parsed.action == pendraview::ParsedOptions::Action::Error && !HasQtOptions(rawArguments)) {
        Message(parsed.text);
        return 2;
    }
    int fd = -1;
    std::unique_ptr<pendraview::ForceConversion> conversion;
    if (parsed.action == pendraview::ParsedOptions::Action::Run) {
        fd = OpenInput(parsed.options.input);
        if (fd < 0) {
            return 1;
        }
        if (!MakeConversion(parsed.options, conversion)) {
            ::close(fd);
            return 1;
        }
    }
    OccupyStandardDescriptors();

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VELTROX"));
    QApplication::setApplicationName(QStringLiteral("pendra-view"));
    QApplication::setApplicationVersion(QStringLiteral(PENDRA_VIEW_VERSION));
    parsed = pendraview::ParseViewOptions(QApplication::arguments());
    if (parsed.action != pendraview::ParsedOptions::Action::Run) {
        Message(parsed.text);
        return 2;
    }
    const auto& options = parsed.options;
    if (fd < 0) {
        fd = OpenInput(options.input);
        if (fd < 0) {
            return 1;
        }
    }
    const QString source = options.input.isEmpty() ? QStringLiteral("stdin") : options.input;
    if (!MakeConversion(options, conversion)) {
        ::close(fd);
        return 1;
    }

    QSettings settings;
    pendraview::TareControl tare;
    pendraview::ViewWindow window(source, options.seconds, options.sampleRate, tare);
    if (conversion) {
        window.SetRecordingSetup(conversion->SetupAttributes(), conversion->Gauges());
    }
    std::vector<pendraview::InputFile> inputs;
    if (options.input.isEmpty()) {
        inputs.push_back({"standard input", {}, STDIN_FILENO});
    } else {
        inputs.push_back({"the input " + options.input.toStdString(), options.input.toStdString()});
    }
    if (!options.calibrationFile.isEmpty()) {
        inputs.push_back({"the calibration file " + options.calibrationFile.toStdString(),
                          options.calibrationFile.toStdString()});
    }
    if (!options.script.isEmpty()) {
        inputs.push_back(
            {"--script " + options.script.toStdString(), options.script.toStdString()});
    }
    window.SetInputs(std::move(inputs));
    window.SetTareSamples(
        options.tareSamples
            ? static_cast<int>(*options.tareSamples)
            : settings.value(QString::fromLatin1(kTareSamplesKey), kDefaultTareSamples).toInt());
    PendraWidget& view = *window.View();
    // pendra-view's own starting view; the saved one, when it can be drawn,
    // replaces it; the command line has the last word.
    view.setAzimuth(pendraview::kDefaultAzimuth);
    view.setElevation(pendraview::kDefaultElevation);
    if (!options.defaultView && settings.contains(QString::fromLatin1(kStateKey))) {
        QString reason;
        if (!view.restoreSettings(settings, QString::fromLatin1(kStateKey), &reason)) {
            Message(QStringLiteral("%1 (in %2); starting at the default view")
                        .arg(reason, settings.fileName()));
        }
    }
    if (options.maxForce) {
        view.setMaxForce(*options.maxForce);
    }
    if (options.maxTorque) {
        view.setMaxTorque(*options.maxTorque);
    }
    if (options.azimuth) {
        view.setAzimuth(*options.azimuth);
    }
    if (options.elevation) {
        view.setElevation(*options.elevation);
    }
    if (options.inclination) {
        view.setInclination(*options.inclination);
    }
    window.show();
    QuitOnSignals(application);

    pendraview::SampleStream::Options input;
    input.fd = fd;
    input.name = source.toStdString();
    input.replayRate = options.replayRate;
    input.conversion = conversion.get();
    input.format = options.inputFormat == QLatin1String("f64")
                       ? pendraview::SampleStream::Options::Format::F64
                   : options.inputFormat == QLatin1String("f32")
                       ? pendraview::SampleStream::Options::Format::F32
                       : pendraview::SampleStream::Options::Format::Text;
    input.timeColumn = options.timeColumn;
    input.channels = options.channels;
    input.biasRows = options.biasRows;
    input.chartRate = options.sampleRate;
    input.tare = &tare;
    pendraview::SampleStream stream(input, window.Inbox(), [](const std::string& message) {
        std::fprintf(stderr, "pendra-view: %s\n", message.c_str());
    });
    stream.Start();
    const int status = QApplication::exec();
    stream.Stop();
    // Ended by a signal, the window was not closed: a recording is finished here.
    if (window.IsRecording()) {
        QString error;
        if (!window.StopRecording(error)) {
            Message(QStringLiteral("cannot finish the recording: %1").arg(error));
        }
    }
    view.saveSettings(settings, QString::fromLatin1(kStateKey));
    settings.setValue(QString::fromLatin1(kTareSamplesKey), window.TareSamples());
    return status;
}
