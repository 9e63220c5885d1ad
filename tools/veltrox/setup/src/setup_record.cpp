/*
 * Gathers what a converted HDF5 file says about its origin: attributes for its root, and a name
 * and unit for each result column. setupAttributes takes the short texts straight from the sensor
 * and the calibration, and gets the script text and the list of transforms from two local helpers.
 * Everything is read from the live objects at the moment of the call, so scripts, chosen units and
 * transforms must be applied before it for the record to show them.
 */
#include "setup_record.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "command_error.hpp"
#include "number_text.hpp"
#include <automation/variant.hpp>
#include <veltrox/tool_transform.hpp>
#include <veltrox/tool_transforms.hpp>
#include <veltrox/version.h>

namespace veltrox_cli {
namespace {

// The library's own script text: saved to a private temporary file, read
// back and removed, so that it is the very text --save-script writes.
std::string scriptText(veltrox::FTSensor& sensor) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                       "/veltrox-script-XXXXXX";
    // mkstemp fills in the X's of path in place, so path names the real file from here on. The
    // descriptor is closed at once because SaveScript takes a path, not a descriptor.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        throw CommandError("cannot make a temporary file for the set-up's script text: " + path);
    }
    ::close(fd);
    try {
        sensor.SaveScript(path);
    } catch (...) {
        ::unlink(path.c_str());
        // The temporary file is gone before the library's own error goes on to the caller
        // unchanged.
        throw;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ::unlink(path.c_str());
    return text.str();
}

std::vector<std::string> transformTexts(veltrox::Calibration& calibration) {
    std::vector<std::string> texts;
    if (calibration.NumAxes() != 6) {
        return texts; // only six-axis calibrations have tool transforms
    }
    automation::ComPtr<veltrox::ToolTransforms> transforms = calibration.ToolTransforms();
    // The collection counts from 1, so the last index is Count() itself.
    for (std::int32_t i = 1; i <= transforms->Count(); ++i) {
        automation::ComPtr<veltrox::ToolTransform> t =
            transforms->Item(automation::Variant::fromInt32(i));
        texts.push_back(t->Axis() + "=" + numberText(t->Value()) + " " + t->Units());
    }
    return texts;
}

} // namespace

hdf5file::RootAttributes setupAttributes(veltrox::FTSensor& sensor,
                                         veltrox::Calibration& calibration) {
    hdf5file::RootAttributes root;
    root.texts = {
        {kSerialAttribute, sensor.Serial()},
        {kPartNumberAttribute, calibration.PartNumber()},
        {kForceUnitsAttribute, calibration.ForceUnits()},
        {kTorqueUnitsAttribute, calibration.TorqueUnits()},
        {kScriptAttribute, scriptText(sensor)},
        {kVersionAttribute, VELTROX_VERSION},
    };
    root.lists = {{kTransformsAttribute, transformTexts(calibration)}};
    return root;
}

std::vector<hdf5file::Column> axisColumns(veltrox::Calibration& calibration) {
    std::vector<hdf5file::Column> columns;
    const std::int16_t axes = calibration.NumAxes();
    for (std::int16_t i = 1; i <= axes; ++i) {
        const std::string name = calibration.AxisName(automation::Variant::fromInt32(i));
        // Fx takes the force units and Tz the torque units. The test for an empty name comes first
        // because front() on an empty string is undefined.
        const bool force = !name.empty() && name.front() == 'F';
        columns.push_back({name, force ? calibration.ForceUnits() : calibration.TorqueUnits()});
    }
    return columns;
}

} // namespace veltrox_cli
