#include <automation/keyed_collection.hpp>

#include "vartype_facts.hpp"

namespace automation {

// Numbers of every kind (Booleans included) name positions; dates and Empty do not.
std::optional<double> collectionPosition(const Variant& index) {
    const ValueView v = index.resolve();
    if (v->type() == VT_BSTR) {
        return std::nullopt;
    }
    if (detail::factsOf(v->type()).number == detail::NumberKind::None) {
        raise(RuntimeError::TypeMismatch);
    }
    return roundHalfEven(toDouble(*v));
}

} // namespace automation
