/*
 * Builds the automation::Error objects the library throws, each with a number, source, description
 * and optional help context. Fixed messages come from a table expanded from the list in errors.hpp
 * and go through makeError, while messages holding a name or a count are put together at the call
 * and go through raiseWith. The layout functions return text without throwing; raiseLayout takes
 * such text as its detail. guardPolicy supplies the shared settings with which Guard translates
 * whatever escapes an operation.
 */
#include "errors.hpp"

#include <array>

namespace veltrox {
namespace {

// The field order must match the braces of VELTROX_FAILURE_ENTRY. The message view points at a
// string literal, so it needs no owner.
struct FailureEntry {
    ErrorConstants number;
    std::string_view message;
    std::optional<std::uint32_t> helpContext;
};

// Indexed by Failure.
constexpr FailureEntry kFailures[] = {
#define VELTROX_FAILURE_ENTRY(name, number, message, helpContext) {number, message, helpContext},
    VELTROX_FOR_EACH_FAILURE(VELTROX_FAILURE_ENTRY)
#undef VELTROX_FAILURE_ENTRY
};

constexpr ErrorConstantInfo kConstants[] = {
#define VELTROX_ERROR_CONSTANT_INFO(name) {#name, name},
    VELTROX_FOR_EACH_ERROR_CONSTANT(VELTROX_ERROR_CONSTANT_INFO)
#undef VELTROX_ERROR_CONSTANT_INFO
};

// Without a help context the error carries none: raiseBadUnits and raiseMissingAttribute rely on
// this, although the fixed ParseCalFile entry with the same number as the latter has 1311.
[[noreturn]] void raiseWith(ErrorConstants number, std::string description,
                            std::optional<std::uint32_t> helpContext = std::nullopt) {
    throw automation::Error(number, std::string(kErrorSource), std::move(description), helpContext);
}

} // namespace

std::span<const ErrorConstantInfo> errorConstants() {
    return kConstants;
}

automation::Error makeError(Failure failure) {
    // The enum and the table expand from one list, so an enumerator's value is its row:
    // LoadCalFile is 0 and finds the entry with 1307. The index is unchecked, so failure must be a
    // real enumerator.
    const FailureEntry& e = kFailures[static_cast<std::size_t>(failure)];
    return automation::Error(e.number, std::string(kErrorSource), std::string(e.message),
                             e.helpContext);
}

void raise(Failure failure) {
    throw makeError(failure);
}

void raiseMissingAttribute(std::string_view element, std::string_view attribute) {
    std::string message = "Calibration file is missing a required attribute: ";
    message.append(element).append("/@").append(attribute);
    raiseWith(errParseCalFile, std::move(message));
}

void raiseBadUnits(UnitKind kind, std::string_view name) {
    // The kind's numeric value picks the prefix, so UnitKind must number force, torque, distance
    // and angle from 0 to 3 in this order.
    static constexpr std::array<std::string_view, 4> kPrefixes{
        "Unknown force units: ", "Unknown torque units: ", "Unknown distance units: ",
        "Unknown angle units: "};
    std::string message(kPrefixes[static_cast<std::size_t>(kind)]);
    message.append(name);
    raiseWith(errBadUnits, std::move(message));
}

void raiseVoltageCount(long expected) {
    raiseWith(errBadVoltages, std::to_string(expected) + " voltage channels expected.", 1306);
}

// last is the highest valid index, not the count: for 7 channels pass 6.
void raiseBadChannel(long last) {
    raiseWith(errBadChannel, "Channel index must be 0 to " + std::to_string(last) + ".", 1316);
}

void raiseLayout(const std::string& detail) {
    // Number and source stay those of the run-time error; only the description grows, so the guard
    // sees a foreign error rather than one of the library's own.
    automation::ErrorRecord record =
        automation::runtimeError(automation::RuntimeError::InvalidProcedureCall).record();
    record.description += " (" + detail + ")";
    throw automation::Error(std::move(record));
}

namespace {

std::string layout(std::size_t given, const char* values, std::size_t samples, std::size_t each,
                   const char* per) {
    std::string text = std::to_string(given) + " " + values + " for " + std::to_string(samples) +
                       (samples == 1 ? " sample of " : " samples of ") + std::to_string(each) +
                       " " + per;
    std::size_t expected = 0;
    // A wrapped product would print a misleading count: with a 64-bit size_t, 2^63 samples of 2
    // would read "0 expected".
    if (__builtin_mul_overflow(samples, each, &expected)) {
        return text + ": more than any buffer holds";
    }
    return text + ": " + std::to_string(expected) + " expected";
}

} // namespace

std::string voltagesLayout(std::size_t given, std::size_t samples, std::size_t channels) {
    return layout(given, "voltages", samples, channels, "channels");
}

std::string resultsLayout(std::size_t given, std::size_t samples, std::size_t axes) {
    return layout(given, "results", samples, axes, "axes");
}

// Checks nothing itself; the caller has already found a remainder, as with 15 voltages for 7
// channels, where 1 is left over.
std::string notWholeSamples(std::size_t given, std::size_t channels) {
    return std::to_string(given) + " voltages are not a whole number of samples of " +
           std::to_string(channels) + " channels";
}

const automation::GuardPolicy& guardPolicy() {
    // Built once, on the first call, even when threads race to it; later calls return the same
    // object.
    static const automation::GuardPolicy policy{kErrorSource, errUnknown, errBadChannel,
                                                errUnknown,   1312,       "Internal error: "};
    return policy;
}

} // namespace veltrox
