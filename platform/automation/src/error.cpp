/*
 * Carries run-time failures as exceptions and gives each an HRESULT for callers across the binary
 * interface. Enumerated errors become Error objects with a fixed text, and translateForeign turns
 * failures from elsewhere into the form that a policy prescribes.
 */
#include <automation/error.hpp>

#include <new>
#include <string>

namespace automation {

Error::~Error() = default;

const char* Error::what() const noexcept {
    return record_.description.c_str();
}

HRESULT Error::scode() const noexcept {
    const std::int32_t n = record_.number;
    // Numbers from 1 to 0xFFFF are offsets from the run-time error base: 5 gives the base plus 5.
    // The rest pass unchanged, such as E_UNEXPECTED, which is negative. The sum is unsigned to
    // avoid signed overflow.
    if (n > 0 && n <= 0xFFFF) {
        return static_cast<HRESULT>(static_cast<std::uint32_t>(AUTOMATION_RUNTIME_ERROR_BASE) +
                                    static_cast<std::uint32_t>(n));
    }
    return n;
}

const char* runtimeErrorDescription(RuntimeError e) noexcept {
    switch (e) {
    case RuntimeError::InvalidProcedureCall:
        return "Invalid procedure call or argument";
    case RuntimeError::Overflow:
        return "Overflow";
    case RuntimeError::OutOfMemory:
        return "Out of memory";
    case RuntimeError::SubscriptOutOfRange:
        return "Subscript out of range";
    case RuntimeError::DivisionByZero:
        return "Division by zero";
    case RuntimeError::TypeMismatch:
        return "Type mismatch";
    case RuntimeError::ObjectRequired:
        return "Object required";
    case RuntimeError::CannotCreateObject:
        return "Cannot create object";
    case RuntimeError::DuplicateKey:
        return "This key is already associated with an element of this collection";
    }
    return "Application-defined or object-defined error";
}

Error runtimeError(RuntimeError e) {
    return Error(static_cast<std::int32_t>(e), kRuntimeSource, runtimeErrorDescription(e));
}

void raise(RuntimeError e) {
    throw runtimeError(e);
}

Error translateForeign(const Error& failure, const GuardPolicy& policy) {
    // A failure passes through untouched only if it has the policy's own source and a number
    // within its range, both ends included.
    if (failure.source() == policy.source && failure.number() >= policy.firstNumber &&
        failure.number() <= policy.lastNumber) {
        return failure;
    }
    return Error(policy.unknownNumber, std::string(policy.source),
                 std::string(policy.prefix) + failure.description(), policy.unknownHelpContext);
}

Error translateForeign(const std::exception& failure, const GuardPolicy& policy) {
    // The text of bad_alloc's what() depends on the library, so a fixed description replaces it.
    const char* description = dynamic_cast<const std::bad_alloc*>(&failure)
                                  ? runtimeErrorDescription(RuntimeError::OutOfMemory)
                                  : failure.what();
    return Error(policy.unknownNumber, std::string(policy.source),
                 std::string(policy.prefix) + description, policy.unknownHelpContext);
}

} // namespace automation
