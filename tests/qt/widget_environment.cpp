// Widget tests run in a QApplication on the offscreen platform: no display
// is needed, and widgets render into images the tests read.

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WidgetEnvironment : public testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "qt_widget_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const widgets =
    testing::AddGlobalTestEnvironment(new WidgetEnvironment);

} // namespace
