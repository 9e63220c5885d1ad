// The C function that hands a host the cause of a failed load
// (<veltrox/veltrox_load.h>).
#include <new>

#include <automation/text.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/veltrox_load.h>

namespace {

// Content leaves the switch through break and shares the final return with any value outside the
// enumerators.
int kindOf(veltrox::LoadFailure::Kind kind) {
    switch (kind) {
    case veltrox::LoadFailure::Kind::Unreadable:
        return VELTROX_LOAD_UNREADABLE;
    case veltrox::LoadFailure::Kind::Malformed:
        return VELTROX_LOAD_MALFORMED;
    case veltrox::LoadFailure::Kind::External:
        return VELTROX_LOAD_EXTERNAL;
    case veltrox::LoadFailure::Kind::Content:
        break;
    }
    return VELTROX_LOAD_CONTENT;
}

} // namespace

// The struct is overwritten without freeing what it holds, so clear a used one before passing it
// again. After S_OK the caller releases the strings with veltrox_load_failure_clear.
extern "C" HRESULT veltrox_load_failure_cause(IDispatch* sensor, veltrox_load_failure* cause) {
    if (cause == nullptr) {
        return E_POINTER;
    }
    *cause = veltrox_load_failure{};
    if (sensor == nullptr) {
        return E_POINTER;
    }
    const automation::ComPtr<veltrox::FTSensor> target = veltrox::FTSensor::FromDispatch(sensor);
    if (!target) {
        return E_NOINTERFACE;
    }
    // This reference points into the sensor, so target must stay alive until the last field is
    // copied.
    const std::optional<veltrox::LoadFailure>& found = target->LoadFailureCause();
    if (!found) {
        return S_FALSE;
    }
    try {
        cause->kind = kindOf(found->kind);
        cause->line = found->line;
        cause->column = found->column;
        cause->path = automation::allocBstr(found->path);
        cause->element = automation::allocBstr(found->element);
        cause->attribute = automation::allocBstr(found->attribute);
        // An absent value and an empty one both pass an empty string to allocBstr; only hasValue
        // tells them apart.
        cause->hasValue = found->value.has_value() ? 1 : 0;
        cause->value = automation::allocBstr(found->value.value_or(std::string()));
        cause->problem = automation::allocBstr(found->problem);
    } catch (const std::bad_alloc&) {
        // Frees the strings made before the throw; later fields are still null from the initial
        // reset.
        veltrox_load_failure_clear(cause);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

extern "C" void veltrox_load_failure_clear(veltrox_load_failure* cause) {
    if (cause == nullptr) {
        return;
    }
    // SysFreeString ignores null, so a partly filled struct is accepted.
    for (BSTR text :
         {cause->path, cause->element, cause->attribute, cause->value, cause->problem}) {
        SysFreeString(text);
    }
    *cause = veltrox_load_failure{};
}
