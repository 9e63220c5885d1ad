// Dispatch served from data: each interface is one table of members (name,
// DISPID, kind, parameters, result, help string and the C++ member that serves
// it).  GetIDsOfNames, Invoke and the type-library text all read that table;
// argument coercion happens here, once, with the run time's own errors.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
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

struct MemberDesc {
    std::string_view name;
    DISPID id = 0;
    MemberKind kind = MemberKind::Method;
    std::vector<ParamDesc> params;
    TypeDesc result;
    std::string_view help;
    bool hidden = false;
    Invoker invoke = nullptr;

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

    std::string_view InterfaceHelp() const noexcept {
        return interfaceHelp.empty() ? help : interfaceHelp;
    }

    // The entry serving id for a call of the given kind (a Get entry also
    // answers a method call and a Method entry a property get); null if none.
    const MemberDesc* find(DISPID id, bool put) const noexcept;
    const MemberDesc* findByName(std::string_view wanted) const noexcept;
};

// ---- Argument and result coercion -------------------------------------------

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

template <auto Fn>
struct MemberTraits;
template <class C, class R, class... A, R (C::*Fn)(A...)>
struct MemberTraits<Fn> : Signature<C, R, A...> {
    static void invoke(void* self, const Arguments& args, Variant& result) {
        callMember<Fn, C, R, A...>(*static_cast<C*>(self), args, result,
                                   std::index_sequence_for<A...>{});
    }
};
template <class C, class R, class... A, R (C::*Fn)(A...) const>
struct MemberTraits<Fn> : Signature<C, R, A...> {
    static void invoke(void* self, const Arguments& args, Variant& result) {
        callMember<Fn, const C, R, A...>(*static_cast<const C*>(self), args, result,
                                         std::index_sequence_for<A...>{});
    }
};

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

// Base of every public class: IUnknown as every object of ours has it, and
// IDispatch served from Derived::Interface(), whose identifier QueryInterface
// also answers.  Counted in the interface's module.  The destructor is not
// public: objects end when their last reference is released.
template <class Derived>
class DispatchObject : public ComObject<IDispatch> {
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

    // This object as the IDispatch that hosts hold.
    IDispatch* dispatch() noexcept { return this; }

protected:
    DispatchObject() : ComObject<IDispatch>(Derived::Interface().module) {}
    ~DispatchObject() override = default;

    void* otherInterface(const Guid& iid) noexcept override {
        return iid == Derived::Interface().iid ? dispatch() : nullptr;
    }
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
