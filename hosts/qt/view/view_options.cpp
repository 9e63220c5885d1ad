/*
 * Turns the command line into a ParsedOptions that says what to do next: run with the options,
 * show the help or version text, or report an error. Qt's parser splits the arguments first; help
 * and version are answered next, and only then are the file and the numbers checked. Each number
 * goes through one conversion that refuses anything not finite, and then, where the option has
 * limits, through a range check. The first problem found ends the parse with its message.
 */
#include "view_options.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cmath>

namespace pendraview {

namespace {

// Upper limit, itself allowed, for both --replay and --rate.
constexpr double kMaxReplayRate = 1e7;
constexpr double kMinSeconds = 0.1;
constexpr double kMaxSeconds = 3600.0;

// Read with fromLatin1 below, so the text must stay within Latin-1; a UTF-8 character would show
// as several wrong ones.
const char* const kDescription =
    "Shows force and torque samples live as two vectors in a turnable 3-D view, with a strip\n"
    "chart of the six components below it. Reads FILE, or standard input when FILE is\n"
    "missing or -, one sample a line: numbers separated by commas or white space. A header\n"
    "line naming the columns (Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm], after an\n"
    "optional time column) picks the components by name; otherwise the first six numbers\n"
    "of a line are Fx Fy Fz Tx Ty Tz.\n"
    "\n"
    "The chart's time axis is the time column when there is one; otherwise the sample\n"
    "number divided by --rate; otherwise the sample number.\n"
    "\n"
    "Drag the view with the left mouse button to turn it. Space or Pause stops the chart\n"
    "while samples keep coming; on the chart the wheel zooms (with Ctrl the values),\n"
    "dragging pans, a double click resumes, a click on a legend entry hides or shows that\n"
    "series. Ctrl+S saves the window as PNG, Ctrl+Shift+S the charted samples as CSV.";

// value as a finite number, or an error naming the option.
std::optional<double> Number(const QString& name, const QString& value, QString& error) {
    bool ok = false;
    // The conversion uses the C locale whatever the user's: "2.5" and " 1e3 " are read, "2,5" is
    // refused.
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        error = QStringLiteral("--%1: '%2' is not a number").arg(name, value);
        return std::nullopt;
    }
    return number;
}

} // namespace

// arguments must begin with the program's name, as QCoreApplication::arguments() gives it, because
// the parser skips the first entry.
ParsedOptions ParseViewOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    // Lets -rate 100 mean --rate 100; by default Qt would read the single dash as the bundled
    // short options r, a, t and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version("version", "Show the version and exit.");
    const QCommandLineOption maxForce("max-force", "Full-scale force, positive (default 20).", "F");
    const QCommandLineOption maxTorque("max-torque", "Full-scale torque, positive (default 20).",
                                       "T");
    const QCommandLineOption azimuth(
        "azimuth",
        QStringLiteral("Turn about the vertical axis, degrees (default %1).").arg(kDefaultAzimuth),
        "A");
    const QCommandLineOption elevation(
        "elevation",
        QStringLiteral("Tilt toward the viewer, degrees (default %1).").arg(kDefaultElevation),
        "E");
    const QCommandLineOption inclination("inclination", "Roll in the picture plane, degrees.", "I");
    const QCommandLineOption replay(
        "replay", "Play the input at RATE samples per second instead of as fast as it comes.",
        "RATE");
    const QCommandLineOption rate(
        "rate",
        "Samples per second of an input without a time column: the chart's time axis is then "
        "the sample number over HZ.",
        "HZ");
    const QCommandLineOption seconds("seconds", "Span of the strip chart in seconds (default 10).",
                                     "S");
    const QCommandLineOption defaultView(
        "default-view", "Start at the default view and scales, not at the ones saved last time.");
    parser.addOptions({help, version, maxForce, maxTorque, azimuth, elevation, inclination, replay,
                       rate, seconds, defaultView});
    parser.addPositionalArgument("FILE", "Samples to show; - or nothing reads standard input.",
                                 "[FILE]");

    ParsedOptions result;
    // Options read before the failure stay in the result, so a caller must look at action before
    // using them: with --max-force 5 --azimuth x, maxForce already holds 5.
    const auto fail = [&](const QString& message) {
        result.action = ParsedOptions::Action::Error;
        result.text = message + QStringLiteral("\nTry 'pendra-view --help'.");
        return result;
    };
    // parse() reports a failure by its return value, where process() would print the message and
    // end the program.
    if (!parser.parse(arguments)) {
        return fail(parser.errorText());
    }
    // Answered before the file and the numbers are checked, so --help --rate abc still shows the
    // help. An unknown option has already failed above, even beside --help.
    if (parser.isSet(help)) {
        result.action = ParsedOptions::Action::Help;
        // Named as the user knows it, however the program was started.
        result.text = parser.helpText();
        // Swaps only the first line of Qt's text, its usage line; the description and the option
        // list after it stay.
        result.text.replace(0, result.text.indexOf('\n'),
                            QStringLiteral("Usage: pendra-view [options] [FILE]"));
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParsedOptions::Action::Version;
        result.text = QStringLiteral("pendra-view %1\n").arg(QLatin1String(PENDRA_VIEW_VERSION));
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        return fail(
            QStringLiteral("only one input file can be shown, got %1").arg(positional.size()));
    }
    auto& options = result.options;
    // Qt counts a lone "-" as a positional argument, not an option. It leaves input unset, just as
    // giving no file does.
    if (!positional.isEmpty() && positional.front() != QLatin1String("-")) {
        options.input = positional.front();
    }

    QString error;
    // An option not given leaves its target untouched and counts as success. For one given twice,
    // Qt returns the last value: --rate 5 --rate 10 reads 10. error is shared by all calls, so
    // each caller must return at the first false.
    const auto read = [&](const QCommandLineOption& option, std::optional<double>& target) {
        if (parser.isSet(option)) {
            target = Number(option.names().front(), parser.value(option), error);
        }
        return error.isEmpty();
    };
    // The || chain stops at the first bad value, so the message names that option. The angles get
    // no range check, only the one for finite numbers.
    if (!read(maxForce, options.maxForce) || !read(maxTorque, options.maxTorque) ||
        !read(azimuth, options.azimuth) || !read(elevation, options.elevation) ||
        !read(inclination, options.inclination)) {
        return fail(error);
    }
    // The pairs copy the values, so this loop has to come after they are read. An option not given
    // is skipped.
    for (const auto& [option, value] :
         {std::pair{&maxForce, options.maxForce}, std::pair{&maxTorque, options.maxTorque}}) {
        if (value && *value <= 0.0) {
            return fail(QStringLiteral("--%1 must be greater than 0").arg(option->names().front()));
        }
    }
    if (parser.isSet(replay)) {
        std::optional<double> replayed;
        if (!read(replay, replayed)) {
            return fail(error);
        }
        // Dereferencing is sound here: the option is set and read() succeeded, so replayed holds a
        // number.
        if (*replayed <= 0.0 || *replayed > kMaxReplayRate) {
            // Ten significant digits print the limit as 10000000; the default format would give
            // 1e+07.
            return fail(QStringLiteral("--replay must be greater than 0 and at most %1 samples "
                                       "per second")
                            .arg(kMaxReplayRate, 0, 'g', 10));
        }
        options.replayRate = *replayed;
    }
    if (parser.isSet(rate)) {
        std::optional<double> hz;
        if (!read(rate, hz)) {
            return fail(error);
        }
        if (*hz <= 0.0 || *hz > kMaxReplayRate) {
            return fail(QStringLiteral("--rate must be greater than 0 and at most %1 samples "
                                       "per second")
                            .arg(kMaxReplayRate, 0, 'g', 10));
        }
        options.sampleRate = *hz;
    }
    if (parser.isSet(seconds)) {
        std::optional<double> span;
        if (!read(seconds, span)) {
            return fail(error);
        }
        // Both ends are allowed: 0.1 and 3600 pass, 0.05 is refused.
        if (*span < kMinSeconds || *span > kMaxSeconds) {
            return fail(QStringLiteral("--seconds must lie between %1 and %2")
                            .arg(kMinSeconds)
                            .arg(kMaxSeconds));
        }
        options.seconds = *span;
    }
    options.defaultView = parser.isSet(defaultView);
    // action has not been touched on this path and keeps the default that ParsedOptions gives it.
    return result;
}

} // namespace pendraview
