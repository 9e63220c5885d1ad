/*
 * Describes PendraWidget to Qt Designer and creates instances of it on request. Designer gets
 * fixed answers for the name, group and help texts, while domXml builds the XML of a newly dropped
 * widget from the control's own property table, so defaults and tooltips follow that table. The
 * class name PendraWidget stands in name, in createWidget and twice in the XML, and these have to
 * agree.
 */
#include "pendra_designer_plugin.hpp"

#include "pendra/pendra_ctrl.hpp"
#include "pendra_qt/pendra_widget.hpp"

PendraDesignerPlugin::PendraDesignerPlugin(QObject* parent) : QObject(parent) {}

QString PendraDesignerPlugin::name() const {
    return QStringLiteral("PendraWidget");
}

QString PendraDesignerPlugin::group() const {
    return QStringLiteral("Pendra");
}

QString PendraDesignerPlugin::toolTip() const {
    return QStringLiteral("Pendra Control: force and torque vectors in a turnable 3-D view");
}

QString PendraDesignerPlugin::whatsThis() const {
    return QStringLiteral(
        "Shows a force vector (red) and a torque vector (cyan) inside a full-scale cube. "
        "Connect a data source to setForceVector and setTorqueVector; MaxForce and MaxTorque "
        "set the full scales, Azimuth, Elevation and Inclination the view, which the user "
        "turns by dragging with the left mouse button.");
}

QString PendraDesignerPlugin::includeFile() const {
    // Code generated from a form includes the widget by this path, so it must resolve in the
    // projects that use such forms.
    return QStringLiteral("pendra_qt/pendra_widget.hpp");
}

QIcon PendraDesignerPlugin::icon() const {
    return PendraWidget::icon();
}

bool PendraDesignerPlugin::isContainer() const {
    return false;
}

QWidget* PendraDesignerPlugin::createWidget(QWidget* parent) {
    return new PendraWidget(parent);
}

bool PendraDesignerPlugin::isInitialized() const {
    return initialized_;
}

void PendraDesignerPlugin::initialize(QDesignerFormEditorInterface*) {
    // No set-up is needed; the flag only lets isInitialized report that this call has come.
    initialized_ = true;
}

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The form entry: the control's five properties at their defaults, and for
// each a tooltip in the property editor with its meaning, unit and range,
// all from the control's own description of them.
QString PendraDesignerPlugin::domXml() const {
    QString properties;
    QString tooltips;
    for (const auto& property : pendra::CPendraCtrl::Properties()) {
        const QString name = Text(property.name);
        // Seventeen significant digits carry a double through text and back unchanged: 0.1 is
        // written as 0.10000000000000001.
        properties += QStringLiteral("  <property name=\"%1\"><double>%2</double></property>\n")
                          .arg(name, QString::number(property.defaultValue, 'g', 17));
        // Description, unit and range are escaped because they become XML text, where a bare < or
        // & would break the document.
        tooltips +=
            QStringLiteral("    <tooltip name=\"%1\">%2 [%3]; %4; default %5</tooltip>\n")
                .arg(name, Text(property.description).toHtmlEscaped(),
                     Text(property.unit).toHtmlEscaped(), Text(property.range).toHtmlEscaped(),
                     QString::number(property.defaultValue, 'g', 17));
    }
    // The two-argument arg fills both places in one pass, so a percent sign followed by a digit
    // inside an inserted tooltip is not taken for another place.
    return QStringLiteral(R"(<ui language="c++">
 <widget class="PendraWidget" name="pendraWidget">
  <property name="geometry">
   <rect><x>0</x><y>0</y><width>240</width><height>240</height></rect>
  </property>
  <property name="toolTip"><string>Force and torque vectors</string></property>
%1 </widget>
 <customwidgets>
  <customwidget>
   <class>PendraWidget</class>
   <propertyspecifications>
%2   </propertyspecifications>
  </customwidget>
 </customwidgets>
</ui>
)")
        .arg(properties, tooltips);
}
