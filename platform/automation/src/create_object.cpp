// Creation of objects by programmatic identifier, the host side of registration.
#include <dlfcn.h>

#include <automation/abi.h>
#include <automation/com_ptr.hpp>
#include <automation/error.hpp>
#include <automation/registry.hpp>
#include <automation/text.hpp>

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

} // namespace

// Goes from identifier to registration, to server library, to class factory, to object. On success
// the caller owns the reference stored in *ppv.
extern "C" AUTOMATION_API HRESULT CreateObjectFromProgIDUtf8(const char* progId, REFIID riid,
                                                             void** ppv) {
    // Tested before progId because the next step writes through ppv; from there on, the early
    // error returns leave the caller a null pointer.
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!progId) {
        return E_INVALIDARG;
    }
    // This function has C linkage, so exceptions from the lookup or from string handling end here
    // as an HRESULT.
    try {
        const auto registration = automation::lookupProgId(progId);
        if (!registration) {
            return CO_E_CLASSSTRING;
        }
        // The identifier is known here but has no library to load, hence a different code from the
        // unknown identifier above.
        if (registration->serverPath.empty()) {
            return REGDB_E_CLASSNOTREG;
        }
        // The library stays loaded for the rest of the process: objects it made
        // may outlive any handle we could close.
        void* library = dlopen(registration->serverPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            return REGDB_E_CLASSNOTREG;
        }
        auto getClassObject =
            reinterpret_cast<GetClassObjectFn>(dlsym(library, "DllGetClassObject"));
        if (!getClassObject) {
            return REGDB_E_CLASSNOTREG;
        }
        // Holds the factory only for this call; its reference is dropped on return, after
        // CreateInstance has run.
        automation::ComPtr<IClassFactory> factory;
        HRESULT hr = getClassObject(registration->clsid.abi(), IID_IClassFactory,
                                    reinterpret_cast<void**>(factory.put()));
        if (FAILED(hr)) {
            return hr;
        }
        return factory->CreateInstance(nullptr, riid, ppv);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

extern "C" AUTOMATION_API HRESULT CreateObjectFromProgID(LPCOLESTR progId, REFIID riid,
                                                         void** ppv) {
    if (!progId) {
        // The comma expression clears *ppv first, then yields E_INVALIDARG. With both arguments
        // null the result is E_POINTER, as in the UTF-8 function.
        return ppv ? (*ppv = nullptr, E_INVALIDARG) : E_POINTER;
    }
    try {
        std::size_t length = 0;
        while (progId[length] != 0) {
            ++length;
        }
        const std::string utf8 = automation::utf16ToUtf8(std::u16string_view(progId, length));
        // A null ppv with a valid progId is caught by the callee, after the conversion.
        return CreateObjectFromProgIDUtf8(utf8.c_str(), riid, ppv);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

namespace automation {

ComPtr<IDispatch> createObject(std::string_view progId) {
    ComPtr<IDispatch> object;
    // A string_view need not end in a zero, which c_str() guarantees.
    const std::string id(progId);
    const HRESULT hr = CreateObjectFromProgIDUtf8(id.c_str(), IID_IDispatch,
                                                  reinterpret_cast<void**>(object.put()));
    // Every failure code becomes the same CannotCreateObject error, so callers cannot tell an
    // unknown identifier from a failed load.
    if (FAILED(hr)) {
        throw Error(static_cast<std::int32_t>(RuntimeError::CannotCreateObject), kRuntimeSource,
                    std::string(runtimeErrorDescription(RuntimeError::CannotCreateObject)));
    }
    return object;
}

} // namespace automation
