// pendra-plot's command line.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace pendraplot {

struct PlotOptions {
    QString input;
    QString output;
    // The stretch of the recording to draw, in seconds (sample numbers for a
    // recording without times); unset ends take the recording's own.
    std::optional<double> from;
    std::optional<double> to;
    QSize size{1200, 800};
};

struct ParsedPlotOptions {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    PlotOptions options;
    // The help or version text, or the message of an error.
    QString text;
};

// arguments as main receives them, the program's name first.
ParsedPlotOptions ParsePlotOptions(const QStringList& arguments);

} // namespace pendraplot
