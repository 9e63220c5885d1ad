// The Designer plugin, loaded as Designer loads it.

#include <QDomDocument>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <gtest/gtest.h>
#include <memory>

#include "pendra_qt/pendra_widget.hpp"

namespace {

// The test follows Designer's path: load the plugin file, ask for its custom widget interface,
// read the description, then create a widget and edit it by property name. Each step needs the one
// before, so the pointers are checked with fatal assertions.
TEST(DesignerPlugin, LoadsAndCreatesTheWidget) {
    QPluginLoader loader(QStringLiteral(PENDRA_DESIGNER_PLUGIN));
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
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

    // Created without a parent, so the test owns the widget and must delete it.
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    auto* pendra = qobject_cast<PendraWidget*>(widget.get());
    ASSERT_NE(pendra, nullptr);
    // Designer's property editor lists the writable, designable properties.
    for (const char* name : {"MaxForce", "MaxTorque", "Azimuth", "Elevation", "Inclination"}) {
        const int index = pendra->metaObject()->indexOfProperty(name);
        // indexOfProperty returns -1 for an unknown name.
        ASSERT_GE(index, 0) << name;
        const QMetaProperty property = pendra->metaObject()->property(index);
        EXPECT_TRUE(property.isWritable() && property.isDesignable()) << name;
    }
    // setProperty returns true only for a declared property; an undeclared name would become a
    // dynamic property and return false.
    EXPECT_TRUE(pendra->setProperty("MaxForce", 75.0));
    EXPECT_EQ(pendra->maxForce(), 75.0);
}

} // namespace
