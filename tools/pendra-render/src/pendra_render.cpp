// pendra-render: draws one frame of the vector scene, as the visualizer
// control paints it, into a PNG file.
//
// The image is filled with the background colour and the frame is drawn with
// bounds (0, 0, width, height).  Bad options end with a message on stderr and
// exit status 2; a file that cannot be written with the reason and status 1.
// The picture replaces the output file only once it is wholly written (see
// files::FileReplacement), so a failure leaves no partial file.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "pendra/vector_scene.hpp"
#include "surface/raster_surface.hpp"

namespace {

constexpr const char* kProgram = "pendra-render";
// SizeOption checks each side against this limit. The usage text spells out 16384 by hand, so the
// two must be changed together.
constexpr int kMaxSide = 16384;

// The defaults shown here repeat the initializers in Options, and nothing ties them together: a
// default changed there must be changed here too.
constexpr const char* kUsage =
    "Usage: pendra-render [options] -o FILE.png\n"
    "Draws one frame of the force and torque vector view into a PNG file.\n"
    "\n"
    "Options:\n"
    "  --size WxH            image size in pixels, each from 1 to 16384 (default 400x400)\n"
    "  --azimuth A           turn about the scene's vertical axis, degrees (default 0)\n"
    "  --elevation E         tilt toward the viewer, degrees (default 0)\n"
    "  --inclination I       roll in the picture plane, degrees (default 0)\n"
    "  --max-force F         full-scale force, positive (default 20)\n"
    "  --max-torque T        full-scale torque, positive (default 20)\n"
    "  --force X,Y,Z         force vector (default 0,0,0)\n"
    "  --torque X,Y,Z        torque vector (default 0,0,0)\n"
    "  --background RRGGBB   background colour as hexadecimal red, green, blue\n"
    "                        (default ffffff)\n"
    "  -o, --output FILE     the PNG file to write (required)\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n";

// A bad option: its message goes to stderr and the program exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The initializers are the defaults, because ParseOptions writes a field only when its option was
// given. The background is a packed colour with red in its low byte; white reads the same in
// either byte order, another default would not.
struct Options {
    int width = 400;
    int height = 400;
    double azimuth = 0.0;
    double elevation = 0.0;
    double inclination = 0.0;
    double maxForce = 20.0;
    double maxTorque = 20.0;
    pendra::CVector3 force;
    pendra::CVector3 torque;
    surface::ColorRef background = 0xffffff;
    std::string output;
};

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// A whole string as a finite number, in the C locale's notation, with an
// optional sign.
std::optional<double> ParseNumber(std::string_view text) {
    // std::from_chars takes no leading plus, so it is dropped here. The look at the second
    // character keeps "+-5" from turning into -5; a lone "+" stays as it is and is refused below.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The test of ptr refuses trailing characters, as in "12abc", where reading stops after the 2.
    // The test for a finite value is needed because from_chars itself accepts "inf" and "nan"; a
    // value too large, such as "1e999", is already an error in ec.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Turns a failed ParseNumber into a UsageError that names the option and quotes its text; main
// prints it and ends with status 2.
double NumberOption(std::string_view name, std::string_view text) {
    const auto value = ParseNumber(text);
    if (!value) {
        throw UsageError(std::string(name) + ": expected a number, got " + Quoted(text));
    }
    return *value;
}

double LimitOption(std::string_view name, std::string_view text) {
    const double value = NumberOption(name, text);
    // Zero is refused along with negative values. NaN and the infinities never get here, since
    // ParseNumber has refused them.
    if (!(value > 0.0)) {
        throw UsageError(std::string(name) + ": the full scale must be positive, got " +
                         Quoted(text));
    }
    return value;
}

// Cuts the text at its commas and reads each part with ParseNumber, so spaces around a number are
// refused. For "1,2,3" start moves through 0, 2 and 4.
pendra::CVector3 VectorOption(std::string_view name, std::string_view text) {
    std::vector<double> components;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const auto part =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        const auto value = ParseNumber(part);
        if (!value) {
            // Emptying the list sends a bad part into the same refusal as a wrong count. Without
            // it "1,2,3,x" would pass, because three numbers are already stored when the "x"
            // fails.
            components.clear();
            break;
        }
        components.push_back(*value);
        // No comma follows, so this was the last part. A trailing comma, as in "1,2,", gives one
        // more round with an empty part, which ParseNumber refuses.
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    if (components.size() != 3) {
        throw UsageError(std::string(name) + ": expected three numbers X,Y,Z, got " + Quoted(text));
    }
    return {components[0], components[1], components[2]};
}

void SizeOption(std::string_view text, Options& options) {
    // Only the first "x" divides the text. In "400x300x2" the height part is "300x2", where
    // reading stops at the second "x", and the size is refused.
    const std::size_t cross = text.find('x');
    auto side = [](std::string_view part) -> std::optional<int> {
        int value = 0;
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, value);
        // A number too large for an int sets ec, so it is refused like one merely above kMaxSide.
        // A leading minus can be read, but then fails the lower bound.
        if (part.empty() || ec != std::errc() || ptr != end || value < 1 || value > kMaxSide) {
            return std::nullopt;
        }
        return value;
    };
    const auto width = cross == std::string_view::npos ? std::nullopt : side(text.substr(0, cross));
    const auto height =
        cross == std::string_view::npos ? std::nullopt : side(text.substr(cross + 1));
    if (!width || !height) {
        throw UsageError("--size: expected WxH with W and H from 1 to " + std::to_string(kMaxSide) +
                         ", got " + Quoted(text));
    }
    // Both sides are written only after both have passed, so a refused size leaves options as it
    // was.
    options.width = *width;
    options.height = *height;
}

// RRGGBB (red first, optionally after '#') to the packed colour, which has red
// in its low byte.
surface::ColorRef ColourOption(std::string_view text) {
    // The "#" is removed from a copy of the view, so that the message below can quote the argument
    // as it was typed.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '#') {
        digits.remove_prefix(1);
    }
    std::uint32_t rgb = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, rgb, 16);
    // The length has to be checked apart from the reading: from_chars would gladly take "fff" as a
    // complete number. A "0x" prefix is not skipped in base 16, so "0x1234" stops at the "x" and
    // is refused.
    if (digits.size() != 6 || ec != std::errc() || ptr != end) {
        throw UsageError("--background: expected six hexadecimal digits RRGGBB, got " +
                         Quoted(text));
    }
    // Each cast keeps the low eight bits of the shifted value. For "336699" the shifts give 0x33,
    // 0x3366 and 0x336699, and the casts leave red 0x33, green 0x66 and blue 0x99.
    return surface::MakeRgb(static_cast<std::uint8_t>(rgb >> 16),
                            static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
}

// What was asked for instead of a picture.
enum class Shown { Help, Version };

// Returns what to show instead when help or the version was asked for.
std::variant<Options, Shown> ParseOptions(int argc, char** argv) {
    // The list is built from argv by hand because no application object exists yet; Render creates
    // it later. The program name stays in front, where the parser expects it and skips it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    const QCommandLineOption size("size", {}, "WxH");
    const QCommandLineOption azimuth("azimuth", {}, "A");
    const QCommandLineOption elevation("elevation", {}, "E");
    const QCommandLineOption inclination("inclination", {}, "I");
    const QCommandLineOption maxForce("max-force", {}, "F");
    const QCommandLineOption maxTorque("max-torque", {}, "T");
    const QCommandLineOption force("force", {}, "X,Y,Z");
    const QCommandLineOption torque("torque", {}, "X,Y,Z");
    const QCommandLineOption background("background", {}, "RRGGBB");
    const QCommandLineOption output(QStringList{"o", "output"}, {}, "FILE");
    parser.addOptions({help, version, size, azimuth, elevation, inclination, maxForce, maxTorque,
                       force, torque, background, output});
    // parse() only reports an unknown option or a missing value, where process() would print and
    // exit by itself. Going through UsageError keeps the wording and the exit status in main's
    // hands.
    if (!parser.parse(arguments)) {
        throw UsageError(parser.errorText().toStdString());
    }
    // Help and version are answered before the values and the output file are checked, so "--help"
    // works without -o and beside a bad "--size". Help wins when both are given. An unknown option
    // has already been refused above.
    if (parser.isSet(help)) {
        return Shown::Help;
    }
    if (parser.isSet(version)) {
        return Shown::Version;
    }
    if (!parser.positionalArguments().isEmpty()) {
        throw UsageError("unexpected argument " +
                         Quoted(parser.positionalArguments().constFirst().toStdString()));
    }

    Options options;
    // value() returns the last occurrence of a repeated option, so "--azimuth 10 --azimuth 20"
    // yields 20, and the earlier text is never checked.
    auto text = [&parser](const QCommandLineOption& option) {
        return parser.value(option).toStdString();
    };
    if (parser.isSet(size)) {
        SizeOption(text(size), options);
    }
    if (parser.isSet(azimuth)) {
        options.azimuth = NumberOption("--azimuth", text(azimuth));
    }
    if (parser.isSet(elevation)) {
        options.elevation = NumberOption("--elevation", text(elevation));
    }
    if (parser.isSet(inclination)) {
        options.inclination = NumberOption("--inclination", text(inclination));
    }
    if (parser.isSet(maxForce)) {
        options.maxForce = LimitOption("--max-force", text(maxForce));
    }
    if (parser.isSet(maxTorque)) {
        options.maxTorque = LimitOption("--max-torque", text(maxTorque));
    }
    if (parser.isSet(force)) {
        options.force = VectorOption("--force", text(force));
    }
    if (parser.isSet(torque)) {
        options.torque = VectorOption("--torque", text(torque));
    }
    if (parser.isSet(background)) {
        options.background = ColourOption(text(background));
    }
    // The second test catches an output option given with an empty name, which counts as set.
    if (!parser.isSet(output) || parser.value(output).isEmpty()) {
        throw UsageError("no output file: give -o FILE.png");
    }
    options.output = text(output);
    return options;
}

// Qt's own chatter (missing run-time directories and the like) is no concern
// of a user who asked for a picture; only serious messages are passed on.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug, info and warning messages are dropped here. After a fatal message Qt ends the process
    // once this handler returns.
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::cerr << kProgram << ": " << message.toStdString() << '\n';
    }
}

// Draws and saves the picture, returning the exit status for main. The platform variable and the
// message handler have to be set before the application object is built, because its construction
// picks the platform plugin and may already emit messages.
int Render(const Options& options) {
    // Fonts for the axis labels need a GUI application; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    // QGuiApplication keeps references to the count and the array, so both must outlive it; as
    // locals declared before it they are destroyed after it. The user's own arguments are not
    // passed on, so Qt cannot take any of them as its own options.
    int appArgc = 1;
    char appName[] = "pendra-render";
    char* appArgv[] = {appName, nullptr};
    const QGuiApplication application(appArgc, appArgv);

    surface::RasterSurface surface(options.width, options.height);
    // SizeOption has ruled out sides below 1, so a null image is reported as a lack of memory. The
    // check comes before anything is painted.
    if (surface.Image().isNull()) {
        std::cerr << kProgram << ": not enough memory for a " << options.width << "x"
                  << options.height << " image\n";
        return 1;
    }
    pendra::CVectorScene scene;
    scene.SetMaxForce(options.maxForce);
    scene.SetMaxTorque(options.maxTorque);
    scene.SetAzimuth(options.azimuth);
    scene.SetElevation(options.elevation);
    scene.SetInclination(options.inclination);
    scene.SetForce(options.force);
    scene.SetTorque(options.torque);

    const surface::Rect bounds{0, 0, options.width, options.height};
    // The fill has to come before the scene, or it would cover the drawing. Draw is given the same
    // colour, so the two must stay equal.
    surface.FillSolidRect(bounds, options.background);
    scene.Draw(surface, bounds, false, options.background);

    std::error_code error;
    if (!surface.SavePng(options.output, error)) {
        std::cerr << kProgram << ": cannot write " << Quoted(options.output) << ": "
                  << error.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

// Maps the outcome to the exit status: 2 for a bad option, 0 for help or the version, otherwise
// whatever Render returns.
int main(int argc, char** argv) {
    // Under a limit on the file size (ulimit -f) a write past it fails and is
    // reported, instead of the signal killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Declared outside the try block so that the result outlives it. Until ParseOptions returns it
    // holds a default Options, which is never rendered, since a UsageError leaves main.
    std::variant<Options, Shown> parsed;
    try {
        parsed = ParseOptions(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << kProgram << ": " << error.what() << '\n'
                  << "Try '" << kProgram << " --help' for more information.\n";
        return 2;
    }
    // get_if gives null when the variant holds Options. Both Shown values return inside this
    // branch, so std::get at the end finds the Options it asks for.
    if (const Shown* shown = std::get_if<Shown>(&parsed)) {
        if (*shown == Shown::Help) {
            std::cout << kUsage;
        } else {
            std::cout << kProgram << ' ' << PROGRAM_VERSION << '\n';
        }
        return 0;
    }
    return Render(std::get<Options>(parsed));
}
