// The suites that draw text or show widgets run in one QApplication on the
// offscreen platform: no display is needed, and what they paint goes into
// images the tests read.  Linked in as the object library gui_test_environment.

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class GuiEnvironment : public testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[6] = "tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const gui =
    testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
