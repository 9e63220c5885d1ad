// A container site for tests: answers with a chosen ambient colour and keeps
// every request a control makes, in order, as short readable lines.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/site.hpp"

namespace testing_support {

class RecordingSite final : public control::ControlSite {
public:
    // What AmbientBackColor answers; nullopt: the container has none.
    std::optional<control::OleColor> ambientBackColor;
    // "invalidate erase" / "invalidate", "capture", "release", "modified 1" /
    // "modified 0", "dialog <title>", "pages <caption>: <page>, <page>".
    std::vector<std::string> requests;
    // The dialogs shown, in full.
    std::vector<control::DialogTemplate> dialogs;

    std::optional<control::OleColor> AmbientBackColor() override { return ambientBackColor; }
    void InvalidateControl(bool erase) override {
        requests.push_back(erase ? "invalidate erase" : "invalidate");
    }
    void SetCapture() override { requests.push_back("capture"); }
    void ReleaseCapture() override { requests.push_back("release"); }
    void SetModifiedFlag(bool modified) override {
        requests.push_back(modified ? "modified 1" : "modified 0");
    }
    void ShowModalDialog(const control::DialogTemplate& dialog) override {
        requests.push_back("dialog " + dialog.title);
        dialogs.push_back(dialog);
    }
    void ShowPropertyPages(std::string_view caption,
                           std::span<const control::PropertyPageRef> pages) override {
        std::string line = "pages " + std::string(caption) + ":";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            line += (i ? ", " : " ") + pages[i]->Caption();
            dialogs.push_back(pages[i]->Template());
        }
        requests.push_back(line);
    }

    std::size_t count(std::string_view request) const {
        return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), request));
    }
    void clear() {
        requests.clear();
        dialogs.clear();
    }
};

} // namespace testing_support
