// Every member of the five dual interfaces called through its function table
// (the C++ view of veltrox.h) and through IDispatch::Invoke, each on objects
// of its own made the same way: both calls give the same HRESULT (the
// table's is the error's number where Invoke reports DISP_E_EXCEPTION), the
// same result and the same error record (GetErrorInfo against EXCEPINFO),
// and leave the objects in the same state.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/safearray.hpp>
#include <automation/text.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/tool_transform.hpp>
#include <veltrox/tool_transforms.hpp>
#include <veltrox/veltrox.h>

#include "dispatch_client.hpp"
#include "identifiers.hpp"
#include "server_support.hpp"
#include "vtable_layout.h"

namespace {

namespace fs = std::filesystem;
using automation::ComPtr;
using automation::MemberKind;
using automation::Variant;

std::string examplePath(const char* name) {
    const char* examples = std::getenv("VELTROX_EXAMPLES");
    return (fs::path(examples ? examples : "examples") / "calibrations" / name).string();
}

enum class Which { Sensor, Calibrations, Calibration, ToolTransforms, ToolTransform };

template <class I>
ComPtr<I> dualOf(IDispatch* object, const IID& iid) {
    I* p = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
    return ComPtr<I>::attach(p);
}

// One set of objects as a host holds them: the IDispatch of each and its dual interface.
struct Objects {
    ComPtr<IDispatch> sensor, calibrations, calibration, transforms, transform;
    ComPtr<VELTROX_FTSensor> s;
    ComPtr<VELTROX_Calibrations> cs;
    ComPtr<VELTROX_Calibration> c;
    ComPtr<VELTROX_ToolTransforms> ts;
    ComPtr<VELTROX_ToolTransform> t;

    IDispatch* of(Which w) const {
        switch (w) {
        case Which::Sensor:
            return sensor.get();
        case Which::Calibrations:
            return calibrations.get();
        case Which::Calibration:
            return calibration.get();
        case Which::ToolTransforms:
            return transforms.get();
        case Which::ToolTransform:
            return transform.get();
        }
        return nullptr;
    }
};

// The sensor with file loaded (none: no file), its first calibration, that
// calibration's tool transforms holding one transform (Dz 2.5 mm).
Objects makeObjects(const char* file) {
    Objects o;
    auto sensor = automation::make<veltrox::FTSensor>();
    o.sensor = ComPtr<IDispatch>(sensor->dispatch());
    o.s = dualOf<VELTROX_FTSensor>(o.sensor.get(), IID_VELTROX_FTSensor);
    if (!file) {
        return o;
    }
    sensor->LetCalFilePath(examplePath(file));
    auto calibrations = sensor->Calibrations();
    auto calibration = calibrations->Item(std::int32_t{1});
    auto transforms = calibration->ToolTransforms();
    auto transform = transforms->Add("Dz", 2.5, "mm");
    o.calibrations = ComPtr<IDispatch>(calibrations->dispatch());
    o.calibration = ComPtr<IDispatch>(calibration->dispatch());
    o.transforms = ComPtr<IDispatch>(transforms->dispatch());
    o.transform = ComPtr<IDispatch>(transform->dispatch());
    o.cs = dualOf<VELTROX_Calibrations>(o.calibrations.get(), IID_VELTROX_Calibrations);
    o.c = dualOf<VELTROX_Calibration>(o.calibration.get(), IID_VELTROX_Calibration);
    o.ts = dualOf<VELTROX_ToolTransforms>(o.transforms.get(), IID_VELTROX_ToolTransforms);
    o.t = dualOf<VELTROX_ToolTransform>(o.transform.get(), IID_VELTROX_ToolTransform);
    return o;
}

// ---- Results of the function table as variants, to compare with Invoke's ----

Variant wrap(BSTR b) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = b;
    return Variant::attach(v);
}
Variant wrap(SHORT x) {
    return Variant::fromInt16(x);
}
Variant wrap(LONG x) {
    return Variant::fromInt32(x);
}
Variant wrap(double x) {
    return Variant::fromDouble(x);
}
Variant wrapBool(VARIANT_BOOL x) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = x;
    return Variant::attach(v);
}
Variant wrapDate(DATE x) {
    return Variant::fromDate(automation::Date{x});
}
Variant wrap(VARIANT& x) {
    return Variant::attach(x);
}
// An object result: held as the IDispatch it also is.
template <class I>
Variant wrapObject(I* p) {
    Variant v = Variant::fromDispatch(p);
    if (p) {
        p->Release();
    }
    return v;
}
Variant wrapUnknown(IUnknown* p) {
    Variant v = Variant::fromUnknown(p);
    if (p) {
        p->Release();
    }
    return v;
}

// The identifier of an object's interface, from its type information.
automation::Guid typeOf(IDispatch* object) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(object->GetTypeInfo(0, 0x409, info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
    const automation::Guid id = automation::Guid::from(attr->guid);
    info->ReleaseTypeAttr(attr);
    return id;
}

long enumeratedCount(IUnknown* object) {
    ComPtr<IEnumVARIANT> e;
    EXPECT_EQ(object->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(e.put())), S_OK);
    long n = 0;
    for (;;) {
        VARIANT v;
        VariantInit(&v);
        ULONG fetched = 0;
        if (e->Next(1, &v, &fetched) != S_OK || fetched != 1) {
            return n;
        }
        VariantClear(&v);
        ++n;
    }
}

// Equal values: the same type and bits, strings and arrays element by
// element, objects of the same interface (each call made its own objects).
void expectSameValue(const Variant& early, const Variant& late) {
    ASSERT_EQ(early.type(), late.type());
    const VARIANT& a = early.raw();
    const VARIANT& b = late.raw();
    switch (a.vt) {
    case VT_EMPTY:
        break;
    case VT_BSTR:
        EXPECT_EQ(early.stringValue(), late.stringValue());
        break;
    case VT_I2:
        EXPECT_EQ(a.iVal, b.iVal);
        break;
    case VT_I4:
        EXPECT_EQ(a.lVal, b.lVal);
        break;
    case VT_BOOL:
        EXPECT_EQ(a.boolVal, b.boolVal);
        break;
    case VT_R8:
    case VT_DATE:
        EXPECT_EQ(std::memcmp(&a.dblVal, &b.dblVal, sizeof(double)), 0)
            << a.dblVal << " " << b.dblVal;
        break;
    case VT_DISPATCH:
        ASSERT_NE(a.pdispVal, nullptr);
        ASSERT_NE(b.pdispVal, nullptr);
        EXPECT_EQ(typeOf(a.pdispVal), typeOf(b.pdispVal));
        break;
    case VT_UNKNOWN:
        ASSERT_NE(a.punkVal, nullptr);
        ASSERT_NE(b.punkVal, nullptr);
        EXPECT_EQ(enumeratedCount(a.punkVal), enumeratedCount(b.punkVal));
        break;
    case VT_ARRAY | VT_R8: {
        ASSERT_EQ(SafeArrayGetDim(a.parray), SafeArrayGetDim(b.parray));
        std::size_t count = 1;
        for (UINT d = 1; d <= SafeArrayGetDim(a.parray); ++d) {
            LONG la = 0, ua = 0, lb = 0, ub = 0;
            SafeArrayGetLBound(a.parray, d, &la);
            SafeArrayGetUBound(a.parray, d, &ua);
            SafeArrayGetLBound(b.parray, d, &lb);
            SafeArrayGetUBound(b.parray, d, &ub);
            EXPECT_EQ(la, lb);
            EXPECT_EQ(ua, ub);
            count *= static_cast<std::size_t>(ua - la + 1);
        }
        EXPECT_EQ(std::memcmp(a.parray->pvData, b.parray->pvData, count * sizeof(double)), 0);
        break;
    }
    default:
        ADD_FAILURE() << "no comparison for vt " << a.vt;
    }
}

// ---- Arguments ---------------------------------------------------------------------

Variant doubles(std::vector<double> values) {
    automation::SafeArray a =
        automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(values.size()));
    std::memcpy(a.dataAs<double>(), values.data(), values.size() * sizeof(double));
    return Variant::fromArray(std::move(a));
}

const std::vector<double> kVoltages{0.11, -0.25, 0.5, 1.5, -2.0, 0.75};
const std::vector<double> kVoltagesTc{0.11, -0.25, 0.5, 1.5, -2.0, 0.75, 2.4};

VARIANT missing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

// ---- The table of calls ----------------------------------------------------------

// One member called one way: through the function table by early(), which
// leaves the result in result, and through Invoke with args (declaration
// order; a by-reference argument as a variable of its own).
struct Case {
    std::string name;
    Which which;
    std::string member;
    MemberKind kind;
    const char* file; // the calibration file both object sets load; null for none
    std::vector<Variant> args;
    std::vector<bool> byRef;
    std::function<HRESULT(const Objects&, Variant& result)> early;
    // A property read (through Invoke) of the same object after the call,
    // whose values must agree too; 0 for none.
    DISPID probe = 0;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const automation::InterfaceDesc& interfaceOf(Which w) {
    switch (w) {
    case Which::Sensor:
        return veltrox::FTSensor::Interface();
    case Which::Calibrations:
        return veltrox::Calibrations::Interface();
    case Which::Calibration:
        return veltrox::Calibration::Interface();
    case Which::ToolTransforms:
        return veltrox::ToolTransforms::Interface();
    case Which::ToolTransform:
        break;
    }
    return veltrox::ToolTransform::Interface();
}

const automation::MemberDesc& memberOf(const Case& c) {
    for (const automation::MemberDesc& m : interfaceOf(c.which).members) {
        if (m.name == c.member && m.kind == c.kind) {
            return m;
        }
    }
    throw std::logic_error("no member " + c.member);
}

// The script file that the LoadScript cases read (see writeScript).
const std::string& scriptPath() {
    static server_support::TempDir dir;
    static const std::string path = (dir.path() / "script.xml").string();
    return path;
}

// Saves the script file from a loaded sensor, once, when a test first needs it.
void writeScript() {
    static const bool written = [] {
        auto sensor = automation::make<veltrox::FTSensor>();
        sensor->LetCalFilePath(examplePath("ft-sensor-6axis.xml"));
        sensor->SaveScript(scriptPath());
        return true;
    }();
    static_cast<void>(written);
}

const std::string& outputFolder() {
    static server_support::TempDir dir;
    static const std::string path = dir.path().string();
    return path;
}

BSTR text(const std::string& utf8) {
    return automation::allocBstr(utf8);
}

std::vector<Case> cases() {
    constexpr const char* six = "ft-sensor-6axis.xml";
    constexpr const char* tc = "ft-sensor-tempcomp.xml";
    using W = Which;
    using K = MemberKind;
    std::vector<Case> all;
    const auto add = [&](std::string name, W which, std::string member, K kind, const char* file,
                         std::vector<Variant> args,
                         std::function<HRESULT(const Objects&, Variant&)> early, DISPID probe = 0,
                         std::vector<bool> byRef = {}) {
        all.push_back(Case{std::move(name), which, std::move(member), kind, file, std::move(args),
                           std::move(byRef), std::move(early), probe});
    };
    // Calls whose string argument the table reads only: freed after the call.
    const auto withText = [](const std::string& s, auto call) {
        return [s, call](const Objects& o, Variant& r) {
            BSTR b = text(s);
            const HRESULT hr = call(o, b, r);
            SysFreeString(b);
            return hr;
        };
    };
    const auto str = [](const char* s) { return Variant::fromString(s); };

    // ---- _FTSensor
    add("FTSensor.get_CalFilePath", W::Sensor, "CalFilePath", K::Get, six, {},
        [](const Objects& o, Variant& r) {
            BSTR v = nullptr;
            const HRESULT hr = o.s->get_CalFilePath(&v);
            r = wrap(v);
            return hr;
        });
    add("FTSensor.put_CalFilePath", W::Sensor, "CalFilePath", K::Let, nullptr,
        {str(examplePath(tc).c_str())},
        withText(examplePath(tc),
                 [](const Objects& o, BSTR b, Variant&) { return o.s->put_CalFilePath(b); }),
        VELTROX_DISPID_FTSENSOR_SERIAL);
    add("FTSensor.put_CalFilePath, no such file", W::Sensor, "CalFilePath", K::Let, six,
        {str("/no/such/calibration.xml")},
        withText("/no/such/calibration.xml",
                 [](const Objects& o, BSTR b, Variant&) { return o.s->put_CalFilePath(b); }),
        VELTROX_DISPID_FTSENSOR_SERIAL);
    add("FTSensor.get_NumChannels", W::Sensor, "NumChannels", K::Get, tc, {},
        [](const Objects& o, Variant& r) {
            SHORT v = 0;
            const HRESULT hr = o.s->get_NumChannels(&v);
            r = wrap(v);
            return hr;
        });
    add("FTSensor.get_NumChannels, no file", W::Sensor, "NumChannels", K::Get, nullptr, {},
        [](const Objects& o, Variant& r) {
            SHORT v = 0;
            const HRESULT hr = o.s->get_NumChannels(&v);
            r = wrap(v);
            return hr;
        });
    const auto sensorText = [](HRESULT (VELTROX_FTSensor::*entry)(BSTR*)) {
        return [entry](const Objects& o, Variant& r) {
            BSTR v = nullptr;
            const HRESULT hr = (o.s.get()->*entry)(&v);
            r = wrap(v);
            return hr;
        };
    };
    add("FTSensor.get_Serial", W::Sensor, "Serial", K::Get, six, {},
        sensorText(&VELTROX_FTSensor::get_Serial));
    add("FTSensor.get_Serial, no file", W::Sensor, "Serial", K::Get, nullptr, {},
        sensorText(&VELTROX_FTSensor::get_Serial));
    add("FTSensor.get_BodyStyle", W::Sensor, "BodyStyle", K::Get, six, {},
        sensorText(&VELTROX_FTSensor::get_BodyStyle));
    add("FTSensor.get_Family", W::Sensor, "Family", K::Get, six, {},
        sensorText(&VELTROX_FTSensor::get_Family));
    add("FTSensor.get_Version", W::Sensor, "Version", K::Get, nullptr, {},
        sensorText(&VELTROX_FTSensor::get_Version));
    add("FTSensor.get_Calibrations", W::Sensor, "Calibrations", K::Get, six, {},
        [](const Objects& o, Variant& r) {
            VELTROX_Calibrations* v = nullptr;
            const HRESULT hr = o.s->get_Calibrations(&v);
            r = wrapObject(v);
            return hr;
        });
    add("FTSensor.LoadScript", W::Sensor, "LoadScript", K::Method, six, {str(scriptPath().c_str())},
        withText(scriptPath(),
                 [](const Objects& o, BSTR b, Variant&) { return o.s->LoadScript(b); }),
        VELTROX_DISPID_FTSENSOR_SERIAL);
    add("FTSensor.LoadScript, no such file", W::Sensor, "LoadScript", K::Method, six,
        {str("/no/such/script.xml")},
        withText("/no/such/script.xml",
                 [](const Objects& o, BSTR b, Variant&) { return o.s->LoadScript(b); }));
    add("FTSensor.SaveScript", W::Sensor, "SaveScript", K::Method, six,
        {str((outputFolder() + "/saved.xml").c_str())},
        withText(outputFolder() + "/saved.xml",
                 [](const Objects& o, BSTR b, Variant&) { return o.s->SaveScript(b); }));
    add("FTSensor.SaveScript, no such folder", W::Sensor, "SaveScript", K::Method, six,
        {str("/no/such/folder/saved.xml")},
        withText("/no/such/folder/saved.xml",
                 [](const Objects& o, BSTR b, Variant&) { return o.s->SaveScript(b); }));

    // ---- _Calibrations
    const auto item = [](LONG index) {
        return [index](const Objects& o, Variant& r) {
            VARIANT i;
            VariantInit(&i);
            i.vt = VT_I4;
            i.lVal = index;
            VELTROX_Calibration* v = nullptr;
            const HRESULT hr = o.cs->get_Item(i, &v);
            r = wrapObject(v);
            return hr;
        };
    };
    add("Calibrations.get_Item", W::Calibrations, "Item", K::Get, six, {Variant::fromInt32(1)},
        item(1));
    add("Calibrations.get_Item, out of range", W::Calibrations, "Item", K::Get, six,
        {Variant::fromInt32(99)}, item(99));
    add("Calibrations.get_Count", W::Calibrations, "Count", K::Get, six, {},
        [](const Objects& o, Variant& r) {
            double v = 0;
            const HRESULT hr = o.cs->get_Count(&v);
            r = wrap(v);
            return hr;
        });
    add("Calibrations.NewEnum", W::Calibrations, "NewEnum", K::Method, six, {},
        [](const Objects& o, Variant& r) {
            IUnknown* v = nullptr;
            const HRESULT hr = o.cs->NewEnum(&v);
            r = wrapUnknown(v);
            return hr;
        });

    // ---- _Calibration
    const auto convert = [](std::vector<double> volts, const char* force, const char* torque) {
        return [volts, force, torque](const Objects& o, Variant& r) {
            Variant voltages = doubles(volts);
            VARIANT f = missing();
            VARIANT t = missing();
            if (force) {
                f.vt = VT_BSTR;
                f.bstrVal = text(force);
            }
            if (torque) {
                t.vt = VT_BSTR;
                t.bstrVal = text(torque);
            }
            VARIANT v;
            VariantInit(&v);
            const HRESULT hr = o.c->ConvertToFT(const_cast<VARIANT*>(&voltages.raw()), f, t, &v);
            VariantClear(&f);
            VariantClear(&t);
            r = wrap(v);
            return hr;
        };
    };
    const auto convertArgs = [](std::vector<double> volts, std::vector<Variant> units) {
        std::vector<Variant> args{doubles(std::move(volts))};
        for (Variant& u : units) {
            args.push_back(std::move(u));
        }
        return args;
    };
    add("Calibration.ConvertToFT", W::Calibration, "ConvertToFT", K::Method, six,
        convertArgs(kVoltages, {}), convert(kVoltages, nullptr, nullptr), 0, {true});
    add("Calibration.ConvertToFT in lbf and lbf-in", W::Calibration, "ConvertToFT", K::Method, six,
        convertArgs(kVoltages, {str("lbf"), str("lbf-in")}), convert(kVoltages, "lbf", "lbf-in"), 0,
        {true, false, false});
    add("Calibration.ConvertToFT, temperature compensated", W::Calibration, "ConvertToFT",
        K::Method, tc, convertArgs(kVoltagesTc, {}), convert(kVoltagesTc, nullptr, nullptr), 0,
        {true});
    add("Calibration.ConvertToFT, three voltages", W::Calibration, "ConvertToFT", K::Method, six,
        convertArgs({1, 2, 3}, {}), convert({1, 2, 3}, nullptr, nullptr), 0, {true});
    add("Calibration.ConvertToFT, unknown units", W::Calibration, "ConvertToFT", K::Method, six,
        convertArgs(kVoltages, {str("parsec")}), convert(kVoltages, "parsec", nullptr), 0,
        {true, false});
    add("Calibration.ConvertToFT, voltages as text", W::Calibration, "ConvertToFT", K::Method, six,
        {str("1 2 3 4 5 6")},
        [](const Objects& o, Variant& r) {
            Variant voltages = Variant::fromString("1 2 3 4 5 6");
            VARIANT v;
            VariantInit(&v);
            const HRESULT hr =
                o.c->ConvertToFT(const_cast<VARIANT*>(&voltages.raw()), missing(), missing(), &v);
            r = wrap(v);
            return hr;
        },
        0, {true});
    const auto matrix = [](const char* force) {
        return [force](const Objects& o, Variant& r) {
            VARIANT f = missing();
            if (force) {
                f.vt = VT_BSTR;
                f.bstrVal = text(force);
            }
            VARIANT v;
            VariantInit(&v);
            const HRESULT hr = o.c->GetMatrix(f, missing(), &v);
            VariantClear(&f);
            r = wrap(v);
            return hr;
        };
    };
    add("Calibration.GetMatrix", W::Calibration, "GetMatrix", K::Method, six, {}, matrix(nullptr));
    add("Calibration.GetMatrix in lbf", W::Calibration, "GetMatrix", K::Method, six, {str("lbf")},
        matrix("lbf"));
    add("Calibration.GetMatrix, unknown units", W::Calibration, "GetMatrix", K::Method, six,
        {str("parsec")}, matrix("parsec"));
    const auto bias = [](std::vector<double> volts) {
        return [volts](const Objects& o, Variant&) {
            Variant voltages = doubles(volts);
            return o.c->Bias(const_cast<VARIANT*>(&voltages.raw()));
        };
    };
    // The probe converts a sample after the bias: CalDate stands in as the
    // property read, the bias itself is compared through ConvertToFT below.
    add("Calibration.Bias", W::Calibration, "Bias", K::Method, six, {doubles(kVoltages)},
        bias(kVoltages), 0, {true});
    add("Calibration.Bias, three voltages", W::Calibration, "Bias", K::Method, six,
        {doubles({1, 2, 3})}, bias({1, 2, 3}), 0, {true});
    add("Calibration.ClearBias", W::Calibration, "ClearBias", K::Method, six, {},
        [](const Objects& o, Variant&) { return o.c->ClearBias(); });
    add("Calibration.get_CalDate", W::Calibration, "CalDate", K::Get, six, {},
        [](const Objects& o, Variant& r) {
            DATE v = 0;
            const HRESULT hr = o.c->get_CalDate(&v);
            r = wrapDate(v);
            return hr;
        });
    struct Units {
        const char* member;
        HRESULT (VELTROX_Calibration::*get)(BSTR*);
        HRESULT (VELTROX_Calibration::*put)(BSTR);
        const char* good;
        DISPID id;
    };
    for (const Units& u :
         {Units{"ForceUnits", &VELTROX_Calibration::get_ForceUnits,
                &VELTROX_Calibration::put_ForceUnits, "lbf", VELTROX_DISPID_CALIBRATION_FORCEUNITS},
          Units{"TorqueUnits", &VELTROX_Calibration::get_TorqueUnits,
                &VELTROX_Calibration::put_TorqueUnits, "lbf-in",
                VELTROX_DISPID_CALIBRATION_TORQUEUNITS},
          Units{"DistUnits", &VELTROX_Calibration::get_DistUnits,
                &VELTROX_Calibration::put_DistUnits, "mm", VELTROX_DISPID_CALIBRATION_DISTUNITS},
          Units{"AngleUnits", &VELTROX_Calibration::get_AngleUnits,
                &VELTROX_Calibration::put_AngleUnits, "radians",
                VELTROX_DISPID_CALIBRATION_ANGLEUNITS}}) {
        add("Calibration.get_" + std::string(u.member), W::Calibration, u.member, K::Get, six, {},
            [get = u.get](const Objects& o, Variant& r) {
                BSTR v = nullptr;
                const HRESULT hr = (o.c.get()->*get)(&v);
                r = wrap(v);
                return hr;
            });
        for (const char* value : {u.good, "parsec"}) {
            add("Calibration.put_" + std::string(u.member) + " " + value, W::Calibration, u.member,
                K::Let, six, {str(value)},
                withText(value, [put = u.put](const Objects& o, BSTR b,
                                              Variant&) { return (o.c.get()->*put)(b); }),
                u.id);
        }
    }
    const auto calText = [](HRESULT (VELTROX_Calibration::*entry)(BSTR*)) {
        return [entry](const Objects& o, Variant& r) {
            BSTR v = nullptr;
            const HRESULT hr = (o.c.get()->*entry)(&v);
            r = wrap(v);
            return hr;
        };
    };
    const auto calShort = [](HRESULT (VELTROX_Calibration::*entry)(SHORT*)) {
        return [entry](const Objects& o, Variant& r) {
            SHORT v = 0;
            const HRESULT hr = (o.c.get()->*entry)(&v);
            r = wrap(v);
            return hr;
        };
    };
    const auto calDouble = [](HRESULT (VELTROX_Calibration::*entry)(double*)) {
        return [entry](const Objects& o, Variant& r) {
            double v = 0;
            const HRESULT hr = (o.c.get()->*entry)(&v);
            r = wrap(v);
            return hr;
        };
    };
    const auto calBool = [](HRESULT (VELTROX_Calibration::*entry)(VARIANT_BOOL*)) {
        return [entry](const Objects& o, Variant& r) {
            VARIANT_BOOL v = 0;
            const HRESULT hr = (o.c.get()->*entry)(&v);
            r = wrapBool(v);
            return hr;
        };
    };
    add("Calibration.get_PartNumber", W::Calibration, "PartNumber", K::Get, six, {},
        calText(&VELTROX_Calibration::get_PartNumber));
    add("Calibration.get_Index", W::Calibration, "Index", K::Get, six, {},
        calShort(&VELTROX_Calibration::get_Index));
    add("Calibration.get_ToolTransforms", W::Calibration, "ToolTransforms", K::Get, six, {},
        [](const Objects& o, Variant& r) {
            VELTROX_ToolTransforms* v = nullptr;
            const HRESULT hr = o.c->get_ToolTransforms(&v);
            r = wrapObject(v);
            return hr;
        });
    add("Calibration.get_TempCompAvailable", W::Calibration, "TempCompAvailable", K::Get, tc, {},
        calBool(&VELTROX_Calibration::get_TempCompAvailable));
    add("Calibration.get_TempCompEnabled", W::Calibration, "TempCompEnabled", K::Get, tc, {},
        calBool(&VELTROX_Calibration::get_TempCompEnabled));
    for (const char* file : {tc, six}) {
        add(
            std::string("Calibration.put_TempCompEnabled in ") + file, W::Calibration,
            "TempCompEnabled", K::Let, file, {Variant::fromBool(true)},
            [](const Objects& o, Variant&) { return o.c->put_TempCompEnabled(VARIANT_TRUE); },
            VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED);
    }
    struct Slopes {
        const char* member;
        HRESULT (VELTROX_Calibration::*entry)(SHORT, double*);
    };
    for (const Slopes& s : {Slopes{"BiasSlopes", &VELTROX_Calibration::get_BiasSlopes},
                            Slopes{"GainSlopes", &VELTROX_Calibration::get_GainSlopes}}) {
        for (const char* file : {tc, six}) {
            for (SHORT index : {SHORT{0}, SHORT{99}}) {
                add("Calibration.get_" + std::string(s.member) + "(" + std::to_string(index) +
                        ") in " + file,
                    W::Calibration, s.member, K::Get, file, {Variant::fromInt16(index)},
                    [entry = s.entry, index](const Objects& o, Variant& r) {
                        double v = 0;
                        const HRESULT hr = (o.c.get()->*entry)(index, &v);
                        r = wrap(v);
                        return hr;
                    });
            }
        }
    }
    for (const char* file : {tc, six}) {
        add(std::string("Calibration.get_Thermistor in ") + file, W::Calibration, "Thermistor",
            K::Get, file, {}, calDouble(&VELTROX_Calibration::get_Thermistor));
    }
    add(
        "Calibration.ResetDefaults", W::Calibration, "ResetDefaults", K::Method, six, {},
        [](const Objects& o, Variant&) { return o.c->ResetDefaults(); },
        VELTROX_DISPID_CALIBRATION_FORCEUNITS);
    const auto axisIndex = [](Variant index) {
        return [index](const Objects& o, Variant& r) {
            BSTR v = nullptr;
            const HRESULT hr = o.c->get_AxisName(index.raw(), &v);
            r = wrap(v);
            return hr;
        };
    };
    for (Variant index : {Variant::fromInt16(2), Variant::fromInt16(99), Variant::fromString("Tz"),
                          Variant::null()}) {
        add("Calibration.get_AxisName of vt " + std::to_string(index.type()), W::Calibration,
            "AxisName", K::Get, six, {index}, axisIndex(index));
    }
    add("Calibration.get_NumAxes", W::Calibration, "NumAxes", K::Get, six, {},
        calShort(&VELTROX_Calibration::get_NumAxes));
    for (Variant index : {Variant::fromString("Fz"), Variant::fromString("Qq")}) {
        add("Calibration.get_AxisMaxLoad(" + index.stringValue() + ")", W::Calibration,
            "AxisMaxLoad", K::Get, six, {index}, [index](const Objects& o, Variant& r) {
                double v = 0;
                const HRESULT hr = o.c->get_AxisMaxLoad(index.raw(), &v);
                r = wrap(v);
                return hr;
            });
    }
    add("Calibration.get_OutputMode", W::Calibration, "OutputMode", K::Get, six, {},
        calText(&VELTROX_Calibration::get_OutputMode));
    add("Calibration.get_OutputRange", W::Calibration, "OutputRange", K::Get, six, {},
        calDouble(&VELTROX_Calibration::get_OutputRange));
    add("Calibration.get_OutputBipolar", W::Calibration, "OutputBipolar", K::Get, six, {},
        calBool(&VELTROX_Calibration::get_OutputBipolar));

    // ---- _ToolTransforms
    const auto setAsArray = [](Variant values, const char* dist) {
        return [values, dist](const Objects& o, Variant&) {
            Variant v = values;
            VARIANT d = missing();
            if (dist) {
                d.vt = VT_BSTR;
                d.bstrVal = text(dist);
            }
            const HRESULT hr = o.ts->SetAsArray(const_cast<VARIANT*>(&v.raw()), d, missing());
            VariantClear(&d);
            return hr;
        };
    };
    const Variant six6 = doubles({1, 2, 3, 10, 20, 30});
    add("ToolTransforms.SetAsArray", W::ToolTransforms, "SetAsArray", K::Method, six, {six6},
        setAsArray(six6, nullptr), VELTROX_DISPID_TOOLTRANSFORMS_COUNT, {true});
    add("ToolTransforms.SetAsArray in mm", W::ToolTransforms, "SetAsArray", K::Method, six,
        {six6, str("mm")}, setAsArray(six6, "mm"), VELTROX_DISPID_TOOLTRANSFORMS_COUNT,
        {true, false});
    add("ToolTransforms.SetAsArray of five", W::ToolTransforms, "SetAsArray", K::Method, six,
        {doubles({1, 2, 3, 4, 5})}, setAsArray(doubles({1, 2, 3, 4, 5}), nullptr),
        VELTROX_DISPID_TOOLTRANSFORMS_COUNT, {true});
    add("ToolTransforms.SetAsArray of text", W::ToolTransforms, "SetAsArray", K::Method, six,
        {str("1 2 3 4 5 6")}, setAsArray(str("1 2 3 4 5 6"), nullptr),
        VELTROX_DISPID_TOOLTRANSFORMS_COUNT, {true});
    const auto addTransform = [](const char* axis, const char* units) {
        return [axis, units](const Objects& o, Variant& r) {
            BSTR a = text(axis);
            VARIANT u = missing();
            if (units) {
                u.vt = VT_BSTR;
                u.bstrVal = text(units);
            }
            VELTROX_ToolTransform* v = nullptr;
            const HRESULT hr = o.ts->Add(a, 1.25, u, &v);
            SysFreeString(a);
            VariantClear(&u);
            r = wrapObject(v);
            return hr;
        };
    };
    add("ToolTransforms.Add", W::ToolTransforms, "Add", K::Method, six,
        {str("Rx"), Variant::fromDouble(1.25)}, addTransform("Rx", nullptr),
        VELTROX_DISPID_TOOLTRANSFORMS_COUNT);
    add("ToolTransforms.Add in mm", W::ToolTransforms, "Add", K::Method, six,
        {str("Dy"), Variant::fromDouble(1.25), str("mm")}, addTransform("Dy", "mm"),
        VELTROX_DISPID_TOOLTRANSFORMS_COUNT);
    add("ToolTransforms.Add of axis Qx", W::ToolTransforms, "Add", K::Method, six,
        {str("Qx"), Variant::fromDouble(1.25)}, addTransform("Qx", nullptr),
        VELTROX_DISPID_TOOLTRANSFORMS_COUNT);
    for (LONG index : {1, 99}) {
        add("ToolTransforms.get_Item(" + std::to_string(index) + ")", W::ToolTransforms, "Item",
            K::Get, six, {Variant::fromInt32(index)}, [index](const Objects& o, Variant& r) {
                VARIANT i;
                VariantInit(&i);
                i.vt = VT_I4;
                i.lVal = index;
                VELTROX_ToolTransform* v = nullptr;
                const HRESULT hr = o.ts->get_Item(i, &v);
                r = wrapObject(v);
                return hr;
            });
        add(
            "ToolTransforms.Remove(" + std::to_string(index) + ")", W::ToolTransforms, "Remove",
            K::Method, six, {Variant::fromInt32(index)},
            [index](const Objects& o, Variant&) {
                VARIANT i;
                VariantInit(&i);
                i.vt = VT_I4;
                i.lVal = index;
                return o.ts->Remove(i);
            },
            VELTROX_DISPID_TOOLTRANSFORMS_COUNT);
    }
    add("ToolTransforms.get_Count", W::ToolTransforms, "Count", K::Get, six, {},
        [](const Objects& o, Variant& r) {
            LONG v = 0;
            const HRESULT hr = o.ts->get_Count(&v);
            r = wrap(v);
            return hr;
        });
    add(
        "ToolTransforms.RemoveAll", W::ToolTransforms, "RemoveAll", K::Method, six, {},
        [](const Objects& o, Variant&) { return o.ts->RemoveAll(); },
        VELTROX_DISPID_TOOLTRANSFORMS_COUNT);
    add("ToolTransforms.NewEnum", W::ToolTransforms, "NewEnum", K::Method, six, {},
        [](const Objects& o, Variant& r) {
            IUnknown* v = nullptr;
            const HRESULT hr = o.ts->NewEnum(&v);
            r = wrapUnknown(v);
            return hr;
        });

    // ---- _ToolTransform
    struct Text {
        const char* member;
        HRESULT (VELTROX_ToolTransform::*get)(BSTR*);
        HRESULT (VELTROX_ToolTransform::*put)(BSTR);
        const char* good;
        const char* bad;
        DISPID id;
    };
    for (const Text& p :
         {Text{"Axis", &VELTROX_ToolTransform::get_Axis, &VELTROX_ToolTransform::put_Axis, "Ry",
               "Qq", VELTROX_DISPID_TOOLTRANSFORM_AXIS},
          Text{"Units", &VELTROX_ToolTransform::get_Units, &VELTROX_ToolTransform::put_Units, "in",
               "parsec", VELTROX_DISPID_TOOLTRANSFORM_UNITS}}) {
        add("ToolTransform.get_" + std::string(p.member), W::ToolTransform, p.member, K::Get, six,
            {}, [get = p.get](const Objects& o, Variant& r) {
                BSTR v = nullptr;
                const HRESULT hr = (o.t.get()->*get)(&v);
                r = wrap(v);
                return hr;
            });
        for (const char* value : {p.good, p.bad}) {
            add("ToolTransform.put_" + std::string(p.member) + " " + value, W::ToolTransform,
                p.member, K::Let, six, {str(value)},
                withText(value, [put = p.put](const Objects& o, BSTR b,
                                              Variant&) { return (o.t.get()->*put)(b); }),
                p.id);
        }
    }
    add("ToolTransform.get_Value", W::ToolTransform, "Value", K::Get, six, {},
        [](const Objects& o, Variant& r) {
            double v = 0;
            const HRESULT hr = o.t->get_Value(&v);
            r = wrap(v);
            return hr;
        });
    add(
        "ToolTransform.put_Value", W::ToolTransform, "Value", K::Let, six,
        {Variant::fromDouble(-7.5)},
        [](const Objects& o, Variant&) { return o.t->put_Value(-7.5); },
        VELTROX_DISPID_TOOLTRANSFORM_VALUE);

    // A required variant passed as missing, which Invoke refuses before the
    // member runs: every such parameter of the five interfaces.
    const auto leftOut = [] {
        VARIANT v = missing();
        return Variant::attach(v);
    };
    add("Calibrations.get_Item, left out", W::Calibrations, "Item", K::Get, six, {leftOut()},
        [](const Objects& o, Variant& r) {
            VELTROX_Calibration* v = nullptr;
            const HRESULT hr = o.cs->get_Item(missing(), &v);
            r = wrapObject(v);
            return hr;
        });
    add("Calibration.get_AxisName, left out", W::Calibration, "AxisName", K::Get, six, {leftOut()},
        axisIndex(leftOut()));
    add("Calibration.get_AxisMaxLoad, left out", W::Calibration, "AxisMaxLoad", K::Get, six,
        {leftOut()}, [](const Objects& o, Variant& r) {
            double v = 0;
            const HRESULT hr = o.c->get_AxisMaxLoad(missing(), &v);
            r = wrap(v);
            return hr;
        });
    add("ToolTransforms.get_Item, left out", W::ToolTransforms, "Item", K::Get, six, {leftOut()},
        [](const Objects& o, Variant& r) {
            VELTROX_ToolTransform* v = nullptr;
            const HRESULT hr = o.ts->get_Item(missing(), &v);
            r = wrapObject(v);
            return hr;
        });
    add(
        "ToolTransforms.Remove, left out", W::ToolTransforms, "Remove", K::Method, six, {leftOut()},
        [](const Objects& o, Variant&) { return o.ts->Remove(missing()); },
        VELTROX_DISPID_TOOLTRANSFORMS_COUNT);
    return all;
}

class EarlyBinding : public ::testing::TestWithParam<Case> {};

INSTANTIATE_TEST_SUITE_P(server, EarlyBinding, ::testing::ValuesIn(cases()), [](const auto& p) {
    std::string name;
    for (const char c : p.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "_" + std::to_string(p.index);
});

struct ErrorRecord {
    HRESULT hr = S_OK;
    std::string source;
    std::string description;
    DWORD helpContext = 0;
    automation::Guid iid;
};

// The thread's error after a failed call through a function table.
ErrorRecord takeErrorInfo(HRESULT hr) {
    ErrorRecord r;
    r.hr = hr;
    ComPtr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_OK);
    if (!info) {
        return r;
    }
    BSTR text = nullptr;
    EXPECT_EQ(info->GetSource(&text), S_OK);
    r.source = automation::bstrToUtf8(text);
    SysFreeString(text);
    EXPECT_EQ(info->GetDescription(&text), S_OK);
    r.description = automation::bstrToUtf8(text);
    SysFreeString(text);
    EXPECT_EQ(info->GetHelpFile(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    SysFreeString(text);
    EXPECT_EQ(info->GetHelpContext(&r.helpContext), S_OK);
    GUID iid{};
    EXPECT_EQ(info->GetGUID(&iid), S_OK);
    r.iid = automation::Guid::from(iid);
    return r;
}

TEST_P(EarlyBinding, GivesWhatInvokeGives) {
    const Case& c = GetParam();
    const automation::MemberDesc& member = memberOf(c);
    writeScript();
    const Objects early = makeObjects(c.file);
    const Objects late = makeObjects(c.file);
    ASSERT_NE(early.of(c.which), nullptr);

    // Late: the arguments as a host passes them, by-reference ones as variables.
    std::vector<Variant> variables = c.args;
    std::vector<Variant> args;
    for (std::size_t i = 0; i < variables.size(); ++i) {
        args.push_back(i < c.byRef.size() && c.byRef[i] ? testing_support::byRef(variables[i])
                                                        : variables[i]);
    }
    const WORD flags = member.kind == MemberKind::Let   ? DISPATCH_PROPERTYPUT
                       : member.kind == MemberKind::Get ? DISPATCH_PROPERTYGET
                                                        : DISPATCH_METHOD;
    const testing_support::InvokeResult byInvoke =
        testing_support::invoke(late.of(c.which), member.id, flags, std::move(args));

    SetErrorInfo(0, nullptr);
    Variant result;
    const HRESULT hr = c.early(early, result);
    if (byInvoke.hr == S_OK) {
        EXPECT_EQ(hr, S_OK);
        expectSameValue(result, byInvoke.value);
    } else if (byInvoke.hr != DISP_E_EXCEPTION) {
        // Refused before the member ran: the same HRESULT, and no error record.
        EXPECT_EQ(hr, byInvoke.hr);
        ComPtr<IErrorInfo> none;
        EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
    } else {
        const ErrorRecord e = takeErrorInfo(hr);
        EXPECT_EQ(e.hr, byInvoke.scode);
        EXPECT_EQ(e.source, byInvoke.source);
        EXPECT_EQ(e.description, byInvoke.description);
        EXPECT_EQ(e.helpContext, byInvoke.helpContext);
        EXPECT_EQ(e.iid, interfaceOf(c.which).iid);
        // The result pointer holds nothing after a failure.
        EXPECT_FALSE(result.isArray());
        if (result.type() == VT_BSTR || result.type() == VT_DISPATCH ||
            result.type() == VT_UNKNOWN) {
            EXPECT_EQ(result.raw().byref, nullptr);
        }
    }
    if (c.probe != 0) {
        const auto a = testing_support::get(early.of(c.which), c.probe);
        const auto b = testing_support::get(late.of(c.which), c.probe);
        EXPECT_EQ(a.hr, b.hr);
        expectSameValue(a.value, b.value);
    }
}

// The table above reaches every entry of every function table.
TEST(server_EarlyBinding, CallsEveryMemberOfTheFiveInterfaces) {
    std::set<std::pair<int, std::string>> called;
    for (const Case& c : cases()) {
        called.insert(
            {static_cast<int>(c.which), c.member + "/" + std::to_string(static_cast<int>(c.kind))});
    }
    for (Which w : {Which::Sensor, Which::Calibrations, Which::Calibration, Which::ToolTransforms,
                    Which::ToolTransform}) {
        for (const automation::MemberDesc& m : interfaceOf(w).members) {
            EXPECT_TRUE(
                called.count({static_cast<int>(w), std::string(m.name) + "/" +
                                                       std::to_string(static_cast<int>(m.kind))}))
                << interfaceOf(w).name << "." << m.name;
        }
    }
}

// The function tables that C hosts compile against (veltrox.h) hold each
// member where the type information says the library serves it: the entry
// named get_X, put_X or X at the offset oVft of the member's FUNCDESC.
TEST(server_EarlyBinding, TheCHeadersTablesMatchTheMemberTables) {
    ASSERT_EQ(veltrox_vtable_layout_count, 5u);
    for (std::size_t l = 0; l < veltrox_vtable_layout_count; ++l) {
        const VtableLayout& layout = veltrox_vtable_layouts[l];
        const automation::InterfaceDesc* desc = nullptr;
        for (Which w : {Which::Sensor, Which::Calibrations, Which::Calibration,
                        Which::ToolTransforms, Which::ToolTransform}) {
            if (interfaceOf(w).name == layout.interfaceName) {
                desc = &interfaceOf(w);
            }
        }
        ASSERT_NE(desc, nullptr) << layout.interfaceName;
        ASSERT_EQ(layout.count, 7 + desc->members.size()) << layout.interfaceName;
        const char* const dispatchEntries[] = {
            "QueryInterface", "AddRef",        "Release", "GetTypeInfoCount",
            "GetTypeInfo",    "GetIDsOfNames", "Invoke"};
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_STREQ(layout.entries[i].name, dispatchEntries[i]);
            EXPECT_EQ(layout.entries[i].offset, i * sizeof(void*));
        }
        // The offsets as the type information gives them.
        ComPtr<ITypeInfo> dispatchPart;
        ASSERT_EQ(automation::dispatchGetTypeInfo(*desc, 0, dispatchPart.put()), S_OK);
        HREFTYPE ref = 0;
        ASSERT_EQ(dispatchPart->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
        ComPtr<ITypeInfo> table;
        ASSERT_EQ(dispatchPart->GetRefTypeInfo(ref, table.put()), S_OK);
        for (std::size_t i = 0; i < desc->members.size(); ++i) {
            const automation::MemberDesc& m = desc->members[i];
            const std::string expected = (m.kind == MemberKind::Get   ? "get_"
                                          : m.kind == MemberKind::Let ? "put_"
                                                                      : "") +
                                         std::string(m.name);
            const VtableEntry& entry = layout.entries[7 + i];
            EXPECT_EQ(entry.name, expected) << layout.interfaceName;
            FUNCDESC* f = nullptr;
            ASSERT_EQ(table->GetFuncDesc(static_cast<UINT>(i), &f), S_OK);
            EXPECT_EQ(entry.offset, static_cast<std::size_t>(f->oVft))
                << layout.interfaceName << "." << expected;
            table->ReleaseFuncDesc(f);
        }
    }
}

// Converting after a bias stored through either way gives the same bits.
TEST(server_EarlyBinding, ABiasStoredThroughTheTableConvertsAsOneStoredByInvoke) {
    const Objects early = makeObjects("ft-sensor-6axis.xml");
    const Objects late = makeObjects("ft-sensor-6axis.xml");
    Variant bias = doubles({0.5, 0.25, -0.125, 1, 2, -3});
    ASSERT_EQ(early.c->Bias(const_cast<VARIANT*>(&bias.raw())), S_OK);
    ASSERT_EQ(testing_support::call(late.calibration.get(), VELTROX_DISPID_CALIBRATION_BIAS,
                                    {testing_support::byRef(bias)})
                  .hr,
              S_OK);
    const auto a = testing_support::call(
        early.calibration.get(), VELTROX_DISPID_CALIBRATION_CONVERTTOFT, {doubles(kVoltages)});
    const auto b = testing_support::call(
        late.calibration.get(), VELTROX_DISPID_CALIBRATION_CONVERTTOFT, {doubles(kVoltages)});
    ASSERT_EQ(a.hr, S_OK);
    expectSameValue(a.value, b.value);
}

// What a host checks before asking for the error, and the pointers it gets.
TEST(server_EarlyBinding, ObjectsSayTheirDualInterfacesLeaveErrorInfo) {
    const Objects o = makeObjects("ft-sensor-6axis.xml");
    const std::pair<IDispatch*, const IID*> objects[] = {
        {o.sensor.get(), &IID_VELTROX_FTSensor},
        {o.calibrations.get(), &IID_VELTROX_Calibrations},
        {o.calibration.get(), &IID_VELTROX_Calibration},
        {o.transforms.get(), &IID_VELTROX_ToolTransforms},
        {o.transform.get(), &IID_VELTROX_ToolTransform},
    };
    for (const auto& [object, iid] : objects) {
        ComPtr<ISupportErrorInfo> support;
        ASSERT_EQ(
            object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.put())),
            S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
        // The dual interface serves IDispatch's seven methods too.
        ComPtr<IDispatch> dual;
        ASSERT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(dual.put())), S_OK);
        UINT count = 0;
        EXPECT_EQ(dual->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(typeOf(dual.get()), automation::Guid::from(*iid));
    }
    // An object result of the table is the object's dual interface.
    VELTROX_Calibration* calibration = nullptr;
    VARIANT one;
    VariantInit(&one);
    one.vt = VT_I2;
    one.iVal = 1;
    ASSERT_EQ(o.cs->get_Item(one, &calibration), S_OK);
    EXPECT_EQ(static_cast<void*>(calibration), static_cast<void*>(o.c.get()));
    calibration->Release();
}

// A host may hand the library a dual interface wherever an IDispatch is
// wanted (the batch functions take the calibration so): it leads to the same object.
TEST(server_EarlyBinding, TheDualInterfaceLeadsToTheSameCalibration) {
    const Objects o = makeObjects("ft-sensor-6axis.xml");
    const ComPtr<veltrox::Calibration> viaDual =
        veltrox::Calibration::FromDispatch(static_cast<IDispatch*>(o.c.get()));
    const ComPtr<veltrox::Calibration> viaDispatch =
        veltrox::Calibration::FromDispatch(o.calibration.get());
    ASSERT_NE(viaDual, nullptr);
    EXPECT_EQ(viaDual, viaDispatch);
}

// Null result pointers and null by-reference arguments are refused before the member runs.
TEST(server_EarlyBinding, RefusesNullPointers) {
    const Objects o = makeObjects("ft-sensor-6axis.xml");
    EXPECT_EQ(o.s->get_Serial(nullptr), E_POINTER);
    EXPECT_EQ(o.c->ConvertToFT(nullptr, missing(), missing(), nullptr), E_POINTER);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(o.c->ConvertToFT(nullptr, missing(), missing(), &v), E_POINTER);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(o.c->Bias(nullptr), E_POINTER);
}

// GetErrorInfo hands the error over once; SetErrorInfo replaces or clears it.
TEST(server_EarlyBinding, ErrorInfoIsTheThreadsAndTakenOnce) {
    const Objects o = makeObjects(nullptr);
    BSTR serial = reinterpret_cast<BSTR>(&serial);
    EXPECT_EQ(o.s->get_Serial(&serial), VELTROX_errNoCalFile);
    EXPECT_EQ(serial, nullptr);
    ComPtr<IErrorInfo> first;
    ASSERT_EQ(GetErrorInfo(0, first.put()), S_OK);
    ComPtr<IErrorInfo> second;
    EXPECT_EQ(GetErrorInfo(0, second.put()), S_FALSE);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(SetErrorInfo(0, first.get()), S_OK);
    EXPECT_EQ(GetErrorInfo(0, second.put()), S_OK);
    EXPECT_EQ(second, first);
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
    // Another thread has an error of its own.
    EXPECT_EQ(SetErrorInfo(0, first.get()), S_OK);
    std::thread([] {
        IErrorInfo* none = nullptr;
        EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    }).join();
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(GetErrorInfo(0, second.put()), S_FALSE);
}

} // namespace
