/*
 * Turns the library's failures into automation::Error values that share one source, kErrorSource.
 * A failure with fixed wording is looked up in a table by makeError, which raise then throws.
 * Messages that need run-time text are built by the other raise functions and thrown through
 * raiseWith. The list of constants and the guard policy are static data handed out by view or
 * reference.
 */
#include "errors.hpp"

#include <array>

namespace veltrox {
namespace {

// The number alone does not identify a row: three rows share errBadTT and help context 1303 and
// differ only in message.
struct FailureEntry {
    ErrorConstants number;
    std::string_view message;
    std::optional<std::uint32_t> helpContext;
};

// Indexed by Failure.
constexpr std::array<FailureEntry, 16> kFailures{{
    {errLoadCalFile, "Cannot open the specified calibration file.", 1307},
    {errParseCalFile, "Error in calibration file.", 1311},
    {errNoCalFile, "Property read with no calibration file in memory.", 1308},
    {errBadCalName, "Bad calibration name or index out of range.", 1302},
    {errBadTT, "Tool transform axis must be Dx, Dy, Dz, Rx, Ry, or Rz.", 1303},
    {errBadTT, "Tool transform array must contain 6 elements.", 1303},
    {errBadTT, "Tool transform array elements must be numeric.", 1303},
    {errBadTTIndex, "Tool transform index out of range.", 1304},
    {errNoTTAllowed, "Tool Transform feature is not allowed on this transducer.", 1310},
    {errNoTCAllowed, "Temperature compensation is not available on this calibration.", 1309},
    {errBadAxisName, "Bad axis name or index out of range.", 1301},
    {errBadVoltages, "Voltage values must be numeric.", 1306},
    {errLoadScriptFile, "Cannot open the specified script file.", 1313},
    {errParseScriptFile, "Error in script file.", 1314},
    {errSaveScriptFile, "Could not save script file.", 1315},
    {errUnknown, "Internal error.", std::nullopt},
}};

// Kept in ascending numeric order, unlike the failure table, and includes errBadUnits and
// errBadChannel, whose messages are built at run time.
constexpr std::array<ErrorConstantInfo, 16> kConstants{{
    {"errUnknown", errUnknown},
    {"errLoadCalFile", errLoadCalFile},
    {"errParseCalFile", errParseCalFile},
    {"errNoCalFile", errNoCalFile},
    {"errBadCalName", errBadCalName},
    {"errBadUnits", errBadUnits},
    {"errBadTT", errBadTT},
    {"errBadTTIndex", errBadTTIndex},
    {"errNoTTAllowed", errNoTTAllowed},
    {"errNoTCAllowed", errNoTCAllowed},
    {"errBadAxisName", errBadAxisName},
    {"errBadVoltages", errBadVoltages},
    {"errLoadScriptFile", errLoadScriptFile},
    {"errParseScriptFile", errParseScriptFile},
    {"errSaveScriptFile", errSaveScriptFile},
    {"errBadChannel", errBadChannel},
}};

[[noreturn]] void raiseWith(ErrorConstants number, std::string description,
                            std::optional<std::uint32_t> helpContext = std::nullopt) {
    throw automation::Error(number, std::string(kErrorSource), std::move(description), helpContext);
}

} // namespace

// The span views static storage, so it stays valid after the call.
std::span<const ErrorConstantInfo> errorConstants() {
    return kConstants;
}

automation::Error makeError(Failure failure) {
    // The enumerator's value is the row number, unchecked, so Failure and the table must change
    // together: BadTTIndex is 7 and selects the errBadTTIndex row.
    const FailureEntry& e = kFailures[static_cast<std::size_t>(failure)];
    return automation::Error(e.number, std::string(kErrorSource), std::string(e.message),
                             e.helpContext);
}

void raise(Failure failure) {
    throw makeError(failure);
}

// Element "Axis" and attribute "Name" end the message with "Axis/@Name"; no help context is
// attached.
void raiseMissingAttribute(std::string_view element, std::string_view attribute) {
    std::string message = "Calibration file is missing a required attribute: ";
    message.append(element).append("/@").append(attribute);
    raiseWith(errParseCalFile, std::move(message));
}

void raiseBadUnits(UnitKind kind, std::string_view name) {
    // Ordered as UnitKind: Distance is 2 and picks "Unknown distance units: ".
    static constexpr std::array<std::string_view, 4> kPrefixes{
        "Unknown force units: ", "Unknown torque units: ", "Unknown distance units: ",
        "Unknown angle units: "};
    std::string message(kPrefixes[static_cast<std::size_t>(kind)]);
    message.append(name);
    raiseWith(errBadUnits, std::move(message));
}

// Shares its number and help context with Failure::VoltagesNotNumeric; only the message tells them
// apart.
void raiseVoltageCount(long expected) {
    raiseWith(errBadVoltages, std::to_string(expected) + " voltage channels expected.", 1306);
}

// The bound is inclusive, so pass the highest valid index, not the count: 5 gives "0 to 5".
void raiseBadChannel(long last) {
    raiseWith(errBadChannel, "Channel index must be 0 to " + std::to_string(last) + ".", 1316);
}

const automation::GuardPolicy& guardPolicy() {
    // Built once, on the first call. The first errUnknown and errBadChannel are the lowest and
    // highest ErrorConstants values; the second errUnknown is the number given to foreign
    // failures.
    static const automation::GuardPolicy policy{kErrorSource, errUnknown, errBadChannel,
                                                errUnknown,   1312,       "Internal error: "};
    return policy;
}

} // namespace veltrox
