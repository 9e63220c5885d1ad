// Loads arbitrary bytes as a calibration file and, when the load succeeds,
// reads back everything the file set and converts a sample with it; a load
// that fails must leave its cause.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include <automation/com_ptr.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>

namespace {

// Calls that may be refused go through Attempt. NumAxes and Description stand outside it, so a
// loaded calibration is expected to answer both.
void ExerciseCalibration(veltrox::Calibration& calibration, int channels) {
    fuzzing::Attempt([&] {
        (void)calibration.CalDate();
        (void)calibration.PartNumber();
        (void)calibration.OutputMode();
        (void)calibration.OutputRange();
        (void)calibration.TempCompAvailable();
    });
    const std::int16_t axes = calibration.NumAxes();
    // A negative axis count converts to a huge size and so fails here too.
    if (calibration.Description().axes.size() != static_cast<std::size_t>(axes)) {
        fuzzing::Fail("the description holds another number of axes");
    }
    // Runs past the axis count on purpose: 6 axes give the indexes 0 to 7.
    for (std::int16_t i = 0; i <= axes + 1; ++i) {
        const auto index = automation::Variant::fromInt16(i);
        fuzzing::Attempt([&] { (void)calibration.AxisName(index); });
        fuzzing::Attempt([&] { (void)calibration.AxisMaxLoad(index); });
    }
    fuzzing::Attempt([&] { (void)calibration.GetMatrix(); });
    // One value more than the channels, so 6 channels give 7 volts and the vector is never empty.
    const std::vector<double> volts(static_cast<std::size_t>(channels > 0 ? channels : 0) + 1,
                                    0.25);
    std::vector<double> ft(static_cast<std::size_t>(axes > 0 ? axes : 0));
    fuzzing::Attempt([&] { calibration.ConvertToFT(volts, ft); });
    // The second conversion runs only when compensation could be switched on, which takes the same
    // volts through both settings.
    if (fuzzing::Attempt([&] { calibration.LetTempCompEnabled(true); })) {
        fuzzing::Attempt([&] { calibration.ConvertToFT(volts, ft); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so one scratch file serves every run; it must be written before the sensor loads it.
    static const fuzzing::ScratchFile file("calibration.xml");
    file.Write(data, size);
    auto sensor = automation::make<veltrox::FTSensor>();
    if (!fuzzing::Attempt([&] { sensor->LetCalFilePath(file.Path()); })) {
        if (!sensor->LoadFailureCause() || sensor->LoadFailureCause()->problem.empty()) {
            fuzzing::Fail("a failed load leaves no cause");
        }
        // A refused file is an ordinary outcome, and there is nothing to read back.
        return 0;
    }
    // The sensor is new in each run, so a cause found here cannot come from an earlier input.
    if (sensor->LoadFailureCause()) {
        fuzzing::Fail("a successful load leaves a cause");
    }
    fuzzing::Attempt([&] {
        (void)sensor->Serial();
        (void)sensor->BodyStyle();
        (void)sensor->Family();
    });
    const std::int16_t channels = sensor->NumChannels();
    auto calibrations = sensor->Calibrations();
    const double count = calibrations->Count();
    // Items are numbered from 1, so the count itself is the last index.
    for (std::int32_t i = 1; i <= static_cast<std::int32_t>(count); ++i) {
        ExerciseCalibration(*calibrations->Item(i), channels);
    }
    return 0;
}
