// A C++ host of the installed visualizer control: places a control in a site
// of its own, draws it on a surface of its own, saves and restores its state,
// and creates one by programmatic identifier after registering the installed
// library (into the registry named by AUTOMATION_REGISTRY), then unregisters.
// Prints one line per check; exit status 0 when all passed.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <automation/abi.h>
#include <automation/com_ptr.hpp>

#include "control/site.hpp"
#include "pendra/pendra.h"
#include "pendra/pendra_ctrl.hpp"
#include "surface/surface.hpp"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what);
    failures += ok ? 0 : 1;
}

class Site final : public control::ControlSite {
public:
    int invalidations = 0;
    int dialogs = 0;
    std::optional<control::OleColor> AmbientBackColor() override { return 0x00204060; }
    void InvalidateControl(bool) override { ++invalidations; }
    void SetCapture() override {}
    void ReleaseCapture() override {}
    void SetModifiedFlag(bool) override {}
    void ShowModalDialog(const control::DialogTemplate&) override { ++dialogs; }
    void ShowPropertyPages(std::string_view, std::span<const control::PropertyPageRef>) override {}
};

// Counts what a frame draws (twelve cube edges, six half-axes, two vectors).
class CountingSurface final : public surface::Surface {
public:
    int lines = 0;
    surface::ColorRef filled = 0xdeadbeef;
    surface::PenHandle CreatePen(surface::PenStyle, int, surface::ColorRef) override {
        return static_cast<surface::PenHandle>(++pens_);
    }
    surface::PenHandle SelectObject(surface::PenHandle) override {
        return surface::PenHandle::Null;
    }
    void ReleasePen(surface::PenHandle) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override { ++lines; }
    void TextOut(int, int, std::string_view) override {}
    surface::BackgroundMode SetBkMode(surface::BackgroundMode mode) override { return mode; }
    surface::RasterOp SetROP2(surface::RasterOp op) override { return op; }
    void FillSolidRect(const surface::Rect&, surface::ColorRef colour) override { filled = colour; }

private:
    std::uint32_t pens_ = 0;
};

} // namespace

int main() {
    Site site;
    {
        auto control = pendra::CPendraCtrl::CreateInstance();
        control->SetClientSite(&site);
        control->setForceVector(3, 4, 5);
        CountingSurface surface;
        control->Draw(surface, {0, 0, 120, 90});
        check(site.invalidations == 1 && surface.lines == 20 && surface.filled == 0x204060,
              "draws in a site of the host");
        control->AboutBox();
        check(site.dialogs == 1, "AboutBox asks the site");
        control->LetElevation(33);
        control::PropertyBag bag;
        control->Save(bag);
        auto restored = automation::make<pendra::CPendraCtrl>();
        restored->Load(control::PropertyBag::FromText(bag.ToText()));
        check(restored->Elevation() == 33 && restored->MaxForce() == 20, "saved state restores");
        control->SetClientSite(nullptr);
    }
    check(DllRegisterServer() == S_OK, "DllRegisterServer");
    IDispatch* created = nullptr;
    check(CreateObjectFromProgIDUtf8(PENDRA_PROGID_CONTROL, IID_IDispatch,
                                     reinterpret_cast<void**>(&created)) == S_OK &&
              created,
          "created " PENDRA_PROGID_CONTROL);
    if (created) {
        created->Release();
    }
    check(DllUnregisterServer() == S_OK, "DllUnregisterServer");
    check(DllCanUnloadNow() == S_OK, "DllCanUnloadNow");
    return failures ? 1 : 0;
}
