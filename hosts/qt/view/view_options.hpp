// pendra-view's command line.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pendraview {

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
    // The strip chart's span.
    double seconds = 10.0;
    // Start from the default view and scales instead of the saved ones.
    bool defaultView = false;
};

struct ParsedOptions {
    enum class Action { Run, Help, Error };
    Action action = Action::Run;
    ViewOptions options;
    // The help text for Help, the message for Error.
    QString text;
};

// arguments as main receives them, the program's name first.  Long options
// take their value as --name=value or as the next argument.
ParsedOptions ParseViewOptions(const QStringList& arguments);

} // namespace pendraview
