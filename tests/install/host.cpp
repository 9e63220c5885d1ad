// A host written in C++ against the installed package: creates VELTROX.FTSensor
// with automation::createObject, loads the calibration file named on the
// command line through IDispatch::Invoke and reports what it reads in the same
// lines as the C host:
//
//     Name = value (vt N)
//     Name: error 0xSCODE source "..." description "..." help N
//
// Exit status: 0 when every call came back as S_OK or DISP_E_EXCEPTION, 1 when
// the sensor could not be created, 2 for a wrong command line, 3 for any other
// result of a call.
#include <cstdio>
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

void show(const std::string& name, IDispatch* object, DISPID id, std::vector<Variant> args = {}) {
    const auto value = invoke(name, object, id, DISPATCH_PROPERTYGET, std::move(args));
    if (!value) {
        return;
    }
    std::string text = "?";
    switch (value->type()) {
    case VT_BSTR:
        text = value->stringValue();
        break;
    case VT_I2:
        text = std::to_string(value->int16Value());
        break;
    case VT_I4:
        text = std::to_string(value->int32Value());
        break;
    case VT_R8: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", value->doubleValue());
        text = buffer;
        break;
    }
    case VT_BOOL:
        text = value->boolValue() ? "True" : "False";
        break;
    default:
        break;
    }
    std::printf("%s = %s (vt %u)\n", name.c_str(), text.c_str(),
                static_cast<unsigned>(value->type()));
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
    // The sensor answers the interface identifier that the library exports.
    void* asSensor = nullptr;
    if (sensor->QueryInterface(IID_VELTROX_FTSensor, &asSensor) != S_OK ||
        asSensor != sensor.get()) {
        std::printf("QueryInterface(IID_VELTROX_FTSensor): failed\n");
        unexpected = true;
    }
    if (asSensor) {
        static_cast<IUnknown*>(asSensor)->Release();
    }

    show("Version", sensor.get(), VELTROX_DISPID_FTSENSOR_VERSION);
    show("Serial", sensor.get(), VELTROX_DISPID_FTSENSOR_SERIAL);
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
    }
    return unexpected ? 3 : 0;
}
