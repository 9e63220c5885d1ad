/*
 * Joins the sample inbox, the 3-D view and the strip chart in one window and carries samples from
 * the reading thread to the window's thread. The inbox calls Wake, which posts a start of the
 * single-shot timer; its timeout runs Drain. Drain charts every sample of the batch it takes, but
 * gives the view and the title only the last one. The latest sample, the layout and the end flag
 * are kept so that the title can be rebuilt from them.
 */
#include "view_window.hpp"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "pendra_qt/pendra_widget.hpp"
#include "strip_chart.hpp"

namespace pendraview {

namespace {

// The most samples the window holds between two frames; beyond that the
// oldest give way (the view only ever shows the latest).
constexpr std::size_t kInboxCapacity = 200000;

// About one screen refresh: samples arriving within it are shown together.
constexpr int kFrameMs = 16;

// Six significant digits keep the title short: 1.23456789 becomes 1.23457 and 2 stays 2.
QString Number(double value) {
    return QString::number(value, 'g', 6);
}

} // namespace

ViewWindow::ViewWindow(const QString& source, double chartSeconds, bool bySampleNumber,
                       QWidget* parent)
    : QWidget(parent), source_(source), inbox_(kInboxCapacity, [this] { Wake(); }) {
    view_ = new PendraWidget(this);
    view_->setObjectName(QStringLiteral("view"));
    chart_ = new StripChart(chartSeconds,
                            bySampleNumber ? StripChart::Spacing::BySampleNumber
                                           : StripChart::Spacing::ByArrival,
                            this);
    chart_->setObjectName(QStringLiteral("chart"));
    chart_->setMinimumHeight(160);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch factors share the height two to one, though the chart keeps its minimum of 160
    // pixels in a low window.
    layout->addWidget(view_, 2);
    layout->addWidget(chart_, 1);

    drainTimer_.setSingleShot(true);
    drainTimer_.setInterval(kFrameMs);
    connect(&drainTimer_, &QTimer::timeout, this, &ViewWindow::Drain);
    // Ctrl+Q and Ctrl+W close the window, as the view is saved on the way out.
    for (const auto& key : {QKeySequence(QKeySequence::Quit), QKeySequence(QKeySequence::Close)}) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    }
    resize(760, 780);
    UpdateTitle();
}

void ViewWindow::Wake() {
    // On the reading thread: only post; the timer lives on the window's thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A running timer is left alone. Starting it again at each wake would put off its
            // timeout, and a steady stream could then hold back Drain for good.
            if (!drainTimer_.isActive()) {
                drainTimer_.start();
            }
        },
        Qt::QueuedConnection);
}

void ViewWindow::Drain() {
    auto batch = inbox_.Take();
    // The layout has to be handled before the samples: SetTimed may clear the chart, which would
    // lose samples of this same batch had they been added first.
    if (batch.layout) {
        layout_ = *batch.layout;
        chart_->SetUnits(QString::fromStdString(layout_.forceUnit),
                         QString::fromStdString(layout_.torqueUnit));
        chart_->SetTimed(layout_.time.has_value());
    }
    // back() needs at least one sample; without any, the view and the chart keep what they show.
    if (!batch.samples.empty()) {
        chart_->Add(batch.samples);
        const auto& v = batch.samples.back().values;
        view_->setForceVector(v[Fx], v[Fy], v[Fz]);
        view_->setTorqueVector(v[Tx], v[Ty], v[Tz]);
        latest_ = batch.samples.back();
        chart_->Refresh();
    }
    ended_ = batch.ended;
    UpdateTitle();
}

QString ViewWindow::TitleFor(const Sample& sample, const ColumnLayout& layout, bool ended) {
    const auto& v = sample.values;
    // The unit brings its own leading space, so a missing one leaves no gap: "Fz 3 N |" or "Fz 3
    // |".
    const auto unit = [](const std::string& name) {
        return name.empty() ? QString() : QStringLiteral(" ") + QString::fromStdString(name);
    };
    // One arg call with all eight strings fills the places in a single pass, so a unit that
    // happens to contain %1 is not replaced in turn.
    QString title = QStringLiteral("pendra-view: Fx %1 Fy %2 Fz %3%4 | Tx %5 Ty %6 Tz %7%8")
                        .arg(Number(v[Fx]), Number(v[Fy]), Number(v[Fz]), unit(layout.forceUnit),
                             Number(v[Tx]), Number(v[Ty]), Number(v[Tz]), unit(layout.torqueUnit));
    if (ended) {
        title += QStringLiteral(" (end of input)");
    }
    return title;
}

void ViewWindow::UpdateTitle() {
    // A sample wins over the end of input, so "no samples" appears only when the input ended
    // without one.
    if (latest_) {
        setWindowTitle(TitleFor(*latest_, layout_, ended_));
    } else if (ended_) {
        setWindowTitle(QStringLiteral("pendra-view: no samples in %1").arg(source_));
    } else {
        setWindowTitle(QStringLiteral("pendra-view: waiting for samples from %1").arg(source_));
    }
}

} // namespace pendraview
