/*
 * Serves calls on automation objects from tables that describe each interface's members.
 * dispatchGetIDsOfNames turns names into DISPIDs; dispatchInvoke takes such an id, sorts the
 * caller's arguments into slots in declaration order and passes them to runMember, which resolves
 * references and runs the member. An exception from the member is turned into EXCEPINFO by
 * failCurrentCall, which failVtableCall shares for calls made through a function table.
 * combineParams and makeDualInterface build the descriptions themselves: parameter lists, and
 * tables whose leading functions forward to the object's IDispatch.
 */
#include <automation/dispatch.hpp>

#include <array>
#include <new>
#include <stdexcept>

#include <automation/text.hpp>

#include "error_info.hpp"

namespace automation {

const MemberDesc* InterfaceDesc::find(DISPID id, bool put) const noexcept {
    for (const MemberDesc& m : members) {
        // A property's read and write entries can share one DISPID, so the id alone does not
        // decide. A put matches only a Let entry, and any other call only an entry that is not a
        // Let.
        if (m.id == id && (m.kind == MemberKind::Let) == put) {
            return &m;
        }
    }
    return nullptr;
}

const MemberDesc* InterfaceDesc::findByName(std::string_view wanted) const noexcept {
    // The first match in table order wins, so when several entries share a name the earliest one
    // supplies both the DISPID and the parameter names.
    for (const MemberDesc& m : members) {
        if (equalsIgnoringCase(m.name, wanted)) {
            return &m;
        }
    }
    return nullptr;
}

namespace {

// Names given to GetIDsOfNames are NUL-terminated, not BSTRs.
std::string nameToUtf8(const OLECHAR* name) {
    if (!name) {
        return {};
    }
    std::size_t length = 0;
    while (name[length] != 0) {
        ++length;
    }
    return utf16ToUtf8(std::u16string_view(name, length));
}

} // namespace

// Pairs specs and types by position. The types set the length of the result, and a type beyond the
// last spec is taken as the value of a property let: one spec "index" with two types gives "index"
// and "RHS".
std::vector<ParamDesc> combineParams(std::string_view member,
                                     std::initializer_list<ParamSpec> specs,
                                     const std::vector<TypeDesc>& types) {
    std::vector<ParamDesc> out;
    out.reserve(types.size());
    auto entry = specs.begin();
    for (const TypeDesc& t : types) {
        ParamDesc p;
        p.type = t;
        if (entry != specs.end()) {
            p.name = entry->name;
            p.optional = entry->optional;
            p.byRef = entry->byRef;
            ++entry;
        } else {
            // The value of a property let.
            p.name = "RHS";
        }
        out.push_back(p);
    }
    if (entry != specs.end()) {
        // A table that names more parameters than the member has is a programming error.
        throw std::logic_error("member table names too many parameters for " + std::string(member));
    }
    return out;
}

void fillExcepInfo(const Error& error, EXCEPINFO* excepInfo) noexcept {
    if (!excepInfo) {
        return;
    }
    *excepInfo = EXCEPINFO{};
    excepInfo->scode = error.scode();
    try {
        excepInfo->bstrSource = allocBstr(error.source());
        excepInfo->bstrDescription = allocBstr(error.description());
    } catch (...) {
        // If the first allocation threw, bstrSource is still null from the reset above, which
        // SysFreeString accepts; if the second threw, the source text is released here. The caller
        // then gets the scode without texts, never half of the pair.
        SysFreeString(excepInfo->bstrSource);
        excepInfo->bstrSource = nullptr;
        excepInfo->bstrDescription = nullptr;
    }
    excepInfo->dwHelpContext = error.helpContext().value_or(0);
}

HRESULT dispatchGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* names, UINT count,
                              DISPID* ids) noexcept {
    if (count == 0) {
        return S_OK;
    }
    if (!names || !ids) {
        return E_POINTER;
    }
    try {
        const MemberDesc* member = desc.findByName(nameToUtf8(names[0]));
        HRESULT hr = S_OK;
        ids[0] = member ? member->id : DISPID_UNKNOWN;
        if (!member) {
            hr = DISP_E_UNKNOWNNAME;
        }
        // Further names are the member's parameters; their DISPIDs are their positions.
        for (UINT i = 1; i < count; ++i) {
            // Each position gets an id even after a failure, so the caller can see which names
            // were unknown: a known member with one good and one bad parameter name yields its
            // DISPID, the position and DISPID_UNKNOWN, with DISP_E_UNKNOWNNAME as the result.
            ids[i] = DISPID_UNKNOWN;
            if (!member) {
                continue;
            }
            const std::string name = nameToUtf8(names[i]);
            for (std::size_t p = 0; p < member->params.size(); ++p) {
                if (equalsIgnoringCase(member->params[p].name, name)) {
                    ids[i] = static_cast<DISPID>(p);
                }
            }
            if (ids[i] == DISPID_UNKNOWN) {
                hr = DISP_E_UNKNOWNNAME;
            }
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

bool isMissing(const VARIANT& v) noexcept {
    return detail::isMissingArgument(v);
}

// In the handler of a member's exception: DISP_E_EXCEPTION with excepInfo
// (when given) filled from the failure.  Every call of a member, through
// Invoke or a function table, reports its failure through here.
HRESULT failCurrentCall(EXCEPINFO* excepInfo) noexcept {
    try {
        // Rethrows the exception being handled to sort it by type, so this must be called from
        // inside a catch block; with no current exception, throw ends the program. bad_alloc has
        // to be caught before std::exception, its base class.
        throw;
    } catch (const Error& e) {
        fillExcepInfo(e, excepInfo);
    } catch (const std::bad_alloc&) {
        fillExcepInfo(runtimeError(RuntimeError::OutOfMemory), excepInfo);
    } catch (const std::exception& e) {
        fillExcepInfo(Error(E_UNEXPECTED, kRuntimeSource, e.what()), excepInfo);
    }
    return DISP_E_EXCEPTION;
}

} // namespace

// Runs a member with its arguments in declaration order (null: left out),
// the by-reference ones resolved first; S_OK, or DISP_E_EXCEPTION with
// excepInfo (when given) filled from the failure.
HRESULT runMember(Invoker invoke, void* self, std::span<const VARIANT*> slots, Variant& result,
                  EXCEPINFO* excepInfo) noexcept;

HRESULT dispatchInvoke(const InterfaceDesc& desc, void* self, DISPID id, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                       UINT* argErr) noexcept {
    // Both put flags select the Let entry, and they win if a get or method flag is set as well.
    // Method and get are not told apart, since find treats them alike.
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (!put && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) {
        return E_INVALIDARG;
    }
    const MemberDesc* member = desc.find(id, put);
    if (!member) {
        return DISP_E_MEMBERNOTFOUND;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const DISPPARAMS& dp = params ? *params : none;
    if (dp.cNamedArgs > dp.cArgs || (dp.cArgs > 0 && !dp.rgvarg) ||
        (dp.cNamedArgs > 0 && !dp.rgdispidNamedArgs)) {
        return E_INVALIDARG;
    }

    const std::size_t n = member->params.size();
    constexpr std::size_t kMaxParams = 16;
    if (n > kMaxParams) {
        return E_UNEXPECTED;
    }
    std::array<const VARIANT*, kMaxParams> slots{};

    // Positional arguments come after the named ones in rgvarg, last argument first.
    // A property put names its value DISPID_PROPERTYPUT; a host that passes it
    // positionally instead passes it last.
    if (put && n == 0) {
        // Without a parameter there is no slot for the value, and the n - 1 used below would wrap
        // around.
        return DISP_E_MEMBERNOTFOUND;
    }
    const UINT positional = dp.cArgs - dp.cNamedArgs;
    // In a put the last slot is reserved for the value, so arguments given by position number can
    // reach only the n - 1 slots before it.
    const std::size_t valueSlots = put ? n - 1 : n;
    const bool positionalPut = put && dp.cNamedArgs == 0 && positional > 0;
    // This bound also keeps place within the slots array.
    if (positional > (positionalPut ? n : valueSlots)) {
        return DISP_E_BADPARAMCOUNT;
    }
    // A slot stays null both when nothing was passed and when the argument was passed as missing;
    // given keeps the two apart for the error codes below.
    std::array<bool, kMaxParams> given{};
    const auto place = [&](std::size_t slot, const VARIANT& arg) {
        given[slot] = true;
        slots[slot] = isMissing(arg) ? nullptr : &arg;
    };
    const UINT leading = positionalPut ? positional - 1 : positional;
    for (UINT i = 0; i < leading; ++i) {
        // With cArgs 3 and cNamedArgs 1, rgvarg[0] is the named argument, and positions 0 and 1
        // come from rgvarg[2] and rgvarg[1].
        place(i, dp.rgvarg[dp.cArgs - 1 - i]);
    }
    if (positionalPut) {
        // The value goes to the last slot even when arguments before it are left out. With n = 3
        // and two positional arguments, slot 0 gets rgvarg[1], slot 2 gets rgvarg[0], and slot 1
        // stays empty, which passes only if that parameter is optional.
        place(n - 1, dp.rgvarg[0]);
    }
    for (UINT i = 0; i < dp.cNamedArgs; ++i) {
        const DISPID named = dp.rgdispidNamedArgs[i];
        std::size_t slot = 0;
        if (named == DISPID_PROPERTYPUT && put) {
            slot = n - 1;
        } else if (named >= 0 && static_cast<std::size_t>(named) < valueSlots) {
            // A named argument's DISPID is its parameter's position, as dispatchGetIDsOfNames
            // reports it. A put's value is accepted only under DISPID_PROPERTYPUT, not under its
            // own position.
            slot = static_cast<std::size_t>(named);
        } else {
            if (argErr) {
                *argErr = i;
            }
            return DISP_E_PARAMNOTFOUND;
        }
        place(slot, dp.rgvarg[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!slots[i] && !member->params[i].optional) {
            // Too few arguments, or a required one passed as missing.
            if (!given[i]) {
                return DISP_E_BADPARAMCOUNT;
            }
            if (argErr) {
                *argErr = static_cast<UINT>(dp.cArgs > i ? dp.cArgs - 1 - i : 0);
            }
            return DISP_E_PARAMNOTOPTIONAL;
        }
    }

    // The member writes to a local first, so the caller's result is left untouched when the call
    // fails.
    Variant value;
    const HRESULT hr = runMember(member->invoke, self, std::span<const VARIANT*>(slots.data(), n),
                                 value, excepInfo);
    if (hr == S_OK && result) {
        *result = value.detach();
    }
    return hr;
}

HRESULT refuseVtableCall(HRESULT hr) noexcept {
    // Clears the thread's error object, so that the caller does not take the details of an earlier
    // failure for those of this one.
    SetErrorInfo(0, nullptr);
    return hr;
}

// To be called from a catch block, because failCurrentCall rethrows. Its return value is dropped
// here: the filled info goes to reportFailure, which supplies the HRESULT.
HRESULT failVtableCall(const InterfaceDesc& (*interface)()) noexcept {
    EXCEPINFO info{};
    failCurrentCall(&info);
    // The table exists: the object being called was made from it.
    return reportFailure(interface().iid, info);
}

namespace {

// The first seven entries of every dual interface's table: IDispatch's
// methods, served by the object's IDispatch.
HRESULT dualQueryInterface(DualEntry* self, REFIID riid, void** out) {
    // Forwarding this and the two reference-count calls gives the function table the same identity
    // and lifetime as the object behind it.
    return self->object->QueryInterface(riid, out);
}
ULONG dualAddRef(DualEntry* self) {
    return self->object->AddRef();
}
ULONG dualRelease(DualEntry* self) {
    return self->object->Release();
}
HRESULT dualGetTypeInfoCount(DualEntry* self, UINT* count) {
    return self->object->GetTypeInfoCount(count);
}
HRESULT dualGetTypeInfo(DualEntry* self, UINT index, LCID lcid, ITypeInfo** info) {
    return self->object->GetTypeInfo(index, lcid, info);
}
HRESULT dualGetIDsOfNames(DualEntry* self, REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                          DISPID* ids) {
    return self->object->GetIDsOfNames(riid, names, count, lcid, ids);
}
HRESULT dualInvoke(DualEntry* self, DISPID id, REFIID riid, LCID lcid, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    return self->object->Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
}

template <class F>
VtableWord functionWord(F f) noexcept {
    // Stores functions of different signatures under one pointer type. A call is valid only
    // through the function's real signature, so each must sit in the slot where the caller expects
    // that signature.
    VtableWord w;
    w.function = reinterpret_cast<VtableFunction>(f);
    return w;
}

} // namespace

InterfaceDesc makeDualInterface(InterfaceDesc desc, const Guid& iid, const std::type_info& type) {
    if (desc.iid != iid) {
        throw std::logic_error("the C++ view of " + std::string(desc.name) +
                               " has another identifier");
    }
    auto table = std::make_shared<DualTable>();
    std::vector<VtableWord>& words = table->words;
    // Two header words, the seven IDispatch functions, then one word per member.
    words.reserve(2 + 7 + desc.members.size());
    VtableWord offset;
    offset.offsetToTop = 0;
    VtableWord typeWord;
    typeWord.type = &type;
    // The offset to the top and the type information come before the first function, as in a C++
    // virtual table under the Itanium ABI.
    words.push_back(offset);
    words.push_back(typeWord);
    words.push_back(functionWord(&dualQueryInterface));
    words.push_back(functionWord(&dualAddRef));
    words.push_back(functionWord(&dualRelease));
    words.push_back(functionWord(&dualGetTypeInfoCount));
    words.push_back(functionWord(&dualGetTypeInfo));
    words.push_back(functionWord(&dualGetIDsOfNames));
    words.push_back(functionWord(&dualInvoke));
    // Table order is call order: member k becomes function 7 + k, counting from 0. Reordering the
    // members without changing the C++ view to match would make calls land on the wrong function.
    for (const MemberDesc& m : desc.members) {
        if (!m.vtableEntry) {
            throw std::logic_error("member " + std::string(m.name) + " of " +
                                   std::string(desc.name) + " has no function-table form");
        }
        VtableWord w;
        w.function = m.vtableEntry;
        words.push_back(w);
    }
    desc.dual = std::move(table);
    return desc;
}

HRESULT runMember(Invoker invoke, void* self, std::span<const VARIANT*> slots, Variant& result,
                  EXCEPINFO* excepInfo) noexcept {
    // By-reference arguments are read through views that this call owns, so
    // they stay valid for the whole call however much the member re-enters,
    // and every member reads them exactly as their values passed by value.
    constexpr std::size_t kMaxParams = 16;
    const std::size_t n = slots.size();
    if (n > kMaxParams) {
        return E_UNEXPECTED;
    }
    std::array<VARIANT, kMaxParams> views;
    detail::resolveReferences(slots, views.data());

    try {
        invoke(self, Arguments(std::span<const VARIANT* const>(slots.data(), n)), result);
        return S_OK;
    } catch (...) {
        // No exception may leave this noexcept function, so whatever the member throws is
        // converted while it is still being handled.
        return failCurrentCall(excepInfo);
    }
}

} // namespace automation
