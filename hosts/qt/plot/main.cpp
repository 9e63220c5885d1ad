// pendra-plot: draws a converted recording as a figure of forces and torques
// over time, into a PNG, SVG or PDF file.  No display is needed.
//
// Exit status: 0 success, 1 a recording that cannot be read or a figure that
// cannot be written (with the reason on standard error), 2 a command line
// that cannot be used.

#include <QApplication>
#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "figure_file.hpp"
#include "plot_options.hpp"
#include "recording_file.hpp"
#include <files/file_replacement.hpp>

namespace {

// Qt's own notes about the session (no runtime folder, no display) are no
// concern of a program that writes a file: only its serious ones get through.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "pendra-plot: %s\n", message.toLocal8Bit().constData());
    }
}

int Fail(const QString& message, int status) {
    std::fprintf(stderr, "pendra-plot: %s\n", message.toLocal8Bit().constData());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Drawn off screen whatever the session has: the figure goes to a file.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQtNotes);
    QApplication application(argc, argv);
    const auto parsed = pendraplot::ParsePlotOptions(QApplication::arguments());
    switch (parsed.action) {
    case pendraplot::ParsedPlotOptions::Action::Help:
    case pendraplot::ParsedPlotOptions::Action::Version:
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        std::fputs("\n", stdout);
        return 0;
    case pendraplot::ParsedPlotOptions::Action::Error:
        return Fail(parsed.text, 2);
    case pendraplot::ParsedPlotOptions::Action::Run:
        break;
    }
    const auto& options = parsed.options;

    pendraplot::ForceRecording recording;
    try {
        recording = pendraplot::ReadForceRecording(options.input);
    } catch (const std::exception& error) {
        return Fail(QString::fromUtf8(error.what()), 1);
    }
    if (recording.Samples() == 0) {
        return Fail(QStringLiteral("%1: no samples to draw").arg(options.input), 1);
    }
    pendraplot::FigureRange range{options.from.value_or(recording.position.front()),
                                  options.to.value_or(recording.position.back())};
    if (range.to <= range.from) {
        // A single sample, or a stretch given by one end only that ends before it starts.
        if (options.from && options.to) {
            return Fail(QStringLiteral("--from must be less than --to"), 2);
        }
        if (options.from || options.to) {
            return Fail(
                QStringLiteral("the stretch from %1 to %2 is empty").arg(range.from).arg(range.to),
                2);
        }
        range.from -= 0.5;
        range.to += 0.5;
    }
    const auto& x = recording.position;
    if (std::upper_bound(x.begin(), x.end(), range.to) ==
        std::lower_bound(x.begin(), x.end(), range.from)) {
        return Fail(QStringLiteral("%1: no sample lies between %2 and %3")
                        .arg(options.input)
                        .arg(range.from)
                        .arg(range.to),
                    1);
    }

    const QByteArray bytes = pendraplot::RenderFigure(*pendraplot::FormatOfName(options.output),
                                                      options.size, recording, range);
    if (const auto error =
            files::replaceFile(options.output.toStdString(),
                               {bytes.constData(), static_cast<std::size_t>(bytes.size())})) {
        return Fail(QString::fromStdString(error.message()), 1);
    }
    return 0;
}
