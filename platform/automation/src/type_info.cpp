// The ITypeInfo that IDispatch::GetTypeInfo hands out: a view of one member
// table, enough for a late-bound host to learn each member's name, DISPID,
// kind, parameters and result at run time.
//
// A dual interface has two: the dispatch interface (TKIND_DISPATCH, what
// GetTypeInfo gives) and its function table (TKIND_INTERFACE), each reached
// from the other through GetRefTypeOfImplType(-1) and GetRefTypeInfo.  The
// function table's FUNCDESCs give each entry's offset (oVft), its parameters
// as the table passes them and the result as a last [out, retval] pointer.
//
// Every TYPEATTR and FUNCDESC is allocated for the caller and freed by
// ReleaseTypeAttr / ReleaseFuncDesc; nothing handed out points into the type
// information object itself, so the order in which a host releases them does
// not matter.  A live type information object counts as an object of the
// library whose table it describes, which therefore stays loaded.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include <automation/dispatch.hpp>
#include <automation/text.hpp>

namespace automation {
namespace {

// Invoke serves no more parameters than this either.
constexpr std::size_t kMaxParams = 16;

// IDispatch's seven methods come before a dual interface's members.
constexpr std::size_t kDispatchMethods = 7;

// The parts of a dual interface, as GetRefTypeOfImplType names them.
constexpr HREFTYPE kDispatchPart = 1;
constexpr HREFTYPE kInterfacePart = 2;

struct FuncDescBlock {
    FUNCDESC desc;
    // The parameters, and a function table's [out, retval] result after them.
    std::array<ELEMDESC, kMaxParams + 1> params;
    // What a by-reference parameter's VT_PTR points at.
    std::array<TYPEDESC, kMaxParams + 1> pointees;
};
static_assert(std::is_standard_layout_v<FuncDescBlock> && offsetof(FuncDescBlock, desc) == 0,
              "ReleaseFuncDesc finds the block from its first member");

// The switch has no default label, so a compiler can warn when an enumerator has no case. A value
// outside the listed ones falls through to VT_EMPTY.
VARTYPE vartypeOf(TypeCode code) noexcept {
    switch (code) {
    case TypeCode::Void:
        return VT_VOID;
    case TypeCode::Bool:
        return VT_BOOL;
    case TypeCode::Int16:
        return VT_I2;
    case TypeCode::Int32:
        return VT_I4;
    case TypeCode::Double:
        return VT_R8;
    case TypeCode::Date:
        return VT_DATE;
    case TypeCode::String:
        return VT_BSTR;
    case TypeCode::Variant:
        return VT_VARIANT;
    case TypeCode::Object:
        return VT_DISPATCH;
    case TypeCode::Unknown:
        return VT_UNKNOWN;
    }
    return VT_EMPTY;
}

INVOKEKIND invokeKindOf(MemberKind kind) noexcept {
    switch (kind) {
    case MemberKind::Get:
        return INVOKE_PROPERTYGET;
    case MemberKind::Let:
        return INVOKE_PROPERTYPUT;
    case MemberKind::Method:
        break;
    }
    return INVOKE_FUNC;
}

// The entry GetNames and GetDocumentation describe for memid: the get or the
// method when there is one, else the let.
const MemberDesc* memberNamed(const InterfaceDesc& desc, MEMBERID memid) noexcept {
    // The first let is only remembered, while a get or method ends the search at once, so table
    // order between them does not matter. With a let and then a get under DISPID 5, the get is
    // returned; null means that no entry has the id.
    const MemberDesc* let = nullptr;
    for (const MemberDesc& m : desc.members) {
        if (m.id != memid) {
            continue;
        }
        if (m.kind != MemberKind::Let) {
            return &m;
        }
        if (!let) {
            let = &m;
        }
    }
    return let;
}

// Stores text as a new BSTR in *out when out is given; false when out of memory.
bool storeText(BSTR* out, std::string_view text) noexcept {
    // A null out means the caller did not ask for this text, which counts as success.
    if (!out) {
        return true;
    }
    *out = nullptr;
    // allocBstr reports failure by throwing. The exception has to stop here, since this function
    // is noexcept and its callers return HRESULTs; *out is then still null.
    try {
        *out = allocBstr(text);
        return true;
    } catch (...) {
        return false;
    }
}

class TableTypeInfo final : public ComObject<ITypeInfo> {
public:
    // The dispatch interface, or the function table of a dual interface.
    TableTypeInfo(const InterfaceDesc& desc, bool functionTable)
        : ComObject<ITypeInfo>(desc.module), desc_(desc), functionTable_(functionTable) {}

    HRESULT GetTypeAttr(TYPEATTR** out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        auto* attr = new (std::nothrow) TYPEATTR{};
        if (!attr) {
            return E_OUTOFMEMORY;
        }
        static_assert(sizeof(Guid) == sizeof(GUID));
        std::memcpy(&attr->guid, &desc_.iid, sizeof(GUID));
        attr->memidConstructor = MEMBERID_NIL;
        attr->memidDestructor = MEMBERID_NIL;
        attr->cbSizeInstance = sizeof(void*);
        attr->typekind = functionTable_ ? TKIND_INTERFACE : TKIND_DISPATCH;
        attr->cFuncs = static_cast<WORD>(desc_.members.size());
        // The seven methods of IDispatch, and a function table's members after them.
        const std::size_t entries =
            kDispatchMethods + (functionTable_ ? desc_.members.size() : std::size_t{0});
        attr->cbSizeVft = static_cast<WORD>(entries * sizeof(void*));
        attr->cbAlignment = static_cast<WORD>(alignof(void*));
        // A dual interface's function table is derived from IDispatch.
        attr->cImplTypes = functionTable_ ? 1 : 0;
        attr->wTypeFlags =
            static_cast<WORD>(TYPEFLAG_FDISPATCHABLE | (desc_.hidden ? TYPEFLAG_FHIDDEN : 0) |
                              (desc_.nonExtensible ? TYPEFLAG_FNONEXTENSIBLE : 0) |
                              (desc_.isDual() ? TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION : 0));
        attr->tdescAlias.vt = VT_EMPTY;
        *out = attr;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

    HRESULT GetFuncDesc(UINT index, FUNCDESC** out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (index >= desc_.members.size()) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        const MemberDesc& m = desc_.members[index];
        if (m.params.size() > kMaxParams) {
            return E_UNEXPECTED;
        }
        auto* block = new (std::nothrow) FuncDescBlock{};
        if (!block) {
            return E_OUTOFMEMORY;
        }
        FUNCDESC& f = block->desc;
        f.memid = m.id;
        f.funckind = functionTable_ ? FUNC_PUREVIRTUAL : FUNC_DISPATCH;
        f.invkind = invokeKindOf(m.kind);
        f.callconv = CC_STDCALL;
        f.lprgelemdescParam = block->params.data();
        for (std::size_t i = 0; i < m.params.size(); ++i) {
            const ParamDesc& p = m.params[i];
            ELEMDESC& e = block->params[i];
            // A function table passes an optional parameter as a VARIANT and
            // one by reference as a VARIANT*.
            const VARTYPE vt = functionTable_ && (p.optional || p.byRef)
                                   ? static_cast<VARTYPE>(VT_VARIANT)
                                   : vartypeOf(p.type.code);
            if (p.byRef) {
                block->pointees[i].vt = vt;
                e.tdesc.vt = VT_PTR;
                e.tdesc.lptdesc = &block->pointees[i];
            } else {
                e.tdesc.vt = vt;
            }
            e.paramdesc.wParamFlags = static_cast<USHORT>(
                PARAMFLAG_FIN | (p.byRef ? PARAMFLAG_FOUT : 0) | (p.optional ? PARAMFLAG_FOPT : 0));
        }
        std::size_t count = m.params.size();
        const VARTYPE resultType =
            m.kind == MemberKind::Let ? static_cast<VARTYPE>(VT_VOID) : vartypeOf(m.result.code);
        if (functionTable_) {
            f.oVft = static_cast<SHORT>((kDispatchMethods + index) * sizeof(void*));
            f.elemdescFunc.tdesc.vt = VT_HRESULT;
            if (resultType != VT_VOID) {
                ELEMDESC& r = block->params[count];
                block->pointees[count].vt = resultType;
                r.tdesc.vt = VT_PTR;
                r.tdesc.lptdesc = &block->pointees[count];
                r.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
                ++count;
            }
        } else {
            f.elemdescFunc.tdesc.vt = resultType;
        }
        f.cParams = static_cast<SHORT>(count);
        if (count == 0) {
            f.lprgelemdescParam = nullptr;
        }
        f.wFuncFlags = m.hidden ? FUNCFLAG_FHIDDEN : 0;
        *out = &block->desc;
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC* f) override {
        delete reinterpret_cast<FuncDescBlock*>(f); // the block's first member
    }

    // The member's name, then its parameters' names; a property put's
    // assigned value has none.
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) override {
        // A null names is accepted when max is 0; the call then succeeds for a known memid with a
        // count of 0.
        if (!count || (max > 0 && !names)) {
            return E_POINTER;
        }
        *count = 0;
        const MemberDesc* m = memberNamed(desc_, memid);
        if (!m) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        // Slot 0 is the member's own name. A let with an index and a value starts at 1 + 2 = 3 and
        // drops to 2, leaving out the last parameter, the assigned value.
        std::size_t total = 1 + m->params.size();
        if (m->kind == MemberKind::Let && !m->params.empty()) {
            --total;
        }
        // A short array is not an error: only the first max names are stored, and *count tells how
        // many.
        const UINT n = static_cast<UINT>(std::min<std::size_t>(total, max));
        for (UINT i = 0; i < n; ++i) {
            if (!storeText(&names[i], i == 0 ? m->name : m->params[i - 1].name)) {
                // Frees the names already stored so that the caller gets all or nothing. Slot i
                // needs no cleanup, as storeText left it null, and *count is still 0.
                for (UINT j = 0; j < i; ++j) {
                    SysFreeString(names[j]);
                    names[j] = nullptr;
                }
                return E_OUTOFMEMORY;
            }
        }
        *count = n;
        return S_OK;
    }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        return dispatchGetIDsOfNames(desc_, names, count, ids);
    }

    // memid MEMBERID_NIL describes the interface itself.
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                             BSTR* helpFile) override {
        std::string_view nameText = desc_.name;
        std::string_view docText = desc_.InterfaceHelp();
        DWORD context = desc_.helpContext;
        if (memid != MEMBERID_NIL) {
            // The lookup comes before any output is written, so an unknown memid leaves the
            // caller's variables untouched.
            const MemberDesc* m = memberNamed(desc_, memid);
            if (!m) {
                return TYPE_E_ELEMENTNOTFOUND;
            }
            nameText = m->name;
            docText = m->help;
            // Members have no help context of their own here, so the interface's value is not
            // passed off as theirs.
            context = 0;
        }
        if (helpFile) {
            *helpFile = nullptr;
        }
        if (helpContext) {
            *helpContext = context;
        }
        if (!storeText(name, nameText)) {
            return E_OUTOFMEMORY;
        }
        if (!storeText(doc, docText)) {
            // Takes back the name already handed out, so a failed call leaves the caller no string
            // to free.
            if (name) {
                SysFreeString(*name);
                *name = nullptr;
            }
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // pvInstance is the object's IDispatch.
    HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override {
        if (!instance) {
            return E_INVALIDARG;
        }
        // The void pointer must have been made from an IDispatch pointer. One to another interface
        // of the same object would not be adjusted by this cast, and the call would go through the
        // wrong vtable.
        return static_cast<IDispatch*>(instance)->Invoke(memid, IID_NULL, 0, flags, params, result,
                                                         excepInfo, argErr);
    }

    HRESULT GetTypeComp(ITypeComp** out) override { return notImplemented(out); }
    HRESULT GetVarDesc(UINT, VARDESC** out) override { return notImplemented(out); }
    // Index -1 of a dual interface's part names its other part.
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = 0;
        if (index != static_cast<UINT>(-1)) {
            return E_NOTIMPL;
        }
        if (!desc_.isDual()) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        *out = functionTable_ ? kDispatchPart : kInterfacePart;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (!desc_.isDual() || (ref != kDispatchPart && ref != kInterfacePart)) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        auto* info = new (std::nothrow) TableTypeInfo(desc_, ref == kInterfacePart);
        if (!info) {
            return E_OUTOFMEMORY;
        }
        info->AddRef();
        *out = info;
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** out) override {
        return notImplemented(out);
    }
    HRESULT CreateInstance(IUnknown*, REFIID, void** out) override { return notImplemented(out); }
    HRESULT GetMops(MEMBERID, BSTR* out) override { return notImplemented(out); }
    HRESULT GetContainingTypeLib(ITypeLib** out, UINT*) override { return notImplemented(out); }
    void ReleaseVarDesc(VARDESC*) override {}

private:
    ~TableTypeInfo() override = default;
    // Clears the output so that a caller who ignores E_NOTIMPL does not use a stale pointer. A
    // BSTR* matches T** as well, because a BSTR is itself a pointer.
    template <class T>
    static HRESULT notImplemented(T** out) noexcept {
        if (out) {
            *out = nullptr;
        }
        return E_NOTIMPL;
    }

    const InterfaceDesc& desc_;
    const bool functionTable_;
};

} // namespace

HRESULT dispatchGetTypeInfoCount(UINT* count) noexcept {
    if (!count) {
        return E_POINTER;
    }
    *count = 1;
    return S_OK;
}

HRESULT dispatchGetTypeInfo(const InterfaceDesc& desc, UINT index, ITypeInfo** info) noexcept {
    if (!info) {
        return E_POINTER;
    }
    *info = nullptr;
    if (index != 0) {
        return DISP_E_BADINDEX;
    }
    auto* typeInfo = new (std::nothrow) TableTypeInfo(desc, false);
    if (!typeInfo) {
        return E_OUTOFMEMORY;
    }
    typeInfo->AddRef();
    *info = typeInfo;
    return S_OK;
}

} // namespace automation
