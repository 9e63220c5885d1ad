// pendra-plot: draws a converted recording as a figure of forces and torques
// over time, into a PNG, SVG or PDF file.  No display is needed.
//
// Exit status: 0 success, 1 a recording that cannot be read or a figure that
// cannot be written (with the reason on standard error), 2 a command line
// that cannot be used.

#include <QApplication>
#include <QByteArray>
#include <csignal>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <string>

#include "envelope.hpp"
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

// Hands each sample to the envelope, noting where the recording begins and
// ends whatever stretch is drawn.
class FigureSink final : public pendraplot::SampleSink {
public:
    explicit FigureSink(pendraplot::Envelope& envelope) : envelope_(envelope) {}

    void Start(const pendraplot::RecordingInfo& info) override { info_ = info; }
    void Sample(double position, std::span<const double, pendraplot::kAxes> values,
                bool saturated) override {
        if (samples_ == 0) {
            first_ = position;
        }
        last_ = position;
        ++samples_;
        envelope_.Add(position, values, saturated);
    }

    const pendraplot::RecordingInfo& Info() const { return info_; }
    std::uint64_t Samples() const { return samples_; }
    double First() const { return first_; }
    double Last() const { return last_; }

private:
    pendraplot::Envelope& envelope_;
    pendraplot::RecordingInfo info_;
    std::uint64_t samples_ = 0;
    double first_ = 0.0;
    double last_ = 0.0;
};

int Fail(const QString& message, int status) {
    std::fprintf(stderr, "pendra-plot: %s\n", message.toLocal8Bit().constData());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Under a limit on the file size (ulimit -f) a write past it fails and is
    // reported, instead of the signal killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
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

    // Two bins a pixel: the envelope keeps at least one per pixel column
    // however far it has widened.
    pendraplot::Envelope envelope(2 * static_cast<std::size_t>(options.size.width()),
                                  options.from.value_or(-std::numeric_limits<double>::infinity()),
                                  options.to.value_or(std::numeric_limits<double>::infinity()));
    FigureSink sink(envelope);
    try {
        pendraplot::ReadForceRecording(options.input, sink);
    } catch (const pendraplot::RecordingError& error) {
        return Fail(QString::fromUtf8(error.what()), 1);
    } catch (const std::bad_alloc&) {
        return Fail(QStringLiteral("%1: there is not enough memory to read it").arg(options.input),
                    1);
    } catch (const std::exception& error) {
        return Fail(QStringLiteral("%1: cannot be read: %2")
                        .arg(options.input, QString::fromUtf8(error.what())),
                    1);
    }
    if (sink.Samples() == 0) {
        return Fail(QStringLiteral("%1: no samples to draw").arg(options.input), 1);
    }
    if (!sink.Info().timed && (options.from || options.to)) {
        std::fprintf(stderr,
                     "pendra-plot: note: %s has no times: --from and --to are sample numbers, "
                     "counted from 0\n",
                     options.input.toLocal8Bit().constData());
    }
    pendraplot::FigureRange range{options.from.value_or(sink.First()),
                                  options.to.value_or(sink.Last())};
    if (!(range.from < range.to)) {
        if (options.from || options.to) {
            // One end given, beyond the recording's other end.
            return Fail(
                QStringLiteral("the stretch from %1 to %2 is empty").arg(range.from).arg(range.to),
                2);
        }
        range = pendraplot::AroundOnePosition(sink.First());
    }
    if (envelope.Samples() == 0) {
        return Fail(QStringLiteral("%1: no sample lies between %2 and %3")
                        .arg(options.input)
                        .arg(range.from)
                        .arg(range.to),
                    1);
    }

    QByteArray bytes;
    try {
        bytes = pendraplot::RenderFigure(*pendraplot::FormatOfName(options.output), options.size,
                                         {envelope, sink.Info(), range});
    } catch (const std::bad_alloc&) {
    }
    if (bytes.isEmpty()) {
        return Fail(QStringLiteral("%1: cannot make a figure of %2 x %3 pixels: not enough memory")
                        .arg(options.output)
                        .arg(options.size.width())
                        .arg(options.size.height()),
                    1);
    }
    if (const auto error =
            files::replaceFile(options.output.toStdString(),
                               {bytes.constData(), static_cast<std::size_t>(bytes.size())})) {
        return Fail(QString::fromStdString(error.message()), 1);
    }
    return 0;
}
