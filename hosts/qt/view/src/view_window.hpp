// pendra-view's window: a row of buttons (pause, export), the 3-D view with
// its legend in the larger upper part, the strip chart below, the latest
// sample in the title.  Samples come through a SampleInbox; the window takes
// them at most once per frame, and only when some have come.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "input_files.hpp"
#include "sample_format.hpp"
#include "sample_inbox.hpp"
#include "tare_control.hpp"
#include <hdf5file/writer.hpp>

class PendraWidget;
class QLabel;
class QPushButton;
class QSpinBox;
class QSplitter;

namespace pendraview {

class Recorder;
class StripChart;

class ViewWindow : public QWidget {
    Q_OBJECT

public:
    // source names the input in the title until the first sample; rate is
    // the sample rate of an input without a time column (0: unknown).
    // tare: where the Tare and Untare controls ask, and what they show.
    ViewWindow(const QString& source, double chartSeconds, double rate, TareControl& tare,
               QWidget* parent = nullptr);
    ~ViewWindow() override;

    PendraWidget* View() const { return view_; }
    StripChart* Chart() const { return chart_; }
    SampleInbox& Inbox() { return inbox_; }

    // The title for the latest sample: "pendra-view: Fx 1 Fy 2 Fz 3 N | Tx ...".
    static QString TitleFor(const Sample& sample, const ColumnLayout& layout, bool ended);

    // Writes a picture of the window as PNG; false with the reason.
    static bool WritePicture(const QImage& picture, const QString& path, QString& error);

    // The samples a tare averages.
    int TareSamples() const;
    void SetTareSamples(int samples);
    // The readout's words for a tare's state; timed: since is in seconds.
    static QString TareText(const TareStatus& status, bool timed);

    // What a recording writes on its root (the conversion's set-up; empty
    // for forces in) and the gauges of the voltages (0: forces in).
    void SetRecordingSetup(hdf5file::RootAttributes root, std::size_t gauges);
    // The files read (the input, the calibration, the script): a recording,
    // a picture or the samples saved over one of them are refused.
    void SetInputs(std::vector<InputFile> inputs) { inputs_ = std::move(inputs); }
    // Starts recording into path; false with the reason.  Stops and
    // finishes the file; false with the reason.
    bool StartRecording(const QString& path, QString& error);
    bool StopRecording(QString& error);
    bool IsRecording() const { return recorder_ != nullptr; }

public Q_SLOTS:
    void TogglePause();
    // The starting view: pendra-view's own angles, no roll, no zoom.
    void ResetView();
    // Asks for a file name, then writes the picture or the chart's samples.
    void ExportPicture();
    void ExportSamples();
    // Asks for a file and starts recording, or stops the recording.
    void ToggleRecording();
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
    void Record(const SampleInbox::Batch& batch);
    void ShowRecording();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString source_;
    PendraWidget* view_ = nullptr;
    StripChart* chart_ = nullptr;
    QPushButton* pause_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QSpinBox* tareSamples_ = nullptr;
    QLabel* tareReadout_ = nullptr;
    QLabel* limits_ = nullptr;
    QLabel* saturation_ = nullptr;
    QLabel* stall_ = nullptr;
    // When samples last came, to tell a stall.
    QElapsedTimer lastSamples_;
    double period_ = 0.0; // seconds between samples as they arrive, smoothed
    double lastArrival_ = -1.0;
    bool stalled_ = false;
    QTimer stallTimer_;
    void CheckStall();
    // When the latest saturated sample came; the indicator stays lit a
    // moment after it, so that a short one is seen.
    QElapsedTimer saturatedAt_;
    bool saturatedShown_ = false;
    QTimer saturationTimer_;
    void ShowSaturation(bool on);
    QPushButton* record_ = nullptr;
    QLabel* recording_ = nullptr;
    std::unique_ptr<Recorder> recorder_;
    hdf5file::RootAttributes recordRoot_;
    std::vector<InputFile> inputs_;
    // Whether writing path keeps every input and the recording being made;
    // false with the reason.
    bool KeepsInputs(const QString& path, QString& error) const;
    std::size_t gauges_ = 0;
    std::size_t channels_ = 0;       // of the voltages last come
    std::size_t recordChannels_ = 0; // of the voltages the recording holds
    std::uint64_t seen_ = 0;         // samples come, for the times of an input without them
    std::vector<double> recordTimes_;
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
