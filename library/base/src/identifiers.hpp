// The identifiers of the conversion library's type library, classes and
// interfaces, and the module's object count.
#pragma once

#include <automation/dispatch.hpp>
#include <automation/guid.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

// Being constexpr, each identifier is parsed at compile time, and inline makes it one object
// across all sources that include this header. Clients and registrations hold these values, so
// changing one cuts them off.
inline constexpr automation::Guid kLibId =
    automation::Guid::parse("c2127a39-0abe-4b3f-9331-5e766611b855");
// The version comes from the C header, so C and C++ users see the same numbers.
inline constexpr std::uint16_t kLibMajor = VELTROX_TYPELIB_MAJOR;
inline constexpr std::uint16_t kLibMinor = VELTROX_TYPELIB_MINOR;

// A class identifier selects what to create, an interface identifier what to ask an object for.
// Both have type Guid, so the compiler does not notice a swap.
inline constexpr automation::Guid kClsidFTSensor =
    automation::Guid::parse("abd70618-f19d-479e-a455-63e13905c42f");
inline constexpr automation::Guid kIidFTSensor =
    automation::Guid::parse("10c9199d-0d48-433c-a8b0-f59c5ebcd4c1");
inline constexpr automation::Guid kClsidCalibrations =
    automation::Guid::parse("707a4129-40cc-4a26-ab42-a49a418600fe");
inline constexpr automation::Guid kIidCalibrations =
    automation::Guid::parse("ac1335f8-6b21-41dc-bff0-66f6b392068b");
// Differs by one letter from the plural constant above; check which one is meant when using
// either.
inline constexpr automation::Guid kClsidCalibration =
    automation::Guid::parse("8bc5aedc-3bf9-4751-9e6b-9d72f4d311a4");
inline constexpr automation::Guid kIidCalibration =
    automation::Guid::parse("6ee03dd6-1d50-4ef7-8964-0f3e25208870");
inline constexpr automation::Guid kClsidToolTransforms =
    automation::Guid::parse("26899aa9-b74d-4995-ba61-83a0183949c0");
inline constexpr automation::Guid kIidToolTransforms =
    automation::Guid::parse("3d0db15e-13bd-4ca7-8fa7-1a02bd2f72d9");
inline constexpr automation::Guid kClsidToolTransform =
    automation::Guid::parse("2ab5384a-448b-4224-835c-0fdb63ebe98b");
inline constexpr automation::Guid kIidToolTransform =
    automation::Guid::parse("ca7563dc-dba0-477c-ade5-fdc8150b4e4e");
inline constexpr automation::Guid kErrorConstantsId =
    automation::Guid::parse("22fe341e-2aa9-423a-850e-9ec5a3dd067f");
inline constexpr automation::Guid kCalibrationAliasId =
    automation::Guid::parse("292c954c-9b0c-4ae6-b296-6a8f0b7568d6");

inline constexpr const char* kProgIdFTSensor = VELTROX_PROGID_FTSENSOR;

// Live objects of this library and server locks.
automation::ModuleCounter& Module();

} // namespace veltrox

// The C++ views of the dual interfaces (veltrox.h) carry the identifiers above.
template <>
inline constexpr automation::Guid automation::interfaceId<VELTROX_FTSensor> = veltrox::kIidFTSensor;
// A specialization must be declared before the first use that would instantiate the primary
// template, so code that asks for interfaceId of these types needs this header first.
template <>
inline constexpr automation::Guid automation::interfaceId<VELTROX_Calibrations> =
    veltrox::kIidCalibrations;
template <>
inline constexpr automation::Guid automation::interfaceId<VELTROX_Calibration> =
    veltrox::kIidCalibration;
template <>
inline constexpr automation::Guid automation::interfaceId<VELTROX_ToolTransforms> =
    veltrox::kIidToolTransforms;
// Each interface type must be paired with its own identifier: a wrong pair still compiles, but a
// query would then ask for one interface and treat the pointer as another.
template <>
inline constexpr automation::Guid automation::interfaceId<VELTROX_ToolTransform> =
    veltrox::kIidToolTransform;
