// Replaying a script file element by element through the same public members
// a host would call (FTSensor.LoadScript).
#include <string>

#include <automation/convert.hpp>
#include <veltrox/calibrations.hpp>

#include "errors.hpp"
#include "scripts.hpp"
#include "value_reading.hpp"
#include "xmldoc/document.hpp"

namespace veltrox {
namespace {

// The local name leaves out a namespace prefix, so x:ForceUnits matches too, while the exact
// comparison turns down forceunits. A node that is no element never matches and so ends in the
// callers' parse error.
bool isElementNamed(const xmldoc::Node& node, std::string_view name) {
    return node.isElement() && node.localName() == name;
}

// Applies one WithCalibration element.  The calibration is looked up again for
// every child, so an index that selects nothing fails only at a child element.
void applyWithCalibration(const scripts::ScriptTarget& target, const xmldoc::Node& element) {
    // Converted ahead of the loop, so an Index that does not convert fails even when the element
    // has no children.
    const std::int16_t index =
        automation::textToInt16(mdlPublic::ReadAttribute(element, "Index", true, ""));
    const auto calibration = [&] {
        return target.calibrations()->Item(automation::Variant::fromInt16(index));
    };
    for (const xmldoc::Node& child : element.children()) {
        if (isElementNamed(child, "ForceUnits")) {
            calibration()->LetForceUnits(child.text());
        } else if (isElementNamed(child, "TorqueUnits")) {
            calibration()->LetTorqueUnits(child.text());
        } else if (isElementNamed(child, "DistUnits")) {
            calibration()->LetDistUnits(child.text());
        } else if (isElementNamed(child, "AngleUnits")) {
            calibration()->LetAngleUnits(child.text());
        } else if (isElementNamed(child, "TempCompEnabled")) {
            // The lookup comes before the text is converted, so a bad index is reported ahead of a
            // bad boolean.
            const automation::ComPtr<Calibration> c = calibration();
            c->LetTempCompEnabled(automation::textToBool(child.text()));
        } else if (isElementNamed(child, "AddTransform")) {
            // Here the attributes and the number are read before the lookup, so their errors come
            // first. Transforms the calibration already holds are not removed.
            const std::string axis = mdlPublic::ReadAttribute(child, "Axis", true, "");
            const std::string units = mdlPublic::ReadAttribute(child, "Units", false, "");
            const double value = mdlPublic::ReadNumber(child.text());
            const automation::ComPtr<Calibration> c = calibration();
            c->ToolTransforms()->Add(axis, value, units);
        } else {
            raise(Failure::ParseScriptFile);
        }
    }
}

} // namespace

void scripts::ReplayScript(std::string_view scriptPath, const ScriptTarget& target) {
    Guard([&] {
        xmldoc::Document document;
        // A false from load, whatever its cause, ends the replay before any element has been
        // applied.
        if (!document.load(std::string(scriptPath))) {
            raise(Failure::LoadScriptFile);
        }
        const std::optional<xmldoc::Node> root = document.root();
        if (!root || root->localName() != "FTScript") {
            raise(Failure::ParseScriptFile);
        }
        // Elements take effect as they are met, with no rollback: if the third raises, the first
        // two stay applied.
        for (const xmldoc::Node& child : root->children()) {
            if (isElementNamed(child, "CalFilePath")) {
                // For an FTSensor, a successful load puts a new collection in place of the old
                // one, so WithCalibration elements standing earlier in the script do not affect
                // the new calibrations.
                target.letCalFilePath(child.text());
            } else if (isElementNamed(child, "WithCalibration")) {
                applyWithCalibration(target, child);
            } else {
                raise(Failure::ParseScriptFile);
            }
        }
    });
}

} // namespace veltrox
