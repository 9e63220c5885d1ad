/*
 * Shows arriving samples as two vectors, a strip chart and a window title, and tares, records and
 * saves them on request. The reading thread puts samples into an inbox and wakes the window, which
 * drains the inbox at most once a frame. Drain passes each batch to the recorder and the chart,
 * and its last sample to the 3-D view and the title. Tare requests go the other way through the
 * shared TareControl, whose status the window polls. Apart from Wake, the methods here work on
 * widgets and so belong on the window's thread.
 */
#include "view_window.hpp"

#include <QBuffer>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "pendra_qt/pendra_widget.hpp"
#include "recorder.hpp"
#include "recording_setup.hpp"
#include "strip_chart.hpp"
#include "view_options.hpp"
#include <files/file_replacement.hpp>

namespace pendraview {

namespace {

// The most samples the window holds between two frames; beyond that the
// oldest give way (the view only ever shows the latest).
constexpr std::size_t kInboxCapacity = 200000;

// About one screen refresh: samples arriving within it are shown together.
constexpr int kFrameMs = 16;

// The title is read, not watched: it follows the samples a few times a
// second (the legend shows every frame's), and always shows the last one.
constexpr int kTitleMs = 200;

// The saturation indicator stays lit this long after the last saturated sample.
constexpr int kSaturationHoldMs = 1000;

// The least size in either direction; the constructor enlarges it where the layout needs more.
constexpr QSize kMinimumSize(440, 500);

constexpr QColor kViewBackground(0x3c, 0x46, 0x50);
constexpr double kMaxElevation = 90.0;

// A stall: no samples for this many sample periods, and at least kStallLeast.
constexpr double kStallPeriods = 5.0;
constexpr double kStallLeast = 0.5;
// The stall banner can therefore come up about a tenth of a second after the limit has passed.
constexpr int kStallCheckMs = 100;

// Six significant digits: 12.345678 shows as 12.3457 and 0.5 as 0.5.
QString Number(double value) {
    return QString::number(value, 'g', 6);
}

} // namespace

// Builds the widgets, connects them and shows the first state. The tare control is kept by
// reference and has to outlive the window. The inbox's callback holds this window, so the reader
// must have stopped using the inbox before the window goes away.
ViewWindow::ViewWindow(const QString& source, double chartSeconds, double rate, TareControl& tare,
                       QWidget* parent)
    : QWidget(parent), source_(source), tare_(tare), rate_(rate),
      inbox_(
          kInboxCapacity, [this] { Wake(); }, SampleInbox::WhenFull::Wait) {
    // The widgets are children of the window, which deletes them; the plain pointers do not own
    // them.
    view_ = new PendraWidget(this);
    view_->setObjectName(QStringLiteral("view"));
    view_->setLegendVisible(true);
    // A dark slate under the yellow cube, the red and cyan vectors and the
    // black axes alike.
    view_->setViewBackground(kViewBackground);
    // The view is never turned over the top: the elevation stays within a
    // quarter turn either way, however far the mouse drags.
    connect(view_, &PendraWidget::elevationChanged, this, [this](double elevation) {
        // An elevation of -97 is set back to -90. As 90 itself passes the comparison, the change
        // made here does not call for another correction when it is signalled in turn.
        if (std::isfinite(elevation) && std::fabs(elevation) > kMaxElevation) {
            view_->setElevation(std::copysign(kMaxElevation, elevation));
        }
    });
    chart_ = new StripChart(chartSeconds, rate, this);
    chart_->setObjectName(QStringLiteral("chart"));
    view_->setMinimumSize(160, 120);

    pause_ = new QPushButton(tr("Pause"), this);
    pause_->setObjectName(QStringLiteral("pause"));
    pause_->setCheckable(true);
    pause_->setToolTip(tr("Stop the chart (space bar); samples keep coming and show on resume"));
    auto* picture = new QPushButton(tr("Save picture..."), this);
    picture->setObjectName(QStringLiteral("savePicture"));
    picture->setToolTip(tr("Save the window as a PNG picture (Ctrl+S)"));
    auto* samples = new QPushButton(tr("Save samples..."), this);
    samples->setObjectName(QStringLiteral("saveSamples"));
    samples->setToolTip(tr("Save the charted samples as CSV (Ctrl+Shift+S)"));
    record_ = new QPushButton(tr("Record..."), this);
    record_->setObjectName(QStringLiteral("record"));
    record_->setToolTip(tr("Record what arrives to an HDF5 file (Ctrl+R)"));
    // A button with the focus would take the space bar as a click on itself and the pause shortcut
    // would not get it.
    record_->setFocusPolicy(Qt::NoFocus);
    recording_ = new QLabel(this);
    recording_->setObjectName(QStringLiteral("recording"));
    auto* tareButton = new QPushButton(tr("Tare"), this);
    tareButton->setObjectName(QStringLiteral("tare"));
    tareButton->setToolTip(tr("Tare with the mean of the next samples (T)"));
    tareSamples_ = new QSpinBox(this);
    tareSamples_->setObjectName(QStringLiteral("tareSamples"));
    // The same range that --tare-samples accepts on the command line.
    tareSamples_->setRange(1, 10'000'000);
    tareSamples_->setValue(100);
    tareSamples_->setSuffix(tr(" samples"));
    tareSamples_->setToolTip(tr("The samples a tare averages"));
    // Typed into only after a click, and left once the number is entered, so
    // that the space bar, T and U stay the window's.
    tareSamples_->setFocusPolicy(Qt::ClickFocus);
    // The signal comes on Enter and also when the box loses the focus. In the second case there is
    // nothing left to clear; the test also ends the round when clearFocus itself raises the signal
    // again.
    connect(tareSamples_, &QSpinBox::editingFinished, this, [this] {
        if (tareSamples_->hasFocus()) {
            tareSamples_->clearFocus();
        }
    });
    auto* untareButton = new QPushButton(tr("Untare"), this);
    untareButton->setObjectName(QStringLiteral("untare"));
    untareButton->setToolTip(tr("Take the tare away (U)"));
    for (QPushButton* button : {pause_, picture, samples, tareButton, untareButton}) {
        button->setFocusPolicy(Qt::NoFocus); // the space bar stays the window's
    }
    tareReadout_ = new QLabel(this);
    tareReadout_->setObjectName(QStringLiteral("tareReadout"));
    stall_ = new QLabel(this);
    stall_->setObjectName(QStringLiteral("stall"));
    // Hidden until CheckStall finds a stall; Drain hides it again when samples return.
    stall_->setVisible(false);
    saturation_ = new QLabel(this);
    saturation_->setObjectName(QStringLiteral("saturation"));
    saturation_->setMargin(2);
    limits_ = new QLabel(this);
    limits_->setObjectName(QStringLiteral("limits"));
    limits_->setVisible(false);
    auto* resetView = new QPushButton(tr("Reset view"), this);
    resetView->setObjectName(QStringLiteral("resetView"));
    resetView->setToolTip(tr("Back to the starting view and zoom (Home)"));
    resetView->setFocusPolicy(Qt::NoFocus);
    connect(resetView, &QPushButton::clicked, this, &ViewWindow::ResetView);
    connect(new QShortcut(QKeySequence(Qt::Key_Home), this), &QShortcut::activated, this,
            &ViewWindow::ResetView);
    auto* hint = new QLabel(tr("Drag to turn the view, wheel to zoom it. Chart: wheel zooms, drag "
                               "pans, double-click resumes."),
                            this);
    // One line, cut off in a narrow window rather than taking room from the view.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 4, 6, 4);
    buttons->addWidget(pause_);
    buttons->addWidget(picture);
    buttons->addWidget(samples);
    buttons->addWidget(resetView);
    buttons->addWidget(hint, 1);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(6, 2, 6, 2);
    status->addWidget(tareButton);
    status->addWidget(tareSamples_);
    status->addWidget(untareButton);
    status->addWidget(tareReadout_, 1);
    status->addWidget(stall_);
    status->addWidget(saturation_);
    status->addWidget(limits_);

    auto* recordRow = new QHBoxLayout;
    recordRow->setContentsMargins(6, 2, 6, 2);
    recordRow->addWidget(record_);
    recordRow->addWidget(recording_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(buttons);
    layout->addLayout(status);
    layout->addLayout(recordRow);
    // The 3-D view above the charts, the border between them dragged to
    // share the height; neither can be squeezed away.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("splitter"));
    splitter_->addWidget(view_);
    splitter_->addWidget(chart_);
    splitter_->setChildrenCollapsible(false);
    // Extra height is shared two to one: of 300 more pixels the view gets about 200 and the chart
    // 100.
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 1);
    layout->addWidget(splitter_, 1);
    connect(tareButton, &QPushButton::clicked, this, &ViewWindow::Tare);
    connect(record_, &QPushButton::clicked, this, &ViewWindow::ToggleRecording);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this), &QShortcut::activated, this,
            &ViewWindow::ToggleRecording);
    connect(untareButton, &QPushButton::clicked, this, &ViewWindow::Untare);
    connect(new QShortcut(QKeySequence(Qt::Key_T), this), &QShortcut::activated, this,
            &ViewWindow::Tare);
    connect(new QShortcut(QKeySequence(Qt::Key_U), this), &QShortcut::activated, this,
            &ViewWindow::Untare);
    // Uses clicked, which setChecked does not raise, so the button can be brought in line with the
    // chart below without sending a new command back to it.
    connect(pause_, &QPushButton::clicked, this, [this](bool on) { chart_->SetPaused(on); });
    // The chart holds the paused state and the button only mirrors it. A pause started by the
    // button, the space bar or the chart itself thus ends up in the same text.
    connect(chart_, &StripChart::pausedChanged, this, [this](bool paused) {
        pause_->setChecked(paused);
        pause_->setText(paused ? tr("Resume") : tr("Pause"));
    });
    connect(picture, &QPushButton::clicked, this, &ViewWindow::ExportPicture);
    connect(samples, &QPushButton::clicked, this, &ViewWindow::ExportSamples);

    // A single shot that Drain starts again when new samples come, so an idle window does not keep
    // renewing its title.
    titleTimer_.setSingleShot(true);
    titleTimer_.setInterval(kTitleMs);
    connect(&titleTimer_, &QTimer::timeout, this, &ViewWindow::UpdateTitle);
    // The first wake-up starts the frame and samples that come before it ends are drained with it.
    drainTimer_.setSingleShot(true);
    drainTimer_.setInterval(kFrameMs);
    connect(&drainTimer_, &QTimer::timeout, this, &ViewWindow::Drain);
    // Ctrl+Q and Ctrl+W close the window, as the view is saved on the way out.
    for (const auto& key : {QKeySequence(QKeySequence::Quit), QKeySequence(QKeySequence::Close)}) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    }
    connect(new QShortcut(QKeySequence(Qt::Key_Space), this), &QShortcut::activated, this,
            &ViewWindow::TogglePause);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this), &QShortcut::activated, this,
            &ViewWindow::ExportPicture);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this),
            &QShortcut::activated, this, &ViewWindow::ExportSamples);
    // Drain starts this hold once the latest sample is no longer saturated; when it runs out the
    // indicator goes back.
    saturationTimer_.setSingleShot(true);
    saturationTimer_.setInterval(kSaturationHoldMs);
    connect(&saturationTimer_, &QTimer::timeout, this, [this] { ShowSaturation(false); });
    ShowSaturation(false);
    stallTimer_.setInterval(kStallCheckMs);
    connect(&stallTimer_, &QTimer::timeout, this, &ViewWindow::CheckStall);
    // Runs from the start; CheckStall does nothing until a first sample has come.
    stallTimer_.start();
    // The labels give way rather than cut the buttons off.
    for (QLabel* label : {tareReadout_, recording_, limits_}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(0);
    }
    // Room for every button and for both the view and the two panels of
    // the chart; the window manager keeps the window at least this large.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Computed after the rows are filled and the labels may shrink to nothing, so a long message
    // cannot widen the minimum. With the layout's own constraint off, this size is the one that
    // holds.
    setMinimumSize(kMinimumSize.expandedTo(layout->minimumSize()));
    resize(760, 820);
    // Fills the readout before UpdateTitle, which takes the tare's text from it.
    ShowTare(tare_.Status());
    UpdateTitle();
}

void ViewWindow::Wake() {
    // On the reading thread: only post; the timer lives on the window's thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A running frame will take these samples as well, since Drain empties the inbox.
            // Starting the timer anew for each wake-up would push the frame back again and again
            // under a fast input, and nothing would be shown.
            if (!drainTimer_.isActive()) {
                drainTimer_.start();
            }
        },
        Qt::QueuedConnection);
}

// Takes what has gathered since the last frame and spreads it over the window. The batch may hold
// no samples, for a new layout or the end of the input alone, so each part below tests for what it
// needs.
void ViewWindow::Drain() {
    auto batch = inbox_.Take();
    // The units go in before the samples, so that values and a recording started later are
    // labelled with the layout they came under.
    if (batch.layout) {
        layout_ = *batch.layout;
        const QString force = QString::fromStdString(layout_.forceUnit);
        const QString torque = QString::fromStdString(layout_.torqueUnit);
        chart_->SetUnits(force, torque);
        view_->setForceUnit(force);
        view_->setTorqueUnit(torque);
    }
    if (!batch.samples.empty()) {
        // Once a sample with a time has come the input counts as timed for good. A NaN time marks
        // an input without a time column, and the batch's first sample speaks for the rest.
        timed_ = timed_ || !std::isnan(batch.samples.front().time);
        // A batch without voltages leaves the last known width in place for StartRecording.
        if (batch.channels != 0) {
            channels_ = batch.channels;
        }
        // Before seen_ grows, as Record numbers the batch from it: with 500 samples seen and 40 in
        // the batch, the times are worked out from 500 and seen_ then becomes 540.
        if (recorder_) {
            Record(batch);
        }
        seen_ += batch.samples.size();
        if (stalled_) {
            // The line breaks where the samples stopped coming.
            chart_->BreakLine();
            // Cleared before UpdateTitle, which would otherwise keep the word 'stalled'. The title
            // still shows the sample from before the gap; the new one follows with the title
            // timer.
            stalled_ = false;
            stall_->setVisible(false);
            UpdateTitle();
        }
        for (const Sample& s : batch.samples) {
            // A running mean of the time between arrivals, for the stall limit. The first step is
            // taken whole, later ones count a tenth: from 0.010 s a step of 0.020 s leads to 0.011
            // s. Samples with the same arrival time add no step, and a negative lastArrival_ means
            // that none came before.
            if (lastArrival_ >= 0.0 && s.arrival > lastArrival_) {
                const double step = s.arrival - lastArrival_;
                period_ = period_ == 0.0 ? step : 0.9 * period_ + 0.1 * step;
            }
            lastArrival_ = s.arrival;
        }
        // Restarts the clock that CheckStall reads.
        lastSamples_.start();
        chart_->Add(batch.samples);
        // Lit while the latest sample is saturated, and a moment after the
        // last one that was.
        const bool any = std::any_of(batch.samples.begin(), batch.samples.end(),
                                     [](const Sample& s) { return s.saturated; });
        if (any && !saturatedShown_) {
            ShowSaturation(true);
        }
        // While the latest sample is saturated no hold runs and the indicator stays lit. When it
        // is not, saturation within this batch restarts the hold; otherwise a hold is started only
        // if the indicator is lit and none is running. A hold already running is left alone, or
        // clear samples would keep the indicator lit.
        if (batch.samples.back().saturated) {
            saturationTimer_.stop();
        } else if (any || (saturatedShown_ && !saturationTimer_.isActive())) {
            saturationTimer_.start();
        }
        const auto& v = batch.samples.back().values;
        view_->setForceVector(v[Fx], v[Fy], v[Fz]);
        view_->setTorqueVector(v[Tx], v[Ty], v[Tz]);
        latest_ = batch.samples.back();
    }
    // Outside the test for samples, so a change of the tare shows even when the batch is empty.
    UpdateReadout();
    // What could not be kept is said, not left to be found missing.
    if (const std::uint64_t lost = chart_->Store().Lost(); lost != shownLost_) {
        // Remembered so that the label is written again only when the count has changed.
        shownLost_ = lost;
        limits_->setText(QStringLiteral("%1 samples not kept for export (%2)")
                             .arg(lost)
                             .arg(QString::fromStdString(chart_->Store().LostReason())));
        limits_->setVisible(true);
    }
    // An empty batch redraws the chart only when the end state has changed.
    if (batch.ended != ended_ || !batch.samples.empty()) {
        ended_ = batch.ended;
        chart_->SetEnded(ended_);
        chart_->Refresh();
        if (ended_) {
            // What the reader left in force: a tare asked for after its
            // last look at the requests is not made.
            ShowTare(tare_.Status());
            UpdateTitle();
        } else if (!titleTimer_.isActive()) {
            titleTimer_.start();
        }
    }
}

// Defined here, where Recorder is a complete type, as deleting one through a smart pointer needs.
ViewWindow::~ViewWindow() = default;

// Has to come before a recording starts, since StartRecording copies both values into its source.
// More than zero gauges means that the input is voltages and makes StartRecording wait for a known
// width.
void ViewWindow::SetRecordingSetup(hdf5file::RootAttributes root, std::size_t gauges) {
    recordRoot_ = std::move(root);
    gauges_ = gauges;
}

// Call it with no recording running: a recorder already there would be replaced without being
// finished. On failure it returns false with the reason in error and recorder_ as it was.
bool ViewWindow::StartRecording(const QString& path, QString& error) {
    if (gauges_ > 0 && channels_ == 0) {
        // The voltages' width (with the thermistor or without) is the first
        // sample's.
        error = QStringLiteral("no voltages have come yet: their channels are not known");
        return false;
    }
    RecordingSource source;
    source.layout = layout_;
    source.timed = timed_;
    source.rate = rate_;
    source.gauges = gauges_;
    source.channels = channels_;
    source.root = recordRoot_;
    source.bias = tare_.Status().bias;
    // Looks up the tare for a sample number through this window's control, so it may be called
    // only while the window lives.
    source.biasOf = [this](std::uint64_t number) { return tare_.BiasOf(number); };
    source.inputs = inputs_;
    const Recorder::Setup setup = RecordingSetup(source);
    try {
        recorder_ = std::make_unique<Recorder>(path.toStdString(), setup);
        // Kept for Record, which compares each batch with it. Zero means that the file takes no
        // voltages.
        recordChannels_ = setup.voltageColumns.size();
    } catch (const RecordError& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
    ShowRecording();
    return true;
}

// Finishes the file and drops the recorder whether or not that worked, so a new recording can
// follow. With none running it succeeds and changes nothing.
bool ViewWindow::StopRecording(QString& error) {
    if (!recorder_) {
        return true;
    }
    bool ok = true;
    try {
        recorder_->Finish();
    } catch (const RecordError& e) {
        error = QString::fromStdString(e.what());
        ok = false;
    }
    // Read before the reset, as the message needs both and the recorder is gone afterwards.
    const QString path = QString::fromStdString(recorder_->Path());
    const std::uint64_t samples = recorder_->Samples();
    recorder_.reset();
    record_->setText(tr("Record..."));
    recording_->setText(ok ? QStringLiteral("Recorded %1 samples to '%2'").arg(samples).arg(path)
                           : QStringLiteral("Recording to '%1' failed: %2").arg(path, error));
    return ok;
}

// Adds one batch to the running recording. Drain calls it before counting the batch, because seen_
// must be the number of samples that came earlier. A failure ends the recording but not the
// display of samples.
void ViewWindow::Record(const SampleInbox::Batch& batch) {
    RecordingTimes(batch.samples, seen_, timed_, rate_, recordTimes_);
    try {
        // Voltages of another width than the file's cannot go in: the
        // recording stops rather than write numbers that are not the samples'.
        if (recordChannels_ != 0 && batch.channels != recordChannels_) {
            // Thrown to share the handler below with the recorder's own errors, so both abandon
            // the file and report in the same way.
            throw RecordError(recorder_->Path() + ": the voltages changed from " +
                              std::to_string(recordChannels_) + " to " +
                              std::to_string(batch.channels) + " channels");
        }
        // An empty span tells Append that no voltages go with these samples, even if the batch
        // carries some.
        recorder_->Append(batch.samples, recordTimes_,
                          recordChannels_ != 0 ? std::span<const double>(batch.volts)
                                               : std::span<const double>());
    } catch (const RecordError& e) {
        QString error;
        // The path is copied first, as the reset on the next line destroys the recorder that holds
        // it.
        const QString path = QString::fromStdString(recorder_->Path());
        recorder_.reset(); // abandoned: nothing half-written appears
        record_->setText(tr("Record..."));
        recording_->setText(QStringLiteral("Recording to '%1' stopped: %2")
                                .arg(path, QString::fromStdString(e.what())));
        Report(QStringLiteral("recording"), false, path, QString::fromStdString(e.what()));
        return;
    }
    ShowRecording();
}

// Shows the count and the time covered. With a first time of 2.0 and a last of 14.5 the label ends
// in '12.5 s'; before there is a first time it gives the count alone.
void ViewWindow::ShowRecording() {
    if (!recorder_) {
        return;
    }
    record_->setText(tr("Stop recording"));
    const QString path = QString::fromStdString(recorder_->Path());
    QString length = QStringLiteral("%1 samples").arg(recorder_->Samples());
    if (recorder_->First()) {
        length += QStringLiteral(", %1 s").arg(*recorder_->Last() - *recorder_->First(), 0, 'f', 1);
    }
    recording_->setText(QStringLiteral("Recording to '%1': %2").arg(path, length));
}

// The button and Ctrl+R both come here: a running recording is stopped, otherwise a file is asked
// for and one is started.
void ViewWindow::ToggleRecording() {
    QString error;
    if (recorder_) {
        // Taken before StopRecording, which drops the recorder and its path.
        const QString path = QString::fromStdString(recorder_->Path());
        const bool ok = StopRecording(error);
        Report(QStringLiteral("recording"), ok, path, error);
        return;
    }
    // The dialog's event loop keeps the window's timers going, so samples are still shown while a
    // name is chosen. They are not recorded; the file begins with the batch drained after the
    // start.
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Record"), QStringLiteral("pendra-view.h5"), tr("HDF5 files (*.h5 *.hdf5)"),
        nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) {
        return;
    }
    if (!StartRecording(path, error)) {
        recording_->setText(QStringLiteral("Cannot record to '%1': %2").arg(path, error));
        std::fprintf(stderr, "pendra-view: cannot record to '%s': %s\n",
                     path.toLocal8Bit().constData(), error.toLocal8Bit().constData());
        return;
    }
    std::fprintf(stderr, "pendra-view: recording to '%s'\n", path.toLocal8Bit().constData());
}

// The label is about to disappear with the window, so the outcome also goes to standard error. A
// failed finish does not keep the window open.
void ViewWindow::closeEvent(QCloseEvent* event) {
    // Closing the window finishes a recording rather than losing it.
    if (recorder_) {
        const QString path = QString::fromStdString(recorder_->Path());
        QString error;
        const bool ok = StopRecording(error);
        Report(QStringLiteral("recording"), ok, path, error);
    }
    QWidget::closeEvent(event);
}

// Runs ten times a second. Neither an ended input nor one that has not yet given a sample counts
// as stalled.
void ViewWindow::CheckStall() {
    if (ended_ || !lastSamples_.isValid()) {
        return;
    }
    const double waited = static_cast<double>(lastSamples_.elapsed()) / 1000.0;
    // At 100 samples a second five periods are 0.05 s, so the least wait of 0.5 s holds; at one
    // sample a second the limit is 5 s. A period of 0, before two arrivals differ, also falls back
    // to the least wait.
    const double limit = std::max(kStallLeast, kStallPeriods * period_);
    if (waited < limit) {
        return;
    }
    // Written at each check so that the seconds count up; the title changes only when the stall
    // begins.
    stall_->setText(QStringLiteral("STALLED: no samples for %1 s").arg(waited, 0, 'f', 1));
    stall_->setStyleSheet(QStringLiteral("background: #c07000; color: white;"));
    stall_->setVisible(true);
    if (!stalled_) {
        stalled_ = true;
        UpdateTitle();
    }
}

void ViewWindow::ShowSaturation(bool on) {
    // Stored before UpdateTitle, which reads it for the word 'saturated'.
    saturatedShown_ = on;
    saturation_->setText(on ? tr("SATURATED") : tr("Not saturated"));
    saturation_->setStyleSheet(on ? QStringLiteral("background: #c00000; color: white;")
                                  : QString());
    UpdateTitle();
}

void ViewWindow::Tare() {
    // No sample comes any more that a tare could be the mean of.
    if (ended_) {
        std::fprintf(stderr, "pendra-view: cannot tare: the input has ended\n");
        return;
    }
    // Only a request: the reader gathers the samples and works out the mean. What is shown below
    // is a local copy of the status and does not change the control.
    tare_.RequestTare(static_cast<std::size_t>(tareSamples_->value()));
    // The request shows at once, before the reader takes it up.
    TareStatus asked = tare_.Status();
    // Has to be read before the state is overwritten on the next line; it decides whether the text
    // says that an earlier tare holds meanwhile.
    const bool earlier = asked.state == TareStatus::State::InForce;
    asked.state = TareStatus::State::Collecting;
    asked.gathered = 0;
    asked.wanted = static_cast<std::size_t>(tareSamples_->value());
    asked.earlier = earlier;
    // Shown before the title is made, since the title repeats the readout. UpdateReadout replaces
    // the text when the control reports a new serial.
    ShowTare(asked);
    UpdateTitle();
}

void ViewWindow::Untare() {
    // The reader that would take the tare away is gone with the input.
    if (ended_) {
        std::fprintf(stderr, "pendra-view: cannot take the tare away: the input has ended\n");
        return;
    }
    tare_.RequestUntare();
    // Shown at once; the reader takes the tare away before its next sample.
    TareStatus none;
    // Carries the last serial seen; tareSerial_ itself is not changed, so the next status with a
    // different serial still reaches the readout.
    none.serial = tareSerial_;
    ShowTare(none);
    UpdateTitle();
}

int ViewWindow::TareSamples() const {
    return tareSamples_->value();
}

// The spin box keeps the number within its range: 0 becomes 1, and anything above 10,000,000
// becomes 10,000,000.
void ViewWindow::SetTareSamples(int samples) {
    tareSamples_->setValue(samples);
}

// Words a status for the readout and the title. With 40 of 100 samples gathered it gives 'Taring:
// 40 of 100 samples'; a tare in force since 12.5 on a timed input gives 'Tared since 12.5 s' and
// the number of samples averaged.
QString ViewWindow::TareText(const TareStatus& status, bool timed) {
    switch (status.state) {
    case TareStatus::State::None:
        return QStringLiteral("No tare");
    case TareStatus::State::Collecting:
        return QStringLiteral("Taring: %1 of %2 samples%3")
            .arg(status.gathered)
            .arg(status.wanted)
            .arg(status.earlier ? QStringLiteral(" (the earlier tare holds meanwhile)")
                                : QString());
    case TareStatus::State::InForce:
        break;
    }
    const QString since = timed ? QStringLiteral("%1 s").arg(Number(status.since))
                                : QStringLiteral("sample %1").arg(Number(status.since));
    return QStringLiteral("Tared since %1 (mean of %2 samples)").arg(since).arg(status.samples);
}

// Called at every frame; comparing serials avoids setting the label again while the tare has not
// changed.
void ViewWindow::UpdateReadout() {
    const TareStatus status = tare_.Status();
    if (status.serial != tareSerial_) {
        tareSerial_ = status.serial;
        ShowTare(status);
    }
}

void ViewWindow::ShowTare(const TareStatus& status) {
    // Kept together with the label, as UpdateTitle takes the state from one and the words from the
    // other. Call this before UpdateTitle when both are to change.
    shownTare_ = status;
    // The start of a tare is given in seconds when the input has times or a rate to derive them
    // from, otherwise as a sample number.
    tareReadout_->setText(TareText(status, timed_ || rate_ > 0.0));
}

// Goes back to the built-in angles and zoom, not to those given on the command line or saved. The
// scales, the chart and the tare stay as they are.
void ViewWindow::ResetView() {
    view_->setAzimuth(kDefaultAzimuth);
    view_->setElevation(kDefaultElevation);
    view_->setInclination(0.0);
    view_->setZoom(1.0);
}

void ViewWindow::TogglePause() {
    // Goes through the chart, whose pausedChanged signal then updates the button.
    chart_->SetPaused(!chart_->IsPaused());
}

// Encodes the picture in memory and then hands the finished bytes to replaceFile, so an encoding
// error is found before the destination is touched.
bool ViewWindow::WritePicture(const QImage& picture, const QString& path, QString& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) {
        error = writer.errorString();
        return false;
    }
    // The result tests true on failure, so the branch is the error path.
    if (const files::FileError failed = files::replaceFile(
            path.toStdString(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        error = QString::fromStdString(failed.reason.message());
        return false;
    }
    return true;
}

// Tells whether path may be written: true with an empty error, or false with the reason. Both
// exports ask it first.
bool ViewWindow::KeepsInputs(const QString& path, QString& error) const {
    std::string replaced = ReplacedInput(path.toStdString(), inputs_);
    // The recording takes its name when it is finished, over what was saved there meanwhile.
    if (replaced.empty() && recorder_ &&
        files::sameDestination(path.toStdString(), recorder_->Path())) {
        replaced = path.toStdString() +
                   " is the file being recorded: the recording would replace it when finished";
    }
    // An empty text doubles as the sign of success, so any new reason added above must not be
    // empty.
    error = QString::fromStdString(replaced);
    return replaced.empty();
}

// Writes to standard error in the local 8-bit encoding and shows nothing in the window. The error
// text is used only when ok is false.
void ViewWindow::Report(const QString& what, bool ok, const QString& path, const QString& error) {
    const QString message =
        ok ? QStringLiteral("%1 saved to '%2'").arg(what, path)
           : QStringLiteral("cannot save %1 to '%2': %3").arg(what, path, error);
    std::fprintf(stderr, "pendra-view: %s\n", message.toLocal8Bit().constData());
}

void ViewWindow::ExportPicture() {
    // The frame as it is now, not as it will be once a file is chosen.
    const QImage frame = grab().toImage();
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save picture"), QStringLiteral("pendra-view.png"), tr("PNG pictures (*.png)"),
        nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) {
        QString error;
        // The order matters: when KeepsInputs refuses, WritePicture is not run and error keeps the
        // reason for the report.
        const bool ok = KeepsInputs(path, error) && WritePicture(frame, path, error);
        Report(QStringLiteral("picture"), ok, path, error);
    }
}

// Unlike the picture, the samples are taken after the dialog has closed, so those charted while a
// name was being chosen are in the file.
void ViewWindow::ExportSamples() {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save samples"), QStringLiteral("pendra-view.csv"), tr("CSV files (*.csv)"),
        nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) {
        QString error;
        const bool ok = KeepsInputs(path, error) && chart_->WriteCsv(path, error);
        Report(QStringLiteral("samples"), ok, path, error);
    }
}

QString ViewWindow::TitleFor(const Sample& sample, const ColumnLayout& layout, bool ended) {
    const auto& v = sample.values;
    // Puts the space in front of the unit here, so that a column without one leaves no gap before
    // the bar.
    const auto unit = [](const std::string& name) {
        return name.empty() ? QString() : QStringLiteral(" ") + QString::fromStdString(name);
    };
    // One arg call fills all the places in a single pass; a per cent sign in a unit's name is
    // therefore not taken for another place.
    QString title = QStringLiteral("pendra-view: Fx %1 Fy %2 Fz %3%4 | Tx %5 Ty %6 Tz %7%8")
                        .arg(Number(v[Fx]), Number(v[Fy]), Number(v[Fz]), unit(layout.forceUnit),
                             Number(v[Tx]), Number(v[Ty]), Number(v[Tz]), unit(layout.torqueUnit));
    if (ended) {
        title += QStringLiteral(" (end of input)");
    }
    return title;
}

void ViewWindow::UpdateTitle() {
    // The title is about to be current, so a waiting update is dropped; the next samples start a
    // full interval again.
    titleTimer_.stop();
    if (latest_) {
        // A tare in force (or on its way) is part of what the numbers mean.
        QString title = TitleFor(*latest_, layout_, false);
        if (shownTare_.state != TareStatus::State::None) {
            title += QStringLiteral(" | ") + tareReadout_->text();
        }
        if (saturatedShown_) {
            title += QStringLiteral(" | saturated");
        }
        if (stalled_) {
            title += QStringLiteral(" | stalled");
        }
        // Added here and not by TitleFor, which was told false, so that the end of the input
        // stands after the notes on tare, saturation and stall.
        if (ended_) {
            title += QStringLiteral(" (end of input)");
        }
        // Without a latest sample the title names the source instead, and tells an input that
        // ended empty from one still being waited for.
        setWindowTitle(title);
    } else if (ended_) {
        setWindowTitle(QStringLiteral("pendra-view: no samples in %1").arg(source_));
    } else {
        setWindowTitle(QStringLiteral("pendra-view: waiting for samples from %1").arg(source_));
    }
}

} // namespace pendraview
