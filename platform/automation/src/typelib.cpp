/*
 * Renders a type library description as IDL text. toIdl appends everything to one string stream:
 * the library header, the enums, the aliases, then for each class its default interface, its event
 * interface if it has one, and last the coclass, which refers to both by name. Members of a dual
 * interface go through writeEntry, while those of a plain dispatch or event interface go through
 * writeMember; both use writeAttributes and idlType. The description is only read, and nothing is
 * kept between calls.
 */
#include <automation/typelib.hpp>

#include <cstdio>
#include <sstream>

namespace automation {
namespace {

// Only the quote and the backslash gain a backslash: say "hi" becomes "say \"hi\"". Working byte
// by byte leaves UTF-8 intact, since no byte of a multi-byte sequence equals either character.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// "0x", eight digits and the terminator take 11 of the 16 bytes.
std::string hex32(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

std::string idlType(const TypeDesc& t) {
    switch (t.code) {
    case TypeCode::Void:
        return "void";
    case TypeCode::Bool:
        return "VARIANT_BOOL";
    case TypeCode::Int16:
        return "short";
    case TypeCode::Int32:
        return "long";
    case TypeCode::Double:
        return "double";
    case TypeCode::Date:
        return "DATE";
    case TypeCode::String:
        return "BSTR";
    case TypeCode::Variant:
        return "VARIANT";
    case TypeCode::Object:
        return std::string(t.interfaceName) + "*";
    case TypeCode::Unknown:
        return "IUnknown*";
    }
    // Reached only by a code outside the enumeration.
    return "VARIANT";
}

void writeAttributes(std::ostringstream& out, const MemberDesc& m) {
    // The cast keeps the bits of a negative DISPID, so -4 is written as 0xfffffffc.
    out << "        [id(" << hex32(static_cast<std::uint32_t>(m.id)) << ")";
    // A plain method gets no keyword, because IDL takes a member without propget or propput as a
    // method.
    if (m.kind == MemberKind::Get) {
        out << ", propget";
    } else if (m.kind == MemberKind::Let) {
        out << ", propput";
    }
    if (m.hidden) {
        out << ", hidden";
    }
    if (!m.help.empty()) {
        out << ", helpstring(" << quoted(m.help) << ")";
    }
    out << "]\n";
}

// A member of a dispatch interface: its result type, then its parameters.
void writeMember(std::ostringstream& out, const MemberDesc& m) {
    writeAttributes(out, m);
    // A let returns nothing, so its result field is not consulted.
    out << "        " << (m.kind == MemberKind::Let ? std::string("void") : idlType(m.result))
        << " " << m.name << "(";
    for (std::size_t i = 0; i < m.params.size(); ++i) {
        const ParamDesc& p = m.params[i];
        out << (i ? ", " : "") << "[in";
        if (p.byRef) {
            out << ", out";
        }
        if (p.optional) {
            // An omitted string argument is the empty string.
            out << (p.type.code == TypeCode::String ? ", optional, defaultvalue(\"\")"
                                                    : ", optional");
        }
        // The star for a by-reference parameter comes on top of the one idlType gives an object
        // type, so an object passed by reference ends in two stars.
        out << "] " << idlType(p.type) << (p.byRef ? "*" : "") << " " << p.name;
    }
    out << ");\n";
}

// An entry of a dual interface's function table: an HRESULT, the parameters
// as the table passes them (optional ones and those passed by reference as
// variants) and the result as a last [out, retval] pointer.
void writeEntry(std::ostringstream& out, const MemberDesc& m) {
    writeAttributes(out, m);
    out << "        HRESULT " << m.name << "(";
    for (std::size_t i = 0; i < m.params.size(); ++i) {
        const ParamDesc& p = m.params[i];
        out << (i ? ", " : "") << "[in";
        if (p.byRef) {
            out << ", out";
        }
        if (p.optional) {
            out << (p.type.code == TypeCode::String ? ", optional, defaultvalue(\"\")"
                                                    : ", optional");
        }
        // TableTypeInfo::GetFuncDesc makes the same choice, and the two must change together or
        // the IDL and the run-time description will disagree. An optional Int32 is written as
        // VARIANT, a by-reference one as VARIANT*, and a plain one stays long.
        const bool variant = p.byRef || p.optional;
        out << "] " << (variant ? std::string("VARIANT") : idlType(p.type)) << (p.byRef ? "*" : "")
            << " " << p.name;
    }
    // A let and a void method have no result pointer. A get of type Int32 without parameters ends
    // as ([out, retval] long* pVal); the comma appears only when parameters come before it.
    if (m.kind != MemberKind::Let && m.result.code != TypeCode::Void) {
        out << (m.params.empty() ? "" : ", ") << "[out, retval] " << idlType(m.result) << "* pVal";
    }
    out << ");\n";
}

} // namespace

// Builds the whole text in memory and returns it. Help texts and the help file name go through
// quoted, but names are written as they stand, so they must already be valid IDL identifiers.
std::string toIdl(const TypeLibraryDesc& library) {
    std::ostringstream out;
    out << "[\n    uuid(" << library.libid.toString() << "),\n    version(" << library.version()
        << "),\n    lcid(" << hex32(library.lcid) << "),\n    helpstring(" << quoted(library.help)
        << ")"
        << (library.helpFile.empty() ? "" : ",\n    helpfile(" + quoted(library.helpFile) + ")")
        << "\n]\nlibrary " << library.name << "\n{\n";
    for (const EnumDesc& e : library.enums) {
        out << "    typedef [uuid(" << e.uuid.toString() << "), helpstring(" << quoted(e.help)
            << "), helpcontext(" << e.helpContext << ")]\n    enum {\n";
        for (std::size_t i = 0; i < e.values.size(); ++i) {
            const EnumValueDesc& v = e.values[i];
            // The comma separates values, so the last one has none.
            out << "        [helpstring(" << quoted(v.help) << ")] " << v.name << " = " << v.value
                << (i + 1 < e.values.size() ? "," : "") << "\n";
        }
        out << "    } " << e.name << ";\n\n";
    }
    // An alias entry carries only its name and identifier.
    for (const AliasDesc& a : library.aliases) {
        out << "    typedef [uuid(" << a.uuid.toString() << "), public] VARIANT " << a.name
            << ";\n\n";
    }
    for (const ClassDesc& c : library.classes) {
        // Every class must have a default interface, as the pointer is followed unchecked; events
        // may be null.
        const InterfaceDesc& i = *c.interface;
        out << "    [uuid(" << i.iid.toString() << ")";
        if (!i.interfaceHelp.empty()) {
            out << ", helpstring(" << quoted(i.interfaceHelp) << ")";
        }
        // Dual and oleautomation go together, as do the matching flags in GetTypeAttr.
        out << (i.hidden ? ", hidden" : "") << (i.isDual() ? ", dual" : "")
            << (i.nonExtensible ? ", nonextensible" : "") << (i.isDual() ? ", oleautomation" : "")
            << ", helpcontext(" << i.helpContext << ")]\n";
        if (i.isDual()) {
            out << "    interface " << i.name << " : IDispatch\n    {\n";
            for (const MemberDesc& m : i.members) {
                writeEntry(out, m);
            }
        } else {
            out << "    dispinterface " << i.name << "\n    {\n    methods:\n";
            for (const MemberDesc& m : i.members) {
                writeMember(out, m);
            }
        }
        out << "    };\n\n";
        if (c.events) {
            // An event interface is always written as a dispinterface through writeMember, without
            // asking isDual.
            out << "    [uuid(" << c.events->iid.toString() << "), helpstring("
                << quoted(c.events->InterfaceHelp()) << ")" << (c.events->hidden ? ", hidden" : "")
                << "]\n    dispinterface " << c.events->name << "\n    {\n    methods:\n";
            for (const MemberDesc& m : c.events->members) {
                writeMember(out, m);
            }
            out << "    };\n\n";
        }
        // The coclass takes its identifier, name and help from the default interface's
        // description; the class entry adds only the creatable and control flags.
        out << "    [uuid(" << i.clsid.toString() << "), helpstring(" << quoted(i.help)
            << "), helpcontext(" << i.helpContext << ")" << (c.creatable ? "" : ", noncreatable")
            << (c.control ? ", control" : "") << "]\n    coclass " << i.className
            << "\n    {\n        [default] " << (i.isDual() ? "interface " : "dispinterface ")
            << i.name << ";\n";
        if (c.events) {
            // In IDL, source marks an interface that the object calls and its client implements.
            out << "        [default, source] dispinterface " << c.events->name << ";\n";
        }
        out << "    };\n\n";
    }
    out << "};\n";
    return out.str();
}

} // namespace automation
