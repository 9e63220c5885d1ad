// PendraWidget: the Pendra visualizer control on a Qt form.
//
// The widget is the control's site.  It paints the control through a raster
// surface, hands it the mouse with capture, gives it the palette's window
// colour as the ambient background, and shows its about box and property
// page as Qt dialogs.  The five properties are Qt properties with change
// signals; setForceVector and setTorqueVector are slots, so a data source can
// be connected straight to them.  However fast they are called, the widget
// repaints at most once per screen refresh: a call only records the values
// and asks for an update, it never paints.
//
// The widget frames the control so that the whole full-scale cube stays
// inside it at every angle and size.  With legendVisible it shows, above the
// view, what the colours mean (force, torque, and either beyond its full
// scale), the full scales with forceUnit and torqueUnit, and the latest
// vectors.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "pendra_qt/export.hpp"

class QPainter;
class QSettings;

class PENDRA_QT_EXPORT PendraWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double MaxForce READ maxForce WRITE setMaxForce NOTIFY maxForceChanged)
    Q_PROPERTY(double MaxTorque READ maxTorque WRITE setMaxTorque NOTIFY maxTorqueChanged)
    Q_PROPERTY(double Azimuth READ azimuth WRITE setAzimuth NOTIFY azimuthChanged)
    Q_PROPERTY(double Elevation READ elevation WRITE setElevation NOTIFY elevationChanged)
    Q_PROPERTY(double Inclination READ inclination WRITE setInclination NOTIFY inclinationChanged)
    Q_PROPERTY(bool legendVisible READ isLegendVisible WRITE setLegendVisible)
    Q_PROPERTY(QString forceUnit READ forceUnit WRITE setForceUnit)
    Q_PROPERTY(QString torqueUnit READ torqueUnit WRITE setTorqueUnit)
    Q_PROPERTY(QColor viewBackground READ viewBackground WRITE setViewBackground)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)

public:
    explicit PendraWidget(QWidget* parent = nullptr);
    ~PendraWidget() override;

    double maxForce() const;
    double maxTorque() const;
    double azimuth() const;
    double elevation() const;
    double inclination() const;

    // The saved state: the five properties in the control's property bag
    // text.  restoreState gives false, and changes nothing, for data that is
    // not such a state and for a state that cannot be drawn (a full scale
    // that is not finite and above 0, an angle that is not finite); reason,
    // when given, then says what was wrong.
    QByteArray saveState() const;
    bool restoreState(const QByteArray& state);
    bool restoreState(const QByteArray& state, QString* reason);
    // The same state kept under key in settings.
    void saveSettings(QSettings& settings, const QString& key) const;
    bool restoreSettings(const QSettings& settings, const QString& key);
    bool restoreSettings(const QSettings& settings, const QString& key, QString* reason);

    bool isLegendVisible() const { return legendVisible_; }
    void setLegendVisible(bool visible);
    QString forceUnit() const { return forceUnit_; }
    void setForceUnit(const QString& unit);
    QString torqueUnit() const { return torqueUnit_; }
    void setTorqueUnit(const QString& unit);

    // The colour the view is drawn on, which the control takes as its
    // ambient background; an invalid colour (the default) gives the
    // widget's window colour.  The legend stays on the window colour.
    QColor viewBackground() const { return viewBackground_; }
    void setViewBackground(const QColor& colour);

    // How much larger than the whole-cube view the scene is drawn: 1 keeps
    // the cube inside at every angle; the wheel over the view changes it.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 8.0;

    // Where the control's view lies in the widget: the square in which it
    // draws the cube, below the legend when that is shown.
    QRect viewRect() const;
    // The area above the view that the legend takes; empty without one.
    QRect legendRect() const;

    // Whether the properties changed since the state was last saved or restored.
    bool isModified() const;

    // The control's icon (a cube with a red and a cyan vector).
    static QIcon icon();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    void setMaxForce(double value);
    void setMaxTorque(double value);
    void setAzimuth(double value);
    void setElevation(double value);
    void setInclination(double value);
    void setForceVector(double x, double y, double z);
    void setTorqueVector(double x, double y, double z);
    // The five properties back to their defaults; the vectors stay.
    void resetState();
    // The control's dialogs, modal.
    void showAboutBox();
    void showPropertyPage();

Q_SIGNALS:
    void maxForceChanged(double value);
    void maxTorqueChanged(double value);
    void azimuthChanged(double value);
    void elevationChanged(double value);
    void inclinationChanged(double value);
    void zoomChanged(double zoom);
    // The state now differs (or no longer differs) from the one last saved.
    void modifiedChanged(bool modified);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Site;
    void paintLegend(QPainter& painter);

    std::unique_ptr<Site> site_;
    bool legendVisible_ = false;
    QString forceUnit_;
    QString torqueUnit_;
    QColor viewBackground_;
    double zoom_ = 1.0;
    std::array<double, 3> force_{};
    std::array<double, 3> torque_{};
};
