// The standard interface identifiers and the text form of a GUID.
#include <automation/guid.hpp>

#include <automation/com_object.hpp>

#include <cstdio>

namespace automation {

// Writes a GUID as lower-case hexadecimal text and defines the interface identifiers that C
// callers link against. Each identifier except IID_NULL is converted from the C++ interfaceId of
// its interface, so the two forms cannot drift apart.
std::string Guid::toString() const {
    // 32 hexadecimal digits, 4 hyphens and the terminating null make 37. Zero padding keeps the
    // length fixed, so a data2 of 0x1F is written as 001f.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                  static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4],
                  data4[5], data4[6], data4[7]);
    return std::string(text, 36);
}

} // namespace automation

// Constant-initialised, so that other libraries' static initialisers may use them.
extern "C" {

// constinit makes the build fail if the conversion ever stops being a constant expression.
constinit const IID IID_IUnknown = automation::toAbi(automation::interfaceId<IUnknown>);
constinit const IID IID_IClassFactory = automation::toAbi(automation::interfaceId<IClassFactory>);
constinit const IID IID_IDispatch = automation::toAbi(automation::interfaceId<IDispatch>);
constinit const IID IID_IEnumVARIANT = automation::toAbi(automation::interfaceId<IEnumVARIANT>);
constinit const IID IID_ITypeInfo = automation::toAbi(automation::interfaceId<ITypeInfo>);
constinit const IID IID_IErrorInfo = automation::toAbi(automation::interfaceId<IErrorInfo>);
constinit const IID IID_ISupportErrorInfo =
    automation::toAbi(automation::interfaceId<ISupportErrorInfo>);
constinit const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

} // extern "C"
