// A host written in C++ against the installed package: creates VELTROX.FTSensor
// with automation::createObject, loads the calibration file named on the
// command line through IDispatch::Invoke and reports what it reads in the same
// lines as the C host:
//
//     Name = value (vt N)
//     Name: error 0xSCODE source "..." description "..." help N
//
// Given a second, temperature-compensated calibration file as well, it then
// calls every member of the five dual interfaces, held as classes of pure
// virtual methods, both ways: early, through the function tables, and late,
// through IDispatch::Invoke, each on a set of objects of its own prepared the
// same way (a sensor with a file loaded, its first calibration, that
// calibration's tool transforms holding one transform).  Each call (the
// table in cases()) prints one line in the form above, after checking that
// both ways gave the same HRESULT (the table's is the error's number where
// Invoke says DISP_E_EXCEPTION), the same value (strings and arrays element
// by element, doubles bit for bit, objects of the same interface) or the same
// error record (source, description, help file and context: GetErrorInfo,
// which must name the interface called, against EXCEPINFO); a call that
// changes the objects is followed by a read of both sets, which must agree
// too, and a call that writes a file by a comparison of the two files.  A
// difference prints a line starting with MISMATCH.  The output is the C
// host's, line for line.
//
// Exit status: 0 when the calls went as described, 1 when the sensor could
// not be created, 2 for a wrong command line, 3 when a call of the start
// failed without an error record or a set of objects could not be prepared,
// 4 when the two ways differed.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include <automation/abi.h>
#include <automation/com_ptr.hpp>
#include <automation/error.hpp>
#include <automation/registry.hpp>
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <veltrox/veltrox.h>

namespace {

namespace fs = std::filesystem;
using automation::ComPtr;
using automation::Variant;

// Both flags are sticky: nothing clears them, and main turns them into the exit status at its end,
// where mismatch (4) outranks unexpected (3). A set of objects that cannot be prepared raises this
// one too, and the remaining cases still run.
bool unexpected = false; // a call of the start failed without an error record
bool mismatch = false;   // the two ways of calling differed

// ---- Text -----------------------------------------------------------------------

// A BSTR as UTF-8 (a lone surrogate, which UTF-8 cannot hold, as "?").
std::string utf8(BSTR text) {
    // SysStringToUtf8 allocates the bytes and SysFreeUtf8 gives them back, so the text is copied
    // into s first. Copying by length instead of up to a terminator keeps a NUL inside the string.
    char* bytes = nullptr;
    std::size_t length = 0;
    if (SysStringToUtf8(text, &bytes, &length) != S_OK) {
        return "?";
    }
    std::string s(bytes, length);
    SysFreeUtf8(bytes);
    return s;
}

Variant text(const std::string& s) {
    VARIANT v;
    VariantInit(&v);
    // The type is set only once the string exists. If the allocation fails, v stays VT_EMPTY and
    // the caller gets an empty variant, not a VT_BSTR around an undefined pointer. attach then
    // takes the string over, which is why nothing is freed here.
    if (SysAllocStringFromUtf8(s.data(), s.size(), &v.bstrVal) == S_OK) {
        v.vt = VT_BSTR;
    }
    return Variant::attach(v);
}

// ---- Outcomes ---------------------------------------------------------------------

// What one call gave: the value, or the failure and its error record.
struct Outcome {
    HRESULT hr = S_OK; // S_OK, or the error's number
    Variant value;     // on success
    // False together with a failing hr means a bare HRESULT: no EXCEPINFO from Invoke, or no error
    // object after a call through the table. main accepts failures with a record in its first
    // calls and counts those without one as unexpected.
    bool hasRecord = false;
    std::string source;
    std::string description;
    // Compared by sameOutcome but not printed, so two outcomes that differ only here give a
    // MISMATCH whose two lines look alike.
    std::string helpFile;
    DWORD help = 0;
};

// One Invoke with args in declaration order (a by-reference argument as
// given: the caller makes it VT_BYREF).
Outcome invoke(IDispatch* object, DISPID id, WORD flags, const std::vector<Variant>& args) {
    // DISPPARAMS wants the arguments last to first. The call Add("Dz", 2.5, "mm") therefore
    // arrives with "mm" at index 0, 2.5 at index 1 and "Dz" at index 2.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        reversed.push_back(it->raw()); // shallow: args keeps ownership
    }
    // A property put must pass its new value as an argument named DISPID_PROPERTYPUT. params holds
    // only the address of this local, so it has to live until Invoke returns.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<UINT>(reversed.size()), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO info{};
    UINT argErr = 0;
    Outcome out;
    out.hr =
        object->Invoke(id, IID_NULL, 0x409, flags, &params, out.value.receive(), &info, &argErr);
    // Invoke reports a member's own failure as DISP_E_EXCEPTION and puts the real number in scode.
    // Storing scode makes hr comparable with what the function table returns directly for the same
    // failure.
    if (out.hr == DISP_E_EXCEPTION) {
        out.hr = info.scode;
        out.hasRecord = true;
        out.source = utf8(info.bstrSource);
        out.description = utf8(info.bstrDescription);
        out.helpFile = utf8(info.bstrHelpFile);
        out.help = info.dwHelpContext;
        // Invoke hands the three strings to its caller, so they are freed here once their text has
        // been copied.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    // Success means exactly S_OK: another success code such as S_FALSE lands here as well.
    // Dropping the value means that a failed outcome never carries one, as run() also ensures for
    // the early call.
    if (out.hr != S_OK) {
        out.value = Variant();
    }
    return out;
}

// The thread's error record after a call through a function table failed with hr.
void takeErrorInfo(HRESULT hr, const IID& iid, Outcome& out) {
    // Call this straight after the table call. GetErrorInfo takes the record off the thread, and
    // another Automation call in between could replace it. out.value is left alone, so the caller
    // sets the result itself.
    out.hr = hr;
    IErrorInfo* info = nullptr;
    // After S_OK no record is looked for, so hasRecord stays false. After a failure without a
    // record, hr is still kept and only the record fields stay empty.
    if (hr == S_OK || GetErrorInfo(0, &info) != S_OK || !info) {
        return;
    }
    // GetErrorInfo gives the caller one reference. attach adopts it without adding another, and it
    // is released on return.
    const ComPtr<IErrorInfo> record = ComPtr<IErrorInfo>::attach(info);
    out.hasRecord = true;
    BSTR s = nullptr;
    record->GetSource(&s);
    out.source = utf8(s);
    SysFreeString(s);
    // Cleared before each further getter: if that getter failed without writing s, the string
    // freed just above would otherwise be read and freed a second time.
    s = nullptr;
    record->GetDescription(&s);
    out.description = utf8(s);
    SysFreeString(s);
    s = nullptr;
    record->GetHelpFile(&s);
    out.helpFile = utf8(s);
    SysFreeString(s);
    record->GetHelpContext(&out.help);
    GUID guid{};
    // Only the early way can be checked like this, because EXCEPINFO has no field for an
    // interface. The result goes straight into mismatch rather than into the Outcome, so the
    // outcome's own line can still report agreement.
    if (record->GetGUID(&guid) != S_OK || std::memcmp(&guid, &iid, sizeof guid) != 0) {
        std::printf("MISMATCH the error record names another interface\n");
        mismatch = true;
    }
}

// ---- Values ---------------------------------------------------------------------

// The name of an object's interface from its type information; empty if it has none.
std::string interfaceName(IDispatch* object) {
    // The name stands in for the object's identity: sameValue() and valueText() know an object
    // only by it. An object without type information gives an empty name, which sameValue() treats
    // as different from everything, even another empty one.
    ITypeInfo* info = nullptr;
    if (!object || object->GetTypeInfo(0, 0x409, &info) != S_OK || !info) {
        return {};
    }
    BSTR name = nullptr;
    // MEMBERID_NIL asks about the type itself instead of one of its members. The name is a string
    // of the caller's own, so the type information can be released before it is read.
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    info->Release();
    std::string s = utf8(name);
    SysFreeString(name);
    return s;
}

// What an enumerator gives from its start.
std::vector<Variant> enumerate(IUnknown* object) {
    std::vector<Variant> items;
    IEnumVARIANT* e = nullptr;
    // A null object, or one that is no IEnumVARIANT, gives an empty list, just as an enumerator
    // with no items does.
    if (!object || object->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)) != S_OK) {
        return items;
    }
    // The same enumerator is walked more than once: report() compares it through sameValue() and
    // then prints it through valueText(). Without Reset the second walk would start at the end and
    // find nothing.
    e->Reset();
    for (;;) {
        Variant item;
        ULONG fetched = 0;
        // Items are fetched one at a time into a fresh variant. Next answers S_FALSE with fewer
        // items than asked for at the end, which stops the loop, as an error does.
        if (e->Next(1, item.receive(), &fetched) != S_OK || fetched != 1) {
            break;
        }
        items.push_back(std::move(item));
    }
    e->Release();
    return items;
}

// An array's bounds, dimension by dimension.
std::vector<std::pair<LONG, LONG>> bounds(SAFEARRAY* a) {
    std::vector<std::pair<LONG, LONG>> b;
    // SAFEARRAY dimensions are numbered from 1, not 0.
    for (UINT d = 1; d <= SafeArrayGetDim(a); ++d) {
        LONG low = 0;
        // The starting bounds 0 and -1 describe an empty dimension: if a bound cannot be read,
        // high - low + 1 is 0 and no elements are touched. Both bounds are inclusive, so 0 to 5
        // means 6 elements.
        LONG high = -1;
        SafeArrayGetLBound(a, d, &low);
        SafeArrayGetUBound(a, d, &high);
        b.emplace_back(low, high);
    }
    return b;
}

// Equal values: the same type and bits; strings and arrays element by
// element; objects of the same interface (each call made its own);
// enumerators that give equal items.
bool sameValue(const Variant& x, const Variant& y) {
    const VARIANT& a = x.raw();
    const VARIANT& b = y.raw();
    // The type is compared first, so the same union member is valid on both sides below. It also
    // makes a VT_I2 holding 3 differ from a VT_I4 holding 3: the result type is part of what both
    // ways must agree on.
    if (a.vt != b.vt) {
        return false;
    }
    switch (a.vt) {
    case VT_EMPTY:
        return true;
    case VT_BSTR:
        // A null BSTR and an allocated empty one both have length 0 and count as equal, as is the
        // convention for BSTRs. The length test before memcmp also keeps a null pointer out of it.
        return SysStringLen(a.bstrVal) == SysStringLen(b.bstrVal) &&
               (SysStringLen(a.bstrVal) == 0 ||
                std::memcmp(a.bstrVal, b.bstrVal, SysStringByteLen(a.bstrVal)) == 0);
    case VT_I2:
        return a.iVal == b.iVal;
    case VT_I4:
        return a.lVal == b.lVal;
    case VT_BOOL:
        return a.boolVal == b.boolVal;
    case VT_R8:
        // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while two NaNs with the same
        // bits are equal. Even a difference in the last bit of a result is therefore noticed.
        return std::memcmp(&a.dblVal, &b.dblVal, sizeof(double)) == 0;
    case VT_DATE:
        return std::memcmp(&a.date, &b.date, sizeof(DATE)) == 0;
    case VT_DISPATCH: {
        // The two ways work on separate sets, so the pointers can never be compared. The state of
        // the objects is not compared here either; a Case's After is the means for that.
        const std::string name = interfaceName(a.pdispVal);
        return !name.empty() && name == interfaceName(b.pdispVal);
    }
    case VT_UNKNOWN: {
        const std::vector<Variant> p = enumerate(a.punkVal);
        const std::vector<Variant> q = enumerate(b.punkVal);
        if (p.size() != q.size()) {
            return false;
        }
        for (std::size_t i = 0; i < p.size(); ++i) {
            // The items follow these same rules, so an enumerator of objects is compared by the
            // number of its items and the interface of each.
            if (!sameValue(p[i], q[i])) {
                return false;
            }
        }
        return true;
    }
    case VT_ARRAY | VT_R8: {
        // Equal shapes include equal lower bounds, so 0 to 5 and 1 to 6 differ although both hold
        // 6 elements. Once the shapes match, one element count is valid for both buffers.
        const auto shape = bounds(a.parray);
        if (shape != bounds(b.parray)) {
            return false;
        }
        std::size_t n = 1;
        for (const auto& [low, high] : shape) {
            // The extents are multiplied: an array of 0 to 5 by 0 to 6 has 6 * 7 = 42 doubles,
            // stored in one contiguous block that a single memcmp can cover.
            n *= static_cast<std::size_t>(high - low + 1);
        }
        return std::memcmp(a.parray->pvData, b.parray->pvData, n * sizeof(double)) == 0;
    }
    default:
        // A type without a case above never compares equal, even to itself. A member that starts
        // to return a new type shows up as a MISMATCH until a case is added here and in
        // valueText().
        return false;
    }
}

std::string number(const char* format, double x) {
    // Enough for the "%.15g" used here, which needs at most 22 characters: sign, 15 digits, point
    // and an exponent such as e-308. snprintf would cut longer text short rather than overrun.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, x);
    return buffer;
}

// A value's text, or for an object its interface, an enumerator what it
// gives, an array its shape.
std::string valueText(const Variant& value) {
    const VARIANT& v = value.raw();
    switch (v.vt) {
    case VT_BSTR:
        return utf8(v.bstrVal);
    case VT_I2:
        return std::to_string(v.iVal);
    case VT_I4:
        return std::to_string(v.lVal);
    case VT_R8:
        // 15 digits are for reading and are fewer than sameValue() compares, so two doubles that
        // differ in their last bits can print the same text.
        return number("%.15g", v.dblVal);
    case VT_DATE:
        return number("%.15g", v.date);
    case VT_BOOL:
        // Any nonzero value prints as True, while sameValue() compares the stored number.
        // VARIANT_TRUE (-1) against 1 is thus a difference that shows only in the MISMATCH line,
        // not in the texts.
        return v.boolVal ? "True" : "False";
    case VT_DISPATCH:
        return std::string("an object of ").append(interfaceName(v.pdispVal));
    case VT_UNKNOWN: {
        std::string s = "an enumerator of [";
        const std::vector<Variant> items = enumerate(v.punkVal);
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Each item is rendered by this same function, with ", " before all but the first.
            s.append(i ? ", " : "").append(valueText(items[i]));
        }
        return s + "]";
    }
    case VT_ARRAY | VT_R8: {
        std::string s;
        for (const auto& [low, high] : bounds(v.parray)) {
            // Extents are joined with "x": bounds 0 to 5 and 0 to 6 give "6x7", and the text
            // becomes "6x7 doubles". s is empty only before the first dimension, which is how the
            // separator is left out there.
            s.append(s.empty() ? "" : "x").append(std::to_string(high - low + 1));
        }
        return s + " doubles";
    }
    default:
        return "?";
    }
}

// Prints a value the way both hosts print it.
void printValue(const std::string& name, const Variant& value) {
    // The variant type is printed beside the text because the text alone hides it: 6 as VT_I2
    // prints "6 (vt 2)" and as VT_I4 "6 (vt 3)".
    std::printf("%s = %s (vt %u)\n", name.c_str(), valueText(value).c_str(),
                static_cast<unsigned>(value.type()));
}

// One line for an outcome: the value, "ok" for none, or the failure.
void printOutcome(const std::string& name, const Outcome& o) {
    // A put or a method without a result succeeds with VT_EMPTY. That has to be caught first, as
    // valueText() would print it as "?".
    if (o.hr == S_OK && o.value.isEmpty()) {
        std::printf("%s: ok\n", name.c_str());
    } else if (o.hr == S_OK) {
        printValue(name, o.value);
    } else if (o.hasRecord) {
        std::printf("%s: error 0x%08x source \"%s\" description \"%s\" help %lu\n", name.c_str(),
                    static_cast<unsigned>(o.hr), o.source.c_str(), o.description.c_str(),
                    static_cast<unsigned long>(o.help));
    } else {
        // The lookup can come back null for a code it has no text for. Passing null to %s is
        // undefined, hence the empty string below.
        const char* message = AutomationErrorMessage(o.hr);
        std::printf("%s: HRESULT 0x%08x \"%s\"\n", name.c_str(), static_cast<unsigned>(o.hr),
                    message ? message : "");
    }
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
    if (a.hr != b.hr || a.hasRecord != b.hasRecord) {
        return false;
    }
    // Only the parts that mean something are compared: the values after success, the record fields
    // after failure. Since hasRecord is already known to be equal on both sides, testing a's alone
    // is enough below.
    if (a.hr == S_OK) {
        return sameValue(a.value, b.value);
    }
    return !a.hasRecord || (a.source == b.source && a.description == b.description &&
                            a.helpFile == b.helpFile && a.help == b.help);
}

// An array's elements in full, to show where two arrays differ.
void printElements(const Outcome& o) {
    // Prints nothing for a failure or for a value that is not an array of doubles, so report() can
    // call it without looking at the outcome first.
    const VARIANT& v = o.value.raw();
    if (o.hr != S_OK || v.vt != (VT_ARRAY | VT_R8)) {
        return;
    }
    std::size_t n = 1;
    for (const auto& [low, high] : bounds(v.parray)) {
        n *= static_cast<std::size_t>(high - low + 1);
    }
    std::printf("   ");
    for (std::size_t i = 0; i < n; ++i) {
        // 17 significant digits identify a double uniquely, so elements that differ in a single
        // bit also print differently. valueText() shows only the shape of an array.
        std::printf(" %.17g", static_cast<const double*>(v.parray->pvData)[i]);
    }
    std::printf("\n");
}

// Prints both outcomes when they differ, one of them when they agree.
void report(const std::string& name, const Outcome& early, const Outcome& late) {
    // When both agree, the early outcome stands for both, and the output has one line per call
    // however it was made.
    if (sameOutcome(early, late)) {
        printOutcome(name, early);
        return;
    }
    std::printf("MISMATCH %s\n", name.c_str());
    printOutcome("  through the function table", early);
    printElements(early);
    printOutcome("  through Invoke", late);
    printElements(late);
    mismatch = true;
}

// ---- Sets of objects ------------------------------------------------------------

enum class Which { Sensor, Calibrations, Calibration, Transforms, Transform };

// How a set is prepared before the call.
enum class Setup {
    NoFile,   // a sensor only
    SixAxis,  // the first calibration file of the command line
    TempComp, // the temperature-compensated one
    Changed   // SixAxis, then biased, in lbf and inches
};

// main fills these two in before a set is prepared. An empty tempCompFile means that no second
// file was given, and main then skips the comparison of all members.
std::string calibrationFile;
std::string tempCompFile;
// Stays empty until makeScratch() has really created the folder. main tests that to decide whether
// there is anything to remove.
fs::path scratch; // a folder of this run's own

// One set of objects as a host holds them: each one's IDispatch and its dual interface.
struct Objects {
    // Indexed by the numeric value of Which, from Sensor (0) to Transform (4). With Setup::NoFile
    // only the first slot is filled, so a case prepared that way may address nothing but the
    // sensor.
    std::array<ComPtr<IDispatch>, 5> dispatch;
    // These point to the same objects as dispatch. The early calls go through them; Invoke, both
    // under test and in the reads afterwards, goes through dispatch.
    ComPtr<VELTROX_FTSensor> s;
    ComPtr<VELTROX_Calibrations> cs;
    ComPtr<VELTROX_Calibration> c;
    ComPtr<VELTROX_ToolTransforms> ts;
    ComPtr<VELTROX_ToolTransform> t;

    IDispatch* of(Which w) const { return dispatch[static_cast<std::size_t>(w)].get(); }
};

// In the order of the enumerators of Which, which is also the order of d[0] to d[4] in prepare().
// Adding or moving an enumerator means changing all three together, since they are tied only by
// the index.
const std::array<const IID*, 5> dualIids{&IID_VELTROX_FTSensor, &IID_VELTROX_Calibrations,
                                         &IID_VELTROX_Calibration, &IID_VELTROX_ToolTransforms,
                                         &IID_VELTROX_ToolTransform};

const IID& iidOf(Which w) {
    return *dualIids[static_cast<std::size_t>(w)];
}

Variant doubles(const std::vector<double>& values) {
    // A one-dimensional array of VT_R8 with lower bound 0. Its storage is filled in one copy, and
    // the array is then moved into the variant, which owns it from there on.
    automation::SafeArray a =
        automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(values.size()));
    std::memcpy(a.dataAs<double>(), values.data(), values.size() * sizeof(double));
    return Variant::fromArray(std::move(a));
}

// A variable passed by reference, as a host passes its variables.
Variant byRef(Variant& variable) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_VARIANT;
    // The result only borrows the variable: clearing a VT_BYREF variant frees nothing, and the
    // variable has to outlive it. The const_cast is needed because a callee receives a writable
    // VARIANT*, while raw() gives a const one.
    v.pvarVal = const_cast<VARIANT*>(&variable.raw());
    return Variant::attach(v);
}

// Six values to go with the first file, and for the temperature-compensated one the same six
// followed by a seventh. kThree and kFive have the wrong number of elements on purpose, for the
// cases that pass too few values.
const std::vector<double> kVoltages{0.11, -0.25, 0.5, 1.5, -2.0, 0.75};
const std::vector<double> kVoltagesTc{0.11, -0.25, 0.5, 1.5, -2.0, 0.75, 2.4};
const std::vector<double> kThree{1, 2, 3};
const std::vector<double> kBias{0.5, 0.25, -0.125, 1, 2, -3};
const std::vector<double> kTransforms{1, 2, 3, 10, 20, 30};
const std::vector<double> kFive{1, 2, 3, 4, 5};

// A call through Invoke that must succeed while setting up; its result.
std::optional<Variant> setUp(IDispatch* on, DISPID id, WORD flags, std::vector<Variant> args) {
    // An engaged result means that the call succeeded, even when it gave no value: a property put
    // returns an optional holding an empty Variant. Callers therefore test the optional and not
    // what is in it.
    Outcome o = invoke(on, id, flags, args);
    if (o.hr != S_OK) {
        printOutcome("setting up", o);
        unexpected = true;
        return std::nullopt;
    }
    return std::move(o.value);
}

ComPtr<IDispatch> setUpObject(IDispatch* on, DISPID id, WORD flags, std::vector<Variant> args) {
    // For calls whose result has to be an object. Success with another type or with a null object
    // counts as a failed preparation, because the next step would call through the pointer.
    const std::optional<Variant> v = setUp(on, id, flags, std::move(args));
    if (!v || v->type() != VT_DISPATCH || !v->dispatchValue()) {
        unexpected = true;
        return {};
    }
    // The variant keeps its own reference and drops it when v goes out of scope, so the returned
    // pointer is made with the constructor and not with attach.
    return ComPtr<IDispatch>(v->dispatchValue());
}

// Fetches one dual interface and checks that the object vouches for error records on it. Without
// that answer from ISupportErrorInfo, a record found after a failed table call could not be taken
// to belong to the call, and takeErrorInfo() depends on it.
template <class I>
bool queryDual(IDispatch* object, Which w, ComPtr<I>& dual) {
    I* p = nullptr;
    ISupportErrorInfo* support = nullptr;
    bool ok = true;
    if (object->QueryInterface(iidOf(w), reinterpret_cast<void**>(&p)) != S_OK || !p) {
        std::printf("QueryInterface for the dual interface of object %u: failed\n",
                    static_cast<unsigned>(w));
        ok = false;
    } else if (object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)) !=
                   S_OK ||
               support->InterfaceSupportsErrorInfo(iidOf(w)) != S_OK) {
        std::printf("ISupportErrorInfo: not for the dual interface of object %u\n",
                    static_cast<unsigned>(w));
        ok = false;
    }
    if (support) {
        support->Release();
    }
    // p is attached on failure too. If the interface was there but the error support was not, the
    // reference is still released by dual; if the query failed, dual simply becomes empty.
    dual = ComPtr<I>::attach(p);
    return ok;
}

// Prepares a set through Invoke (the way under test being the other) and
// asks each object for its dual interface; nothing when that failed.
std::optional<Objects> prepare(Setup setup) {
    Objects o;
    void* sensor = nullptr;
    // The reference that comes back belongs to this function, and the next step adopts it with
    // attach.
    if (FAILED(CreateObjectFromProgIDUtf8(VELTROX_PROGID_FTSENSOR, IID_IDispatch, &sensor))) {
        unexpected = true;
        return std::nullopt;
    }
    auto& d = o.dispatch;
    d[0] = ComPtr<IDispatch>::attach(static_cast<IDispatch*>(sensor));
    if (setup != Setup::NoFile) {
        // Each step needs the object from the step before: the file, then its calibrations, the
        // first of them (item 1), its transforms, and one added transform of 2.5 mm along "Dz".
        // The || chain stops at the first failure, so no later step runs on an empty pointer.
        // setUp() and setUpObject() have printed or flagged the failure already.
        if (!setUp(d[0].get(), VELTROX_DISPID_FTSENSOR_CALFILEPATH, DISPATCH_PROPERTYPUT,
                   {text(setup == Setup::TempComp ? tempCompFile : calibrationFile)}) ||
            !(d[1] = setUpObject(d[0].get(), VELTROX_DISPID_FTSENSOR_CALIBRATIONS,
                                 DISPATCH_PROPERTYGET, {})) ||
            !(d[2] = setUpObject(d[1].get(), VELTROX_DISPID_CALIBRATIONS_ITEM, DISPATCH_PROPERTYGET,
                                 {Variant::fromInt32(1)})) ||
            !(d[3] = setUpObject(d[2].get(), VELTROX_DISPID_CALIBRATION_TOOLTRANSFORMS,
                                 DISPATCH_PROPERTYGET, {})) ||
            !(d[4] = setUpObject(d[3].get(), VELTROX_DISPID_TOOLTRANSFORMS_ADD, DISPATCH_METHOD,
                                 {text("Dz"), Variant::fromDouble(2.5), text("mm")}))) {
            return std::nullopt;
        }
    }
    // Changed has been through the block above with the ordinary file, so d[2] is set here. These
    // steps give ClearBias, ResetDefaults and SaveScript something other than the state after
    // loading to work on.
    if (setup == Setup::Changed &&
        (!setUp(d[2].get(), VELTROX_DISPID_CALIBRATION_BIAS, DISPATCH_METHOD, {doubles(kBias)}) ||
         !setUp(d[2].get(), VELTROX_DISPID_CALIBRATION_FORCEUNITS, DISPATCH_PROPERTYPUT,
                {text("lbf")}) ||
         !setUp(d[2].get(), VELTROX_DISPID_CALIBRATION_DISTUNITS, DISPATCH_PROPERTYPUT,
                {text("in")}))) {
        return std::nullopt;
    }
    // Each object's dual interface, whose failures leave an error record.
    bool ok = queryDual(d[0].get(), Which::Sensor, o.s);
    if (setup != Setup::NoFile) {
        // Stops at the first interface that fails, leaving the later pointers empty. That is
        // harmless, because the whole set is dropped below.
        ok = ok && queryDual(d[1].get(), Which::Calibrations, o.cs) &&
             queryDual(d[2].get(), Which::Calibration, o.c) &&
             queryDual(d[3].get(), Which::Transforms, o.ts) &&
             queryDual(d[4].get(), Which::Transform, o.t);
    }
    if (!ok) {
        unexpected = true;
        return std::nullopt;
    }
    return o;
}

// ---- Arguments --------------------------------------------------------------------

Variant missing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    // This type and code together are Automation's convention for an argument that was not
    // supplied. It has to be spelled out wherever an argument holds a position, as in a table call
    // or before a later argument given to Invoke.
    v.scode = DISP_E_PARAMNOTFOUND;
    return Variant::attach(v);
}

// An optional argument left out is VT_ERROR (DISP_E_PARAMNOTFOUND) early;
// through Invoke it is not passed when no later one is, else passed so.
struct Arg {
    enum Kind {
        Given,
        Omitted, // an optional argument left out
        Empty,   // the same left out as VT_EMPTY early
        OwnFile  // a file of the scratch folder, one for each way, compared afterwards
    } kind = Given;
    Variant value;
    // Read by invokeWith() alone. The early call of such a member takes the address of the same
    // value through ref(), so the flag has no effect there.
    bool byRef = false; // passed to Invoke as a reference to a variable
    // A bare file name, used only with OwnFile; ownPath() adds the folder and a prefix for the way
    // of calling.
    std::string file;
};

Arg given(Variant v) {
    return Arg{Arg::Given, std::move(v), false, {}};
}
Arg given(const char* s) {
    return given(text(s));
}
Arg given(const std::string& s) {
    return given(text(s));
}
// For members that take their array by reference: Invoke then gets VT_BYREF | VT_VARIANT instead
// of the array itself.
Arg asVariable(Variant v) {
    return Arg{Arg::Given, std::move(v), true, {}};
}
// This and empty differ only early, where they become VT_ERROR and VT_EMPTY. Through Invoke both
// are dropped at the end of the list and passed as missing before a given argument.
const Arg omitted{Arg::Omitted, {}, false, {}};
const Arg empty{Arg::Empty, {}, false, {}};
// A required argument passed as missing, both ways.
const Arg leftOut{Arg::Given, missing(), false, {}};
Arg ownFile(const char* name) {
    return Arg{Arg::OwnFile, {}, false, name};
}

fs::path ownPath(const Arg& a, bool late) {
    // For "saved.xml" this gives early-saved.xml and late-saved.xml. With separate names neither
    // call overwrites the other's file, and run() can compare the two afterwards.
    return scratch / ((late ? "late-" : "early-") + a.file);
}

// The variant of an argument as the early or the late call passes it.
Variant argument(const Arg& a, bool late) {
    switch (a.kind) {
    case Arg::Given:
        return a.value;
    case Arg::Omitted:
        return missing();
    case Arg::Empty:
        // The late branch is reached only when a given argument follows, since invokeWith() cuts
        // trailing ones off. In GetMatrix with {empty, "lbf-in"}, the first argument is VT_EMPTY
        // early and the missing marker late, and both must mean the same.
        return late ? missing() : Variant();
    case Arg::OwnFile:
        break;
    }
    return text(ownPath(a, late).string());
}

// Invoke with the arguments as a host passes them: those left out at the
// end not at all, by-reference ones as references to variables.
Outcome invokeWith(IDispatch* object, DISPID id, WORD flags, const std::vector<Arg>& args) {
    std::size_t n = args.size();
    // Cuts from the end only: {volts, omitted, omitted} passes 1 argument, while {volts, omitted,
    // "lbf-in"} passes all 3, the middle one as missing. leftOut is of kind Given, so it is never
    // cut and reaches the member as an explicit missing value.
    while (n > 0 && (args[n - 1].kind == Arg::Omitted || args[n - 1].kind == Arg::Empty)) {
        --n;
    }
    // Filled completely before the second loop takes addresses in it: a later push_back could move
    // the elements and leave the references dangling. It also has to stay alive until invoke()
    // returns.
    std::vector<Variant> variables;
    for (std::size_t i = 0; i < n; ++i) {
        variables.push_back(argument(args[i], true));
    }
    std::vector<Variant> passed;
    for (std::size_t i = 0; i < n; ++i) {
        passed.push_back(args[i].byRef ? byRef(variables[i]) : variables[i]);
    }
    return invoke(object, id, flags, passed);
}

// ---- The entries of the function tables -----------------------------------------------

// One entry called early: the arguments made by argument(), the result (if
// any) left in r as the VARIANT that Invoke would give.
using Args = std::vector<Variant>;
using EarlyCall = std::function<HRESULT(const Objects&, Args& a, Variant& r)>;

// A result of the function table as the VARIANT of type vt that Invoke gives.
template <VARTYPE vt, class T>
Variant wrap(T value) {
    // Takes over what the entry returned, so a string or an object reference is freed with the
    // variant. It is used after failures too: the variant then has type vt around whatever the
    // entry left, and run() looks there for a leftover pointer.
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    if constexpr (vt == VT_BSTR) {
        v.bstrVal = value;
    } else if constexpr (vt == VT_I2) {
        v.iVal = value;
    } else if constexpr (vt == VT_I4) {
        v.lVal = value;
    } else if constexpr (vt == VT_R8) {
        v.dblVal = value;
    } else if constexpr (vt == VT_DATE) {
        v.date = value;
    } else if constexpr (vt == VT_BOOL) {
        v.boolVal = value;
    } else if constexpr (vt == VT_UNKNOWN) {
        v.punkVal = value;
    } else {
        // Depends on vt, so it fires only for a type that no branch above handles. A new result
        // type is then a compile error here and not a variant with the wrong union member set.
        static_assert(vt == VT_DISPATCH);
        v.pdispVal = value; // the reference the entry gave
    }
    return Variant::attach(v);
}

// A VARIANT* for an entry that takes an argument by reference.
VARIANT* ref(Variant& v) {
    return const_cast<VARIANT*>(&v.raw());
}

// A pointer to one of the ComPtr members of Objects. The table of cases is built before a set of
// objects exists, so an entry can only say which member to use; the lambda resolves it against the
// set it is given.
template <class I>
using Dual = ComPtr<I> Objects::*;

// A property get of no argument.
template <VARTYPE vt, class I, class T>
EarlyCall get(Dual<I> object, HRESULT (I::*entry)(T*)) {
    // Only vt is spelled out; the interface and the result type follow from the entry. A call
    // through a pointer to a virtual method goes through the object's function table, which is the
    // way under test.
    return [object, entry](const Objects& o, Args&, Variant& r) {
        // Starts as zero or null, so that after a failing call anything else in it was put there
        // by the entry.
        T value{};
        const HRESULT hr = ((o.*object).get()->*entry)(&value);
        r = wrap<vt>(value);
        return hr;
    };
}

// A put, or a method of one argument and no result.
template <class I, class T>
EarlyCall put(Dual<I> object, HRESULT (I::*entry)(T)) {
    return [object, entry](const Objects& o, Args& a, Variant&) {
        // The union member is chosen by the entry's parameter type and read without conversion.
        // The case must therefore supply exactly that type: a double for put_Value, text for
        // put_Axis. An entry taking a VARIANT, such as Remove, gets it whole. The argument stays
        // owned by a.
        const VARIANT& v = a[0].raw();
        I* p = (o.*object).get();
        if constexpr (std::is_same_v<T, BSTR>) {
            return (p->*entry)(v.bstrVal);
        } else if constexpr (std::is_same_v<T, double>) {
            return (p->*entry)(v.dblVal);
        } else if constexpr (std::is_same_v<T, VARIANT>) {
            return (p->*entry)(v);
        } else {
            static_assert(std::is_same_v<T, VARIANT_BOOL>);
            return (p->*entry)(v.boolVal);
        }
    };
}

// A method of no argument and no result.
template <class I>
EarlyCall call(Dual<I> object, HRESULT (I::*entry)()) {
    return [object, entry](const Objects& o, Args&, Variant&) {
        return ((o.*object).get()->*entry)();
    };
}

// A property get of one VARIANT argument (an index or a name).
template <VARTYPE vt, class I, class T>
EarlyCall getBy(Dual<I> object, HRESULT (I::*entry)(VARIANT, T*)) {
    return [object, entry](const Objects& o, Args& a, Variant& r) {
        T value{};
        // The VARIANT is passed by value as a shallow copy, whose contents remain the property of
        // a. Index, name, Null and missing all travel this way unconverted, leaving their
        // interpretation to the member.
        const HRESULT hr = ((o.*object).get()->*entry)(a[0].raw(), &value);
        r = wrap<vt>(value);
        return hr;
    };
}

// A property get of one SHORT argument (a channel).
EarlyCall getByChannel(HRESULT (VELTROX_Calibration::*entry)(SHORT, double*)) {
    return [entry](const Objects& o, Args& a, Variant& r) {
        double value = 0;
        // iVal is read straight from the union, so the cases for these members have to give their
        // channel as VT_I2, through i2().
        const HRESULT hr = (o.c.get()->*entry)(a[0].raw().iVal, &value);
        r = wrap<VT_R8>(value);
        return hr;
    };
}

// ---- The calls --------------------------------------------------------------------------

// A read through Invoke of both sets after the call, which must agree.
struct After {
    // Printed behind "  then ", indented under the line of the call it follows.
    std::string name;
    Which which;
    DISPID id;
    // Some reads are methods, such as ConvertToFT, and set this to DISPATCH_METHOD.
    WORD flags = DISPATCH_PROPERTYGET;
    std::vector<Arg> args;
};

// One member called with one list of arguments, both ways.
struct Case {
    std::string name;
    Setup setup; // how both sets are prepared
    // Serves twice: it selects the object for Invoke, and its interface identifier is the one that
    // an error record of the early call has to name.
    Which which; // the object called
    DISPID id;
    WORD flags;
    // Must address the same object and member as which, id and flags. Nothing ties the two
    // descriptions together at compile time, and a slip shows only as a MISMATCH or, if the
    // results happen to be alike, not at all.
    EarlyCall early;
    std::vector<Arg> args; // in declaration order
    std::optional<After> after;
};

// Builds the table in the order in which the lines are printed. It copies the paths from
// tempCompFile and scratch into the arguments, so it may be called only after makeScratch() has
// set the folder.
std::vector<Case> cases() {
    using S = Setup;
    using W = Which;
    constexpr WORD Get = DISPATCH_PROPERTYGET;
    constexpr WORD Put = DISPATCH_PROPERTYPUT;
    constexpr WORD Method = DISPATCH_METHOD;
    using FT = VELTROX_FTSensor;
    using CS = VELTROX_Calibrations;
    using C = VELTROX_Calibration;
    using TS = VELTROX_ToolTransforms;
    using T = VELTROX_ToolTransform;
    const Dual<FT> s = &Objects::s;
    const Dual<CS> cs = &Objects::cs;
    const Dual<C> c = &Objects::c;
    const Dual<TS> ts = &Objects::ts;
    const Dual<T> t = &Objects::t;

    // The usual follow-up: reading a property without arguments.
    const auto then = [](const char* name, W which, DISPID id) {
        return After{name, which, id, DISPATCH_PROPERTYGET, {}};
    };
    const After serial = then("Serial", W::Sensor, VELTROX_DISPID_FTSENSOR_SERIAL);
    const After count = then("Count", W::Transforms, VELTROX_DISPID_TOOLTRANSFORMS_COUNT);
    // A conversion with fixed voltages and no units serves as a probe of the calibration's state.
    // It follows the calls that change bias, units, temperature compensation or transforms, and
    // its numbers must then agree in both sets.
    const auto converted = [](const std::vector<double>& volts) {
        return After{"ConvertToFT",
                     W::Calibration,
                     VELTROX_DISPID_CALIBRATION_CONVERTTOFT,
                     DISPATCH_METHOD,
                     {asVariable(doubles(volts))}};
    };
    const After convert = converted(kVoltages);
    const auto volts = [](const std::vector<double>& v) { return asVariable(doubles(v)); };

    const EarlyCall getCalibration = [](const Objects& o, Args& a, Variant& r) {
        C* p = nullptr;
        const HRESULT hr = o.cs->get_Item(a[0].raw(), &p);
        // wrap() stores the dual interface pointer as the IDispatch it derives from and takes over
        // the reference that get_Item gave. A failed call leaves p null, and so the variant.
        r = wrap<VT_DISPATCH>(p);
        return hr;
    };
    const EarlyCall convertToFT = [](const Objects& o, Args& a, Variant& r) {
        // The result is a VARIANT already, so the entry writes directly into r and nothing is
        // wrapped. a[1] and a[2] exist even for a shorter list, because run() fills the arguments
        // up to three.
        return o.c->ConvertToFT(ref(a[0]), a[1].raw(), a[2].raw(), r.receive());
    };
    const EarlyCall getMatrix = [](const Objects& o, Args& a, Variant& r) {
        return o.c->GetMatrix(a[0].raw(), a[1].raw(), r.receive());
    };
    const EarlyCall bias = [](const Objects& o, Args& a, Variant&) { return o.c->Bias(ref(a[0])); };
    const EarlyCall setAsArray = [](const Objects& o, Args& a, Variant&) {
        return o.ts->SetAsArray(ref(a[0]), a[1].raw(), a[2].raw());
    };
    const EarlyCall addTransform = [](const Objects& o, Args& a, Variant& r) {
        T* p = nullptr;
        // The first two arguments are read from the union as they are, so the cases must give text
        // and a double; only the units go over as a VARIANT that may be missing.
        const HRESULT hr = o.ts->Add(a[0].raw().bstrVal, a[1].raw().dblVal, a[2].raw(), &p);
        r = wrap<VT_DISPATCH>(p);
        return hr;
    };
    const EarlyCall getTransform = [](const Objects& o, Args& a, Variant& r) {
        T* p = nullptr;
        const HRESULT hr = o.ts->get_Item(a[0].raw(), &p);
        r = wrap<VT_DISPATCH>(p);
        return hr;
    };
    // Indexes are given as VT_I2 in some cases and VT_I4 in others, since a member taking a
    // VARIANT sees the type its caller chose.
    const auto i2 = [](int n) { return given(Variant::fromInt16(static_cast<std::int16_t>(n))); };
    const auto i4 = [](int n) { return given(Variant::fromInt32(n)); };

    std::vector<Case> all;
    // The last two parameters have defaults, so a plain property get needs neither arguments nor a
    // read afterwards.
    const auto add = [&all](std::string name, Setup setup, Which which, DISPID id, WORD flags,
                            EarlyCall early, std::vector<Arg> args = {},
                            std::optional<After> after = {}) {
        all.push_back(Case{std::move(name), setup, which, id, flags, std::move(early),
                           std::move(args), std::move(after)});
    };

    // _FTSensor
    add("FTSensor.get_CalFilePath", S::SixAxis, W::Sensor, VELTROX_DISPID_FTSENSOR_CALFILEPATH, Get,
        get<VT_BSTR>(s, &FT::get_CalFilePath));
    add("FTSensor.put_CalFilePath", S::NoFile, W::Sensor, VELTROX_DISPID_FTSENSOR_CALFILEPATH, Put,
        put(s, &FT::put_CalFilePath), {given(tempCompFile)}, serial);
    // Starts with a file loaded, so the read of Serial afterwards shows what a load that cannot
    // succeed does to the sensor's earlier state, and that it is the same both ways.
    add("FTSensor.put_CalFilePath of no file", S::SixAxis, W::Sensor,
        VELTROX_DISPID_FTSENSOR_CALFILEPATH, Put, put(s, &FT::put_CalFilePath),
        {given("/no/such/calibration.xml")}, serial);
    add("FTSensor.get_NumChannels", S::TempComp, W::Sensor, VELTROX_DISPID_FTSENSOR_NUMCHANNELS,
        Get, get<VT_I2>(s, &FT::get_NumChannels));
    add("FTSensor.get_NumChannels with no file", S::NoFile, W::Sensor,
        VELTROX_DISPID_FTSENSOR_NUMCHANNELS, Get, get<VT_I2>(s, &FT::get_NumChannels));
    add("FTSensor.get_Serial", S::SixAxis, W::Sensor, VELTROX_DISPID_FTSENSOR_SERIAL, Get,
        get<VT_BSTR>(s, &FT::get_Serial));
    add("FTSensor.get_Serial with no file", S::NoFile, W::Sensor, VELTROX_DISPID_FTSENSOR_SERIAL,
        Get, get<VT_BSTR>(s, &FT::get_Serial));
    add("FTSensor.get_BodyStyle", S::SixAxis, W::Sensor, VELTROX_DISPID_FTSENSOR_BODYSTYLE, Get,
        get<VT_BSTR>(s, &FT::get_BodyStyle));
    add("FTSensor.get_Family", S::SixAxis, W::Sensor, VELTROX_DISPID_FTSENSOR_FAMILY, Get,
        get<VT_BSTR>(s, &FT::get_Family));
    add("FTSensor.get_Calibrations", S::SixAxis, W::Sensor, VELTROX_DISPID_FTSENSOR_CALIBRATIONS,
        Get, get<VT_DISPATCH>(s, &FT::get_Calibrations));
    add("FTSensor.get_Calibrations with no file", S::NoFile, W::Sensor,
        VELTROX_DISPID_FTSENSOR_CALIBRATIONS, Get, get<VT_DISPATCH>(s, &FT::get_Calibrations));
    add("FTSensor.get_Version", S::NoFile, W::Sensor, VELTROX_DISPID_FTSENSOR_VERSION, Get,
        get<VT_BSTR>(s, &FT::get_Version));
    // Reads the script that makeScratch() saved earlier; both ways load this one file, and neither
    // writes to it.
    add("FTSensor.LoadScript", S::NoFile, W::Sensor, VELTROX_DISPID_FTSENSOR_LOADSCRIPT, Method,
        put(s, &FT::LoadScript), {given((scratch / "script.xml").string())}, serial);
    add("FTSensor.LoadScript of no file", S::SixAxis, W::Sensor, VELTROX_DISPID_FTSENSOR_LOADSCRIPT,
        Method, put(s, &FT::LoadScript), {given("/no/such/script.xml")}, serial);
    add("FTSensor.SaveScript", S::Changed, W::Sensor, VELTROX_DISPID_FTSENSOR_SAVESCRIPT, Method,
        put(s, &FT::SaveScript), {ownFile("saved.xml")});
    add("FTSensor.SaveScript into no folder", S::SixAxis, W::Sensor,
        VELTROX_DISPID_FTSENSOR_SAVESCRIPT, Method, put(s, &FT::SaveScript),
        {given("/no/such/folder/saved.xml")});
    // If neither call leaves a file behind, contents() gives nothing for both paths and the
    // comparison still holds.
    add("FTSensor.SaveScript with no file", S::NoFile, W::Sensor,
        VELTROX_DISPID_FTSENSOR_SAVESCRIPT, Method, put(s, &FT::SaveScript),
        {ownFile("unsaved.xml")});

    // _Calibrations
    add("Calibrations.get_Item(1)", S::SixAxis, W::Calibrations, VELTROX_DISPID_CALIBRATIONS_ITEM,
        Get, getCalibration, {i4(1)});
    add("Calibrations.get_Item(\"NX45-300-25\")", S::SixAxis, W::Calibrations,
        VELTROX_DISPID_CALIBRATIONS_ITEM, Get, getCalibration, {given("NX45-300-25")});
    add("Calibrations.get_Item(99)", S::SixAxis, W::Calibrations, VELTROX_DISPID_CALIBRATIONS_ITEM,
        Get, getCalibration, {i2(99)});
    add("Calibrations.get_Item(missing)", S::SixAxis, W::Calibrations,
        VELTROX_DISPID_CALIBRATIONS_ITEM, Get, getCalibration, {leftOut});
    // This count is a double, while that of the tool transforms is a VT_I4. The type named here
    // has to be the one Invoke delivers, because sameValue() compares types before values.
    add("Calibrations.get_Count", S::SixAxis, W::Calibrations, VELTROX_DISPID_CALIBRATIONS_COUNT,
        Get, get<VT_R8>(cs, &CS::get_Count));
    add("Calibrations.NewEnum", S::SixAxis, W::Calibrations, VELTROX_DISPID_CALIBRATIONS_NEWENUM,
        Method, get<VT_UNKNOWN>(cs, &CS::NewEnum));

    // _Calibration
    add("Calibration.ConvertToFT", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_CONVERTTOFT, Method, convertToFT,
        {volts(kVoltages), omitted, omitted});
    add("Calibration.ConvertToFT in lbf and lbf-in", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_CONVERTTOFT, Method, convertToFT,
        {volts(kVoltages), given("lbf"), given("lbf-in")});
    // The units left out come before one that is given, so they cannot be dropped: Invoke receives
    // three arguments, the middle one marked as missing.
    add("Calibration.ConvertToFT in lbf-in only", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_CONVERTTOFT, Method, convertToFT,
        {volts(kVoltages), omitted, given("lbf-in")});
    add("Calibration.ConvertToFT, units empty", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_CONVERTTOFT, Method, convertToFT,
        {volts(kVoltages), empty, empty});
    add("Calibration.ConvertToFT, temperature compensated", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_CONVERTTOFT, Method, convertToFT,
        {volts(kVoltagesTc), omitted, omitted});
    // No units are passed, so the bias and the units set while preparing are what this conversion
    // has to work with.
    add("Calibration.ConvertToFT, biased, in lbf", S::Changed, W::Calibration,
        VELTROX_DISPID_CALIBRATION_CONVERTTOFT, Method, convertToFT,
        {volts(kVoltages), omitted, omitted});
    add("Calibration.ConvertToFT of 3 voltages", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_CONVERTTOFT, Method, convertToFT,
        {volts(kThree), omitted, omitted});
    add("Calibration.ConvertToFT of text", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_CONVERTTOFT, Method, convertToFT,
        {asVariable(text("1 2 3 4 5 6")), omitted, omitted});
    add("Calibration.ConvertToFT in parsec", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_CONVERTTOFT, Method, convertToFT,
        {volts(kVoltages), given("parsec"), omitted});
    add("Calibration.GetMatrix", S::SixAxis, W::Calibration, VELTROX_DISPID_CALIBRATION_GETMATRIX,
        Method, getMatrix, {omitted, omitted});
    add("Calibration.GetMatrix in lbf and lbf-in", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_GETMATRIX, Method, getMatrix, {given("lbf"), given("lbf-in")});
    add("Calibration.GetMatrix in lbf-in only", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_GETMATRIX, Method, getMatrix, {empty, given("lbf-in")});
    add("Calibration.GetMatrix in parsec", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_GETMATRIX, Method, getMatrix, {given("parsec"), omitted});
    add("Calibration.Bias", S::SixAxis, W::Calibration, VELTROX_DISPID_CALIBRATION_BIAS, Method,
        bias, {volts(kBias)}, convert);
    // The conversion after a bias of the wrong length compares what the rejected call left behind,
    // not only its error.
    add("Calibration.Bias of 3 voltages", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_BIAS, Method, bias, {volts(kThree)}, convert);
    // Begins from the changed set because it already has a bias to clear.
    add("Calibration.ClearBias", S::Changed, W::Calibration, VELTROX_DISPID_CALIBRATION_CLEARBIAS,
        Method, call(c, &C::ClearBias), {}, convert);
    add("Calibration.get_CalDate", S::SixAxis, W::Calibration, VELTROX_DISPID_CALIBRATION_CALDATE,
        Get, get<VT_DATE>(c, &C::get_CalDate));
    add("Calibration.get_ForceUnits", S::Changed, W::Calibration,
        VELTROX_DISPID_CALIBRATION_FORCEUNITS, Get, get<VT_BSTR>(c, &C::get_ForceUnits));
    add("Calibration.put_ForceUnits lbf", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_FORCEUNITS, Put, put(c, &C::put_ForceUnits), {given("lbf")},
        convert);
    // Followed by reading the same property rather than by a conversion: the point is which units
    // are in force after a value the calibration does not know.
    add("Calibration.put_ForceUnits parsec", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_FORCEUNITS, Put, put(c, &C::put_ForceUnits), {given("parsec")},
        then("ForceUnits", W::Calibration, VELTROX_DISPID_CALIBRATION_FORCEUNITS));
    add("Calibration.get_TorqueUnits", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TORQUEUNITS, Get, get<VT_BSTR>(c, &C::get_TorqueUnits));
    add("Calibration.put_TorqueUnits lbf-in", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TORQUEUNITS, Put, put(c, &C::put_TorqueUnits), {given("lbf-in")},
        convert);
    add("Calibration.put_TorqueUnits parsec", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TORQUEUNITS, Put, put(c, &C::put_TorqueUnits), {given("parsec")},
        then("TorqueUnits", W::Calibration, VELTROX_DISPID_CALIBRATION_TORQUEUNITS));
    add("Calibration.get_DistUnits", S::Changed, W::Calibration,
        VELTROX_DISPID_CALIBRATION_DISTUNITS, Get, get<VT_BSTR>(c, &C::get_DistUnits));
    add("Calibration.put_DistUnits in", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_DISTUNITS, Put, put(c, &C::put_DistUnits), {given("in")},
        convert);
    add("Calibration.put_DistUnits parsec", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_DISTUNITS, Put, put(c, &C::put_DistUnits), {given("parsec")},
        then("DistUnits", W::Calibration, VELTROX_DISPID_CALIBRATION_DISTUNITS));
    add("Calibration.get_AngleUnits", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_ANGLEUNITS, Get, get<VT_BSTR>(c, &C::get_AngleUnits));
    add("Calibration.put_AngleUnits radians", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_ANGLEUNITS, Put, put(c, &C::put_AngleUnits), {given("radians")},
        then("AngleUnits", W::Calibration, VELTROX_DISPID_CALIBRATION_ANGLEUNITS));
    add("Calibration.put_AngleUnits parsec", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_ANGLEUNITS, Put, put(c, &C::put_AngleUnits), {given("parsec")},
        then("AngleUnits", W::Calibration, VELTROX_DISPID_CALIBRATION_ANGLEUNITS));
    add("Calibration.get_PartNumber", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_PARTNUMBER, Get, get<VT_BSTR>(c, &C::get_PartNumber));
    add("Calibration.get_Index", S::SixAxis, W::Calibration, VELTROX_DISPID_CALIBRATION_INDEX, Get,
        get<VT_I2>(c, &C::get_Index));
    add("Calibration.get_ToolTransforms", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TOOLTRANSFORMS, Get,
        get<VT_DISPATCH>(c, &C::get_ToolTransforms));
    add("Calibration.get_TempCompAvailable", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TEMPCOMPAVAILABLE, Get,
        get<VT_BOOL>(c, &C::get_TempCompAvailable));
    add("Calibration.get_TempCompAvailable without", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TEMPCOMPAVAILABLE, Get,
        get<VT_BOOL>(c, &C::get_TempCompAvailable));
    add("Calibration.get_TempCompEnabled", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED, Get, get<VT_BOOL>(c, &C::get_TempCompEnabled));
    add("Calibration.put_TempCompEnabled True", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED, Put, put(c, &C::put_TempCompEnabled),
        {given(Variant::fromBool(true))}, converted(kVoltagesTc));
    add("Calibration.put_TempCompEnabled False", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED, Put, put(c, &C::put_TempCompEnabled),
        {given(Variant::fromBool(false))}, converted(kVoltagesTc));
    add("Calibration.put_TempCompEnabled True without", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED, Put, put(c, &C::put_TempCompEnabled),
        {given(Variant::fromBool(true))},
        then("TempCompEnabled", W::Calibration, VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED));
    add("Calibration.get_BiasSlopes(0)", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_BIASSLOPES, Get, getByChannel(&C::get_BiasSlopes), {i2(0)});
    add("Calibration.get_BiasSlopes(5)", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_BIASSLOPES, Get, getByChannel(&C::get_BiasSlopes), {i2(5)});
    add("Calibration.get_BiasSlopes(99)", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_BIASSLOPES, Get, getByChannel(&C::get_BiasSlopes), {i2(99)});
    add("Calibration.get_BiasSlopes(0) without", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_BIASSLOPES, Get, getByChannel(&C::get_BiasSlopes), {i2(0)});
    add("Calibration.get_GainSlopes(0)", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_GAINSLOPES, Get, getByChannel(&C::get_GainSlopes), {i2(0)});
    add("Calibration.get_GainSlopes(5)", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_GAINSLOPES, Get, getByChannel(&C::get_GainSlopes), {i2(5)});
    add("Calibration.get_GainSlopes(99)", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_GAINSLOPES, Get, getByChannel(&C::get_GainSlopes), {i2(99)});
    add("Calibration.get_GainSlopes(0) without", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_GAINSLOPES, Get, getByChannel(&C::get_GainSlopes), {i2(0)});
    add("Calibration.get_Thermistor", S::TempComp, W::Calibration,
        VELTROX_DISPID_CALIBRATION_THERMISTOR, Get, get<VT_R8>(c, &C::get_Thermistor));
    add("Calibration.get_Thermistor without", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_THERMISTOR, Get, get<VT_R8>(c, &C::get_Thermistor));
    add("Calibration.ResetDefaults", S::Changed, W::Calibration,
        VELTROX_DISPID_CALIBRATION_RESETDEFAULTS, Method, call(c, &C::ResetDefaults), {}, convert);
    add("Calibration.get_AxisName(2)", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_AXISNAME, Get, getBy<VT_BSTR>(c, &C::get_AxisName), {i2(2)});
    add("Calibration.get_AxisName(\"Tz\")", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_AXISNAME, Get, getBy<VT_BSTR>(c, &C::get_AxisName),
        {given("Tz")});
    add("Calibration.get_AxisName(99)", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_AXISNAME, Get, getBy<VT_BSTR>(c, &C::get_AxisName), {i4(99)});
    // Null is a value that was passed, missing is none at all. The two have different variant
    // types (VT_NULL and VT_ERROR), so each gets a case of its own.
    add("Calibration.get_AxisName(Null)", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_AXISNAME, Get, getBy<VT_BSTR>(c, &C::get_AxisName),
        {given(Variant::null())});
    add("Calibration.get_AxisName(missing)", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_AXISNAME, Get, getBy<VT_BSTR>(c, &C::get_AxisName), {leftOut});
    add("Calibration.get_NumAxes", S::SixAxis, W::Calibration, VELTROX_DISPID_CALIBRATION_NUMAXES,
        Get, get<VT_I2>(c, &C::get_NumAxes));
    add("Calibration.get_AxisMaxLoad(\"Fz\")", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_AXISMAXLOAD, Get, getBy<VT_R8>(c, &C::get_AxisMaxLoad),
        {given("Fz")});
    add("Calibration.get_AxisMaxLoad(3)", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_AXISMAXLOAD, Get, getBy<VT_R8>(c, &C::get_AxisMaxLoad), {i2(3)});
    add("Calibration.get_AxisMaxLoad(\"Qq\")", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_AXISMAXLOAD, Get, getBy<VT_R8>(c, &C::get_AxisMaxLoad),
        {given("Qq")});
    add("Calibration.get_AxisMaxLoad(missing)", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_AXISMAXLOAD, Get, getBy<VT_R8>(c, &C::get_AxisMaxLoad),
        {leftOut});
    add("Calibration.get_OutputMode", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_OUTPUTMODE, Get, get<VT_BSTR>(c, &C::get_OutputMode));
    add("Calibration.get_OutputRange", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_OUTPUTRANGE, Get, get<VT_R8>(c, &C::get_OutputRange));
    add("Calibration.get_OutputBipolar", S::SixAxis, W::Calibration,
        VELTROX_DISPID_CALIBRATION_OUTPUTBIPOLAR, Get, get<VT_BOOL>(c, &C::get_OutputBipolar));

    // _ToolTransforms
    add("ToolTransforms.SetAsArray", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY, Method, setAsArray,
        {volts(kTransforms), omitted, omitted}, convert);
    add("ToolTransforms.SetAsArray in in and radians", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY, Method, setAsArray,
        {volts(kTransforms), given("in"), given("radians")}, convert);
    // The prepared set holds one transform, so Count afterwards tells whether the call changed the
    // list, and whether it did so equally in both sets.
    add("ToolTransforms.SetAsArray of 5 values", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY, Method, setAsArray,
        {volts(kFive), omitted, omitted}, count);
    add("ToolTransforms.SetAsArray in parsec", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY, Method, setAsArray,
        {volts(kTransforms), given("parsec"), omitted}, count);
    add("ToolTransforms.Add(\"Rx\", 1.25)", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_ADD, Method, addTransform,
        {given("Rx"), given(Variant::fromDouble(1.25)), omitted}, convert);
    add("ToolTransforms.Add(\"Dy\", 1.25, \"in\")", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_ADD, Method, addTransform,
        {given("Dy"), given(Variant::fromDouble(1.25)), given("in")}, convert);
    add("ToolTransforms.Add(\"Qx\", 1.25)", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_ADD, Method, addTransform,
        {given("Qx"), given(Variant::fromDouble(1.25)), omitted}, count);
    add("ToolTransforms.get_Item(1)", S::SixAxis, W::Transforms, VELTROX_DISPID_TOOLTRANSFORMS_ITEM,
        Get, getTransform, {i4(1)});
    add("ToolTransforms.get_Item(99)", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_ITEM, Get, getTransform, {i4(99)});
    add("ToolTransforms.get_Item(missing)", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_ITEM, Get, getTransform, {leftOut});
    add("ToolTransforms.get_Count", S::SixAxis, W::Transforms, VELTROX_DISPID_TOOLTRANSFORMS_COUNT,
        Get, get<VT_I4>(ts, &TS::get_Count));
    // Item 1 is the transform added while preparing, the only one in the list, so the conversion
    // afterwards runs without it.
    add("ToolTransforms.Remove(1)", S::SixAxis, W::Transforms, VELTROX_DISPID_TOOLTRANSFORMS_REMOVE,
        Method, put(ts, &TS::Remove), {i2(1)}, convert);
    add("ToolTransforms.Remove(99)", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_REMOVE, Method, put(ts, &TS::Remove), {i4(99)}, count);
    add("ToolTransforms.Remove(missing)", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_REMOVE, Method, put(ts, &TS::Remove), {leftOut}, count);
    add("ToolTransforms.RemoveAll", S::SixAxis, W::Transforms,
        VELTROX_DISPID_TOOLTRANSFORMS_REMOVEALL, Method, call(ts, &TS::RemoveAll), {}, count);
    add("ToolTransforms.NewEnum", S::SixAxis, W::Transforms, VELTROX_DISPID_TOOLTRANSFORMS_NEWENUM,
        Method, get<VT_UNKNOWN>(ts, &TS::NewEnum));

    // _ToolTransform
    add("ToolTransform.put_Axis Dx", S::SixAxis, W::Transform, VELTROX_DISPID_TOOLTRANSFORM_AXIS,
        Put, put(t, &T::put_Axis), {given("Dx")}, convert);
    add("ToolTransform.put_Axis Qq", S::SixAxis, W::Transform, VELTROX_DISPID_TOOLTRANSFORM_AXIS,
        Put, put(t, &T::put_Axis), {given("Qq")},
        then("Axis", W::Transform, VELTROX_DISPID_TOOLTRANSFORM_AXIS));
    add("ToolTransform.get_Axis", S::SixAxis, W::Transform, VELTROX_DISPID_TOOLTRANSFORM_AXIS, Get,
        get<VT_BSTR>(t, &T::get_Axis));
    add("ToolTransform.put_Value -7.5", S::SixAxis, W::Transform,
        VELTROX_DISPID_TOOLTRANSFORM_VALUE, Put, put(t, &T::put_Value),
        {given(Variant::fromDouble(-7.5))}, convert);
    add("ToolTransform.get_Value", S::SixAxis, W::Transform, VELTROX_DISPID_TOOLTRANSFORM_VALUE,
        Get, get<VT_R8>(t, &T::get_Value));
    // The prepared transform is 2.5 in mm; the conversion afterwards shows how the change of units
    // affects it, whatever the member does with the number.
    add("ToolTransform.put_Units in", S::SixAxis, W::Transform, VELTROX_DISPID_TOOLTRANSFORM_UNITS,
        Put, put(t, &T::put_Units), {given("in")}, convert);
    add("ToolTransform.put_Units parsec", S::SixAxis, W::Transform,
        VELTROX_DISPID_TOOLTRANSFORM_UNITS, Put, put(t, &T::put_Units), {given("parsec")},
        then("Units", W::Transform, VELTROX_DISPID_TOOLTRANSFORM_UNITS));
    add("ToolTransform.get_Units", S::SixAxis, W::Transform, VELTROX_DISPID_TOOLTRANSFORM_UNITS,
        Get, get<VT_BSTR>(t, &T::get_Units));
    return all;
}

std::optional<std::string> contents(const fs::path& file) {
    // A file that cannot be opened gives nullopt, which differs from the empty string of an empty
    // file. Binary mode keeps the bytes as written, so the comparison covers line ends too.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs one case on two fresh sets: Invoke on the one, the function table on the other, then the
// comparison of the outcomes, of a read afterwards and of the files written. Fresh sets keep a
// case from seeing the changes of an earlier one.
void run(const Case& c) {
    std::optional<Objects> early = prepare(c.setup);
    std::optional<Objects> late = prepare(c.setup);
    // prepare() has set unexpected already. Only this case is given up; main goes on with the
    // next.
    if (!early || !late) {
        std::printf("%s: could not set up the objects\n", c.name.c_str());
        return;
    }
    const Outcome byInvoke = invokeWith(late->of(c.which), c.id, c.flags, c.args);

    Args a;
    for (const Arg& arg : c.args) {
        a.push_back(argument(arg, false));
    }
    // The early lambdas index up to a[2] without looking at the size. Bias, for example, is listed
    // with 1 argument and gets 2 missing markers added, which its lambda ignores.
    while (a.size() < 3) {
        a.push_back(missing());
    }
    Outcome byTable;
    // The preparation and the Invoke above may have left an error record on this thread. Clearing
    // it just before the call ensures that a record found afterwards comes from the call itself.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = c.early(*early, a, byTable.value);
    takeErrorInfo(hr, iidOf(c.which), byTable);
    if (hr != S_OK) {
        // A failed call leaves its result pointer holding nothing.
        const VARTYPE vt = byTable.value.type();
        // The three types whose result is a pointer; byref reads the same union slot as a pointer
        // whichever of them it is. Numbers are not checked. The value is then cleared, which frees
        // a leftover and matches what invoke() does after a failure.
        if ((vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN) && byTable.value.raw().byref) {
            std::printf("MISMATCH %s left a result after failing\n", c.name.c_str());
            mismatch = true;
        }
        byTable.value = Variant();
    }
    report(c.name, byTable, byInvoke);

    if (c.after) {
        const After& then = *c.after;
        // Both sets are read through Invoke, the early one too: the way of calling is no longer in
        // question, only the state each call left. The order in which the two reads are evaluated
        // does not matter, as the sets share no objects.
        report("  then " + then.name,
               invokeWith(early->of(then.which), then.id, then.flags, then.args),
               invokeWith(late->of(then.which), then.id, then.flags, then.args));
    }
    for (const Arg& arg : c.args) {
        if (arg.kind == Arg::OwnFile) {
            // Reached after both calls have returned, whether or not they succeeded. Two missing
            // files compare equal; a file on one side only does not.
            if (contents(ownPath(arg, false)) == contents(ownPath(arg, true))) {
                std::printf("  then the files written: the same\n");
            } else {
                std::printf("MISMATCH %s wrote different files\n", c.name.c_str());
                mismatch = true;
            }
            // Errors are ignored because a case may have written no file. Removing the files
            // matters all the same: main can delete the scratch folder only when it is empty.
            std::error_code ignored;
            fs::remove(ownPath(arg, false), ignored);
            fs::remove(ownPath(arg, true), ignored);
        }
    }
}

// The scratch folder of the calls that read and write files, with the
// script they load (script.xml, saved from a sensor with the
// temperature-compensated file, in lbf).
bool makeScratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/veltrox-host-XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder for this user alone. That is why
    // it gets name.data(), writable storage, and why name holds the real path afterwards.
    if (!mkdtemp(name.data())) {
        std::printf("no scratch folder\n");
        return false;
    }
    // Set as soon as the folder exists, so main removes it even when saving the script below
    // fails.
    scratch = name;
    const std::optional<Objects> o = prepare(Setup::TempComp);
    // The order matters: the units are put before the script is saved, so the saved file carries
    // them. Each step runs only if the one before it succeeded, and the result is true only if all
    // did.
    return o &&
           setUp(o->of(Which::Calibration), VELTROX_DISPID_CALIBRATION_FORCEUNITS,
                 DISPATCH_PROPERTYPUT, {text("lbf")}) &&
           setUp(o->of(Which::Sensor), VELTROX_DISPID_FTSENSOR_SAVESCRIPT, DISPATCH_METHOD,
                 {text((scratch / "script.xml").string())});
}

} // namespace

// First makes a few calls that need only one file: creating the sensor, reading two properties,
// asking for the dual interface, loading the file. With a second file it then runs the table of
// cases. Results go to stdout, while usage and the helper's error text go to stderr, which keeps
// stdout comparable with the C host's.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr,
                     "usage: %s CALIBRATION-FILE [TEMPERATURE-COMPENSATED-CALIBRATION-FILE]\n",
                     argv[0]);
        return 2;
    }
    calibrationFile = argv[1];
    tempCompFile = argc == 3 ? argv[2] : "";
    ComPtr<IDispatch> sensor;
    try {
        sensor = automation::createObject(VELTROX_PROGID_FTSENSOR);
    } catch (const automation::Error& e) {
        // The helper reports the run time's error; ask the C function for the reason.
        void* object = nullptr;
        const HRESULT hr =
            CreateObjectFromProgIDUtf8(VELTROX_PROGID_FTSENSOR, IID_IDispatch, &object);
        // The second attempt may succeed where the first did not; its object is not used and has
        // to be released.
        if (object) {
            static_cast<IUnknown*>(object)->Release();
        }
        std::printf("create %s: failed 0x%08x\n", VELTROX_PROGID_FTSENSOR,
                    static_cast<unsigned>(hr));
        std::fprintf(stderr, "%s (%d)\n", e.description().c_str(), e.number());
        return 1;
    }
    std::printf("created %s\n", VELTROX_PROGID_FTSENSOR);
    // Read before a file is loaded, so this shows how the sensor answers without one. A failure
    // that brings an error record is an ordinary result here; only one without a record counts as
    // unexpected.
    for (const auto& [name, id] : {std::pair{"Version", VELTROX_DISPID_FTSENSOR_VERSION},
                                   std::pair{"Serial", VELTROX_DISPID_FTSENSOR_SERIAL}}) {
        const Outcome o = invoke(sensor.get(), id, DISPATCH_PROPERTYGET, {});
        printOutcome(name, o);
        unexpected = unexpected || (o.hr != S_OK && !o.hasRecord);
    }
    // The sensor answers the interface identifier that the library exports
    // with its dual interface, another part of the same object.
    VELTROX_FTSensor* dual = nullptr;
    if (sensor->QueryInterface(IID_VELTROX_FTSensor, reinterpret_cast<void**>(&dual)) != S_OK ||
        !dual) {
        std::printf("QueryInterface(IID_VELTROX_FTSensor): failed\n");
        return 3;
    }
    {
        // Adopts the reference from QueryInterface and drops it at the end of this block, before
        // the sensor itself is released.
        const ComPtr<VELTROX_FTSensor> early = ComPtr<VELTROX_FTSensor>::attach(dual);
        BSTR serial = nullptr;
        Outcome o;
        // Arguments are evaluated before the function is entered, so get_Serial has returned, and
        // serial is filled in, by the time the error record is fetched.
        takeErrorInfo(early->get_Serial(&serial), IID_VELTROX_FTSensor, o);
        o.value = wrap<VT_BSTR>(serial);
        printOutcome("early Serial", o);
        unexpected = unexpected || (o.hr != S_OK && !o.hasRecord);
    }
    const Outcome loaded = invoke(sensor.get(), VELTROX_DISPID_FTSENSOR_CALFILEPATH,
                                  DISPATCH_PROPERTYPUT, {text(calibrationFile)});
    printOutcome("CalFilePath let", loaded);
    unexpected = unexpected || (loaded.hr != S_OK && !loaded.hasRecord);
    // Lets go of this sensor before the cases run; each of them creates its own.
    sensor.reset();

    // If the first file did not load, none of the sets based on it could be prepared, so the table
    // is skipped altogether.
    if (loaded.hr == S_OK && !tempCompFile.empty()) {
        if (makeScratch()) {
            std::printf("every member, through the function tables and through Invoke:\n");
            for (const Case& c : cases()) {
                run(c);
            }
        } else {
            unexpected = true;
        }
        // Also reached when makeScratch() created the folder but failed later. fs::remove deletes
        // a folder only if it is empty, so a file left inside keeps it in place; such an error
        // does not change the exit status.
        if (!scratch.empty()) {
            std::error_code ignored;
            fs::remove(scratch / "script.xml", ignored);
            fs::remove(scratch, ignored);
        }
    }
    // A difference between the two ways is reported ahead of a failed preparation when both
    // occurred.
    return mismatch ? 4 : unexpected ? 3 : 0;
}
