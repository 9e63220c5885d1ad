// The library's error numbers and messages, and the guard of its four guarded operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <automation/error.hpp>
#include <veltrox/unit_kind.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

// The names of the error numbers a host sees, in order; the numbers
// themselves (0x80040000 plus 513 to 528) are those of the C header.
#define VELTROX_FOR_EACH_ERROR_CONSTANT(X)                                                         \
    X(errUnknown)                                                                                  \
    X(errLoadCalFile)                                                                              \
    X(errParseCalFile)                                                                             \
    X(errNoCalFile)                                                                                \
    X(errBadCalName)                                                                               \
    X(errBadUnits)                                                                                 \
    X(errBadTT)                                                                                    \
    X(errBadTTIndex)                                                                               \
    X(errNoTTAllowed)                                                                              \
    X(errNoTCAllowed)                                                                              \
    X(errBadAxisName)                                                                              \
    X(errBadVoltages)                                                                              \
    X(errLoadScriptFile)                                                                           \
    X(errParseScriptFile)                                                                          \
    X(errSaveScriptFile)                                                                           \
    X(errBadChannel)

enum ErrorConstants : std::int32_t {
#define VELTROX_ERROR_CONSTANT(name) name = VELTROX_##name,
    VELTROX_FOR_EACH_ERROR_CONSTANT(VELTROX_ERROR_CONSTANT)
#undef VELTROX_ERROR_CONSTANT
};

// Every error of the library carries this source.
inline constexpr std::string_view kErrorSource = VELTROX_ERROR_SOURCE;

struct ErrorConstantInfo {
    std::string_view name;
    ErrorConstants value;
};
// The constants in order, for the type library.
std::span<const ErrorConstantInfo> errorConstants();

// The library's failures whose message is fixed: name, error number,
// message, help context.
#define VELTROX_FOR_EACH_FAILURE(X)                                                                \
    X(LoadCalFile, errLoadCalFile, "Cannot open the specified calibration file.", 1307)            \
    X(ParseCalFile, errParseCalFile, "Error in calibration file.", 1311)                           \
    X(NoCalFile, errNoCalFile, "Property read with no calibration file in memory.", 1308)          \
    X(BadCalName, errBadCalName, "Bad calibration name or index out of range.", 1302)              \
    X(BadTTAxis, errBadTT, "Tool transform axis must be Dx, Dy, Dz, Rx, Ry, or Rz.", 1303)         \
    X(BadTTCount, errBadTT, "Tool transform array must contain 6 elements.", 1303)                 \
    X(BadTTNotNumeric, errBadTT, "Tool transform array elements must be numeric.", 1303)           \
    X(BadTTIndex, errBadTTIndex, "Tool transform index out of range.", 1304)                       \
    X(NoTTAllowed, errNoTTAllowed, "Tool Transform feature is not allowed on this transducer.",    \
      1310)                                                                                        \
    X(NoTCAllowed, errNoTCAllowed,                                                                 \
      "Temperature compensation is not available on this calibration.", 1309)                      \
    X(BadAxisName, errBadAxisName, "Bad axis name or index out of range.", 1301)                   \
    X(VoltagesNotNumeric, errBadVoltages, "Voltage values must be numeric.", 1306)                 \
    X(LoadScriptFile, errLoadScriptFile, "Cannot open the specified script file.", 1313)           \
    X(ParseScriptFile, errParseScriptFile, "Error in script file.", 1314)                          \
    X(SaveScriptFile, errSaveScriptFile, "Could not save script file.", 1315)                      \
    X(MatrixSizes, errUnknown, "Internal error.", std::nullopt)

enum class Failure {
#define VELTROX_FAILURE_NAME(name, number, message, helpContext) name,
    VELTROX_FOR_EACH_FAILURE(VELTROX_FAILURE_NAME)
#undef VELTROX_FAILURE_NAME
};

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
// A batch whose buffers do not fit its layout: the run time's "Invalid
// procedure call or argument" with what does not fit after it, in
// parentheses ("... (12 voltages for 2 samples of 7 channels: 14
// expected)"), which the guard makes errUnknown "Internal error: ...".
[[noreturn]] void raiseLayout(const std::string& detail);
// "n voltages for s samples of c channels: n' expected", and the same of
// results and axes.
std::string voltagesLayout(std::size_t given, std::size_t samples, std::size_t channels);
std::string resultsLayout(std::size_t given, std::size_t samples, std::size_t axes);
// "n voltages are not a whole number of samples of c channels".
std::string notWholeSamples(std::size_t given, std::size_t channels);

// The translation of the guarded operations: the library's own errors pass
// unchanged, any other failure becomes errUnknown "Internal error: " + its
// description, help context 1312.
const automation::GuardPolicy& guardPolicy();

template <class Body>
decltype(auto) Guard(Body&& body) {
    return automation::guarded(guardPolicy(), std::forward<Body>(body));
}

} // namespace veltrox
