// A host written in C++ against the installed package: creates VELTROX.FTSensor
// with automation::createObject, loads the calibration file named on the
// command line through IDispatch::Invoke and reports what it reads in the same
// lines as the C host:
//
//     Name = value (vt N)
//     Name: error 0xSCODE source "..." description "..." help N
//
// It then calls members early, through the dual interfaces as pure virtual
// classes, reporting them in the same way with "early " before the name; a
// failure's record there comes from GetErrorInfo.  A conversion made both
// ways is compared bit for bit.
//
// Exit status: 0 when every call came back as S_OK or DISP_E_EXCEPTION, 1 when
// the sensor could not be created, 2 for a wrong command line, 3 for any other
// result of a call.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <automation/abi.h>
#include <automation/com_ptr.hpp>
#include <automation/error.hpp>
#include <automation/registry.hpp>
#include <automation/text.hpp>
#include <automation/variant.hpp>
#include <veltrox/veltrox.h>

namespace {

using automation::ComPtr;
using automation::Variant;

bool unexpected = false;

// One Invoke with args in declaration order; the result, or nothing when it failed.
std::optional<Variant> invoke(const std::string& name, IDispatch* object, DISPID id, WORD flags,
                              std::vector<Variant> args = {}) {
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        reversed.push_back(it->raw()); // shallow: args keeps ownership
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<UINT>(reversed.size()), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO info{};
    UINT argErr = 0;
    Variant result;
    const HRESULT hr =
        object->Invoke(id, IID_NULL, 0x409, flags, &params, result.receive(), &info, &argErr);
    if (hr == S_OK) {
        return result;
    }
    if (hr == DISP_E_EXCEPTION) {
        std::printf("%s: error 0x%08x source \"%s\" description \"%s\" help %lu\n", name.c_str(),
                    static_cast<unsigned>(info.scode),
                    automation::bstrToUtf8(info.bstrSource).c_str(),
                    automation::bstrToUtf8(info.bstrDescription).c_str(),
                    static_cast<unsigned long>(info.dwHelpContext));
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    } else {
        std::printf("%s: HRESULT 0x%08x\n", name.c_str(), static_cast<unsigned>(hr));
        unexpected = true;
    }
    return std::nullopt;
}

// Prints a value the way both hosts print it.
void printValue(const std::string& name, const Variant& value) {
    std::string text = "?";
    switch (value.type()) {
    case VT_BSTR:
        text = value.stringValue();
        break;
    case VT_I2:
        text = std::to_string(value.int16Value());
        break;
    case VT_I4:
        text = std::to_string(value.int32Value());
        break;
    case VT_R8: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", value.doubleValue());
        text = buffer;
        break;
    }
    case VT_BOOL:
        text = value.boolValue() ? "True" : "False";
        break;
    default:
        break;
    }
    std::printf("%s = %s (vt %u)\n", name.c_str(), text.c_str(),
                static_cast<unsigned>(value.type()));
}

void show(const std::string& name, IDispatch* object, DISPID id, std::vector<Variant> args = {}) {
    const auto value = invoke(name, object, id, DISPATCH_PROPERTYGET, std::move(args));
    if (value) {
        printValue(name, *value);
    }
}

ComPtr<IDispatch> getObject(const std::string& name, IDispatch* object, DISPID id,
                            std::vector<Variant> args = {}) {
    const auto value = invoke(name, object, id, DISPATCH_PROPERTYGET, std::move(args));
    if (!value) {
        return {};
    }
    if (value->type() != VT_DISPATCH || !value->dispatchValue()) {
        std::printf("%s: not an object (vt %u)\n", name.c_str(),
                    static_cast<unsigned>(value->type()));
        unexpected = true;
        return {};
    }
    return ComPtr<IDispatch>(value->dispatchValue());
}

// An early-bound call's outcome: on failure the thread's error record,
// printed as invoke() prints EXCEPINFO.  True when the call succeeded.
bool early(const std::string& name, HRESULT hr) {
    if (hr == S_OK) {
        return true;
    }
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) {
        std::printf("early %s: HRESULT 0x%08x without error info\n", name.c_str(),
                    static_cast<unsigned>(hr));
        unexpected = true;
        return false;
    }
    BSTR source = nullptr;
    BSTR description = nullptr;
    DWORD help = 0;
    info->GetSource(&source);
    info->GetDescription(&description);
    info->GetHelpContext(&help);
    std::printf("early %s: error 0x%08x source \"%s\" description \"%s\" help %lu\n", name.c_str(),
                static_cast<unsigned>(hr), automation::bstrToUtf8(source).c_str(),
                automation::bstrToUtf8(description).c_str(), static_cast<unsigned long>(help));
    SysFreeString(source);
    SysFreeString(description);
    info->Release();
    return false;
}

void showEarly(const std::string& name, HRESULT hr, Variant value) {
    if (early(name, hr)) {
        printValue("early " + name, value);
    }
}

Variant text(BSTR b) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = b;
    return Variant::attach(v);
}

Variant doubles(const double* values, ULONG count) {
    automation::SafeArray a = automation::SafeArray::vector(VT_R8, 0, count);
    std::memcpy(a.dataAs<double>(), values, count * sizeof(double));
    return Variant::fromArray(std::move(a));
}

// ConvertToFT early and through Invoke on the same calibration, compared.
void compareConversion(VELTROX_Calibration* calibration) {
    static const double volts[6] = {0.11, -0.25, 0.5, 1.5, -2.0, 0.75};
    Variant voltages = doubles(volts, 6);
    VARIANT missing;
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    Variant viaTable;
    const HRESULT hr = calibration->ConvertToFT(const_cast<VARIANT*>(&voltages.raw()), missing,
                                                missing, viaTable.receive());
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = const_cast<VARIANT*>(&voltages.raw());
    if (early("ConvertToFT", hr)) {
        if (const auto viaInvoke =
                invoke("ConvertToFT", calibration, VELTROX_DISPID_CALIBRATION_CONVERTTOFT,
                       DISPATCH_METHOD, {Variant::attach(byRef)})) {
            const VARIANT& a = viaTable.raw();
            const VARIANT& b = viaInvoke->raw();
            const bool same =
                a.vt == (VT_ARRAY | VT_R8) && b.vt == a.vt &&
                a.parray->rgsabound[0].cElements == 6 && b.parray->rgsabound[0].cElements == 6 &&
                std::memcmp(a.parray->pvData, b.parray->pvData, 6 * sizeof(double)) == 0;
            std::printf("early ConvertToFT: %s\n", same ? "the same as through Invoke" : "differs");
            unexpected = unexpected || !same;
        }
    }
    Variant three = doubles(volts, 3);
    Variant failed;
    early("ConvertToFT of 3 voltages",
          calibration->ConvertToFT(const_cast<VARIANT*>(&three.raw()), missing, missing,
                                   failed.receive()));
}

// Reads what the late-bound part read, through the function tables.
void earlyBound(VELTROX_FTSensor* sensor) {
    BSTR serial = nullptr;
    const HRESULT hr = sensor->get_Serial(&serial);
    showEarly("Serial", hr, text(serial));
    VELTROX_Calibrations* calibrations = nullptr;
    if (!early("Calibrations", sensor->get_Calibrations(&calibrations))) {
        return;
    }
    double count = 0;
    const HRESULT countHr = calibrations->get_Count(&count);
    showEarly("Calibrations.Count", countHr, Variant::fromDouble(count));
    VELTROX_Calibration* first = nullptr;
    if (early("Calibrations.Item(1)",
              calibrations->get_Item(Variant::fromInt32(1).raw(), &first))) {
        BSTR part = nullptr;
        const HRESULT partHr = first->get_PartNumber(&part);
        showEarly("Calibrations.Item(1).PartNumber", partHr, text(part));
        compareConversion(first);
        first->Release();
    }
    early("Calibrations.Item(99)", calibrations->get_Item(Variant::fromInt32(99).raw(), &first));
    calibrations->Release();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CALIBRATION-FILE\n", argv[0]);
        return 2;
    }
    ComPtr<IDispatch> sensor;
    try {
        sensor = automation::createObject(VELTROX_PROGID_FTSENSOR);
    } catch (const automation::Error& e) {
        // The helper reports the run time's error; ask the C function for the reason.
        void* object = nullptr;
        const HRESULT hr =
            CreateObjectFromProgIDUtf8(VELTROX_PROGID_FTSENSOR, IID_IDispatch, &object);
        if (object) {
            static_cast<IUnknown*>(object)->Release();
        }
        std::printf("create %s: failed 0x%08x\n", VELTROX_PROGID_FTSENSOR,
                    static_cast<unsigned>(hr));
        std::fprintf(stderr, "%s (%d)\n", e.description().c_str(), e.number());
        return 1;
    }
    std::printf("created %s\n", VELTROX_PROGID_FTSENSOR);
    // The sensor answers the interface identifier that the library exports
    // with its dual interface, another part of the same object.
    VELTROX_FTSensor* dual = nullptr;
    if (sensor->QueryInterface(IID_VELTROX_FTSensor, reinterpret_cast<void**>(&dual)) != S_OK ||
        !dual) {
        std::printf("QueryInterface(IID_VELTROX_FTSensor): failed\n");
        return 3;
    }
    const ComPtr<VELTROX_FTSensor> early = ComPtr<VELTROX_FTSensor>::attach(dual);
    ISupportErrorInfo* support = nullptr;
    if (sensor->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)) != S_OK ||
        support->InterfaceSupportsErrorInfo(IID_VELTROX_FTSensor) != S_OK) {
        std::printf("ISupportErrorInfo: not for IID_VELTROX_FTSensor\n");
        unexpected = true;
    }
    if (support) {
        support->Release();
    }

    show("Version", sensor.get(), VELTROX_DISPID_FTSENSOR_VERSION);
    show("Serial", sensor.get(), VELTROX_DISPID_FTSENSOR_SERIAL);
    BSTR serial = nullptr;
    const HRESULT serialHr = early->get_Serial(&serial);
    showEarly("Serial", serialHr, text(serial));
    if (invoke("CalFilePath let", sensor.get(), VELTROX_DISPID_FTSENSOR_CALFILEPATH,
               DISPATCH_PROPERTYPUT, {Variant::fromString(argv[1])})) {
        std::printf("CalFilePath let: ok\n");
        show("Serial", sensor.get(), VELTROX_DISPID_FTSENSOR_SERIAL);
        show("NumChannels", sensor.get(), VELTROX_DISPID_FTSENSOR_NUMCHANNELS);
        if (ComPtr<IDispatch> calibrations =
                getObject("Calibrations", sensor.get(), VELTROX_DISPID_FTSENSOR_CALIBRATIONS)) {
            show("Calibrations.Count", calibrations.get(), VELTROX_DISPID_CALIBRATIONS_COUNT);
            if (ComPtr<IDispatch> first =
                    getObject("Calibrations.Item(1)", calibrations.get(),
                              VELTROX_DISPID_CALIBRATIONS_ITEM, {Variant::fromInt32(1)})) {
                show("Calibrations.Item(1).PartNumber", first.get(),
                     VELTROX_DISPID_CALIBRATION_PARTNUMBER);
            }
            show("Calibrations.Item(99)", calibrations.get(), VELTROX_DISPID_CALIBRATIONS_ITEM,
                 {Variant::fromInt32(99)});
        }
        earlyBound(early.get());
    }
    return unexpected ? 3 : 0;
}
