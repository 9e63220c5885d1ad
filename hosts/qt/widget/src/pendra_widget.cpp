/*
 * Hosts the control inside a Qt widget. Site holds the control and is its client site, so calls
 * run both ways: the widget passes on property values, mouse events and paints, and the control
 * asks back for the background colour, repaints and dialogs. After a call that may change the
 * control's state, Announce compares it with what was last seen and emits signals for the
 * differences. A new method that changes the control needs the same call, or its signals wait
 * until some later one.
 */
#include "pendra_qt/pendra_widget.hpp"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include <automation/error.hpp>

#include "control/property_bag.hpp"
#include "control/site.hpp"
#include "dialog_builder.hpp"
#include "pendra/pendra_ctrl.hpp"
#include "surface/raster_surface.hpp"

namespace {

using Getter = double (pendra::CPendraCtrl::*)() const noexcept;
using Notify = void (PendraWidget::*)(double);

// Ties a getter of the control to the widget's signal for the same property, so Announce and
// Remember can walk the properties in a loop. A property's index here is also its index in seen_.
struct PropertyLink {
    Getter get;
    Notify changed;
};

// The five properties in the order the control persists them.
const std::array<PropertyLink, 5> kProperties = {{
    {&pendra::CPendraCtrl::MaxForce, &PendraWidget::maxForceChanged},
    {&pendra::CPendraCtrl::MaxTorque, &PendraWidget::maxTorqueChanged},
    {&pendra::CPendraCtrl::Elevation, &PendraWidget::elevationChanged},
    {&pendra::CPendraCtrl::Inclination, &PendraWidget::inclinationChanged},
    {&pendra::CPendraCtrl::Azimuth, &PendraWidget::azimuthChanged},
}};

// NaN is unequal to itself, so with a plain comparison Announce would emit a signal at every call
// while a property is NaN.
bool SameValue(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Mouse positions can be fractional; toPoint rounds to the nearest whole one, 10.6 to 11.
surface::Point At(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return {p.x(), p.y()};
}

} // namespace

// The container side of the control: the widget's half of the site
// interface, and the control itself.
class PendraWidget::Site final : public control::ControlSite {
public:
    explicit Site(PendraWidget& widget)
        : widget_(widget), control_(pendra::CPendraCtrl::CreateInstance()) {
        // The control is given its site before Remember runs, so whatever values it has by then
        // count as seen and no signals are sent for them.
        control_->SetClientSite(this);
        Remember();
    }
    // The control is reference counted and could outlive this object, so it must not keep a
    // pointer to it.
    ~Site() { control_->SetClientSite(nullptr); }
    // The control knows its site by address; a copy would share the control without being its
    // site.
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    pendra::CPendraCtrl& Control() const { return *control_; }

    // Emits the change signal of every property whose value differs from the
    // one last seen, and the modified signal when that changed.
    void Announce() {
        for (std::size_t i = 0; i < kProperties.size(); ++i) {
            const double now = (control_.get()->*kProperties[i].get)();
            if (!SameValue(now, seen_[i])) {
                // Stored before the signal goes out: a slot may set a property and so come back
                // into Announce, which must not report this change a second time.
                seen_[i] = now;
                Q_EMIT(widget_.*kProperties[i].changed)(now);
            }
        }
        // Read only after the property signals, since a slot connected to them may have changed or
        // saved the state.
        const bool modified = control_->IsModified();
        if (modified != seenModified_) {
            seenModified_ = modified;
            Q_EMIT widget_.modifiedChanged(modified);
        }
    }

    // ---- control::ControlSite ------------------------------------------------------

    std::optional<control::OleColor> AmbientBackColor() override {
        // Read from the palette at each call and not cached, so a new palette counts from the next
        // time the control asks. The colour's alpha is dropped.
        const QColor colour = widget_.palette().color(QPalette::Window);
        return surface::MakeRgb(static_cast<std::uint8_t>(colour.red()),
                                static_cast<std::uint8_t>(colour.green()),
                                static_cast<std::uint8_t>(colour.blue()));
    }
    // update() only queues a paint: however many requests come before the
    // next frame, they are drawn once, and never from inside the caller.
    void InvalidateControl(bool) override { widget_.update(); }
    // Qt holds the pointer for the widget from a button press to the release
    // of the last button (an implicit grab), which is the capture the control
    // asks for; an explicit grab could outlive a lost release.
    void SetCapture() override {}
    void ReleaseCapture() override {}
    // Nothing to do here, because Announce asks the control for IsModified itself.
    void SetModifiedFlag(bool) override {}
    void ShowModalDialog(const control::DialogTemplate& dialog) override;
    void ShowPropertyPages(std::string_view caption,
                           std::span<const control::PropertyPageRef> pages) override;

private:
    // Takes the present state as already seen, without emitting anything.
    void Remember() {
        for (std::size_t i = 0; i < kProperties.size(); ++i) {
            seen_[i] = (control_.get()->*kProperties[i].get)();
        }
        seenModified_ = control_->IsModified();
    }

    PendraWidget& widget_;
    automation::ComPtr<pendra::CPendraCtrl> control_;
    std::array<double, kProperties.size()> seen_{};
    bool seenModified_ = false;
};

void PendraWidget::Site::ShowModalDialog(const control::DialogTemplate& dialog) {
    QDialog box(&widget_);
    box.setWindowTitle(QString::fromStdString(dialog.title));
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog follows the fixed size of its page and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* page = new QWidget(&box);
    pendraqt::BuildDialogItems(dialog, pendraqt::ControlIcon(), *page, &box);
    layout->addWidget(page);
    box.exec();
}

void PendraWidget::Site::ShowPropertyPages(std::string_view caption,
                                           std::span<const control::PropertyPageRef> pages) {
    QDialog frame(&widget_);
    frame.setObjectName(QStringLiteral("propertyFrame"));
    frame.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    auto* layout = new QVBoxLayout(&frame);
    auto* tabs = new QTabWidget(&frame);
    for (const auto& page : pages) {
        // The widgets are made once, from what Template returns at this moment, so the page is
        // activated on the control first.
        page->Activate(*control_);
        auto* area = new QWidget(tabs);
        // Without a dialog to close, buttons inside a page do nothing when clicked; closing is
        // left to the frame's own buttons.
        pendraqt::BuildDialogItems(page->Template(), pendraqt::ControlIcon(), *area, nullptr);
        tabs->addTab(area, QString::fromStdString(page->Caption()));
    }
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &frame);
    // The span is copied but the pages are not: they have to stay alive until exec returns.
    // Announce runs once after all pages are applied, so slots see the finished state.
    const auto apply = [this, pages] {
        for (const auto& page : pages) {
            page->Apply(*control_);
        }
        Announce();
    };
    QObject::connect(buttons, &QDialogButtonBox::accepted, &frame, [&frame, apply] {
        apply();
        frame.accept();
    });
    // Cancel only closes the frame; what an earlier Apply wrote to the control stays.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &frame, &QDialog::reject);
    QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &frame,
                     apply);
    layout->addWidget(buttons);
    frame.exec();
}

PendraWidget::PendraWidget(QWidget* parent)
    : QWidget(parent), site_(std::make_unique<Site>(*this)) {
    // The control fills all of its area at every paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click gives the widget the focus, the Tab key passes it by.
    setFocusPolicy(Qt::ClickFocus);
    setWindowIcon(pendraqt::ControlIcon());
}

// Defined here because unique_ptr needs the complete Site to delete it, and the header only
// declares that class.
PendraWidget::~PendraWidget() = default;

double PendraWidget::maxForce() const {
    return site_->Control().MaxForce();
}
double PendraWidget::maxTorque() const {
    return site_->Control().MaxTorque();
}
double PendraWidget::azimuth() const {
    return site_->Control().Azimuth();
}
double PendraWidget::elevation() const {
    return site_->Control().Elevation();
}
double PendraWidget::inclination() const {
    return site_->Control().Inclination();
}

// This setter and the four below pass the value on and leave the comparison to Announce. The
// signal carries what the control holds afterwards, and an unchanged value sends none, so two
// widgets connected to each other do not loop.
void PendraWidget::setMaxForce(double value) {
    site_->Control().LetMaxForce(value);
    site_->Announce();
}
void PendraWidget::setMaxTorque(double value) {
    site_->Control().LetMaxTorque(value);
    site_->Announce();
}
void PendraWidget::setAzimuth(double value) {
    site_->Control().LetAzimuth(value);
    site_->Announce();
}
void PendraWidget::setElevation(double value) {
    site_->Control().LetElevation(value);
    site_->Announce();
}
void PendraWidget::setInclination(double value) {
    site_->Control().LetInclination(value);
    site_->Announce();
}

// The vectors are not among the properties and have no change signal of their own; Announce picks
// up any side effect on the properties or the modified state.
void PendraWidget::setForceVector(double x, double y, double z) {
    site_->Control().setForceVector(x, y, z);
    site_->Announce();
}
void PendraWidget::setTorqueVector(double x, double y, double z) {
    site_->Control().setTorqueVector(x, y, z);
    site_->Announce();
}

void PendraWidget::resetState() {
    site_->Control().InitNew();
    site_->Announce();
    // Asked for here whatever the control itself requests; a second request before the next paint
    // costs no extra drawing.
    update();
}

void PendraWidget::showAboutBox() {
    site_->Control().AboutBox();
}
void PendraWidget::showPropertyPage() {
    site_->Control().DoVerb(control::Verb::Properties);
}

QByteArray PendraWidget::saveState() const {
    control::PropertyBag bag;
    site_->Control().Save(bag);
    // Saving can change whether the control counts as modified, so this const method may still
    // emit modifiedChanged.
    site_->Announce();
    return QByteArray::fromStdString(bag.ToText());
}

// Both checks come before Load, so a false result leaves the control untouched: the text must
// parse as a property bag and must hold the version entry.
bool PendraWidget::restoreState(const QByteArray& state) {
    control::PropertyBag bag;
    try {
        bag = control::PropertyBag::FromText(std::string_view(state.constData(), state.size()));
    } catch (const automation::Error&) {
        return false;
    }
    // Only a saved state of the control carries its persistence version.
    if (bag.Read(control::PropExchange::kVersionName) == nullptr) {
        return false;
    }
    site_->Control().Load(bag);
    site_->Announce();
    update();
    return true;
}

void PendraWidget::saveSettings(QSettings& settings, const QString& key) const {
    // Kept as a string, which restoreSettings turns back into UTF-8 bytes; the two have to change
    // together.
    settings.setValue(key, QString::fromUtf8(saveState()));
}

bool PendraWidget::restoreSettings(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    // A missing key gives an invalid value, so restoreState is not even tried and the result is
    // false.
    return value.isValid() && restoreState(value.toString().toUtf8());
}

bool PendraWidget::isModified() const {
    return site_->Control().IsModified();
}

QIcon PendraWidget::icon() {
    return pendraqt::ControlIcon();
}

QSize PendraWidget::sizeHint() const {
    const auto extent = pendra::CPendraCtrl::kDefaultExtent;
    return {extent.width, extent.height};
}

QSize PendraWidget::minimumSizeHint() const {
    return {60, 60};
}

void PendraWidget::paintEvent(QPaintEvent*) {
    surface::RasterSurface surface(width(), height());
    // The control learns its size at each paint, so resizing needs no handler of its own. Width
    // and height are in the same units as the mouse positions passed to it.
    site_->Control().SetExtent({width(), height()});
    site_->Control().Draw(surface, {0, 0, width(), height()});
    QPainter painter(this);
    // The image has to cover the whole widget, since Qt does not clear the background behind an
    // opaque one.
    painter.drawImage(0, 0, surface.Image());
}

void PendraWidget::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class, which ignores the event so that it can pass on to the
    // parent.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    site_->Control().SendPointer(control::PointerMessage::LeftButtonDown, At(event));
    site_->Announce();
    event->accept();
}

void PendraWidget::mouseMoveEvent(QMouseEvent* event) {
    // Unless mouse tracking is turned on, moves arrive only while a button is held. They are
    // passed on for any button, so it is up to the control to know whether a left press came
    // before.
    site_->Control().SendPointer(control::PointerMessage::Move, At(event));
    site_->Announce();
    event->accept();
}

void PendraWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Matches the press: the control is told of a release only for the button whose press it was
    // told of.
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    site_->Control().SendPointer(control::PointerMessage::LeftButtonUp, At(event));
    site_->Announce();
    event->accept();
}

void PendraWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    for (const auto& verb : control::Control::Verbs()) {
        // Of the control's verbs only Properties gets an entry, under the control's own name for
        // it; the about entry is added by the widget.
        if (verb.verb == control::Verb::Properties) {
            const QString name =
                QString::fromUtf8(verb.name.data(), static_cast<qsizetype>(verb.name.size()));
            menu.addAction(name + QStringLiteral("..."), this, &PendraWidget::showPropertyPage);
        }
    }
    menu.addAction(tr("&About Pendra Control..."), this, &PendraWidget::showAboutBox);
    menu.exec(event->globalPos());
}

void PendraWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        update(); // the ambient colour changed
    }
    // The base class gets every change event, the palette change included.
    QWidget::changeEvent(event);
}
