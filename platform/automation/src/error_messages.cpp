// The messages of the failure codes the run time and the binary interface
// define, for hosts that report a failure which carries no error record.
#include <array>
#include <cstdint>

#include <automation/abi.h>
#include <automation/error.hpp>

namespace {

// Turns an HRESULT into a fixed English text in two steps. Codes that isRuntimeScode accepts are
// answered from the run time's own error descriptions, and the others are looked up by exact value
// in a constant table of code and text pairs. A code in neither place yields null, so a caller
// must be ready for that. The table is never modified, so lookups in it need no lock.
struct Message {
    HRESULT code;
    const char* text;
};

// The element count is deduced from the rows, so a new row needs no other change. If a code
// appeared twice, the earlier row would win.
constexpr std::array kMessages{
    Message{E_NOTIMPL, "Not implemented."},
    Message{E_NOINTERFACE, "No such interface supported."},
    Message{E_POINTER, "Invalid pointer."},
    Message{E_ABORT, "Operation aborted."},
    Message{E_FAIL, "Unspecified error."},
    Message{E_UNEXPECTED, "Catastrophic failure."},
    Message{E_OUTOFMEMORY, "Out of memory."},
    Message{E_INVALIDARG, "The parameter is incorrect."},
    Message{DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    Message{DISP_E_MEMBERNOTFOUND, "Member not found."},
    Message{DISP_E_PARAMNOTFOUND, "Parameter not found."},
    Message{DISP_E_TYPEMISMATCH, "Type mismatch."},
    Message{DISP_E_UNKNOWNNAME, "Unknown name."},
    Message{DISP_E_NONAMEDARGS, "No named arguments."},
    Message{DISP_E_BADVARTYPE, "Bad variable type."},
    Message{DISP_E_EXCEPTION, "Exception occurred."},
    Message{DISP_E_OVERFLOW, "Out of present range."},
    Message{DISP_E_BADINDEX, "Invalid index."},
    Message{DISP_E_ARRAYISLOCKED, "Memory is locked."},
    Message{DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    Message{DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    Message{TYPE_E_ELEMENTNOTFOUND, "Element not found."},
    Message{CLASS_E_NOAGGREGATION, "Class does not support aggregation."},
    Message{CLASS_E_CLASSNOTAVAILABLE, "Class not available."},
    Message{REGDB_E_CLASSNOTREG, "Class not registered."},
    Message{CO_E_CLASSSTRING, "Invalid class string."},
};

} // namespace

extern "C" AUTOMATION_API const char* AutomationErrorMessage(HRESULT hr) {
    // The error number is the low 16 bits: a code ending in 000D gives 13. The cast to unsigned
    // comes first because a failing HRESULT is negative.
    if (automation::isRuntimeScode(hr)) {
        return automation::runtimeErrorDescription(
            static_cast<automation::RuntimeError>(static_cast<std::uint32_t>(hr) & 0xFFFFu));
    }
    for (const Message& m : kMessages) {
        if (m.code == hr) {
            return m.text;
        }
    }
    return nullptr;
}
