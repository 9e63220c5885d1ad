// What an in-process server needs for its four entry points.
#pragma once

#include <atomic>
#include <new>

#include <automation/com_object.hpp>
#include <automation/com_ptr.hpp>
#include <automation/dispatch.hpp>
#include <automation/guid.hpp>

namespace automation {

// How a class factory makes a new T: T::CreateInstance() when T has one (a
// class whose new objects need more than construction), else make<T>().
template <class T>
ComPtr<T> createInstance() {
    if constexpr (requires { T::CreateInstance(); }) {
        return T::CreateInstance();
    } else {
        return make<T>();
    }
}

// A class factory for T (created with createInstance<T>()); counted as a live object of
// the module while it exists, LockServer adjusts the module's lock count.
template <class T>
class ClassFactory final : public ComObject<IClassFactory> {
public:
    explicit ClassFactory(ModuleCounter& module) : ComObject<IClassFactory>(&module) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (outer) {
            return CLASS_E_NOAGGREGATION;
        }
        try {
            ComPtr<T> object = createInstance<T>();
            return object->QueryInterface(riid, out);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
    HRESULT LockServer(BOOL lock) override {
        std::atomic<long>& locks = module()->locks;
        if (lock) {
            ++locks;
        } else {
            // An unlock without a lock must not keep the library loaded forever.
            long held = locks.load();
            while (held > 0 && !locks.compare_exchange_weak(held, held - 1)) {
            }
        }
        return S_OK;
    }

private:
    ~ClassFactory() override = default;
};

// DllGetClassObject for a server with one creatable class T.
template <class T>
HRESULT getClassObject(ModuleCounter& module, const Guid& clsid, REFCLSID rclsid, REFIID riid,
                       void** out) noexcept {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (Guid::from(rclsid) != clsid) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* factory = new (std::nothrow) ClassFactory<T>(module);
    if (!factory) {
        return E_OUTOFMEMORY;
    }
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(riid, out);
    factory->Release();
    return hr;
}

} // namespace automation
