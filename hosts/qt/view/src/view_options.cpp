/*
 * Turns the argument list into either a checked set of view options or a text to print with the
 * action it belongs to. The options are registered with one parser and then checked in a fixed
 * order: syntax, help, version, the input file, the numbers, and last the voltage conversion's
 * set-up. The first problem found ends the work with an Error result that describes it. An option
 * that is not given leaves its field at the default or unset, so the caller can tell it from a
 * value that was asked for.
 */
#include "view_options.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cmath>

namespace pendraview {

namespace {

// The upper bound for --rate as well as for --replay.
constexpr double kMaxReplayRate = 1e7;
constexpr double kMinSeconds = 0.1;
constexpr double kMaxSeconds = 3600.0;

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
    "series. Ctrl+S saves the window as PNG, Ctrl+Shift+S the charted samples as CSV.\n"
    "\n"
    "With --calibration-file the input is gauge voltages, as `veltrox convert` reads\n"
    "them (CSV, or raw little-endian f64/f32 with --input-format), converted here with\n"
    "the calibration, units, tool transforms and temperature compensation given.\n"
    "T (Tare) tares with the mean of the next samples, U (Untare) takes the tare away;\n"
    "Ctrl+R records what arrives to an HDF5 file until pressed again; the wheel over the\n"
    "3-D view zooms it, Home brings back the starting view.";

// Both bounds are inclusive: count below accepts the bound itself and refuses one more.
constexpr std::size_t kMaxBiasRows = 1'000'000;
constexpr std::size_t kMaxTareSamples = 10'000'000;

// value as a finite number, or an error naming the option.
std::optional<double> Number(const QString& name, const QString& value, QString& error) {
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        // Both texts go in with one arg call: a '%1' typed as part of the value is then left as it
        // is, not taken for a place to fill.
        error = QStringLiteral("--%1: '%2' is not a number").arg(name, value);
        return std::nullopt;
    }
    return number;
}

} // namespace

// Has no effect outside its result: it prints nothing and does not exit, so the caller acts on the
// returned action. On an Error the options may be partly filled and are not to be used.
ParsedOptions ParseViewOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    // Makes '-rate 100' mean the same as '--rate 100'; by default the parser would split it into
    // the short options r, a, t and e.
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
    const QCommandLineOption calibrationFile(
        "calibration-file",
        "The sensor's calibration file (XML): the input is then gauge voltages, converted here.",
        "FILE");
    const QCommandLineOption calibration(
        "calibration",
        "With voltages in: the calibration to use, its position from 1 or its part "
        "number (default 1).",
        "CAL");
    const QCommandLineOption forceUnits(
        "force-units", "With voltages in: force units of the results (N, lb, kN, ...).", "UNITS");
    const QCommandLineOption torqueUnits(
        "torque-units", "With voltages in: torque units of the results (Nm, in-lb, ...).", "UNITS");
    const QCommandLineOption transform(
        "transform",
        "With voltages in: a tool transform AXIS=VALUE UNIT (Dx Dy Dz Rx Ry Rz), such as "
        "Dz=25mm; repeat it to apply several, in order.",
        "T");
    const QCommandLineOption tempComp(
        "temp-comp", "With voltages in: temperature compensation on or off.", "on|off");
    const QCommandLineOption script("script", "With voltages in: replay this script file first.",
                                    "FILE");
    const QCommandLineOption inputFormat("input-format",
                                         "With voltages in: csv (default), f64 or f32.", "FORMAT");
    const QCommandLineOption timeColumn(
        "time-column", "With voltages in: the first column is a time stamp (seconds for f64/f32).");
    const QCommandLineOption channels(
        "channels",
        "With f64/f32 voltages: values per sample, the time not counted (default: the gauges, "
        "and the thermistor when compensation is on).",
        "N");
    const QCommandLineOption biasRows(
        "bias-rows", "Tare with the mean of the first K samples (the sensor unloaded).", "K");
    const QCommandLineOption tareSamples(
        "tare-samples", "The samples the Tare button averages (default: as last time, 100).", "N");
    // An option must be registered here before parse runs, or the parser refuses it as unknown and
    // isSet cannot find it.
    parser.addOptions({help,        version,         maxForce,    maxTorque,   azimuth,
                       elevation,   inclination,     replay,      rate,        seconds,
                       defaultView, calibrationFile, calibration, forceUnits,  torqueUnits,
                       transform,   tempComp,        script,      inputFormat, timeColumn,
                       channels,    biasRows,        tareSamples});
    parser.addPositionalArgument("FILE", "Samples to show; - or nothing reads standard input.",
                                 "[FILE]");

    ParsedOptions result;
    // Captures result by reference and returns a copy of it, so each failure below is one return
    // statement.
    const auto fail = [&](const QString& message) {
        result.action = ParsedOptions::Action::Error;
        result.text = message + QStringLiteral("\nTry 'pendra-view --help'.");
        return result;
    };
    // parse reports a failure to this function, where process would show the message and end the
    // program itself. An unknown option or a missing value stops here, even when --help is also
    // given.
    if (!parser.parse(arguments)) {
        return fail(parser.errorText());
    }
    // Looked at before the values are, so '--help --rate=0' still shows the help.
    if (parser.isSet(help)) {
        result.action = ParsedOptions::Action::Help;
        // Named as the user knows it, however the program was started.
        result.text = parser.helpText();
        // The first line of the help text runs up to the first line break, so that position is
        // also the number of characters to replace; the break itself stays.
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
    // A lone '-' leaves input empty, so standard input has one form for the code that opens it.
    if (!positional.isEmpty() && positional.front() != QLatin1String("-")) {
        options.input = positional.front();
    }

    QString error;
    // Gives true when the option is absent, with target untouched, or when its value is a number.
    // A bad value empties target and fills error. The error text is shared and not cleared between
    // calls, so the caller has to return at the first false.
    const auto read = [&](const QCommandLineOption& option, std::optional<double>& target) {
        if (parser.isSet(option)) {
            target = Number(option.names().front(), parser.value(option), error);
        }
        return error.isEmpty();
    };
    // Evaluation stops at the first bad value, so with several the one earliest in this order is
    // reported.
    if (!read(maxForce, options.maxForce) || !read(maxTorque, options.maxTorque) ||
        !read(azimuth, options.azimuth) || !read(elevation, options.elevation) ||
        !read(inclination, options.inclination)) {
        return fail(error);
    }
    // Only the two scales have to be positive; the angles may be any finite number, negative ones
    // and zero included.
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
        // The value can be dereferenced because the option is set and read succeeded. Zero is
        // refused although it is the field's default: leaving the option out is the way to ask for
        // full speed. Exactly 10000000 is accepted.
        if (*replayed <= 0.0 || *replayed > kMaxReplayRate) {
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
        // The same bounds as for --replay; here the default of 0 means that the chart counts
        // samples.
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
        // Both ends are allowed: 0.1 and 3600 pass, 0.05 and 3601 do not.
        if (*span < kMinSeconds || *span > kMaxSeconds) {
            return fail(QStringLiteral("--seconds must lie between %1 and %2")
                            .arg(kMinSeconds)
                            .arg(kMaxSeconds));
        }
        options.seconds = *span;
    }
    options.defaultView = parser.isSet(defaultView);

    // Reads a whole number from 1 to most into target, which stays unchanged on failure.
    // toULongLong refuses a sign of minus, a fraction and a number too large for its type, so '-3'
    // and '2.5' fail by ok and '0' by the lower bound.
    const auto count = [&](const QCommandLineOption& option, std::size_t most,
                           std::size_t& target) {
        bool ok = false;
        const qulonglong value = parser.value(option).trimmed().toULongLong(&ok);
        if (!ok || value < 1 || value > most) {
            error = QStringLiteral("--%1 must be a whole number from 1 to %2, not '%3'")
                        .arg(option.names().front())
                        .arg(most)
                        .arg(parser.value(option));
            return false;
        }
        target = static_cast<std::size_t>(value);
        return true;
    };
    // biasRows keeps its 0 when the option is absent; as 0 cannot be typed in, it stands for no
    // tare at the start.
    if (parser.isSet(biasRows) && !count(biasRows, kMaxBiasRows, options.biasRows)) {
        return fail(error);
    }
    if (parser.isSet(tareSamples)) {
        // Read into a plain number first, so that the optional field is set only by a valid count
        // and otherwise leaves the saved number in force.
        std::size_t n = 0;
        if (!count(tareSamples, kMaxTareSamples, n)) {
            return fail(error);
        }
        options.tareSamples = n;
    }
    // value gives an empty string for an absent option. The check that follows tells that from
    // '--calibration-file=', which names no file and would otherwise pass for an input of forces.
    options.calibrationFile = parser.value(calibrationFile);
    if (parser.isSet(calibrationFile) && options.calibrationFile.isEmpty()) {
        return fail(QStringLiteral("--calibration-file needs the path of a calibration file"));
    }
    // The conversion's options mean nothing without a calibration.
    for (const QCommandLineOption* option :
         {&calibration, &forceUnits, &torqueUnits, &transform, &tempComp, &script, &inputFormat,
          &timeColumn, &channels}) {
        // --bias-rows and --tare-samples are not in this list, as they also apply to an input of
        // forces and torques. A new option of the conversion belongs in it.
        if (parser.isSet(*option) && options.calibrationFile.isEmpty()) {
            return fail(QStringLiteral("--%1 applies to voltages in: give --calibration-file")
                            .arg(option->names().front()));
        }
    }
    // Assigned only when given, or the empty string of an absent option would overwrite the
    // default of '1'. The units below have an empty default and need no such test.
    if (parser.isSet(calibration)) {
        options.calibration = parser.value(calibration).toStdString();
    }
    options.forceUnits = parser.value(forceUnits).toStdString();
    options.torqueUnits = parser.value(torqueUnits).toStdString();
    // values returns every use of the option in command-line order, where value would give the
    // last one alone. The order matters because the transforms are applied one after another.
    for (const QString& text : parser.values(transform)) {
        options.transforms.push_back(text.toStdString());
    }
    if (parser.isSet(tempComp)) {
        const QString value = parser.value(tempComp);
        // Matched exactly: 'On' or ' on' is refused. Without the option the field stays empty,
        // which is distinct from 'off'.
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            return fail(QStringLiteral("--temp-comp must be on or off, not '%1'").arg(value));
        }
        options.tempComp = value.toStdString();
    }
    options.script = parser.value(script);
    if (parser.isSet(inputFormat)) {
        const QString value = parser.value(inputFormat);
        if (value != QLatin1String("csv") && value != QLatin1String("f64") &&
            value != QLatin1String("f32")) {
            return fail(
                QStringLiteral("--input-format must be csv, f64 or f32, not '%1'").arg(value));
        }
        options.inputFormat = value;
    }
    options.timeColumn = parser.isSet(timeColumn);
    if (parser.isSet(channels)) {
        // Needs inputFormat to be settled above. As its default is csv, --channels without
        // --input-format is refused here too.
        if (options.inputFormat == QLatin1String("csv")) {
            return fail(QStringLiteral("--channels applies to f64 and f32 input: a CSV line's "
                                       "values are its channels"));
        }
        // An absent option leaves channels at 0, a count that cannot be typed in, so the caller
        // can tell that the width was not given.
        if (!count(channels, 32767, options.channels)) {
            return fail(error);
        }
    }
    return result;
}

} // namespace pendraview
