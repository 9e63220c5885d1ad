// The root object: one transducer system described by one calibration file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <automation/dispatch.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

class VELTROX_API FTSensor final : public automation::DispatchObject<FTSensor> {
public:
    static const automation::InterfaceDesc& Interface();

    FTSensor();

    std::string CalFilePath() const;
    // Loads the calibration file at path.  A failed load leaves the sensor
    // exactly as it was.
    void LetCalFilePath(std::string_view path);
    std::int16_t NumChannels() const;
    std::string Serial() const;
    std::string BodyStyle() const;
    std::string Family() const;
    automation::ComPtr<veltrox::Calibrations> Calibrations();
    std::string Version() const;
    void LoadScript(std::string_view scriptPath);
    void SaveScript(std::string_view scriptPath);

    // Raises errNoCalFile while no calibration file is loaded.
    void CheckLoaded() const;

private:
    friend class automation::DispatchObject<FTSensor>;
    ~FTSensor();

    automation::ComPtr<veltrox::Calibrations> calibrations_;
    std::string serial_;
    std::string bodyStyle_;
    std::string family_;
    std::string numGages_;
    std::string calFilePath_;
};

} // namespace veltrox
