// What an in-process server needs for its four entry points.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include <automation/com_object.hpp>
#include <automation/com_ptr.hpp>
#include <automation/dispatch.hpp>
#include <automation/guid.hpp>
#include <automation/registry.hpp>
#include <automation/typelib.hpp>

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

// What a server's registration records: its type library and its N classes.
template <std::size_t N>
struct ServerRegistration {
    TypeLibRegistration typeLib;
    std::array<ClassRegistration, N> classes;
};

// The entry of a type library described by library, served from the file at path.
inline TypeLibRegistration typeLibRegistration(const TypeLibraryDesc& library,
                                               const std::string& path) {
    TypeLibRegistration r;
    r.libid = library.libid;
    r.version = library.version();
    r.name = std::string(library.name);
    r.path = path;
    r.help = std::string(library.help);
    r.lcid = library.lcid;
    return r;
}

// The entry of one of library's classes, apartment threaded, served from the
// file at path.
inline ClassRegistration classRegistration(const TypeLibraryDesc& library, const Guid& clsid,
                                           std::string className, std::string progId,
                                           const std::string& path) {
    ClassRegistration r;
    r.clsid = clsid;
    r.className = std::move(className);
    r.progId = std::move(progId);
    r.serverPath = path;
    r.threadingModel = "Apartment";
    r.typeLib = library.libid;
    r.typeLibVersion = library.version();
    return r;
}

// DllRegisterServer of a library: libraryPath() names the file that holds
// its entry points, describe(path) the entries that serve from that file.
template <class LibraryPath, class Describe>
HRESULT selfRegister(LibraryPath libraryPath, Describe describe) noexcept {
    try {
        const std::string path = libraryPath();
        if (path.empty()) {
            // A registration without the library's path could never be created from.
            return SELFREG_E_CLASS;
        }
        const auto r = describe(path);
        return registerServer(r.typeLib, r.classes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// DllUnregisterServer of the same library: the entries are found by
// identifier, version and programmatic identifier, so the path may be empty.
template <class LibraryPath, class Describe>
HRESULT selfUnregister(LibraryPath libraryPath, Describe describe) noexcept {
    try {
        const auto r = describe(libraryPath());
        return unregisterServer(r.typeLib, r.classes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace automation
