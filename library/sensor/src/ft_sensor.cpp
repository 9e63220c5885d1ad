// The root object: loading a calibration file and reporting the sensor's description.
#include <veltrox/ft_sensor.hpp>

#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <automation/convert.hpp>
#include <veltrox/version.h>

#include "calibration_internals.hpp"
#include "errors.hpp"
#include "file_reading.hpp"
#include "identifiers.hpp"
#include "scripts.hpp"
#include "value_reading.hpp"
#include "xmldoc/document.hpp"

namespace veltrox {
namespace {

// This build's version, reported by Version as major.minor.revision.
constexpr int kVersionMajor = VELTROX_VERSION_MAJOR;
constexpr int kVersionMinor = VELTROX_VERSION_MINOR;
constexpr int kVersionRevision = VELTROX_VERSION_PATCH;

// What a calibration file holds for the sensor, read in full before the
// sensor takes any of it.
struct LoadedFile {
    automation::ComPtr<Calibrations> calibrations;
    std::string serial;
    std::string bodyStyle;
    std::string family;
    std::string numGages;
    SensorDescription description;
};

// Every attribute is read through reading, which knows at each step which
// one the load works on; a failure of the document as a whole, or of its
// root, leaves its cause in failure before the library's error is raised.
LoadedFile readCalibrationFile(const std::string& location, FileReading& reading,
                               std::optional<LoadFailure>& failure) {
    xmldoc::Document document;
    if (!document.load(location)) {
        failure = reading.DocumentFailure(document.error());
        raise(Failure::LoadCalFile);
    }
    const std::optional<xmldoc::Node> root = document.root();
    if (!root || root->localName() != "FTSensor") {
        if (root) {
            failure = reading.ElementFailure(
                *root, "the root element of a calibration file must be named FTSensor");
        }
        raise(Failure::ParseCalFile);
    }

    LoadedFile file;
    file.description.line = root->line();
    file.serial = reading.Text(*root, "Serial", true, "");
    file.bodyStyle = reading.Text(*root, "BodyStyle", true, "");
    file.family = reading.Text(*root, "Family", true, "");
    file.numGages = reading.Text(*root, "NumGages", true, "");
    file.description.numGages = file.numGages;

    file.calibrations = automation::make<Calibrations>();
    std::vector<automation::ComPtr<Calibration>> loaded;
    for (const xmldoc::Node& element : root->descendantsByName("Calibration")) {
        const std::string partNumber =
            reading.Text(element, "PartNumber", true, "",
                         "the same part number as an earlier calibration (letter case aside)");
        automation::ComPtr<Calibration> calibration =
            internalsOf(file.calibrations).AddNew(partNumber);
        // Converted again for each element: a gauge count that is not a
        // number fails here, after the calibration was added.
        reading.Focus(*root, "NumGages", file.numGages, "not a whole number from -32768 to 32767");
        const std::int16_t gauges = automation::textToInt16(file.numGages);
        internalsOf(calibration).LoadFromElement(element, gauges, reading);
        loaded.push_back(std::move(calibration));
    }

    // An input range that reads exactly 10, compared as text (so 10.0,
    // 1e1 and "10 V" count too), overrides every calibration's output
    // description.
    file.description.inputRange = reading.Number(*root, "InputRange", false, "");
    if (automation::doubleToText(file.description.inputRange.value) == "10") {
        for (const automation::ComPtr<Calibration>& calibration : loaded) {
            internalsOf(calibration).SetOutputMode("True Differential");
            internalsOf(calibration).SetOutputRange(20.0);
            internalsOf(calibration).SetOutputBipolar(true);
        }
    }
    return file;
}

} // namespace

const automation::InterfaceDesc& FTSensor::Interface() {
    static const automation::InterfaceDesc desc = automation::dualInterface<VELTROX_FTSensor>({
        "_FTSensor",
        kIidFTSensor,
        "FTSensor",
        kClsidFTSensor,
        "Represents a force/torque sensor system.",
        1250,
        &Module(),
        {
            automation::get<&FTSensor::CalFilePath>("CalFilePath",
                                                    VELTROX_DISPID_FTSENSOR_CALFILEPATH),
            automation::let<&FTSensor::LetCalFilePath>("CalFilePath",
                                                       VELTROX_DISPID_FTSENSOR_CALFILEPATH),
            automation::get<&FTSensor::NumChannels>(
                "NumChannels", VELTROX_DISPID_FTSENSOR_NUMCHANNELS,
                "Returns an integer containing the number of strain gages in the transducer."),
            automation::get<&FTSensor::Serial>(
                "Serial", VELTROX_DISPID_FTSENSOR_SERIAL,
                "Returns a string containing the serial number of the transducer."),
            automation::get<&FTSensor::BodyStyle>(
                "BodyStyle", VELTROX_DISPID_FTSENSOR_BODYSTYLE,
                "Gets the bodystyle of the transducer in a string (such as \"Quarla\")."),
            automation::get<&FTSensor::Family>(
                "Family", VELTROX_DISPID_FTSENSOR_FAMILY,
                "Returns a string containing the sensor's electronics type, such as \"Analog\"."),
            automation::get<&FTSensor::Calibrations>(
                "Calibrations", VELTROX_DISPID_FTSENSOR_CALIBRATIONS,
                "Returns the sensor's calibrations in a Calibrations collection."),
            automation::get<&FTSensor::Version>("Version", VELTROX_DISPID_FTSENSOR_VERSION),
            automation::method<&FTSensor::LoadScript>("LoadScript",
                                                      VELTROX_DISPID_FTSENSOR_LOADSCRIPT,
                                                      {automation::param("ScriptPath")}),
            automation::method<&FTSensor::SaveScript>("SaveScript",
                                                      VELTROX_DISPID_FTSENSOR_SAVESCRIPT,
                                                      {automation::param("ScriptPath")}),
        },
    });
    return desc;
}

namespace {

// The identifier that only FTSensors of this library answer, with their
// private identity record.  It names no interface and is never published.
constexpr automation::Guid kIidSensorIdentity =
    automation::Guid::parse("5b0f3c2e-8d71-4a9e-b6c4-2f19e07d4a63");

// The first word of every identity record: its address is this library's own.
constexpr char kSensorIdentityKey = 0;

} // namespace

FTSensor::FTSensor()
    : calibrations_(automation::make<veltrox::Calibrations>()), identityRecord_{&kSensorIdentityKey,
                                                                                this} {}

void* FTSensor::otherInterface(const automation::Guid& iid) noexcept {
    if (iid == kIidSensorIdentity) {
        return &identityRecord_;
    }
    return DispatchObject<FTSensor>::otherInterface(iid);
}

// As Calibration::FromDispatch: every interface pointer leads to at least one
// word, so reading the answer's first word is safe whatever the object is.
automation::ComPtr<FTSensor> FTSensor::FromDispatch(IDispatch* object) {
    if (!object) {
        return nullptr;
    }
    void* answer = nullptr;
    if (FAILED(object->QueryInterface(kIidSensorIdentity.abi(), &answer)) || !answer) {
        return nullptr;
    }
    const void* key = nullptr;
    std::memcpy(&key, answer, sizeof key);
    if (key != &kSensorIdentityKey) {
        static_cast<IUnknown*>(answer)->Release();
        return nullptr;
    }
    return automation::ComPtr<FTSensor>::attach(static_cast<IdentityRecord*>(answer)->self);
}

FTSensor::~FTSensor() = default;

std::string FTSensor::CalFilePath() const {
    return calFilePath_;
}

// The file is read into new objects: the root's four attributes into locals and
// the calibrations into a new collection.  The sensor's fields are replaced
// only after the whole file has been read, so a load that fails, first or
// later, leaves the sensor exactly as it was (Calibration objects taken from
// the old collection are untouched either way).  The document lives only for
// the duration of this call.
void FTSensor::LetCalFilePath(std::string_view path) {
    std::optional<LoadFailure> failure;
    try {
        Guard([&] {
            std::string location(path);
            FileReading reading(location);
            try {
                LoadedFile file = readCalibrationFile(location, reading, failure);
                // Nothing below can fail: the sensor changes all at once.
                calibrations_ = std::move(file.calibrations);
                serial_ = std::move(file.serial);
                bodyStyle_ = std::move(file.bodyStyle);
                family_ = std::move(file.family);
                numGages_ = std::move(file.numGages);
                description_ = std::move(file.description);
                calFilePath_ = std::move(location);
            } catch (const automation::Error& error) {
                if (!failure) {
                    failure = reading.Failure(error.description());
                }
                throw;
            } catch (const std::exception& error) {
                if (!failure) {
                    failure = reading.Failure(error.what());
                }
                throw;
            }
        });
    } catch (...) {
        loadFailure_ = std::move(failure);
        throw;
    }
    loadFailure_.reset();
}

std::int16_t FTSensor::NumChannels() const {
    CheckLoaded();
    const double gauges = automation::textToDouble(numGages_);
    return automation::toInt16(automation::Variant::fromDouble(gauges + 1.0));
}

std::string FTSensor::Serial() const {
    CheckLoaded();
    return serial_;
}

std::string FTSensor::BodyStyle() const {
    CheckLoaded();
    return bodyStyle_;
}

std::string FTSensor::Family() const {
    CheckLoaded();
    return family_;
}

automation::ComPtr<veltrox::Calibrations> FTSensor::Calibrations() {
    if (!calibrations_) {
        calibrations_ = automation::make<veltrox::Calibrations>();
    }
    return calibrations_;
}

std::string FTSensor::Version() const {
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionRevision);
}

void FTSensor::LoadScript(std::string_view scriptPath) {
    scripts::ReplayScript(scriptPath, {[this](std::string_view path) { LetCalFilePath(path); },
                                       [this] { return Calibrations(); }});
}

void FTSensor::SaveScript(std::string_view scriptPath) {
    CheckLoaded();
    // The whole text is built before the file is touched.
    const std::string text = scripts::ScriptText(CalFilePath(), *Calibrations());
    scripts::WriteScriptFile(scriptPath, text);
}

void FTSensor::CheckLoaded() const {
    if (calFilePath_.empty()) {
        raise(Failure::NoCalFile);
    }
}

} // namespace veltrox
