// The Designer plugin, loaded as Designer loads it.

#include <QDomDocument>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <gtest/gtest.h>
#include <memory>

#include "pendra/pendra_ctrl.hpp"
#include "pendra_qt/pendra_widget.hpp"

namespace {

TEST(DesignerPlugin, LoadsAndCreatesTheWidget) {
    QPluginLoader loader(QStringLiteral(PENDRA_DESIGNER_PLUGIN));
    // instance() loads the library if needed and returns its root object, or null when that fails,
    // with the reason in errorString(). The object belongs to the loader, so the test does not
    // delete it.
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
    // The cast goes by the interface's declared identifier and gives null when the plugin's class
    // does not announce that interface to Qt.
    auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(instance);
    ASSERT_NE(plugin, nullptr);

    EXPECT_EQ(plugin->name(), "PendraWidget");
    EXPECT_EQ(plugin->group(), "Pendra");
    EXPECT_FALSE(plugin->icon().isNull());
    EXPECT_FALSE(plugin->isContainer());
    EXPECT_EQ(plugin->includeFile(), "pendra_qt/pendra_widget.hpp");
    QDomDocument dom;
    ASSERT_TRUE(dom.setContent(plugin->domXml()));
    EXPECT_EQ(dom.documentElement().firstChildElement("widget").attribute("class"), "PendraWidget");
    // Each of the control's properties: its default on the form, and a
    // tooltip in the property editor that gives its unit and range.
    const QDomElement widgetElement = dom.documentElement().firstChildElement("widget");
    const QDomElement specifications = dom.documentElement()
                                           .firstChildElement("customwidgets")
                                           .firstChildElement("customwidget")
                                           .firstChildElement("propertyspecifications");
    // The control's own property list drives the check, so a property added there must also get a
    // default and a tooltip in the plugin's XML.
    for (const auto& p : pendra::CPendraCtrl::Properties()) {
        // The length is passed along because the data of a string view need not end in a zero
        // byte.
        const QString name =
            QString::fromUtf8(p.name.data(), static_cast<qsizetype>(p.name.size()));
        QString value;
        for (auto e = widgetElement.firstChildElement("property"); !e.isNull();
             e = e.nextSiblingElement("property")) {
            if (e.attribute("name") == name) {
                value = e.firstChildElement("double").text();
            }
        }
        EXPECT_EQ(value.toDouble(), p.defaultValue) << name.toStdString();
        QString tip;
        // The tooltips stand side by side under propertyspecifications, apart from the values on
        // the widget element, and are matched by their name attribute. A property without one
        // leaves tip empty.
        for (auto e = specifications.firstChildElement("tooltip"); !e.isNull();
             e = e.nextSiblingElement("tooltip")) {
            if (e.attribute("name") == name) {
                tip = e.text();
            }
        }
        EXPECT_TRUE(
            tip.contains(QString::fromUtf8(p.unit.data(), static_cast<qsizetype>(p.unit.size()))))
            << name.toStdString() << ": " << tip.toStdString();
        EXPECT_TRUE(
            tip.contains(QString::fromUtf8(p.range.data(), static_cast<qsizetype>(p.range.size()))))
            << tip.toStdString();
    }

    // Created without a parent, the widget belongs to the caller, and the unique_ptr deletes it.
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    auto* pendra = qobject_cast<PendraWidget*>(widget.get());
    ASSERT_NE(pendra, nullptr);
    // Designer's property editor lists the writable, designable properties.
    for (const auto& p : pendra::CPendraCtrl::Properties()) {
        const std::string name(p.name);
        const int index = pendra->metaObject()->indexOfProperty(name.c_str());
        // An index of -1 means that the widget declares no such property; the test stops here
        // because the lookup below needs a valid index.
        ASSERT_GE(index, 0) << name;
        const QMetaProperty property = pendra->metaObject()->property(index);
        EXPECT_TRUE(property.isWritable() && property.isDesignable()) << name;
    }
    // setProperty returns true only for a property declared in the class; an unknown name would be
    // stored as a dynamic property and give false. Reading it back through maxForce() shows that
    // the value reached the widget.
    EXPECT_TRUE(pendra->setProperty("MaxForce", 75.0));
    EXPECT_EQ(pendra->maxForce(), 75.0);
}

} // namespace
