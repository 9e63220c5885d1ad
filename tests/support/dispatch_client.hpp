// Test helpers that drive objects the way a host does: through IDispatch::Invoke.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <automation/abi.h>
#include <automation/com_ptr.hpp>
#include <automation/text.hpp>
#include <automation/variant.hpp>

namespace testing_support {

// The outcome of one Invoke: its HRESULT, the result and, for DISP_E_EXCEPTION,
// the EXCEPINFO fields.
struct InvokeResult {
    HRESULT hr = S_OK;
    automation::Variant value;
    SCODE scode = 0;
    std::string source;
    std::string description;
    DWORD helpContext = 0;
};

// args are given in declaration order; they are passed reversed, as hosts do.
// A property put passes the last argument as the named DISPID_PROPERTYPUT.
inline InvokeResult invoke(IDispatch* object, DISPID id, WORD flags,
                           std::vector<automation::Variant> args = {}) {
    InvokeResult r;
    std::vector<VARIANT> reversed(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        reversed[args.size() - 1 - i] = args[i].raw(); // shallow: args keeps ownership
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<UINT>(reversed.size()), 0};
    if ((flags & DISPATCH_PROPERTYPUT) && !reversed.empty()) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO info{};
    UINT argErr = 0;
    VARIANT result;
    VariantInit(&result);
    r.hr = object->Invoke(id, IID_NULL, 0x409, flags, &params, &result, &info, &argErr);
    r.value = automation::Variant::attach(result);
    if (r.hr == DISP_E_EXCEPTION) {
        r.scode = info.scode;
        r.source = automation::bstrToUtf8(info.bstrSource);
        r.description = automation::bstrToUtf8(info.bstrDescription);
        r.helpContext = info.dwHelpContext;
    }
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return r;
}

inline InvokeResult get(IDispatch* object, DISPID id, std::vector<automation::Variant> args = {}) {
    return invoke(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
}
inline InvokeResult put(IDispatch* object, DISPID id, automation::Variant value,
                        std::vector<automation::Variant> args = {}) {
    args.push_back(std::move(value));
    return invoke(object, id, DISPATCH_PROPERTYPUT, std::move(args));
}
inline InvokeResult call(IDispatch* object, DISPID id, std::vector<automation::Variant> args = {}) {
    return invoke(object, id, DISPATCH_METHOD, std::move(args));
}

// A by-reference argument to variable (VT_BYREF | VT_VARIANT); variable must outlive the call.
inline automation::Variant byRef(automation::Variant& variable) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = const_cast<VARIANT*>(&variable.raw());
    return automation::Variant::attach(v);
}

// An omitted optional argument, as hosts pass it.
inline automation::Variant missing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return automation::Variant::attach(v);
}

inline automation::Variant str(const std::string& s) {
    return automation::Variant::fromString(s);
}
inline automation::Variant num(double d) {
    return automation::Variant::fromDouble(d);
}
inline automation::Variant i2(std::int16_t i) {
    return automation::Variant::fromInt16(i);
}

// The DISPID that GetIDsOfNames gives for name.
inline DISPID dispidOf(IDispatch* object, const std::string& name) {
    std::u16string wide = automation::utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id);
    return id;
}

// A GoogleTest assertion for a failed Invoke carrying the given error.
inline ::testing::AssertionResult failedWith(const InvokeResult& r, std::int32_t number,
                                             const std::string& description,
                                             std::optional<DWORD> helpContext = std::nullopt,
                                             const std::string& source = "F/T Module") {
    if (r.hr != DISP_E_EXCEPTION) {
        return ::testing::AssertionFailure()
               << "HRESULT " << std::hex << r.hr << ", not DISP_E_EXCEPTION";
    }
    const SCODE expected =
        (number > 0 && number <= 0xFFFF)
            ? static_cast<SCODE>(0x800A0000u + static_cast<std::uint32_t>(number))
            : number;
    if (r.scode != expected || r.description != description || r.source != source ||
        (helpContext && r.helpContext != *helpContext)) {
        return ::testing::AssertionFailure()
               << "got scode " << std::hex << r.scode << std::dec << " \"" << r.description
               << "\" source \"" << r.source << "\" help " << r.helpContext;
    }
    return ::testing::AssertionSuccess();
}

} // namespace testing_support
