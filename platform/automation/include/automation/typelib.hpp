// A type library as data: identifiers, version, locale, help, classes with
// their dispatch interfaces, enumerations and aliases; printable as IDL text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <automation/dispatch.hpp>
#include <automation/guid.hpp>

namespace automation {

struct EnumValueDesc {
    std::string_view name;
    std::int32_t value = 0;
    std::string_view help;
};

struct EnumDesc {
    std::string_view name;
    Guid uuid;
    std::string_view help;
    std::uint32_t helpContext = 0;
    std::vector<EnumValueDesc> values;
};

// A typedef entry without members.
struct AliasDesc {
    std::string_view name;
    Guid uuid;
};

struct ClassDesc {
    const InterfaceDesc* interface = nullptr; // name, identifiers and help come from here
    bool creatable = false;
    // The interface whose events the class raises (its default source), if any.
    const InterfaceDesc* events = nullptr;
    // The class is an embeddable control.
    bool control = false;
};

struct TypeLibraryDesc {
    std::string_view name;
    Guid libid;
    std::uint16_t majorVersion = 1;
    std::uint16_t minorVersion = 0;
    LCID lcid = 0;
    std::string_view help;
    std::string_view helpFile;
    std::vector<ClassDesc> classes;
    std::vector<EnumDesc> enums;
    std::vector<AliasDesc> aliases;

    std::string version() const {
        return std::to_string(majorVersion) + "." + std::to_string(minorVersion);
    }
};

// The library written as IDL: one interface per class (a dual interface, or a
// dispinterface when the class has no function table) with every member's
// DISPID, kind, parameters and help string, the enumerations and the coclasses.
AUTOMATION_API std::string toIdl(const TypeLibraryDesc& library);

} // namespace automation
