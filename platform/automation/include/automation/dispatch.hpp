// Dispatch served from data: each interface is one table of members (name,
// DISPID, kind, parameters, result, help string and the C++ member that serves
// it).  GetIDsOfNames, Invoke and the type-library text all read that table;
// argument coercion happens here, once, with the run time's own errors.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <automation/abi.h>
#include <automation/com_object.hpp>
#include <automation/com_ptr.hpp>
#include <automation/convert.hpp>
#include <automation/error.hpp>
#include <automation/guid.hpp>
#include <automation/variant.hpp>

namespace automation {

enum class MemberKind : std::uint8_t { Get, Let, Method };

enum class TypeCode : std::uint8_t {
    Void,
    Bool,
    Int16,
    Int32,
    Double,
    Date,
    String,
    Variant,
    Object,  // an interface of ours; TypeDesc::interfaceName names it
    Unknown, // IUnknown, for enumerators
};

struct TypeDesc {
    TypeCode code = TypeCode::Void;
    std::string_view interfaceName;
};

struct ParamDesc {
    std::string_view name;
    TypeDesc type;
    bool optional = false;
    bool byRef = false;
};

// How a table entry names one parameter; type comes from the C++ signature.
struct ParamSpec {
    std::string_view name;
    bool optional = false;
    bool byRef = false;
};
inline constexpr ParamSpec param(std::string_view name) {
    return {name, false, false};
}
inline constexpr ParamSpec optionalParam(std::string_view name) {
    return {name, true, false};
}
inline constexpr ParamSpec byRefParam(std::string_view name) {
    return {name, false, true};
}

// The arguments of one call, in declaration order; at(i) is null when the
// caller left argument i out.
class Arguments {
public:
    explicit Arguments(std::span<const VARIANT* const> args) : args_(args) {}
    std::size_t size() const noexcept { return args_.size(); }
    const VARIANT* at(std::size_t i) const noexcept {
        return i < args_.size() ? args_[i] : nullptr;
    }

private:
    std::span<const VARIANT* const> args_;
};

using Invoker = void (*)(void* self, const Arguments& args, Variant& result);

// ---- Dual interfaces ----------------------------------------------------------
//
// A dual interface's function table holds IDispatch's seven methods and then
// one entry per member of the table, in the table's order: a property's get
// and its let are entries of their own; each entry returns an HRESULT, takes
// the object first, then the member's parameters (an optional one as a
// VARIANT, one passed by reference as a VARIANT*, the others as their own
// types: BSTR, SHORT, LONG, double, VARIANT_BOOL, DATE, VARIANT) and, when
// the member has a result, a pointer to it last ([out, retval]).  An object
// result is the object's dual interface when it has one.
//
// The entries are made from the member table, not written per class: one
// template per argument signature (thunk below) turns its arguments into the
// VARIANTs that Invoke would receive and runs the same member function
// through the same code as Invoke, so both give the same results and the
// same error records.  A failure returns the error's number (as EXCEPINFO's
// scode) and leaves the record for GetErrorInfo.

// One word of a function table.  The table is laid out as the compiler lays
// out a virtual table, so that C++ callers that hold the interface as a class
// of virtual methods (and sanitizers that check the class of what they call)
// find the object's class where they look for it: the offset to the object's
// top and its type information come before the first function.
using VtableFunction = void (*)();
union VtableWord {
    std::ptrdiff_t offsetToTop;
    const std::type_info* type;
    VtableFunction function;
};

// The function table of one dual interface (see dualInterface).
struct DualTable {
    std::vector<VtableWord> words;
    const VtableFunction* functions() const noexcept { return &words[2].function; }
};

// The part of an object that a host holding its dual interface points at:
// the function table first, as every interface pointer has it, then the
// object's IDispatch, which the table's first seven entries serve.
struct DualEntry {
    const VtableFunction* vtable = nullptr;
    IDispatch* object = nullptr;
};

struct MemberDesc {
    std::string_view name;
    DISPID id = 0;
    MemberKind kind = MemberKind::Method;
    std::vector<ParamDesc> params;
    TypeDesc result;
    std::string_view help;
    bool hidden = false;
    Invoker invoke = nullptr;
    // The member's entry in a dual interface's function table; null when its
    // signature has none.
    VtableFunction vtableEntry = nullptr;

    MemberDesc hide() && {
        hidden = true;
        return std::move(*this);
    }
};

struct InterfaceDesc {
    std::string_view name;      // the dispatch interface, e.g. "_Calibration"
    Guid iid;                   // its identifier
    std::string_view className; // the class that implements it
    Guid clsid;
    std::string_view help; // the class's description
    std::uint32_t helpContext = 0;
    ModuleCounter* module = nullptr;
    std::vector<MemberDesc> members;
    // The dispatch interface's own help string; when empty the class's serves.
    std::string_view interfaceHelp{};
    // Whether the type library and the type information mark the interface
    // hidden (TYPEFLAG_FHIDDEN): a class's dispatch interface is, since hosts
    // name the class instead; an event interface or a plain IDispatch is not.
    bool hidden = true;
    // Whether the interface is closed to members added at run time
    // (TYPEFLAG_FNONEXTENSIBLE, "nonextensible" in the type library): a
    // class's interface is, an event interface or a plain IDispatch is not.
    bool nonExtensible = true;
    // The function table when the interface is dual (see dualInterface).
    std::shared_ptr<const DualTable> dual{};

    bool isDual() const noexcept { return dual != nullptr; }

    std::string_view InterfaceHelp() const noexcept {
        return interfaceHelp.empty() ? help : interfaceHelp;
    }

    // The entry serving id for a call of the given kind (a Get entry also
    // answers a method call and a Method entry a property get); null if none.
    const MemberDesc* find(DISPID id, bool put) const noexcept;
    const MemberDesc* findByName(std::string_view wanted) const noexcept;
};

// ---- Argument and result coercion -------------------------------------------

// For a function-table call that failed, called in its exception handler:
// the failure's HRESULT, its record (as Invoke reports it in EXCEPINFO) left
// for GetErrorInfo under the identifier of interface().
AUTOMATION_API HRESULT failVtableCall(const InterfaceDesc& (*interface)()) noexcept;
// For a function-table call refused before its member ran (a null result
// pointer, a required argument left out): hr, with the thread's error record
// cleared, so that GetErrorInfo after it gives no older call's record.
AUTOMATION_API HRESULT refuseVtableCall(HRESULT hr) noexcept;

// The parameters of a member table entry: the declared names and flags of
// specs over the types of the member function (called by the templates below).
AUTOMATION_API std::vector<ParamDesc> combineParams(std::string_view member,
                                                    std::initializer_list<ParamSpec> specs,
                                                    const std::vector<TypeDesc>& types);

namespace detail {

template <class T>
struct ArgCoerce;

template <>
struct ArgCoerce<double> {
    static constexpr TypeDesc type{TypeCode::Double, {}};
    static double from(const Variant* v) { return v ? toDouble(*v) : 0.0; }
};
template <>
struct ArgCoerce<std::int16_t> {
    static constexpr TypeDesc type{TypeCode::Int16, {}};
    static std::int16_t from(const Variant* v) { return v ? toInt16(*v) : std::int16_t{0}; }
};
template <>
struct ArgCoerce<std::int32_t> {
    static constexpr TypeDesc type{TypeCode::Int32, {}};
    static std::int32_t from(const Variant* v) { return v ? toInt32(*v) : 0; }
};
template <>
struct ArgCoerce<bool> {
    static constexpr TypeDesc type{TypeCode::Bool, {}};
    static bool from(const Variant* v) { return v ? toBool(*v) : false; }
};
template <>
struct ArgCoerce<Date> {
    static constexpr TypeDesc type{TypeCode::Date, {}};
    static Date from(const Variant* v) { return v ? toDate(*v) : Date{}; }
};
template <>
struct ArgCoerce<std::string> {
    static constexpr TypeDesc type{TypeCode::String, {}};
    static std::string from(const Variant* v) { return v ? toText(*v) : std::string(); }
};
template <>
struct ArgCoerce<std::string_view> : ArgCoerce<std::string> {};
template <>
struct ArgCoerce<Variant> {
    static constexpr TypeDesc type{TypeCode::Variant, {}};
    // The value itself, read in place (dispatchInvoke has resolved every
    // by-reference argument already).
    static const Variant& from(const Variant* v) {
        static const Variant empty;
        return v ? *v : empty;
    }
};

// Holds a coerced argument for the duration of the call.
template <class T>
struct ArgHolder {
    using Coerce = ArgCoerce<T>;
    decltype(Coerce::from(nullptr)) value;
    explicit ArgHolder(const Variant* v) : value(Coerce::from(v)) {}
};

template <class T>
struct ResultConvert;

template <>
struct ResultConvert<void> {
    static constexpr TypeDesc type{TypeCode::Void, {}};
};
template <>
struct ResultConvert<double> {
    static constexpr TypeDesc type{TypeCode::Double, {}};
    static Variant to(double x) { return Variant::fromDouble(x); }
};
template <>
struct ResultConvert<std::int16_t> {
    static constexpr TypeDesc type{TypeCode::Int16, {}};
    static Variant to(std::int16_t x) { return Variant::fromInt16(x); }
};
template <>
struct ResultConvert<std::int32_t> {
    static constexpr TypeDesc type{TypeCode::Int32, {}};
    static Variant to(std::int32_t x) { return Variant::fromInt32(x); }
};
template <>
struct ResultConvert<bool> {
    static constexpr TypeDesc type{TypeCode::Bool, {}};
    static Variant to(bool x) { return Variant::fromBool(x); }
};
template <>
struct ResultConvert<Date> {
    static constexpr TypeDesc type{TypeCode::Date, {}};
    static Variant to(Date x) { return Variant::fromDate(x); }
};
template <>
struct ResultConvert<std::string> {
    static constexpr TypeDesc type{TypeCode::String, {}};
    static Variant to(const std::string& x) { return Variant::fromString(x); }
};
template <>
struct ResultConvert<Variant> {
    static constexpr TypeDesc type{TypeCode::Variant, {}};
    static Variant to(Variant x) { return x; }
};
template <>
struct ResultConvert<ComPtr<IUnknown>> {
    static constexpr TypeDesc type{TypeCode::Unknown, {}};
    static Variant to(const ComPtr<IUnknown>& x) { return Variant::fromUnknown(x.get()); }
};
// Objects of ours: anything with a static Interface() description.
template <class T>
struct ResultConvert<ComPtr<T>> {
    static TypeDesc typeDesc() { return {TypeCode::Object, T::Interface().name}; }
    static Variant to(const ComPtr<T>& x) { return Variant::fromDispatch(x.get()); }
};

template <class R>
TypeDesc resultType() {
    if constexpr (requires { ResultConvert<R>::typeDesc(); }) {
        return ResultConvert<R>::typeDesc();
    } else {
        return ResultConvert<R>::type;
    }
}

template <class C, class R, class... A>
struct Signature {
    using Class = C;
    using Result = R;
    static constexpr std::size_t arity = sizeof...(A);
    static std::vector<TypeDesc> paramTypes() {
        return {ArgCoerce<std::remove_cvref_t<A>>::type...};
    }
};

// Coerces the arguments, calls obj.*Fn with them and converts the result.
template <auto Fn, class Obj, class R, class... A, std::size_t... I>
void callMember(Obj& obj, const Arguments& args, Variant& result, std::index_sequence<I...>) {
    auto holders = std::tuple<ArgHolder<std::remove_cvref_t<A>>...>{
        ArgHolder<std::remove_cvref_t<A>>(args.at(I) ? &Variant::view(*args.at(I)) : nullptr)...};
    if constexpr (std::is_void_v<R>) {
        (obj.*Fn)(std::get<I>(holders).value...);
    } else {
        result =
            ResultConvert<std::remove_cvref_t<R>>::to((obj.*Fn)(std::get<I>(holders).value...));
    }
}

// ---- Function-table entries ---------------------------------------------------

// Points each by-reference argument of args at a view of what it refers to
// (views: one per argument), so that a member reads it exactly as its value
// passed by value, through views the call owns for its whole length.  (Not
// "slots": hosts' headers may define that as a macro.)
inline void resolveReferences(std::span<const VARIANT*> args, VARIANT* views) noexcept {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] && (args[i]->vt & VT_BYREF)) {
            views[i] = Variant::resolve(*args[i]).raw();
            args[i] = &views[i];
        }
    }
}

inline bool isMissingArgument(const VARIANT& v) noexcept {
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// The binary form of a scalar parameter or result type and its VARIANT.
template <class T>
struct ScalarAbi;
template <>
struct ScalarAbi<double> {
    using type = double;
    static void put(VARIANT& v, type x) noexcept {
        v.vt = VT_R8;
        v.dblVal = x;
    }
    static type get(const VARIANT& v) noexcept { return v.dblVal; }
};
template <>
struct ScalarAbi<std::int16_t> {
    using type = SHORT;
    static void put(VARIANT& v, type x) noexcept {
        v.vt = VT_I2;
        v.iVal = x;
    }
    static type get(const VARIANT& v) noexcept { return v.iVal; }
};
template <>
struct ScalarAbi<std::int32_t> {
    using type = LONG;
    static void put(VARIANT& v, type x) noexcept {
        v.vt = VT_I4;
        v.lVal = x;
    }
    static type get(const VARIANT& v) noexcept { return v.lVal; }
};
template <>
struct ScalarAbi<bool> {
    using type = VARIANT_BOOL;
    static void put(VARIANT& v, type x) noexcept {
        v.vt = VT_BOOL;
        v.boolVal = x;
    }
    static type get(const VARIANT& v) noexcept { return v.boolVal; }
};
template <>
struct ScalarAbi<Date> {
    using type = DATE;
    static void put(VARIANT& v, type x) noexcept {
        v.vt = VT_DATE;
        v.date = x;
    }
    static type get(const VARIANT& v) noexcept { return v.date; }
};
template <>
struct ScalarAbi<std::string> {
    using type = BSTR;
    static void put(VARIANT& v, type x) noexcept {
        v.vt = VT_BSTR;
        v.bstrVal = x;
    }
};
template <>
struct ScalarAbi<std::string_view> : ScalarAbi<std::string> {};

// The forms a parameter takes in a function table: its own type, an optional
// VARIANT, a VARIANT* (by reference, variants only).
enum VtableForm : int { kVtableValue = 0, kVtableOptional = 1, kVtableReference = 2 };
template <class T>
inline constexpr int vtableFormCount = std::is_same_v<T, Variant> ? 3 : 2;

// One parameter of an entry: its binary type, and place(), which gives the
// VARIANT that Invoke would have received for it (null: left out), using
// scratch for a value that is not a VARIANT already.
template <class T, int Form>
struct VtableArg {
    static_assert(Form == kVtableValue);
    using type = typename ScalarAbi<T>::type;
    static HRESULT place(const type& x, VARIANT& scratch, const VARIANT*& slot) noexcept {
        ScalarAbi<T>::put(scratch, x);
        slot = &scratch;
        return S_OK;
    }
};
template <class T>
struct VtableArg<T, kVtableOptional> {
    using type = VARIANT;
    static HRESULT place(const type& x, VARIANT&, const VARIANT*& slot) noexcept {
        slot = isMissingArgument(x) ? nullptr : &x;
        return S_OK;
    }
};
// A required variant is a value whatever it holds, except the mark of an
// argument left out, which Invoke refuses for a required parameter
// (DISP_E_PARAMNOTOPTIONAL, without an error record): so does the table.
template <>
struct VtableArg<Variant, kVtableValue> {
    using type = VARIANT;
    static HRESULT place(const type& x, VARIANT&, const VARIANT*& slot) noexcept {
        slot = &x;
        return isMissingArgument(x) ? DISP_E_PARAMNOTOPTIONAL : S_OK;
    }
};
template <>
struct VtableArg<Variant, kVtableReference> {
    using type = VARIANT*;
    static HRESULT place(const type& x, VARIANT&, const VARIANT*& slot) noexcept {
        slot = x;
        return x ? S_OK : E_POINTER;
    }
};

// The [out, retval] pointer of an entry: clear() before the call, store()
// moves the member's result (as Invoke would have returned it) there.
template <class R>
struct VtableResult {
    using type = typename ScalarAbi<R>::type*;
    static void clear(type out) noexcept { *out = {}; }
    static HRESULT store(Variant& v, type out) noexcept {
        *out = ScalarAbi<R>::get(v.raw());
        return S_OK;
    }
};
template <>
struct VtableResult<std::string> {
    using type = BSTR*;
    static void clear(type out) noexcept { *out = nullptr; }
    static HRESULT store(Variant& v, type out) noexcept {
        *out = v.detach().bstrVal;
        return S_OK;
    }
};
template <>
struct VtableResult<Variant> {
    using type = VARIANT*;
    static void clear(type out) noexcept { VariantInit(out); }
    static HRESULT store(Variant& v, type out) noexcept {
        *out = v.detach();
        return S_OK;
    }
};
template <>
struct VtableResult<ComPtr<IUnknown>> {
    using type = IUnknown**;
    static void clear(type out) noexcept { *out = nullptr; }
    static HRESULT store(Variant& v, type out) noexcept {
        *out = v.detach().punkVal;
        return S_OK;
    }
};
// An object of ours: the interface its class describes (its dual interface
// when it has one).
template <class T>
struct VtableResult<ComPtr<T>> {
    using type = void**;
    static void clear(type out) noexcept { *out = nullptr; }
    static HRESULT store(Variant& v, type out) noexcept {
        IDispatch* object = v.detach().pdispVal;
        if constexpr (requires { T::Interface().iid; }) {
            if (!object) {
                return S_OK;
            }
            const GUID iid = toAbi(T::Interface().iid);
            const HRESULT hr = object->QueryInterface(iid, out);
            object->Release();
            return hr;
        } else {
            *out = object;
            return S_OK;
        }
    }
};

} // namespace detail

template <class Derived>
class DispatchObject;

namespace detail {

// The entry of member Fn of class C with result R and parameters Forms.
template <class C, auto Fn, class R, class... Forms>
struct VtableThunk {
    static HRESULT run(DualEntry* entry, Variant& result,
                       const typename Forms::type&... args) noexcept;

    using Out = typename VtableResult<R>::type;
    static HRESULT call(DualEntry* entry, typename Forms::type... args, Out out) noexcept {
        if (!out) {
            return refuseVtableCall(E_POINTER);
        }
        VtableResult<R>::clear(out);
        Variant result;
        const HRESULT hr = run(entry, result, args...);
        if (hr != S_OK) {
            return hr;
        }
        const HRESULT stored = VtableResult<R>::store(result, out);
        return stored == S_OK ? S_OK : refuseVtableCall(stored);
    }
};
template <class C, auto Fn, class... Forms>
struct VtableThunk<C, Fn, void, Forms...> {
    static HRESULT run(DualEntry* entry, Variant& result,
                       const typename Forms::type&... args) noexcept;

    static HRESULT call(DualEntry* entry, typename Forms::type... args) noexcept {
        Variant result;
        return run(entry, result, args...);
    }
};

template <class C, auto Fn, class R, class... Forms>
struct VtableRun {
    template <class Invoke>
    static HRESULT run(DualEntry* entry, Variant& result, Invoke invoke,
                       const typename Forms::type&... args) noexcept {
        constexpr std::size_t n = sizeof...(Forms);
        [[maybe_unused]] std::array<VARIANT, n == 0 ? 1 : n> scratch;
        // Not "slots": hosts' headers may define that as a macro.
        std::array<const VARIANT*, n == 0 ? 1 : n> placed{};
        HRESULT hr = S_OK;
        [[maybe_unused]] std::size_t i = 0;
        ((hr = SUCCEEDED(hr) ? Forms::place(args, scratch[i], placed[i]) : hr, ++i), ...);
        if (FAILED(hr)) {
            return refuseVtableCall(hr);
        }
        // By-reference arguments are read through views, as Invoke reads them.
        [[maybe_unused]] std::array<VARIANT, n == 0 ? 1 : n> views;
        resolveReferences(std::span<const VARIANT*>(placed.data(), n), views.data());
        C* self = static_cast<C*>(static_cast<DispatchObject<C>*>(entry->object));
        // The member runs as Invoke runs it, through the same coercions, but
        // called directly: a call per sample pays for nothing else.
        try {
            invoke(static_cast<void*>(self),
                   Arguments(std::span<const VARIANT* const>(placed.data(), n)), result);
            return S_OK;
        } catch (...) {
            return failVtableCall(&C::Interface);
        }
    }
};

// The number of argument signatures a member's parameters can take; members
// with more than this many have no function-table entry.
inline constexpr std::size_t kMaxVtableSignatures = 64;

template <class... A>
constexpr std::size_t vtableSignatureCount() {
    std::size_t n = 1;
    static_cast<void>(((n *= static_cast<std::size_t>(vtableFormCount<A>)), ...));
    return n;
}

// The form of parameter I in signature number Signature (a mixed-radix
// number, one digit per parameter, the first parameter's digit lowest).
template <std::size_t Signature, std::size_t I, class... A>
constexpr int vtableFormAt() {
    constexpr std::array<int, sizeof...(A)> counts{vtableFormCount<A>...};
    std::size_t rest = Signature;
    for (std::size_t j = 0; j < I; ++j) {
        rest /= static_cast<std::size_t>(counts[j]);
    }
    return static_cast<int>(rest % static_cast<std::size_t>(counts[I]));
}

template <class... A>
struct TypeList {};

template <class C, auto Fn, class R, class Args, std::size_t Signature, class Indices>
struct VtableThunkAt;
template <class C, auto Fn, class R, class... A, std::size_t Signature, std::size_t... I>
struct VtableThunkAt<C, Fn, R, TypeList<A...>, Signature, std::index_sequence<I...>> {
    using Thunk = VtableThunk<C, Fn, R, VtableArg<A, vtableFormAt<Signature, I, A...>()>...>;
    static VtableFunction get() noexcept { return reinterpret_cast<VtableFunction>(&Thunk::call); }
};

// The entry for a member whose parameters are described by params: the
// thunk of the signature their optional and by-reference flags select.
template <class C, auto Fn, class R, class... A, std::size_t... Signature>
VtableFunction pickVtableThunk(std::span<const ParamDesc> params,
                               std::index_sequence<Signature...>) {
    constexpr std::array<int, sizeof...(A)> counts{vtableFormCount<A>...};
    std::size_t index = 0;
    std::size_t scale = 1;
    for (std::size_t i = 0; i < counts.size() && i < params.size(); ++i) {
        const int form = params[i].byRef      ? kVtableReference
                         : params[i].optional ? kVtableOptional
                                              : kVtableValue;
        if (form >= counts[i]) {
            return nullptr; // passed by reference but not a variant
        }
        index += static_cast<std::size_t>(form) * scale;
        scale *= static_cast<std::size_t>(counts[i]);
    }
    const VtableFunction thunks[] = {VtableThunkAt<C, Fn, R, TypeList<A...>, Signature,
                                                   std::index_sequence_for<A...>>::get()...};
    return thunks[index];
}

template <class C, auto Fn, class R, class... A>
VtableFunction vtableEntryFor(std::span<const ParamDesc> params) {
    constexpr std::size_t signatures = vtableSignatureCount<A...>();
    if constexpr (signatures > kMaxVtableSignatures) {
        return nullptr;
    } else {
        return pickVtableThunk<C, Fn, R, A...>(params, std::make_index_sequence<signatures>());
    }
}

template <auto Fn>
struct MemberTraits;
template <class C, class R, class... A, R (C::*Fn)(A...)>
struct MemberTraits<Fn> : Signature<C, R, A...> {
    static void invoke(void* self, const Arguments& args, Variant& result) {
        callMember<Fn, C, R, A...>(*static_cast<C*>(self), args, result,
                                   std::index_sequence_for<A...>{});
    }
    static VtableFunction vtableEntry(std::span<const ParamDesc> params) {
        return vtableEntryFor<C, Fn, std::remove_cvref_t<R>, std::remove_cvref_t<A>...>(params);
    }
};
template <class C, class R, class... A, R (C::*Fn)(A...) const>
struct MemberTraits<Fn> : Signature<C, R, A...> {
    static void invoke(void* self, const Arguments& args, Variant& result) {
        callMember<Fn, const C, R, A...>(*static_cast<const C*>(self), args, result,
                                         std::index_sequence_for<A...>{});
    }
    static VtableFunction vtableEntry(std::span<const ParamDesc> params) {
        return vtableEntryFor<C, Fn, std::remove_cvref_t<R>, std::remove_cvref_t<A>...>(params);
    }
};

template <class C, auto Fn, class R, class... Forms>
HRESULT VtableThunk<C, Fn, R, Forms...>::run(DualEntry* entry, Variant& result,
                                             const typename Forms::type&... args) noexcept {
    return VtableRun<C, Fn, R, Forms...>::run(
        entry, result,
        [](void* self, const Arguments& a, Variant& r) { MemberTraits<Fn>::invoke(self, a, r); },
        args...);
}
template <class C, auto Fn, class... Forms>
HRESULT VtableThunk<C, Fn, void, Forms...>::run(DualEntry* entry, Variant& result,
                                                const typename Forms::type&... args) noexcept {
    return VtableRun<C, Fn, void, Forms...>::run(
        entry, result,
        [](void* self, const Arguments& a, Variant& r) { MemberTraits<Fn>::invoke(self, a, r); },
        args...);
}

template <auto Fn>
MemberDesc describe(std::string_view name, DISPID id, MemberKind kind,
                    std::initializer_list<ParamSpec> params, std::string_view help) {
    using T = MemberTraits<Fn>;
    MemberDesc d;
    d.name = name;
    d.id = id;
    d.kind = kind;
    d.params = combineParams(name, params, T::paramTypes());
    d.result = resultType<std::remove_cvref_t<typename T::Result>>();
    d.help = help;
    d.invoke = &T::invoke;
    d.vtableEntry = T::vtableEntry(d.params);
    return d;
}

} // namespace detail

// Table entries.  The parameters' types and the result type come from the
// member function's signature; params names them in order (a let's last
// parameter is the assigned value and may be left unnamed).
template <auto Fn>
MemberDesc get(std::string_view name, DISPID id, std::initializer_list<ParamSpec> params = {},
               std::string_view help = {}) {
    return detail::describe<Fn>(name, id, MemberKind::Get, params, help);
}
template <auto Fn>
MemberDesc get(std::string_view name, DISPID id, std::string_view help) {
    return detail::describe<Fn>(name, id, MemberKind::Get, {}, help);
}
template <auto Fn>
MemberDesc let(std::string_view name, DISPID id, std::initializer_list<ParamSpec> params = {},
               std::string_view help = {}) {
    return detail::describe<Fn>(name, id, MemberKind::Let, params, help);
}
template <auto Fn>
MemberDesc let(std::string_view name, DISPID id, std::string_view help) {
    return detail::describe<Fn>(name, id, MemberKind::Let, {}, help);
}
template <auto Fn>
MemberDesc method(std::string_view name, DISPID id, std::initializer_list<ParamSpec> params = {},
                  std::string_view help = {}) {
    return detail::describe<Fn>(name, id, MemberKind::Method, params, help);
}

// ---- Serving IDispatch from a table -----------------------------------------

AUTOMATION_API HRESULT dispatchGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* names, UINT count,
                                             DISPID* ids) noexcept;
AUTOMATION_API HRESULT dispatchInvoke(const InterfaceDesc& desc, void* self, DISPID id, WORD flags,
                                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                      UINT* argErr) noexcept;
// One ITypeInfo per object, describing desc (type_info.cpp).
AUTOMATION_API HRESULT dispatchGetTypeInfoCount(UINT* count) noexcept;
AUTOMATION_API HRESULT dispatchGetTypeInfo(const InterfaceDesc& desc, UINT index,
                                           ITypeInfo** info) noexcept;
// Fills excepInfo (when given) from an error.
AUTOMATION_API void fillExcepInfo(const Error& error, EXCEPINFO* excepInfo) noexcept;

// desc as a dual interface (see "Dual interfaces" above) whose C++ view is
// Interface: a class of pure virtual methods over IDispatch, one per member
// in the table's order, whose identifier interfaceId<Interface> is desc's.
// A programming error (a member without an entry, another identifier) throws
// std::logic_error when the table is made.
AUTOMATION_API InterfaceDesc makeDualInterface(InterfaceDesc desc, const Guid& iid,
                                               const std::type_info& type);
template <class Interface>
InterfaceDesc dualInterface(InterfaceDesc desc) {
    static_assert(std::is_base_of_v<IDispatch, Interface> && std::is_abstract_v<Interface>,
                  "a dual interface is an abstract class over IDispatch");
    return makeDualInterface(std::move(desc), interfaceId<Interface>, typeid(Interface));
}

// Base of every public class: IUnknown as every object of ours has it, and
// IDispatch served from Derived::Interface(), whose identifier QueryInterface
// also answers: with the dual interface when the class has one (a part of the
// object whose function table continues after IDispatch's seven methods),
// else with the IDispatch.  ISupportErrorInfo answers S_OK for a dual
// interface, whose failed calls leave their error for GetErrorInfo.  Counted
// in the interface's module.  The destructor is not public: objects end when
// their last reference is released.
template <class Derived>
class DispatchObject : public ComObject<IDispatch, ISupportErrorInfo> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override { return dispatchGetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        return dispatchGetTypeInfo(Derived::Interface(), index, info);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return dispatchGetIDsOfNames(Derived::Interface(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override {
        return dispatchInvoke(Derived::Interface(), static_cast<Derived*>(this), id, flags, params,
                              result, excepInfo, argErr);
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
        const InterfaceDesc& desc = Derived::Interface();
        return desc.isDual() && Guid::from(iid) == desc.iid ? S_OK : S_FALSE;
    }

    // This object as the IDispatch that hosts hold.
    IDispatch* dispatch() noexcept { return this; }
    // This object as its interface: the dual interface when the class has
    // one (which serves IDispatch too), else the IDispatch.
    IDispatch* interfacePointer() noexcept {
        return dual_.vtable ? reinterpret_cast<IDispatch*>(&dual_) : dispatch();
    }

protected:
    DispatchObject()
        : ComObject<IDispatch, ISupportErrorInfo>(Derived::Interface().module),
          dual_{Derived::Interface().isDual() ? Derived::Interface().dual->functions() : nullptr,
                this} {}
    ~DispatchObject() override = default;

    void* otherInterface(const Guid& iid) noexcept override {
        return iid == Derived::Interface().iid ? interfacePointer() : nullptr;
    }

private:
    DualEntry dual_;
};

// A plain intrusively counted object for the library's private classes, which
// are never handed to hosts (no interface, no module count).
template <class Derived>
class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    ULONG AddRef() noexcept { return counter_.add(); }
    ULONG Release() noexcept {
        const ULONG left = counter_.drop();
        if (left == 0) {
            delete static_cast<Derived*>(this);
        }
        return left;
    }

protected:
    RefCounted() = default;
    ~RefCounted() = default;

private:
    ReferenceCount counter_;
};

} // namespace automation
