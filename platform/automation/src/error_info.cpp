// The thread's error of the last failed call (SetErrorInfo, GetErrorInfo) and
// the error objects that the dual interfaces' function tables leave there.
#include <automation/abi.h>

#include <cstring>
#include <new>

#include <automation/com_object.hpp>
#include <automation/com_ptr.hpp>
#include <automation/dispatch.hpp>
#include <automation/text.hpp>

#include "error_info.hpp"

namespace automation {
namespace {

// One error record, read-only once made.  Its strings are the BSTRs of the
// EXCEPINFO it was made from, so it never converts text again.
class ErrorInfo final : public ComObject<IErrorInfo> {
public:
    // Each string pointer in info is nulled as the record takes it, so the caller can free
    // whatever info still holds without freeing a string twice.
    ErrorInfo(const GUID& iid, EXCEPINFO& info) noexcept
        : iid_(iid), source_(Bstr::attach(std::exchange(info.bstrSource, nullptr))),
          description_(Bstr::attach(std::exchange(info.bstrDescription, nullptr))),
          helpFile_(Bstr::attach(std::exchange(info.bstrHelpFile, nullptr))),
          helpContext_(info.dwHelpContext) {}

    HRESULT GetGUID(GUID* out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = iid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return copy(source_, out); }
    HRESULT GetDescription(BSTR* out) override { return copy(description_, out); }
    HRESULT GetHelpFile(BSTR* out) override { return copy(helpFile_, out); }
    HRESULT GetHelpContext(DWORD* out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = helpContext_;
        return S_OK;
    }

private:
    ~ErrorInfo() override = default;

    // An absent string is not an error: the caller gets null with S_OK. Otherwise the caller
    // receives its own copy, made by length, so embedded null characters survive.
    static HRESULT copy(const Bstr& text, BSTR* out) noexcept {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (!text.get()) {
            return S_OK;
        }
        *out = SysAllocStringLen(text.get(), text.length());
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    GUID iid_;
    Bstr source_;
    Bstr description_;
    Bstr helpFile_;
    DWORD helpContext_;
};

// One slot per thread, so a failure on one thread never replaces the error of another. Returned by
// reference because callers assign to it or detach from it.
ComPtr<IErrorInfo>& threadError() noexcept {
    thread_local ComPtr<IErrorInfo> current;
    return current;
}

} // namespace

HRESULT reportFailure(const Guid& iid, EXCEPINFO& info) noexcept {
    // A zero scode would read as S_OK, so it becomes E_FAIL; any other value passes through
    // unchanged.
    const HRESULT hr = info.scode != 0 ? info.scode : E_FAIL;
    auto* error = new (std::nothrow) ErrorInfo(toAbi(iid), info);
    // If the allocation failed, the constructor never ran and info still owns its strings, so they
    // are freed here. Otherwise the pointers are already null, which SysFreeString ignores.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    info = EXCEPINFO{};
    // After a failed allocation this stores null, so an older, unrelated error does not remain.
    threadError() = ComPtr<IErrorInfo>(error);
    return hr;
}

} // namespace automation

extern "C" {

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) {
        return E_INVALIDARG;
    }
    automation::threadError() = automation::ComPtr<IErrorInfo>(perrinfo);
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** ppErrorInfo) {
    if (!ppErrorInfo) {
        return E_POINTER;
    }
    *ppErrorInfo = nullptr;
    if (dwReserved != 0) {
        return E_INVALIDARG;
    }
    *ppErrorInfo = automation::threadError().detach();
    // Detaching emptied the slot, so a second call in a row returns S_FALSE with null.
    return *ppErrorInfo ? S_OK : S_FALSE;
}

} // extern "C"
