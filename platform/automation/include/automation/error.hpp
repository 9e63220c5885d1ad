// The one error record and the one exception type that carries it.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <automation/abi.h>

namespace automation {

// What a failure tells its caller: number, source, description and an optional
// help context.  There is never a help file.
struct ErrorRecord {
    std::int32_t number = 0;
    std::string source;
    std::string description;
    std::optional<std::uint32_t> helpContext;

    friend bool operator==(const ErrorRecord&, const ErrorRecord&) = default;
};

// Every failure in the system is raised as this exception.
class AUTOMATION_API Error : public std::exception {
public:
    explicit Error(ErrorRecord record) : record_(std::move(record)) {}
    Error(std::int32_t number, std::string source, std::string description,
          std::optional<std::uint32_t> helpContext = std::nullopt)
        : record_{number, std::move(source), std::move(description), helpContext} {}

    const ErrorRecord& record() const noexcept { return record_; }
    std::int32_t number() const noexcept { return record_.number; }
    const std::string& source() const noexcept { return record_.source; }
    const std::string& description() const noexcept { return record_.description; }
    std::optional<std::uint32_t> helpContext() const noexcept { return record_.helpContext; }
    ~Error() override;
    const char* what() const noexcept override;

    // The HRESULT with which this error crosses the binary interface: a run-time
    // error n travels as 0x800A0000 + n, every other number unchanged.
    HRESULT scode() const noexcept;

private:
    ErrorRecord record_;
};

// The run time's own errors, with its numbers and descriptions.
enum class RuntimeError : std::int32_t {
    InvalidProcedureCall = 5, // "Invalid procedure call or argument"
    Overflow = 6,             // "Overflow"
    OutOfMemory = 7,          // "Out of memory"
    SubscriptOutOfRange = 9,  // "Subscript out of range"
    DivisionByZero = 11,      // "Division by zero"
    TypeMismatch = 13,        // "Type mismatch"
    ObjectRequired = 424,     // "Object required"
    CannotCreateObject = 429, // "Cannot create object"
    DuplicateKey = 457,       // "This key is already associated with an element of this collection"
};

// The source that the run time's own errors carry.
inline constexpr const char* kRuntimeSource = "Automation";

AUTOMATION_API const char* runtimeErrorDescription(RuntimeError e) noexcept;
AUTOMATION_API Error runtimeError(RuntimeError e);
[[noreturn]] AUTOMATION_API void raise(RuntimeError e);

// True when an HRESULT is one of the run-time errors (0x800A0000 + n).
constexpr bool isRuntimeScode(HRESULT hr) {
    return (static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x800A0000u;
}

// Rules for the guard that four library operations wrap around their bodies:
// errors of the library's own range and source pass unchanged; every other
// failure becomes `unknownNumber`, "Internal error: " + its description.
struct GuardPolicy {
    std::string_view source;
    std::int32_t firstNumber;
    std::int32_t lastNumber;
    std::int32_t unknownNumber;
    std::uint32_t unknownHelpContext;
    std::string_view prefix;
};

// Translates a failure caught inside a guarded body (see GuardPolicy).
AUTOMATION_API Error translateForeign(const Error& failure, const GuardPolicy& policy);
// Translates any other exception (for example std::bad_alloc), using its what().
AUTOMATION_API Error translateForeign(const std::exception& failure, const GuardPolicy& policy);

// Runs body; any failure leaving it is translated by policy and raised again.
template <class Body>
decltype(auto) guarded(const GuardPolicy& policy, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const Error& e) {
        throw translateForeign(e, policy);
    } catch (const std::exception& e) {
        throw translateForeign(e, policy);
    }
}

} // namespace automation
