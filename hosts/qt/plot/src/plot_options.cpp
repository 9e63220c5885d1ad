/*
 * Turns the argument list into one of four outcomes: run, help, version or error. Help and version
 * are answered before the input and output are asked for, and the first fault found ends the parse
 * with its message. A Run result has one input, an output name with a known format, finite ends in
 * rising order when both are given, and a size within the limits; main relies on this when it
 * dereferences FormatOfName without a check.
 */
#include "plot_options.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cmath>

#include "figure_file.hpp"

namespace pendraplot {
namespace {

constexpr int kMinSide = 100;
// At four bytes a pixel, a PNG's image of 16384 x 16384 already takes 1 GiB.
constexpr int kMaxSide = 16384;

constexpr const char* kDescription =
    "Draws a converted recording (the CSV or HDF5 output of veltrox convert) as a figure of two\n"
    "panels, forces and torques over time, with saturated samples shaded.  The output's\n"
    "extension chooses the format: .png, .svg or .pdf.";

} // namespace

ParsedPlotOptions ParsePlotOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    // Makes -width 600 mean --width 600 rather than a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version("version", "Show the version and exit.");
    const QCommandLineOption output({"o", "output"}, "The figure to write (.png, .svg or .pdf).",
                                    "FILE");
    const QCommandLineOption from(
        "from",
        "Start of the stretch drawn, in seconds; in a recording without times, a sample number "
        "counted from 0.",
        "S");
    const QCommandLineOption to("to", "End of the stretch drawn, in the same unit.", "S");
    const QCommandLineOption width("width", "Width in pixels (default 1200).", "PX");
    const QCommandLineOption height("height", "Height in pixels (default 800).", "PX");
    parser.addOptions({help, version, output, from, to, width, height});
    parser.addPositionalArgument("INPUT", "The converted recording, CSV or HDF5 (.h5).", "INPUT");

    ParsedPlotOptions result;
    // Options already parsed stay in the result, so they mean nothing unless the action is Run.
    const auto fail = [&](const QString& message) {
        result.action = ParsedPlotOptions::Action::Error;
        result.text = message + QStringLiteral("\nTry 'pendra-plot --help'.");
        return result;
    };
    // Unlike process, parse reports a fault by its return value and does not exit, so main decides
    // the message's form and the exit status.
    if (!parser.parse(arguments)) {
        return fail(parser.errorText());
    }
    if (parser.isSet(help)) {
        result.action = ParsedPlotOptions::Action::Help;
        result.text = parser.helpText();
        // Swaps Qt's own usage line, the text up to the first line break, for one that shows -o as
        // required.
        result.text.replace(0, result.text.indexOf('\n'),
                            QStringLiteral("Usage: pendra-plot [options] INPUT -o FILE"));
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParsedPlotOptions::Action::Version;
        result.text = QStringLiteral("pendra-plot " PROGRAM_VERSION);
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        return fail(QStringLiteral("one input recording is needed, got %1").arg(positional.size()));
    }
    auto& options = result.options;
    options.input = positional.front();
    if (!parser.isSet(output)) {
        return fail(QStringLiteral("no output file: give -o FILE.png, .svg or .pdf"));
    }
    options.output = parser.value(output);
    // Refused here, before a recording is read for a figure that could not be written.
    if (!FormatOfName(options.output)) {
        return fail(QStringLiteral("%1: the output's name must end in .png, .svg or .pdf")
                        .arg(options.output));
    }

    // An option not given leaves its target unset, which main replaces by the recording's own
    // first or last position.
    for (const auto& [option, target] :
         {std::pair{&from, &options.from}, std::pair{&to, &options.to}}) {
        if (!parser.isSet(*option)) {
            continue;
        }
        bool ok = false;
        const double value = parser.value(*option).toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            return fail(QStringLiteral("--%1 takes a number, not '%2'")
                            .arg(option->names().front(), parser.value(*option)));
        }
        *target = value;
    }
    // Equal ends are refused too. With one end given, main compares it once the recording's other
    // end is known.
    if (options.from && options.to && !(*options.from < *options.to)) {
        return fail(QStringLiteral("--from must be less than --to"));
    }
    for (const auto& [option, side] : {std::pair{&width, 0}, std::pair{&height, 1}}) {
        if (!parser.isSet(*option)) {
            continue;
        }
        bool ok = false;
        // Text such as 800.5 fails the conversion; 99 and 16385 fail the range, while 100 and
        // 16384 pass.
        const int value = parser.value(*option).toInt(&ok);
        if (!ok || value < kMinSide || value > kMaxSide) {
            return fail(QStringLiteral("--%1 takes a whole number of pixels from %2 to %3")
                            .arg(option->names().front())
                            .arg(kMinSide)
                            .arg(kMaxSide));
        }
        (side == 0 ? options.size.rwidth() : options.size.rheight()) = value;
    }
    return result;
}

} // namespace pendraplot
