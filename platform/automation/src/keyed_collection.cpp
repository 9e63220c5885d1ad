#include <automation/keyed_collection.hpp>

namespace automation {

std::optional<double> collectionPosition(const Variant& index) {
    const Variant& v = index.dereferenced();
    switch (v.type()) {
    case VT_BSTR:
        return std::nullopt;
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
    case VT_BOOL:
        return roundHalfEven(toDouble(v));
    default:
        raise(RuntimeError::TypeMismatch);
    }
}

} // namespace automation
