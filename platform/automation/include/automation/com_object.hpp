// The one implementation of IUnknown: a reference count and QueryInterface
// over a list of interfaces, for every object, class factory and enumerator.
#pragma once

#include <atomic>
#include <type_traits>

#include <automation/abi.h>
#include <automation/guid.hpp>

namespace automation {

// Live objects and server locks of one library, for DllCanUnloadNow.  Every
// object the library hands out counts here while it exists.
struct ModuleCounter {
    std::atomic<long> objects{0};
    std::atomic<long> locks{0};
    bool canUnload() const noexcept { return objects.load() == 0 && locks.load() == 0; }
};

// The identifier of an interface type.  An interface of another component is
// named by specialising this variable for it.
template <class Interface>
inline constexpr Guid interfaceId = Interface::kInterfaceIdIsNotDeclared;

template <>
inline constexpr Guid interfaceId<IUnknown> = Guid::parse("00000000-0000-0000-C000-000000000046");
template <>
inline constexpr Guid
    interfaceId<IClassFactory> = Guid::parse("00000001-0000-0000-C000-000000000046");
template <>
inline constexpr Guid interfaceId<IDispatch> = Guid::parse("00020400-0000-0000-C000-000000000046");
template <>
inline constexpr Guid interfaceId<ITypeInfo> = Guid::parse("00020401-0000-0000-C000-000000000046");
template <>
inline constexpr Guid
    interfaceId<IEnumVARIANT> = Guid::parse("00020404-0000-0000-C000-000000000046");
template <>
inline constexpr Guid interfaceId<IErrorInfo> = Guid::parse("1CF2B120-547D-101B-8E65-08002B2BD119");
template <>
inline constexpr Guid
    interfaceId<ISupportErrorInfo> = Guid::parse("DF0B3D60-548F-101B-8E65-08002B2BD119");

// An intrusive reference count, starting at 0 (the first ComPtr adds the first reference).
class ReferenceCount {
public:
    ULONG add() noexcept {
        return static_cast<ULONG>(count_.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    // The references left; the object ends when this returns 0.
    ULONG drop() noexcept {
        return static_cast<ULONG>(count_.fetch_sub(1, std::memory_order_acq_rel) - 1);
    }

private:
    std::atomic<long> count_{0};
};

// Implements IUnknown for a class that implements Interfaces (the first of
// them gives the object's identity, the IUnknown that every request for
// IID_IUnknown answers).  QueryInterface answers each listed interface's
// identifier, IID_IDispatch for a listed interface that extends IDispatch,
// and whatever otherInterface answers.  The object counts in its module while
// it exists, when it is given one; it ends when its last reference is released.
//
// The destructor is virtual so that the last Release ends the object of the
// most derived class; its slots follow every interface method in the table,
// so the interfaces' layouts are untouched.
template <class... Interfaces>
class ComObject : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "a COM object implements at least one interface");
    static_assert((std::is_base_of_v<IUnknown, Interfaces> && ...),
                  "every interface extends IUnknown");

public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) {
            return E_POINTER;
        }
        void* found = interfaceFor(Guid::from(riid));
        if (!found) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        counter_.add();
        *out = found;
        return S_OK;
    }
    ULONG AddRef() override { return counter_.add(); }
    ULONG Release() override {
        const ULONG left = counter_.drop();
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // The object's identity.
    IUnknown* identity() noexcept { return static_cast<First*>(this); }

protected:
    explicit ComObject(ModuleCounter* module = nullptr) noexcept : module_(module) {
        if (module_) {
            ++module_->objects;
        }
    }
    virtual ~ComObject() {
        if (module_) {
            --module_->objects;
        }
    }

    // Identifiers beyond the listed interfaces: the interface pointer to hand
    // out for iid (QueryInterface adds the reference), or null.
    virtual void* otherInterface(const Guid& iid) noexcept {
        static_cast<void>(iid);
        return nullptr;
    }

    ModuleCounter* module() const noexcept { return module_; }

private:
    template <class Head, class...>
    struct FirstOf {
        using type = Head;
    };
    using First = typename FirstOf<Interfaces...>::type;

    template <class Interface>
    void* match(const Guid& iid) noexcept {
        if (iid == interfaceId<Interface> ||
            (std::is_base_of_v<IDispatch, Interface> && iid == interfaceId<IDispatch>)) {
            return static_cast<Interface*>(this);
        }
        return nullptr;
    }

    void* interfaceFor(const Guid& iid) noexcept {
        if (iid == interfaceId<IUnknown>) {
            return identity();
        }
        void* found = nullptr;
        static_cast<void>((((found = match<Interfaces>(iid)) != nullptr) || ...));
        return found ? found : otherInterface(iid);
    }

    ReferenceCount counter_;
    ModuleCounter* module_;
};

} // namespace automation
