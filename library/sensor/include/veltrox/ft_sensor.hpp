// The root object: one transducer system described by one calibration file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <automation/dispatch.hpp>
#include <veltrox/calibration_description.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

class VELTROX_API FTSensor final : public automation::DispatchObject<FTSensor> {
public:
    static const automation::InterfaceDesc& Interface();

    FTSensor();

    std::string CalFilePath() const;
    // Loads the calibration file at path.  A failed load leaves the sensor
    // exactly as it was, apart from LoadFailureCause.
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

    // What the loaded file's root element says beyond the members above, as
    // the library read it (each calibration describes itself:
    // Calibration::Description).  Empty while no file is loaded.
    const SensorDescription& Description() const noexcept { return description_; }
    // Why the last load (CalFilePath let, or the one a script asks for)
    // failed: where in the file, which attribute and value, what is wrong.
    // The error the load raised is unchanged by it.  nullopt after a
    // successful load and before any.
    const std::optional<LoadFailure>& LoadFailureCause() const noexcept { return loadFailure_; }

    // The FTSensor behind an interface pointer a host holds; null when the
    // object is not an FTSensor of this library, whatever identifiers it
    // answers to.
    static automation::ComPtr<FTSensor> FromDispatch(IDispatch* object);

private:
    friend class automation::DispatchObject<FTSensor>;
    ~FTSensor();
    void* otherInterface(const automation::Guid& iid) noexcept override;

    // What QueryInterface gives for the private identifier that FromDispatch
    // asks for: a record that starts with the address of a key of this
    // library, then the sensor.
    struct IdentityRecord {
        const void* key;
        FTSensor* self;
    };

    automation::ComPtr<veltrox::Calibrations> calibrations_;
    std::string serial_;
    std::string bodyStyle_;
    std::string family_;
    std::string numGages_;
    std::string calFilePath_;
    SensorDescription description_;
    std::optional<LoadFailure> loadFailure_;
    IdentityRecord identityRecord_;
};

} // namespace veltrox
