// A Qt application built against the installed package: a form with the
// Pendra widget, its signals connected, its state kept.
#include <QApplication>
#include <pendra_qt/pendra_widget.hpp>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PendraWidget widget;
    double seen = 0.0;
    QObject::connect(&widget, &PendraWidget::azimuthChanged, [&](double value) { seen = value; });
    widget.setAzimuth(30.0);
    widget.setForceVector(1.0, 2.0, 3.0);
    PendraWidget copy;
    const bool restored = copy.restoreState(widget.saveState());
    return seen == 30.0 && restored && copy.azimuth() == 30.0 ? 0 : 1;
}
