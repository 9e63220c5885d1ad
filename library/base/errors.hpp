// The library's error numbers and messages, and the guard of its four guarded operations.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <automation/error.hpp>

namespace veltrox {

// The error numbers a host sees (0x80040000 plus 513 to 528).
enum ErrorConstants : std::int32_t {
    errUnknown = static_cast<std::int32_t>(0x80040201),
    errLoadCalFile = static_cast<std::int32_t>(0x80040202),
    errParseCalFile = static_cast<std::int32_t>(0x80040203),
    errNoCalFile = static_cast<std::int32_t>(0x80040204),
    errBadCalName = static_cast<std::int32_t>(0x80040205),
    errBadUnits = static_cast<std::int32_t>(0x80040206),
    errBadTT = static_cast<std::int32_t>(0x80040207),
    errBadTTIndex = static_cast<std::int32_t>(0x80040208),
    errNoTTAllowed = static_cast<std::int32_t>(0x80040209),
    errNoTCAllowed = static_cast<std::int32_t>(0x8004020A),
    errBadAxisName = static_cast<std::int32_t>(0x8004020B),
    errBadVoltages = static_cast<std::int32_t>(0x8004020C),
    errLoadScriptFile = static_cast<std::int32_t>(0x8004020D),
    errParseScriptFile = static_cast<std::int32_t>(0x8004020E),
    errSaveScriptFile = static_cast<std::int32_t>(0x8004020F),
    errBadChannel = static_cast<std::int32_t>(0x80040210),
};

// Every error of the library carries this source.
inline constexpr std::string_view kErrorSource = "F/T Module";

struct ErrorConstantInfo {
    std::string_view name;
    ErrorConstants value;
};
// The constants in order, for the type library.
std::span<const ErrorConstantInfo> errorConstants();

// The library's failures whose message is fixed.
enum class Failure {
    LoadCalFile,        // "Cannot open the specified calibration file." 1307
    ParseCalFile,       // "Error in calibration file." 1311
    NoCalFile,          // "Property read with no calibration file in memory." 1308
    BadCalName,         // "Bad calibration name or index out of range." 1302
    BadTTAxis,          // "Tool transform axis must be Dx, Dy, Dz, Rx, Ry, or Rz." 1303
    BadTTCount,         // "Tool transform array must contain 6 elements." 1303
    BadTTNotNumeric,    // "Tool transform array elements must be numeric." 1303
    BadTTIndex,         // "Tool transform index out of range." 1304
    NoTTAllowed,        // "Tool Transform feature is not allowed on this transducer." 1310
    NoTCAllowed,        // "Temperature compensation is not available on this calibration." 1309
    BadAxisName,        // "Bad axis name or index out of range." 1301
    VoltagesNotNumeric, // "Voltage values must be numeric." 1306
    LoadScriptFile,     // "Cannot open the specified script file." 1313
    ParseScriptFile,    // "Error in script file." 1314
    SaveScriptFile,     // "Could not save script file." 1315
    MatrixSizes,        // errUnknown "Internal error." (no help context)
};

enum class UnitKind { Force, Torque, Distance, Angle };

automation::Error makeError(Failure failure);
[[noreturn]] void raise(Failure failure);
// errParseCalFile "Calibration file is missing a required attribute: " element "/@" attribute.
[[noreturn]] void raiseMissingAttribute(std::string_view element, std::string_view attribute);
// errBadUnits "Unknown force units: " name (and torque, distance, angle).
[[noreturn]] void raiseBadUnits(UnitKind kind, std::string_view name);
// errBadVoltages: expected " voltage channels expected." 1306
[[noreturn]] void raiseVoltageCount(long expected);
// errBadChannel "Channel index must be 0 to " last "." 1316
[[noreturn]] void raiseBadChannel(long last);

// The translation of the guarded operations: the library's own errors pass
// unchanged, any other failure becomes errUnknown "Internal error: " + its
// description, help context 1312.
const automation::GuardPolicy& guardPolicy();

template <class Body>
decltype(auto) Guard(Body&& body) {
    return automation::guarded(guardPolicy(), std::forward<Body>(body));
}

} // namespace veltrox
