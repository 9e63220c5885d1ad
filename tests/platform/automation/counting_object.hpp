// A stack-allocated IDispatch that counts its references, for checking that
// variants and arrays add and release exactly the references they own.
#pragma once

#include <automation/abi.h>
#include <automation/guid.hpp>

namespace abi_testing {

// Starts with the one reference its owner holds; never deletes itself.
class CountingObject final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        const auto& id = automation::Guid::from(riid);
        if (id == automation::Guid::from(IID_IUnknown) ||
            id == automation::Guid::from(IID_IDispatch)) {
            AddRef();
            *out = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    ULONG refs() const noexcept { return refs_; }
    IUnknown* unknown() noexcept { return this; }
    IDispatch* dispatch() noexcept { return this; }

private:
    ULONG refs_ = 1;
};

} // namespace abi_testing
