// pendra-view's window: a row of buttons (pause, export), the 3-D view with
// its legend in the larger upper part, the strip chart below, the latest
// sample in the title.  Samples come through a SampleInbox; the window takes
// them at most once per frame, and only when some have come.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "sample_format.hpp"
#include "sample_inbox.hpp"
#include "tare_control.hpp"

class PendraWidget;
class QLabel;
class QPushButton;
class QSpinBox;

namespace pendraview {

class StripChart;

class ViewWindow : public QWidget {
    Q_OBJECT

public:
    // source names the input in the title until the first sample; rate is
    // the sample rate of an input without a time column (0: unknown).
    // tare: where the Tare and Untare controls ask, and what they show.
    ViewWindow(const QString& source, double chartSeconds, double rate, TareControl& tare,
               QWidget* parent = nullptr);

    PendraWidget* View() const { return view_; }
    StripChart* Chart() const { return chart_; }
    SampleInbox& Inbox() { return inbox_; }

    // The title for the latest sample: "pendra-view: Fx 1 Fy 2 Fz 3 N | Tx ...".
    static QString TitleFor(const Sample& sample, const ColumnLayout& layout, bool ended);

    // Writes the window as a PNG picture; false with the reason.
    bool WritePicture(const QString& path, QString& error);

    // The samples a tare averages.
    int TareSamples() const;
    void SetTareSamples(int samples);
    // The readout's words for a tare's state; timed: since is in seconds.
    static QString TareText(const TareStatus& status, bool timed);

public Q_SLOTS:
    void TogglePause();
    // Asks for a file name, then writes the picture or the chart's samples.
    void ExportPicture();
    void ExportSamples();
    // Tares with the mean of the next TareSamples() samples / takes it away.
    void Tare();
    void Untare();

private:
    // Called from the reading thread when samples are waiting.
    void Wake();
    void Drain();
    void UpdateTitle();
    void Report(const QString& what, bool ok, const QString& path, const QString& error);
    // Shows the tare in force when the reader says something changed.
    void UpdateReadout();
    void ShowTare(const TareStatus& status);

    QString source_;
    PendraWidget* view_ = nullptr;
    StripChart* chart_ = nullptr;
    QPushButton* pause_ = nullptr;
    QSpinBox* tareSamples_ = nullptr;
    QLabel* tareReadout_ = nullptr;
    QLabel* limits_ = nullptr;
    std::uint64_t shownLost_ = 0;
    TareControl& tare_;
    std::uint64_t tareSerial_ = 0;
    TareStatus shownTare_;
    double rate_ = 0.0;
    bool timed_ = false; // the samples carry their own times
    SampleInbox inbox_;
    QTimer drainTimer_;
    QTimer titleTimer_;
    std::optional<Sample> latest_;
    ColumnLayout layout_;
    bool ended_ = false;
};

} // namespace pendraview
