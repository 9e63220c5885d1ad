// pendra-view's command line.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace pendraview {

// The view pendra-view opens at without a saved one: turned and tilted so
// that all three axes show.
constexpr double kDefaultAzimuth = 35.0;
constexpr double kDefaultElevation = 25.0;

struct ViewOptions {
    // The input file; empty or "-" reads standard input.
    QString input;
    // Given on the command line; otherwise the saved state or the defaults hold.
    std::optional<double> maxForce;
    std::optional<double> maxTorque;
    std::optional<double> azimuth;
    std::optional<double> elevation;
    std::optional<double> inclination;
    // Samples per second; 0 reads the input as fast as it comes.
    double replayRate = 0.0;
    // Samples per second of an input without a time column, for the chart's
    // time axis; 0 charts such an input by sample number.
    double sampleRate = 0.0;
    // The strip chart's span.
    double seconds = 10.0;
    // Start from the default view and scales instead of the saved ones.
    bool defaultView = false;

    // Gauge voltages in: the sensor's calibration file (empty: forces and
    // torques in) and the conversion's set-up, as `veltrox convert` takes it.
    QString calibrationFile;
    std::string calibration = "1";
    std::string forceUnits;
    std::string torqueUnits;
    std::vector<std::string> transforms;
    std::string tempComp; // "on", "off" or empty
    QString script;
    // How the voltages come: "csv", "f64" or "f32".
    QString inputFormat = QStringLiteral("csv");
    bool timeColumn = false;
    std::size_t channels = 0;
    // Tare with the mean of the first so many samples (voltages or forces).
    std::size_t biasRows = 0;
    // The samples a tare averages when asked for in the window; unset: the
    // saved number.
    std::optional<std::size_t> tareSamples;
};

struct ParsedOptions {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    ViewOptions options;
    // The help text for Help, the version line for Version, the message for
    // Error.
    QString text;
};

// arguments as main receives them, the program's name first.  Long options
// take their value as --name=value or as the next argument.
ParsedOptions ParseViewOptions(const QStringList& arguments);

} // namespace pendraview
