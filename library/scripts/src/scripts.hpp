// Script files: a sensor's set-up saved as text, and replayed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <automation/com_ptr.hpp>
#include <veltrox/calibrations.hpp>

namespace veltrox::scripts {

// The text of a script file for a set-up: the calibration file's path, then
// for each calibration in order its units, its temperature compensation and
// its tool transforms (their properties read in a fixed order).
std::string ScriptText(std::string_view calFilePath, Calibrations& calibrations);

// Makes text the whole content of the file at scriptPath, so that the file
// holds either its old content or all of the new (files::FileReplacement
// says how links, FIFOs, devices and files with several names are written).
// Raises errSaveScriptFile when the file cannot be created, written or closed.
void WriteScriptFile(std::string_view scriptPath, std::string_view text);

// What a replayed script sets: the sensor's calibration file, and the
// calibrations as they are when each element is replayed.
struct ScriptTarget {
    std::function<void(std::string_view)> letCalFilePath;
    std::function<automation::ComPtr<Calibrations>()> calibrations;
};

// Replays the script file at scriptPath element by element.  Raises
// errLoadScriptFile when it cannot be read, errParseScriptFile for an element
// or attribute the format does not know, and whatever the members replayed
// raise.
void ReplayScript(std::string_view scriptPath, const ScriptTarget& target);

} // namespace veltrox::scripts
