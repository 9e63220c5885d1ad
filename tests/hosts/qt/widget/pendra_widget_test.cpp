// PendraWidget on a form: its properties and signals, turning the view with
// the mouse, saving and restoring its state, painting, and its dialogs.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "pendra/pendra_ctrl.hpp"
#include "pendra_qt/pendra_widget.hpp"

namespace {

const QRgb kRed = qRgb(255, 0, 0);

// The widget shown at a fixed size, with a plain window colour.
class WidgetFixture : public testing::Test {
protected:
    void SetUp() override {
        widget_.resize(200, 200);
        QPalette palette = widget_.palette();
        palette.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
        widget_.setPalette(palette);
        widget_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget_));
    }

    QImage Picture() { return widget_.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The mean position of the pure red pixels, or (-1, -1) without any.
    static QPointF RedCentre(const QImage& image) {
        double x = 0, y = 0;
        int count = 0;
        for (int row = 0; row < image.height(); ++row) {
            for (int column = 0; column < image.width(); ++column) {
                if (image.pixel(column, row) == kRed) {
                    x += column;
                    y += row;
                    ++count;
                }
            }
        }
        return count == 0 ? QPointF(-1, -1) : QPointF(x / count, y / count);
    }

    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(&widget_, Qt::LeftButton, {}, from);
        QTest::mouseMove(&widget_, to);
        QTest::mouseRelease(&widget_, Qt::LeftButton, {}, to);
    }

    PendraWidget widget_;
};

TEST_F(WidgetFixture, StartsAtTheDefaultsAndPropertiesReachTheControl) {
    // The control's description of its properties is the widget's: each one
    // is a Qt property with its default and a change signal.
    for (const auto& p : pendra::CPendraCtrl::Properties()) {
        const std::string name(p.name);
        EXPECT_EQ(widget_.property(name.c_str()).toDouble(), p.defaultValue) << name;
        const int index = widget_.metaObject()->indexOfProperty(name.c_str());
        ASSERT_GE(index, 0) << name;
        const QMetaProperty meta = widget_.metaObject()->property(index);
        ASSERT_TRUE(meta.hasNotifySignal()) << name;
        QSignalSpy spy(&widget_, meta.notifySignal());
        const double set = p.defaultValue + 12.5;
        EXPECT_TRUE(widget_.setProperty(name.c_str(), set)) << name;
        EXPECT_EQ(widget_.property(name.c_str()).toDouble(), set) << name;
        widget_.setProperty(name.c_str(), set); // no change, no signal
        ASSERT_EQ(spy.count(), 1) << name;
        EXPECT_EQ(spy.front().front().toDouble(), set) << name;
        EXPECT_FALSE(p.unit.empty()) << name;
    }
}

// The bounds of the yellow cube edges in image.
QRect CubeBounds(const QImage& image) {
    QRect bounds;
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            if (image.pixel(column, row) == qRgb(255, 255, 0)) {
                bounds |= QRect(column, row, 1, 1);
            }
        }
    }
    return bounds;
}

TEST_F(WidgetFixture, TheWholeCubeStaysInsideAtEveryAngleAndSize) {
    widget_.setLegendVisible(true);
    const QSize sizes[] = {{200, 200}, {420, 160}, {150, 480}, {90, 90}};
    const double angles[][3] = {{0, 0, 0},    {35, 25, 0},   {45, 35.26, 0}, {-60, 80, 0},
                                {180, 0, 45}, {20, -40, 90}, {135, 145, 30}};
    for (const QSize& size : sizes) {
        widget_.resize(size);
        const QRect legend = widget_.legendRect();
        QRect room = widget_.rect();
        room.setTop(legend.bottom() + 1);
        for (const auto& a : angles) {
            widget_.setAzimuth(a[0]);
            widget_.setElevation(a[1]);
            widget_.setInclination(a[2]);
            const QRect cube = CubeBounds(Picture());
            const std::string what = std::to_string(size.width()) + "x" +
                                     std::to_string(size.height()) + " at " + std::to_string(a[0]) +
                                     "/" + std::to_string(a[1]);
            ASSERT_FALSE(cube.isEmpty()) << what;
            // Inside the room under the legend, clear of every edge.
            EXPECT_TRUE(room.adjusted(2, 2, -2, -2).contains(cube)) << what;
            // And not lost in it: the cube fills most of the smaller side.
            EXPECT_GT(std::max(cube.width(), cube.height()),
                      std::min(room.width(), room.height()) / 2)
                << what;
        }
    }
}

TEST_F(WidgetFixture, TheLegendShowsColoursScalesUnitsAndTheLatestVectors) {
    widget_.resize(560, 300);
    widget_.setLegendVisible(true);
    widget_.setForceUnit("N");
    widget_.setTorqueUnit("Nm");
    widget_.setMaxForce(150);
    widget_.setForceVector(1.5, -2, 300); // beyond the full scale
    const QImage image = Picture();
    const QRect legend = widget_.legendRect();
    ASSERT_FALSE(legend.isEmpty());
    EXPECT_LT(legend.bottom(), widget_.viewRect().top());
    int swatches[4] = {};
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 0, 0), qRgb(0, 255, 255),
                             qRgb(128, 128, 128)};
    for (int row = legend.top(); row <= legend.bottom(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            for (int i = 0; i < 4; ++i) {
                swatches[i] += image.pixel(column, row) == colours[i];
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(swatches[i], 22 * 3) << i; // a 22-pixel bar of each colour at least
    }
    // Without the legend the view takes the whole height again.
    widget_.setLegendVisible(false);
    EXPECT_TRUE(widget_.legendRect().isEmpty());
    EXPECT_GT(widget_.viewRect().height(), widget_.height() * 3 / 4);
}

TEST_F(WidgetFixture, ASavedViewThatCannotBeDrawnIsRefusedWithAReason) {
    widget_.setAzimuth(33);
    const QByteArray good = widget_.saveState();
    const struct {
        const char* from;
        const char* to;
        const char* reason;
    } cases[] = {
        {"MaxForce=20", "MaxForce=nan", "MaxForce is nan"},
        {"MaxForce=20", "MaxForce=0", "MaxForce is 0"},
        {"MaxTorque=20", "MaxTorque=-20", "MaxTorque is -20"},
        {"MaxTorque=20", "MaxTorque=inf", "MaxTorque is inf"},
        {"Elevation=0", "Elevation=nan", "Elevation is nan"},
    };
    for (const auto& c : cases) {
        QByteArray bad = good;
        ASSERT_TRUE(bad.contains(c.from)) << good.toStdString();
        bad.replace(c.from, c.to);
        widget_.setAzimuth(44);
        QString reason;
        EXPECT_FALSE(widget_.restoreState(bad, &reason)) << c.to;
        EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
        EXPECT_EQ(widget_.azimuth(), 44.0) << c.to;
        EXPECT_EQ(widget_.maxForce(), 20.0) << c.to;
    }
    EXPECT_TRUE(widget_.restoreState(good));
    EXPECT_EQ(widget_.azimuth(), 33.0);
}

TEST_F(WidgetFixture, DraggingTurnsTheViewOneDegreePerPixel) {
    QSignalSpy elevation(&widget_, &PendraWidget::elevationChanged);
    QSignalSpy azimuth(&widget_, &PendraWidget::azimuthChanged);
    widget_.setForceVector(0, 10, 10); // up and to the right, off the axes
    QTest::qWait(1);
    const QPointF start = RedCentre(Picture());
    ASSERT_GT(start.x(), 110);
    ASSERT_LT(start.y(), 90);

    // Down: elevation tips +Z toward the viewer, the vector's top comes down.
    Drag({50, 50}, {50, 90});
    EXPECT_EQ(widget_.elevation(), 40.0);
    EXPECT_EQ(widget_.azimuth(), 0.0);
    QTest::qWait(1);
    const QPointF tipped = RedCentre(Picture());
    EXPECT_GT(tipped.y(), start.y() + 3);

    // Right: azimuth swings +Y away from the viewer, the vector's reach shrinks.
    Drag({50, 50}, {80, 50});
    EXPECT_EQ(widget_.azimuth(), 30.0);
    EXPECT_EQ(widget_.elevation(), 40.0);
    QTest::qWait(1);
    EXPECT_LT(RedCentre(Picture()).x(), tipped.x() - 1);
    EXPECT_EQ(elevation.count(), 1);
    EXPECT_EQ(azimuth.count(), 1);

    // A move with the button up changes nothing.
    QTest::mouseMove(&widget_, {150, 150});
    EXPECT_EQ(widget_.azimuth(), 30.0);
    EXPECT_EQ(widget_.elevation(), 40.0);
}

TEST_F(WidgetFixture, DraggingClampsAtHalfATurn) {
    widget_.setAzimuth(500); // a host may set any value
    Drag({10, 10}, {13, 10});
    EXPECT_EQ(widget_.azimuth(), 180.0);
    Drag({10, 10}, {10, 190});
    Drag({10, 10}, {10, 190});
    EXPECT_EQ(widget_.elevation(), 180.0);
    Drag({10, 20}, {10, 10});
    EXPECT_EQ(widget_.elevation(), 170.0);
}

TEST_F(WidgetFixture, StateRoundTripsThroughBytesAndSettings) {
    widget_.setMaxForce(40);
    widget_.setMaxTorque(3);
    widget_.setAzimuth(25);
    widget_.setElevation(-10);
    widget_.setInclination(7.25);
    widget_.setForceVector(1, 2, 3);
    EXPECT_TRUE(widget_.isModified());
    const QByteArray state = widget_.saveState();
    EXPECT_FALSE(widget_.isModified());

    PendraWidget restored;
    QSignalSpy azimuth(&restored, &PendraWidget::azimuthChanged);
    ASSERT_TRUE(restored.restoreState(state));
    EXPECT_EQ(restored.maxForce(), 40.0);
    EXPECT_EQ(restored.maxTorque(), 3.0);
    EXPECT_EQ(restored.azimuth(), 25.0);
    EXPECT_EQ(restored.elevation(), -10.0);
    EXPECT_EQ(restored.inclination(), 7.25);
    EXPECT_EQ(azimuth.count(), 1);
    // The vectors are not part of the state: the restored view shows none.
    restored.resize(200, 200);
    EXPECT_EQ(RedCentre(restored.grab().toImage().convertToFormat(QImage::Format_RGB32)),
              QPointF(-1, -1));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QSettings settings(dir.filePath("view.ini"), QSettings::IniFormat);
        widget_.saveSettings(settings, "form/pendra");
    }
    QSettings settings(dir.filePath("view.ini"), QSettings::IniFormat);
    PendraWidget fromSettings;
    ASSERT_TRUE(fromSettings.restoreSettings(settings, "form/pendra"));
    EXPECT_EQ(fromSettings.inclination(), 7.25);
    EXPECT_FALSE(fromSettings.restoreSettings(settings, "form/missing"));
}

TEST_F(WidgetFixture, RefusesWhatIsNotASavedState) {
    widget_.setAzimuth(33);
    for (const QByteArray& bad : {QByteArray(), QByteArray("no equals sign here\n"),
                                  QByteArray("MaxForce=5\n"), QByteArray("a=\\q\n")}) {
        EXPECT_FALSE(widget_.restoreState(bad)) << bad.toStdString();
        EXPECT_EQ(widget_.azimuth(), 33.0);
    }
    widget_.resetState();
    EXPECT_EQ(widget_.azimuth(), 0.0);
    EXPECT_EQ(widget_.maxForce(), 20.0);
}

TEST_F(WidgetFixture, ABurstOfSamplesPaintsOnceAndNeverFromTheCall) {
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    QTest::qWait(1);
    widget_.installEventFilter(&counter);
    for (int i = 0; i < 10000; ++i) {
        widget_.setForceVector(i % 20, 10, 0);
        widget_.setTorqueVector(0, 0, i % 7);
    }
    EXPECT_EQ(counter.paints, 0);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    widget_.removeEventFilter(&counter);
}

TEST_F(WidgetFixture, ThePalettesWindowColourIsTheBackground) {
    QPalette palette = widget_.palette();
    palette.setColor(QPalette::Window, QColor(30, 60, 90));
    widget_.setPalette(palette);
    widget_.setForceVector(0, 10, 0);
    const QImage image = Picture();
    EXPECT_EQ(image.pixel(2, 2), qRgb(30, 60, 90));
    // The force vector is drawn so that it shows red over any background.
    EXPECT_GT(RedCentre(image).x(), 100);
}

// Runs check on the modal dialog that action opens, then closes it.
template <class Check>
void WithModalDialog(const std::function<void()>& action, Check check) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        check(*dialog);
        dialog->accept();
    });
    action();
    EXPECT_TRUE(seen);
}

QStringList LabelTexts(const QWidget& widget) {
    QStringList texts;
    for (const auto* label : widget.findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

TEST_F(WidgetFixture, AboutBoxAndPropertyPageAreQtDialogs) {
    WithModalDialog([&] { widget_.showAboutBox(); },
                    [](QDialog& dialog) {
                        EXPECT_EQ(dialog.windowTitle(), "About Pendra Control");
                        EXPECT_TRUE(LabelTexts(dialog).contains("Pendra Control, Version 1.1"));
                    });
    WithModalDialog([&] { widget_.showPropertyPage(); },
                    [](QDialog& dialog) {
                        const auto* tabs = dialog.findChild<QTabWidget*>();
                        ASSERT_NE(tabs, nullptr);
                        // The host's page of the five properties, then the
                        // control's own page as the control gives it.
                        ASSERT_EQ(tabs->count(), 2);
                        EXPECT_EQ(tabs->tabText(0), "View");
                        EXPECT_EQ(tabs->tabText(1), "General");
                        EXPECT_TRUE(LabelTexts(dialog).contains(
                            "Pendra Control has no properties to edit on this page."));
                    });
}

// The host's page shows the five properties; OK writes back what was typed,
// through the widget (the change signals follow).
TEST_F(WidgetFixture, ThePropertyPageEditsTheFiveProperties) {
    widget_.setMaxForce(30.0);
    widget_.setElevation(15.0);
    QSignalSpy elevation(&widget_, &PendraWidget::elevationChanged);
    WithModalDialog(
        [&] { widget_.showPropertyPage(); },
        [](QDialog& dialog) {
            const auto field = [&](const char* name) {
                return dialog.findChild<QLineEdit*>(QStringLiteral("view") + name);
            };
            ASSERT_NE(field("MaxForce"), nullptr);
            EXPECT_EQ(field("MaxForce")->text(), "30");
            EXPECT_EQ(field("Elevation")->text(), "15");
            EXPECT_EQ(dialog.focusWidget(), field("MaxForce")); // typing goes there
            field("Elevation")->setText("-40");
            field("MaxTorque")->setText("no number");
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
    EXPECT_EQ(widget_.elevation(), -40.0);
    EXPECT_EQ(widget_.maxTorque(), 20.0);
    EXPECT_EQ(elevation.count(), 1);
}

// What the page takes: numbers the view can draw (a full scale above 0, an
// angle any finite number), with blanks and a plus; anything else goes back
// to the value.
TEST_F(WidgetFixture, ThePropertyPageTakesOnlyNumbersTheViewCanDraw) {
    widget_.setMaxForce(35.5);
    widget_.setAzimuth(-12.25);
    const struct {
        const char* field;
        const char* typed;
        double value;      // the property's value after Apply
        const char* shown; // the field's text after Apply
    } cases[] = {
        {"MaxForce", " 50 ", 50.0, " 50 "}, {"MaxForce", "0", 50.0, "50"},
        {"MaxTorque", "-3", 20.0, "20"},    {"MaxTorque", "2.5e1", 25.0, "2.5e1"},
        {"Azimuth", "400", 400.0, "400"},   {"Elevation", "abc", 0.0, "0"},
        {"Elevation", "1,5", 0.0, "0"},     {"Elevation", "inf", 0.0, "0"},
        {"Elevation", "nan", 0.0, "0"},     {"Inclination", "+7.5", 7.5, "+7.5"},
        {"Inclination", "", 7.5, "7.5"},    {"MaxForce", "1e400", 50.0, "50"},
    };
    WithModalDialog([&] { widget_.showPropertyPage(); },
                    [&](QDialog& dialog) {
                        EXPECT_EQ(dialog.findChild<QLineEdit*>("viewMaxForce")->text(), "35.5");
                        EXPECT_EQ(dialog.findChild<QLineEdit*>("viewAzimuth")->text(), "-12.25");
                        QPushButton* apply =
                            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply);
                        for (const auto& c : cases) {
                            SCOPED_TRACE(std::string(c.field) + " <- '" + c.typed + "'");
                            auto* edit =
                                dialog.findChild<QLineEdit*>(QStringLiteral("view") + c.field);
                            ASSERT_NE(edit, nullptr);
                            edit->setText(c.typed);
                            apply->click();
                            EXPECT_EQ(widget_.property(c.field).toDouble(), c.value);
                            EXPECT_EQ(edit->text(), c.shown);
                        }
                        dialog.reject();
                    });
}

} // namespace
