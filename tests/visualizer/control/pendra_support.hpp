// Helpers of the Pendra suites: a control in a recording site, and the
// vector lines of a recorded frame.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <automation/com_ptr.hpp>

#include "pendra/pendra_ctrl.hpp"
#include "recording_site.hpp"
#include "surface/recording_surface.hpp"

namespace pendra_support {

// One vector of a frame: the pen made for it and the line drawn with it.
struct VectorLine {
    surface::call::CreatePen pen;
    surface::call::LineTo line;
};

// The lines drawn after the frame switched to XOR: force first, then torque
// (a vector the scene leaves out has no pen and no line).
inline std::vector<VectorLine> vectorLines(const surface::RecordingSurface& surface) {
    std::vector<VectorLine> lines;
    bool xor_ = false;
    std::optional<surface::call::CreatePen> pen;
    for (const surface::Call& c : surface.Calls()) {
        if (const auto* rop = std::get_if<surface::call::SetROP2>(&c)) {
            xor_ = rop->op == surface::RasterOp::XorPen;
        } else if (const auto* created = std::get_if<surface::call::CreatePen>(&c);
                   created && xor_) {
            pen = *created;
        } else if (const auto* line = std::get_if<surface::call::LineTo>(&c); line && pen) {
            lines.push_back({*pen, *line});
            pen.reset();
        }
    }
    return lines;
}

// A control made as a container makes a new one, then placed in a site that
// records its requests from here on.
class InSite : public ::testing::Test {
protected:
    InSite() {
        control->SetClientSite(&site);
        site.clear();
    }
    ~InSite() override { control->SetClientSite(nullptr); }

    // One frame of the control on a recording surface.
    surface::RecordingSurface draw(const surface::Rect& bounds = {0, 0, 200, 200},
                                   bool optimized = false) {
        surface::RecordingSurface surface;
        control->Draw(surface, bounds, optimized);
        return surface;
    }

    testing_support::RecordingSite site;
    automation::ComPtr<pendra::CPendraCtrl> control = pendra::CPendraCtrl::CreateInstance();
};

} // namespace pendra_support
