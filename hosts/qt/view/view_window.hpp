// pendra-view's window: the 3-D view in the larger upper part, the strip
// chart below, the latest sample in the title.  Samples come through a
// SampleInbox; the window takes them at most once per frame.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "sample_format.hpp"
#include "sample_inbox.hpp"

class PendraWidget;

namespace pendraview {

class StripChart;

class ViewWindow : public QWidget {
    Q_OBJECT

public:
    // source names the input in the title until the first sample; a
    // recording read at once is charted by sample number (bySampleNumber).
    ViewWindow(const QString& source, double chartSeconds, bool bySampleNumber,
               QWidget* parent = nullptr);

    PendraWidget* View() const { return view_; }
    StripChart* Chart() const { return chart_; }
    SampleInbox& Inbox() { return inbox_; }

    // The title for the latest sample: "pendra-view: Fx 1 Fy 2 Fz 3 N | Tx ...".
    static QString TitleFor(const Sample& sample, const ColumnLayout& layout, bool ended);

private:
    // Called from the reading thread when samples are waiting.
    void Wake();
    void Drain();
    void UpdateTitle();

    QString source_;
    PendraWidget* view_ = nullptr;
    StripChart* chart_ = nullptr;
    SampleInbox inbox_;
    QTimer drainTimer_;
    std::optional<Sample> latest_;
    ColumnLayout layout_;
    bool ended_ = false;
};

} // namespace pendraview
