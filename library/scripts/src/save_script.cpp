// The text of a script file: a sensor's set-up (FTSensor.SaveScript).
#include <optional>
#include <string>
#include <utility>

#include <automation/convert.hpp>
#include <veltrox/calibrations.hpp>

#include "errors.hpp"
#include "script_text.hpp"
#include "scripts.hpp"

namespace veltrox {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Appends text as it stands, so callers must have escaped any value inside it.
void line(std::string& out, int tabs, std::string_view text) {
    out.append(static_cast<std::size_t>(tabs), '\t');
    out.append(text);
    out.append(kLineEnd);
}

// A value that cannot be written so that it replays to the same set-up fails
// the save before any file is touched.
std::string writable(std::optional<std::string> text) {
    if (!text) {
        raise(Failure::SaveScriptFile);
    }
    return std::move(*text);
}

// Only value is escaped; name must already be a valid element name. The line is put together apart
// from out, so a value that cannot be written raises before any of it is appended.
void element(std::string& out, int tabs, std::string_view name, std::string_view value) {
    std::string text;
    text.append("<").append(name).append(">");
    text.append(writable(scripts::EscapeText(value)));
    text.append("</").append(name).append(">");
    line(out, tabs, text);
}

} // namespace

std::string scripts::ScriptText(std::string_view calFilePath, Calibrations& calibrations) {
    std::string out;
    line(out, 0, R"(<?xml version="1.0" encoding="utf-8"?>)");
    line(out, 0, "<FTScript>");
    // Comes first because the replay works in document order: the calibration file must be loaded
    // before elements select its calibrations by index.
    element(out, 1, "CalFilePath", calFilePath);

    const std::int16_t n =
        automation::toInt16(automation::Variant::fromDouble(calibrations.Count()));
    // Item counts from 1, and the same number is written as Index, which the replay hands back to
    // Item. With a count of 0 the script holds CalFilePath alone.
    for (std::int16_t i = 1; i <= n; ++i) {
        const automation::ComPtr<Calibration> calibration =
            calibrations.Item(automation::Variant::fromInt16(i));
        line(out, 1, "<WithCalibration Index=\"" + std::to_string(i) + "\">");
        // The units and the temperature compensation precede the transforms, so the replay has set
        // them by the time it calls Add.
        element(out, 2, "TorqueUnits", calibration->TorqueUnits());
        element(out, 2, "AngleUnits", calibration->AngleUnits());
        element(out, 2, "ForceUnits", calibration->ForceUnits());
        element(out, 2, "DistUnits", calibration->DistUnits());
        element(out, 2, "TempCompEnabled", calibration->TempCompEnabled() ? "True" : "False");
        const automation::ComPtr<veltrox::ToolTransforms> transforms =
            calibration->ToolTransforms();
        const std::int32_t count = transforms->Count();
        for (std::int32_t t = 1; t <= count; ++t) {
            const automation::ComPtr<ToolTransform> transform =
                transforms->Item(automation::Variant::fromInt32(t));
            std::string text = "<AddTransform Axis=\"";
            text.append(writable(scripts::EscapeAttribute(transform->Axis())));
            text.append("\" Units=\"");
            text.append(writable(scripts::EscapeAttribute(transform->Units())));
            text.append("\">");
            // Digits may be lost, but the text must be stable: 0.30000000000000004 is cut to 15
            // digits, 0.3, which reads back and is written as 0.3 again, so it passes.
            text.append(writable(scripts::ValueText(transform->Value())));
            text.append("</AddTransform>");
            line(out, 2, text);
        }
        line(out, 1, "</WithCalibration>");
    }
    line(out, 0, "</FTScript>");
    return out;
}

} // namespace veltrox
