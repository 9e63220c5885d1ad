/*
 * Reads calibration XML into plain records used to describe and check a file. readCalibrationFile
 * goes through the direct children of each Calibration element; coefficient and slope lists are
 * only counted, while attributes holding one number go through leadingNumber. A document that does
 * not load gives an empty list, the same as one without calibrations.
 */
#include "calibration_file.hpp"

#include <fast_float/fast_float.h>

#include "xmldoc/document.hpp"

namespace veltrox_cli {
namespace {

// Counts the starts of runs of non-blank characters without parsing them: "1.0  2.0" gives 2, an
// empty list 0.
std::size_t countNumbers(const std::string& list) {
    std::size_t n = 0;
    bool inside = false;
    for (char c : list) {
        const bool blank = c == ' ' || c == '\t';
        n += !blank && !inside ? 1 : 0;
        inside = !blank;
    }
    return n;
}

// The fallback serves only a missing attribute; one that is present but unreadable gives 0, so a
// scale of "x" becomes 0, not 1.
double numberAttribute(const xmldoc::Node& e, const char* name, double fallback) {
    const std::optional<std::string> text = e.attribute(name);
    return text ? leadingNumber(*text) : fallback;
}

} // namespace

double leadingNumber(const std::string& text) {
    std::string compact;
    for (char c : text) {
        if (c != ' ' && c != '\t') {
            compact += c;
        }
    }
    const char* first = compact.data();
    const char* last = compact.data() + compact.size();
    bool negative = false;
    // The sign is taken off here because from_chars refuses a leading plus. "+ 2.5 N" is compacted
    // to "+2.5N" and gives 2.5, the rest being ignored.
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    double value = 0.0;
    const fast_float::from_chars_result r = fast_float::from_chars(first, last, value);
    if (r.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::vector<FileCalibration> readCalibrationFile(const std::string& path) {
    std::vector<FileCalibration> calibrations;
    xmldoc::Document document;
    if (!document.load(path) || !document.root()) {
        return calibrations;
    }
    for (const xmldoc::Node& element : document.root()->descendantsByName("Calibration")) {
        FileCalibration c;
        for (const xmldoc::Node& child : element.children()) {
            if (!child.isElement()) {
                continue;
            }
            const std::string name = child.localName();
            if (name == "Axis") {
                FileAxis a;
                a.name = child.attribute("Name").value_or("");
                a.scale = numberAttribute(child, "scale", 1.0);
                a.values = countNumbers(child.attribute("values").value_or(""));
                a.max = numberAttribute(child, "max", 0.0);
                c.axes.push_back(a);
            } else if (name == "BasicTransform") {
                for (const char* axis : {"Dx", "Dy", "Dz", "Rx", "Ry", "Rz"}) {
                    const double v = numberAttribute(child, axis, 0.0);
                    if (v != 0.0) {
                        c.builtIn.push_back({axis, v});
                    }
                }
            } else if (name == "BiasSlope") {
                c.biasSlopes = countNumbers(child.attribute("values").value_or(""));
            } else if (name == "GainSlope") {
                c.gainSlopes = countNumbers(child.attribute("values").value_or(""));
            }
        }
        // Added even when no child was recognised, so that positions keep matching the document
        // order.
        calibrations.push_back(std::move(c));
    }
    return calibrations;
}

} // namespace veltrox_cli
