/*
 * Puts the control on a Qt widget and keeps the two in step. Property values, vectors and mouse
 * input go into the control held by Site, after which Announce compares its properties with the
 * values last seen and emits the signals that are due. Painting runs the other way: the control
 * draws through a shifted surface into a kept raster image, which a painter copies to the widget
 * before adding the legend. Code that changes the control directly must call Announce afterwards,
 * or listeners miss the change.
 */
#include "pendra_qt/pendra_widget.hpp"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <automation/error.hpp>

#include "control/color.hpp"
#include "control/property_bag.hpp"
#include "control/site.hpp"
#include "cube_framing.hpp"
#include "dialog_builder.hpp"
#include "offset_surface.hpp"
#include "pendra/pendra_ctrl.hpp"
#include "surface/raster_surface.hpp"

namespace {

using Property = pendra::CPendraCtrl::Property;
using Notify = void (PendraWidget::*)(double);

const auto& Properties() {
    return pendra::CPendraCtrl::Properties();
}

// The change signals, in the order of the control's properties.
const std::array<Notify, pendra::CPendraCtrl::kPropertyCount> kSignals = {
    &PendraWidget::maxForceChanged,    &PendraWidget::maxTorqueChanged,
    &PendraWidget::azimuthChanged,     &PendraWidget::elevationChanged,
    &PendraWidget::inclinationChanged,
};

// These index the control's property table, and kSignals and seen_ follow the same order; a
// property added or moved in one place must be added or moved in all of them.
enum PropertyIndex : std::size_t { kMaxForce, kMaxTorque, kAzimuth, kElevation, kInclination };

// The first property of control whose value cannot be drawn, as a sentence;
// empty when all can.
QString Undrawable(const pendra::CPendraCtrl& control) {
    // Stops at the first failure, so the sentence names one property even when several are out of
    // range.
    for (const Property& property : Properties()) {
        const double value = property.Get(control);
        if (!property.Drawable(value)) {
            return QStringLiteral("%1 is %2, but must be %3")
                .arg(QString::fromUtf8(property.name.data(),
                                       static_cast<qsizetype>(property.name.size())),
                     QString::number(value),
                     property.positive ? QStringLiteral("a finite number greater than 0")
                                       : QStringLiteral("a finite angle"));
        }
    }
    return {};
}

// For the legend only: four significant digits, so 123456 shows as 1.235e+05. NumberText is the
// one that loses nothing.
QString Number(double value) {
    return QString::number(value, 'g', 4);
}

// NaN is unequal to itself, so without the second half a NaN property would look changed at every
// Announce and emit its signal each time.
bool SameValue(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The position is relative to the widget, rounded to whole pixels.
surface::Point At(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return {p.x(), p.y()};
}

// The shortest text that reads back as the same double.
QString NumberText(double value) {
    // The longest shortest form of a double takes 24 characters, so 32 are enough and the error
    // code needs no check. to_chars writes no terminator, hence the length taken from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// A number typed into a field: blanks around it and a leading plus allowed,
// a full stop for the decimals, nothing else.
std::optional<double> TypedNumber(const QString& typed) {
    const std::string text = typed.trimmed().toStdString();
    // from_chars does not accept a leading plus, so it is stepped over here.
    const char* first = text.data() + (!text.empty() && text.front() == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Refuses an empty field or a lone plus (first == last), a number out of double's range such
    // as 1e999, and leftovers: "1,5" stops at the comma, so end is not last. "inf" and "nan" do
    // parse, so the caller still has to test the value with Drawable.
    if (first == last || error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// The container side of the control: the widget's half of the site
// interface, and the control itself.
class PendraWidget::Site final : public control::ControlSite {
public:
    explicit Site(PendraWidget& widget)
        : widget_(widget), control_(pendra::CPendraCtrl::CreateInstance()) {
        control_->SetClientSite(this);
        // Takes the control's starting values as already seen, so that the first Announce reports
        // only what changed after construction.
        Remember();
    }
    // The control is reference counted and could outlive this object through another reference;
    // detaching keeps it from calling a site that is gone.
    ~Site() { control_->SetClientSite(nullptr); }
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    // Gives a mutable control even from a const Site, which is how the widget's const methods can
    // save through it.
    pendra::CPendraCtrl& Control() const { return *control_; }

    double Get(std::size_t index) const { return Properties()[index].Get(*control_); }
    // The value is not checked here. Announce reads back what the control kept, so the signal
    // carries that value, and setting the value already held emits no change signal.
    void Let(std::size_t index, double value) {
        Properties()[index].Let(*control_, value);
        Announce();
    }

    // The surface the widget paints through, kept from one paint to the next.
    surface::RasterSurface& Surface(int width, int height) {
        // A new size means a new surface, which ends the old one; a reference from an earlier call
        // must not be kept across a resize.
        if (!surface_ || surface_->Width() != width || surface_->Height() != height) {
            surface_ = std::make_unique<surface::RasterSurface>(width, height);
        }
        return *surface_;
    }

    // Emits the change signal of every property whose value differs from the
    // one last seen, and the modified signal when that changed.
    void Announce() {
        for (std::size_t i = 0; i < Properties().size(); ++i) {
            const double now = Properties()[i].Get(*control_);
            if (!SameValue(now, seen_[i])) {
                // Stored before the signal goes out, because a slot may set a property and so come
                // back into Announce. The inner call then finds this change already seen, and the
                // outer loop does not repeat what the inner one reported.
                seen_[i] = now;
                Q_EMIT(widget_.*kSignals[i])(now);
            }
        }
        // Checked after the values, so listeners hear of the new values before the flag.
        // seenModified_ is likewise stored before its signal.
        const bool modified = control_->IsModified();
        if (modified != seenModified_) {
            seenModified_ = modified;
            Q_EMIT widget_.modifiedChanged(modified);
        }
    }

    // ---- control::ControlSite ------------------------------------------------------

    std::optional<control::OleColor> AmbientBackColor() override {
        // An invalid viewBackground falls back to the palette, so a colour is given in either
        // case. Only red, green and blue are passed on; an alpha value is dropped.
        const QColor colour = widget_.viewBackground().isValid()
                                  ? widget_.viewBackground()
                                  : widget_.palette().color(QPalette::Window);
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
    // SetCapture takes no grab, so there is none to give back.
    void ReleaseCapture() override {}
    // The flag passed in is not needed: Announce asks the control with IsModified.
    void SetModifiedFlag(bool) override {}
    void ShowModalDialog(const control::DialogTemplate& dialog) override;
    void ShowPropertyPages(std::string_view caption,
                           std::span<const control::PropertyPageRef> pages) override;

private:
    // Reads the same values as Announce but emits nothing.
    void Remember() {
        for (std::size_t i = 0; i < Properties().size(); ++i) {
            seen_[i] = Properties()[i].Get(*control_);
        }
        seenModified_ = control_->IsModified();
    }

    // The widget owns this Site through site_, so the reference holds for the Site's whole life.
    PendraWidget& widget_;
    automation::ComPtr<pendra::CPendraCtrl> control_;
    // The values last announced, indexed as the control's property table is.
    std::array<double, pendra::CPendraCtrl::kPropertyCount> seen_{};
    bool seenModified_ = false;
    // Empty until the first paint asks for a surface.
    std::unique_ptr<surface::RasterSurface> surface_;
};

// Runs until a button of the template calls done on the box; the result is not used. The page has
// a fixed size, and with no margins and a fixed-size layout the window takes exactly that size.
// The box lives on the stack and deletes its children when it goes.
void PendraWidget::Site::ShowModalDialog(const control::DialogTemplate& dialog) {
    QDialog box(&widget_);
    box.setWindowTitle(QString::fromStdString(dialog.title));
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* page = new QWidget(&box);
    pendraqt::BuildDialogItems(dialog, pendraqt::ControlIcon(), *page, &box);
    layout->addWidget(page);
    box.exec();
}

// Builds one frame with a tab for the widget's own properties and one for each page of the
// control, then runs it until it is closed. Fields are only read when OK or Apply is pressed. The
// lambdas refer to locals of this function, which works because exec returns before they go out of
// scope.
void PendraWidget::Site::ShowPropertyPages(std::string_view caption,
                                           std::span<const control::PropertyPageRef> pages) {
    QDialog frame(&widget_);
    frame.setObjectName(QStringLiteral("propertyFrame"));
    frame.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    auto* layout = new QVBoxLayout(&frame);
    auto* tabs = new QTabWidget(&frame);
    // The host's own page first: the five properties, each with a field,
    // written through the widget as a host sets them.  (The control's own
    // pages follow as the control gives them.)
    auto* view = new QWidget(tabs);
    view->setObjectName(QStringLiteral("viewProperties"));
    auto* form = new QFormLayout(view);
    std::vector<QLineEdit*> viewFields;
    for (const auto& p : pendra::CPendraCtrl::Properties()) {
        const QString name =
            QString::fromLatin1(p.name.data(), static_cast<qsizetype>(p.name.size()));
        QString label = name;
        if (!p.unit.empty()) {
            label += QStringLiteral(" (%1)").arg(
                QString::fromUtf8(p.unit.data(), static_cast<qsizetype>(p.unit.size())));
        }
        // Looked up by name, so the control's property names must match the Q_PROPERTY names
        // exactly; an unknown name would give an invalid QVariant and the field would show 0.
        auto* edit = new QLineEdit(NumberText(widget_.property(name.toLatin1()).toDouble()), view);
        edit->setObjectName(QStringLiteral("view") + name);
        form->addRow(label + QLatin1Char(':'), edit);
        // Kept in table order: apply pairs viewFields[i] with property i.
        viewFields.push_back(edit);
    }
    tabs->addTab(view, QObject::tr("View"));
    // Each page's edit fields, to hand their text to the page before it applies.
    std::vector<pendraqt::DialogFields> fields(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& page = pages[i];
        // The page gets the control first, since the fields built next take their starting text
        // from the page.
        page->Activate(*control_);
        auto* area = new QWidget(tabs);
        // No dialog is passed to close, so a button in a page's template does nothing here; the
        // frame's own buttons do the work. The field lists are filled per page, with fields[i]
        // belonging to pages[i].
        pendraqt::BuildDialogItems(
            page->Template(), pendraqt::ControlIcon(), *area, nullptr, &fields[i],
            [&page](int id) { return QString::fromStdString(page->FieldText(id)); });
        tabs->addTab(area, QString::fromStdString(page->Caption()));
    }
    layout->addWidget(tabs);
    // Typing goes to the first field at once.
    viewFields.front()->setFocus();
    // With the text selected, the first key typed replaces the old value instead of adding to it.
    viewFields.front()->selectAll();
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &frame);
    const auto apply = [this, pages, &fields, &viewFields] {
        // A number the view can draw is taken; any other text goes back to
        // the value.
        for (std::size_t i = 0; i < viewFields.size(); ++i) {
            const auto& p = pendra::CPendraCtrl::Properties()[i];
            const QByteArray name(p.name.data(), static_cast<qsizetype>(p.name.size()));
            const std::optional<double> typed = TypedNumber(viewFields[i]->text());
            if (typed && p.Drawable(*typed)) {
                // An untouched field reads back as exactly the same double, because NumberText
                // loses no digits, so pressing Apply without editing sets no property here.
                if (*typed != widget_.property(name).toDouble()) {
                    // Goes through the widget's own setter, so the change signal is emitted before
                    // the next field is looked at.
                    widget_.setProperty(name, *typed);
                }
            } else {
                // A text such as "abc" is replaced by the value still in force, so the field does
                // not go on showing something that was not taken.
                viewFields[i]->setText(NumberText(widget_.property(name).toDouble()));
            }
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The page receives the text of all its fields before Apply, so it can act on them
            // together.
            for (const auto& [id, edit] : fields[i]) {
                pages[i]->SetFieldText(id, edit->text().toStdString());
            }
            pages[i]->Apply(*control_);
            // What the page made of the text (a refused one goes back).
            for (const auto& [id, edit] : fields[i]) {
                edit->setText(QString::fromStdString(pages[i]->FieldText(id)));
            }
        }
        // Apply writes to the control without passing through the widget's setters, so the signals
        // for its changes are sent here.
        Announce();
    };
    // OK closes the frame even if a field was refused; the property behind that field keeps its
    // value.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &frame, [&frame, apply] {
        apply();
        frame.accept();
    });
    // Cancel drops what is still only typed, but does not take back what an earlier Apply wrote.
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
    // A click gives the widget the keyboard focus; the Tab key passes it by.
    setFocusPolicy(Qt::ClickFocus);
    setWindowIcon(pendraqt::ControlIcon());
}

// Defined here because destroying the unique_ptr needs the complete Site, which the header only
// declares.
PendraWidget::~PendraWidget() = default;

// Read from the control at each call, as are the other four; the widget holds no copy of its own
// that could go stale.
double PendraWidget::maxForce() const {
    return site_->Get(kMaxForce);
}
double PendraWidget::maxTorque() const {
    return site_->Get(kMaxTorque);
}
double PendraWidget::azimuth() const {
    return site_->Get(kAzimuth);
}
double PendraWidget::elevation() const {
    return site_->Get(kElevation);
}
double PendraWidget::inclination() const {
    return site_->Get(kInclination);
}

// Like the four setters after it, this neither checks the value nor calls update(); it leaves the
// value to the control and the signal to Announce.
void PendraWidget::setMaxForce(double value) {
    site_->Let(kMaxForce, value);
}
void PendraWidget::setMaxTorque(double value) {
    site_->Let(kMaxTorque, value);
}
void PendraWidget::setAzimuth(double value) {
    site_->Let(kAzimuth, value);
}
void PendraWidget::setElevation(double value) {
    site_->Let(kElevation, value);
}
void PendraWidget::setInclination(double value) {
    site_->Let(kInclination, value);
}

void PendraWidget::setForceVector(double x, double y, double z) {
    // The legend prints this copy, so it has to be set together with the control's vector or the
    // two would show different samples.
    force_ = {x, y, z};
    site_->Control().setForceVector(x, y, z);
    site_->Announce();
}
// Works as setForceVector does, with torque_ as the legend's copy.
void PendraWidget::setTorqueVector(double x, double y, double z) {
    torque_ = {x, y, z};
    site_->Control().setTorqueVector(x, y, z);
    site_->Announce();
}

void PendraWidget::resetState() {
    // InitNew acts on the control alone; force_ and torque_ are not touched, so the legend goes on
    // showing the latest vectors.
    site_->Control().InitNew();
    site_->Announce();
    update();
}

// The control supplies the template and has it shown through Site::ShowModalDialog.
void PendraWidget::showAboutBox() {
    site_->Control().AboutBox();
}
// Ends up in Site::ShowPropertyPages, with the caption and pages the control gives.
void PendraWidget::showPropertyPage() {
    site_->Control().DoVerb(control::Verb::Properties);
}

QByteArray PendraWidget::saveState() const {
    control::PropertyBag bag;
    site_->Control().Save(bag);
    // Saving can end the modified state, so even this const method may emit modifiedChanged.
    site_->Announce();
    return QByteArray::fromStdString(bag.ToText());
}

bool PendraWidget::restoreState(const QByteArray& state) {
    return restoreState(state, nullptr);
}

// Goes through three gates before the live control is touched: the text must parse as a property
// bag, carry the version entry, and give only drawable values. Each refusal returns through
// refuse, so a failed restore leaves properties, signals and picture as they were.
bool PendraWidget::restoreState(const QByteArray& state, QString* reason) {
    const auto refuse = [reason](const QString& why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
    control::PropertyBag bag;
    try {
        // FromText reports bad text by throwing; the error is caught here and its description
        // becomes part of the reason.
        bag = control::PropertyBag::FromText(std::string_view(state.constData(), state.size()));
    } catch (const automation::Error& error) {
        return refuse(QStringLiteral("not a saved view: %1")
                          .arg(QString::fromStdString(error.description())));
    }
    // Only a saved state of the control carries its persistence version.
    if (bag.Read(control::PropExchange::kVersionName) == nullptr) {
        return refuse(QStringLiteral("not a saved view: it has no %1")
                          .arg(QString::fromUtf8(
                              control::PropExchange::kVersionName.data(),
                              static_cast<qsizetype>(control::PropExchange::kVersionName.size()))));
    }
    // Read as the control reads it, then taken only if it can be drawn.
    const auto trial = pendra::CPendraCtrl::CreateInstance();
    // The scratch control has no site, so loading into it cannot repaint the widget or emit its
    // signals.
    trial->Load(bag);
    if (const QString why = Undrawable(*trial); !why.isEmpty()) {
        return refuse(QStringLiteral("saved view not used: %1").arg(why));
    }
    // The same bag is loaded again, now into the live control. Announce then emits signals only
    // for the properties that differ from before.
    site_->Control().Load(bag);
    site_->Announce();
    update();
    return true;
}

void PendraWidget::saveSettings(QSettings& settings, const QString& key) const {
    // Stored as a string rather than as bytes; restoreSettings turns it back into UTF-8. As with
    // saveState, this may emit modifiedChanged.
    settings.setValue(key, QString::fromUtf8(saveState()));
}

bool PendraWidget::restoreSettings(const QSettings& settings, const QString& key) {
    return restoreSettings(settings, key, nullptr);
}

bool PendraWidget::restoreSettings(const QSettings& settings, const QString& key, QString* reason) {
    const QVariant value = settings.value(key);
    // A missing key gets its own reason; a value that is there but is no saved state is refused by
    // restoreState.
    if (!value.isValid()) {
        if (reason != nullptr) {
            *reason = QStringLiteral("no saved view under %1").arg(key);
        }
        return false;
    }
    return restoreState(value.toString().toUtf8(), reason);
}

void PendraWidget::setLegendVisible(bool visible) {
    if (visible != legendVisible_) {
        legendVisible_ = visible;
        // A repaint is enough to move the view: viewRect works out its place from legendVisible_
        // at each call.
        update();
    }
}

void PendraWidget::setForceUnit(const QString& unit) {
    forceUnit_ = unit;
    update();
}

void PendraWidget::setTorqueUnit(const QString& unit) {
    torqueUnit_ = unit;
    update();
}

QRect PendraWidget::legendRect() const {
    if (!legendVisible_) {
        return {};
    }
    const int line = fontMetrics().height();
    // The 12 pixels are 6 above the first line, 2 between the lines and 4 below, matching the
    // steps in paintLegend. With a line height of 16 the legend is 44 pixels high and its rows
    // start at 6 and 24.
    return {0, 0, width(), 2 * line + 12};
}

// Without a legend its height is 0 and the area is the whole widget. At 400 by 300 the square is
// then floor(292 / 1.1759) = 248 pixels wide, at (76, 26).
QRect PendraWidget::viewRect() const {
    const QRect legend = legendRect();
    const QRect area(0, legend.height(), width(), height() - legend.height());
    const auto frame = pendraqt::FrameCube(area);
    if (zoom_ == 1.0) {
        return {frame.dx, frame.dy, frame.size, frame.size};
    }
    // Zoomed: the same centre, the square scaled.
    const int size = std::max(1, static_cast<int>(std::lround(frame.size * zoom_)));
    // At zoom 2 a square of 248 at (76, 26) keeps its centre (200, 150) and becomes 496 wide at
    // (-48, -98). It may reach past the widget's edges.
    const QPoint centre(frame.dx + frame.size / 2, frame.dy + frame.size / 2);
    return {centre.x() - size / 2, centre.y() - size / 2, size, size};
}

void PendraWidget::setViewBackground(const QColor& colour) {
    if (colour != viewBackground_) {
        viewBackground_ = colour;
        update();
    }
}

void PendraWidget::setZoom(double zoom) {
    // NaN has to be stopped before the clamp, which would let it through because all comparisons
    // with it are false. An infinite zoom is ignored too, not clamped.
    if (!std::isfinite(zoom)) {
        return;
    }
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Compared after clamping, so turning the wheel further at a limit causes neither a repaint
    // nor a signal.
    if (zoom != zoom_) {
        zoom_ = zoom;
        update();
        Q_EMIT zoomChanged(zoom_);
    }
}

void PendraWidget::wheelEvent(QWheelEvent* event) {
    // A purely horizontal turn is not a zoom and gets Qt's default handling.
    if (event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // One notch away from the user: a quarter larger.
    setZoom(zoom_ * std::pow(1.25, event->angleDelta().y() / 120.0));
    event->accept();
}

bool PendraWidget::isModified() const {
    return site_->Control().IsModified();
}

QIcon PendraWidget::icon() {
    return pendraqt::ControlIcon();
}

QSize PendraWidget::sizeHint() const {
    // The control's default extent is taken as a size in pixels.
    const auto extent = pendra::CPendraCtrl::kDefaultExtent;
    return {extent.width, extent.height};
}

QSize PendraWidget::minimumSizeHint() const {
    return {60, 60};
}

// Draws the whole widget at each call, whatever part Qt asked for: first the background, then the
// control in its view rectangle, then the image onto the widget, and the legend last, on top.
void PendraWidget::paintEvent(QPaintEvent*) {
    surface::RasterSurface& surface = site_->Surface(width(), height());
    // Kept from the last paint, the surface starts each one as a new one
    // would: a frame leaves XOR and a transparent background behind.
    surface.SetROP2(surface::RasterOp::CopyPen);
    surface.SetBkMode(surface::BackgroundMode::Opaque);
    const QRect view = viewRect();
    // The control fills only its bounds; the frame around them gets the same
    // colour, so that the vectors' XOR colours come out the same everywhere.
    const auto background = control::TranslateColor(
        site_->AmbientBackColor().value_or(control::kDefaultAmbientBackColor));
    // Qt does not clear the widget beforehand, because of WA_OpaquePaintEvent, so this fill is
    // what removes the previous frame around the view.
    surface.FillSolidRect({0, 0, width(), height()}, background);
    pendraqt::OffsetSurface shifted(surface, view.left(), view.top());
    // The extent follows the view rectangle at each paint, so a resize, zoom or legend change
    // needs no other step to reach the control.
    site_->Control().SetExtent({view.width(), view.height()});
    site_->Control().Draw(shifted, {0, 0, view.width(), view.height()});
    QPainter painter(this);
    painter.drawImage(0, 0, surface.Image());
    if (legendVisible_) {
        // On the window's colour, whatever the view's: its text is the window's.
        if (viewBackground_.isValid()) {
            painter.fillRect(legendRect(), palette().color(QPalette::Window));
        }
        paintLegend(painter);
    }
}

// Two lines, force above torque: the colour of the vector as drawn, of the
// vector beyond its full scale, the full scale and the latest components.
void PendraWidget::paintLegend(QPainter& painter) {
    const QRect area = legendRect();
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int swatch = 22;
    painter.setPen(palette().color(QPalette::WindowText));
    // An empty unit adds nothing, not even the space: "10 N" with a unit, "10" without.
    const auto unitSuffix = [](const QString& unit) {
        return unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
    };
    struct Row {
        QColor normal;
        QColor clipped;
        QString what;
        double scale;
        QString unit;
        std::array<double, 3> latest;
        const char* names[3];
    };
    const std::array<Row, 2> rows = {{
        {QColor(255, 0, 0),
         QColor(0, 0, 0),
         tr("Force"),
         maxForce(),
         forceUnit_,
         force_,
         {"Fx", "Fy", "Fz"}},
        {QColor(0, 255, 255),
         QColor(128, 128, 128),
         tr("Torque"),
         maxTorque(),
         torqueUnit_,
         torque_,
         {"Tx", "Ty", "Tz"}},
    }};
    int y = area.top() + 6;
    for (const Row& row : rows) {
        const int middle = y + line / 2;
        int x = area.left() + 6;
        painter.fillRect(x, middle - 1, swatch, 3, row.normal);
        x += swatch + 4;
        // The arguments go in with a single arg call, so a percent sign inside a unit is not taken
        // for a placeholder. The result reads, for example, "Force (full scale 10 N)".
        const QString name =
            tr("%1 (full scale %2%3)").arg(row.what, Number(row.scale), unitSuffix(row.unit));
        painter.drawText(x, y + metrics.ascent(), name);
        x += metrics.horizontalAdvance(name) + 12;
        // Five pixels high against three for the normal colour, both centred on the text line.
        painter.fillRect(x, middle - 2, swatch, 5, row.clipped);
        x += swatch + 4;
        const QString beyond = tr("beyond full scale");
        painter.drawText(x, y + metrics.ascent(), beyond);
        x += metrics.horizontalAdvance(beyond) + 16;
        const QString latest =
            QStringLiteral("%1 %2  %3 %4  %5 %6%7")
                .arg(QLatin1String(row.names[0]), Number(row.latest[0]),
                     QLatin1String(row.names[1]), Number(row.latest[1]),
                     QLatin1String(row.names[2]), Number(row.latest[2]), unitSuffix(row.unit));
        const QRect values(x, y, area.right() - 6 - x, line);
        // Takes the room left on the line and ends at the right margin. When that is too narrow
        // the text is cut on the left, so the last component and the unit stay longest.
        painter.drawText(values, Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(latest, Qt::ElideLeft, values.width()));
        y += line + 2;
    }
}

void PendraWidget::mousePressEvent(QMouseEvent* event) {
    // Other buttons get QWidget's handling and are not sent to the control.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    site_->Control().SendPointer(control::PointerMessage::LeftButtonDown, At(event));
    // A pointer message can change the control's properties, as when a drag turns the view, so
    // signals are sent after each one.
    site_->Announce();
    event->accept();
}

void PendraWidget::mouseMoveEvent(QMouseEvent* event) {
    // Sent whichever button is down. Unless mouse tracking is turned on, Qt delivers moves only
    // while a button is held.
    site_->Control().SendPointer(control::PointerMessage::Move, At(event));
    site_->Announce();
    event->accept();
}

void PendraWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Matches mousePressEvent, so the control gets a button-up only for the button whose press it
    // was sent.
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
        // Only the properties verb becomes a menu entry, under the control's own name for it;
        // other verbs are passed over.
        if (verb.verb == control::Verb::Properties) {
            const QString name =
                QString::fromUtf8(verb.name.data(), static_cast<qsizetype>(verb.name.size()));
            menu.addAction(name + QStringLiteral("..."), this, &PendraWidget::showPropertyPage);
        }
    }
    menu.addAction(tr("&About Pendra Control..."), this, &PendraWidget::showAboutBox);
    // Blocks until the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

void PendraWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        update(); // the ambient colour changed
    }
    // The base class gets the event in either case, for its own handling of changes.
    QWidget::changeEvent(event);
}
