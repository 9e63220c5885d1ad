/*
 * A host written in C: creates VELTROX.FTSensor by programmatic identifier,
 * loads the calibration file named on the command line through
 * IDispatch::Invoke and reports what it reads, one line per call:
 *
 *     Name = value (vt N)
 *     Name: error 0xSCODE source "..." description "..." help N
 *
 * and then calls members early, through the dual interfaces' function tables,
 * reporting them in the same way with "early " before the name; a failure's
 * record there comes from GetErrorInfo.  A conversion made both ways is
 * compared bit for bit.
 *
 * Exit status: 0 when every call came back as S_OK or DISP_E_EXCEPTION, 1 when
 * the sensor could not be created, 2 for a wrong command line, 3 for any
 * other result of a call.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <automation/abi.h>
#include <veltrox/veltrox.h>

/* ---- Text ----------------------------------------------------------------- */

/* Writes a BSTR to out as UTF-8 (a lone surrogate, which UTF-8 cannot hold, as "?"). */
static void printBstr(FILE* out, BSTR text) {
    char* utf8 = NULL;
    size_t length = 0;
    if (SysStringToUtf8(text, &utf8, &length) != S_OK) {
        fputc('?', out);
        return;
    }
    fwrite(utf8, 1, length, out);
    SysFreeUtf8(utf8);
}

/* ---- Calls ---------------------------------------------------------------- */

static int unexpected = 0;

/* Prints a value the way both hosts print it. */
static void printValue(const char* name, const VARIANT* v) {
    printf("%s = ", name);
    switch (v->vt) {
    case VT_BSTR:
        printBstr(stdout, v->bstrVal);
        break;
    case VT_I2:
        printf("%d", (int)v->iVal);
        break;
    case VT_I4:
        printf("%ld", (long)v->lVal);
        break;
    case VT_R8:
        printf("%.15g", v->dblVal);
        break;
    case VT_BOOL:
        printf("%s", v->boolVal ? "True" : "False");
        break;
    default:
        printf("?");
        break;
    }
    printf(" (vt %u)\n", (unsigned)v->vt);
}

/* One Invoke; on success the result is left in *result (which the caller clears).
 * Returns 1 when the call succeeded. */
static int invoke(const char* name, IDispatch* object, DISPID id, WORD flags, VARIANT* args,
                  UINT argCount, VARIANT* result) {
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    EXCEPINFO info;
    UINT argErr = 0;
    HRESULT hr;

    params.rgvarg = argCount ? args : NULL;
    params.cArgs = argCount;
    params.rgdispidNamedArgs = NULL;
    params.cNamedArgs = 0;
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    memset(&info, 0, sizeof info);
    VariantInit(result);
    hr = object->lpVtbl->Invoke(object, id, &IID_NULL, 0x409, flags, &params, result, &info,
                                &argErr);
    if (hr == S_OK) {
        return 1;
    }
    if (hr == DISP_E_EXCEPTION) {
        printf("%s: error 0x%08x source \"", name, (unsigned)info.scode);
        printBstr(stdout, info.bstrSource);
        printf("\" description \"");
        printBstr(stdout, info.bstrDescription);
        printf("\" help %lu\n", (unsigned long)info.dwHelpContext);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    } else {
        printf("%s: HRESULT 0x%08x\n", name, (unsigned)hr);
        unexpected = 1;
    }
    VariantClear(result);
    return 0;
}

/* A property get whose value is printed. */
static void show(const char* name, IDispatch* object, DISPID id, VARIANT* args, UINT argCount) {
    VARIANT result;
    if (invoke(name, object, id, DISPATCH_PROPERTYGET, args, argCount, &result)) {
        printValue(name, &result);
        VariantClear(&result);
    }
}

/* A property get of an object; NULL when it failed. */
static IDispatch* getObject(const char* name, IDispatch* object, DISPID id, VARIANT* args,
                            UINT argCount) {
    VARIANT result;
    IDispatch* found = NULL;
    if (!invoke(name, object, id, DISPATCH_PROPERTYGET, args, argCount, &result)) {
        return NULL;
    }
    if (result.vt == VT_DISPATCH && result.pdispVal) {
        found = result.pdispVal;
        found->lpVtbl->AddRef(found);
    } else {
        printf("%s: not an object (vt %u)\n", name, (unsigned)result.vt);
        unexpected = 1;
    }
    VariantClear(&result);
    return found;
}

/* ---- Early binding ----------------------------------------------------------- */

/* An early-bound call's outcome: on failure the thread's error record,
 * printed as invoke() prints EXCEPINFO.  Returns 1 when the call succeeded. */
static int early(const char* name, HRESULT hr) {
    IErrorInfo* info = NULL;
    BSTR source = NULL;
    BSTR description = NULL;
    DWORD help = 0;
    if (hr == S_OK) {
        return 1;
    }
    if (GetErrorInfo(0, &info) != S_OK || !info) {
        printf("early %s: HRESULT 0x%08x without error info\n", name, (unsigned)hr);
        unexpected = 1;
        return 0;
    }
    info->lpVtbl->GetSource(info, &source);
    info->lpVtbl->GetDescription(info, &description);
    info->lpVtbl->GetHelpContext(info, &help);
    printf("early %s: error 0x%08x source \"", name, (unsigned)hr);
    printBstr(stdout, source);
    printf("\" description \"");
    printBstr(stdout, description);
    printf("\" help %lu\n", (unsigned long)help);
    SysFreeString(source);
    SysFreeString(description);
    info->lpVtbl->Release(info);
    return 0;
}

/* The sensor's dual interface; NULL (reported) when it has none or says its
 * failures leave no error record. */
static VELTROX_FTSensor* dualSensor(IDispatch* object) {
    VELTROX_FTSensor* sensor = NULL;
    ISupportErrorInfo* support = NULL;
    if (object->lpVtbl->QueryInterface(object, &IID_VELTROX_FTSensor, (void**)&sensor) != S_OK) {
        printf("QueryInterface(IID_VELTROX_FTSensor): failed\n");
        unexpected = 1;
        return NULL;
    }
    if (object->lpVtbl->QueryInterface(object, &IID_ISupportErrorInfo, (void**)&support) != S_OK ||
        support->lpVtbl->InterfaceSupportsErrorInfo(support, &IID_VELTROX_FTSensor) != S_OK) {
        printf("ISupportErrorInfo: not for IID_VELTROX_FTSensor\n");
        unexpected = 1;
    }
    if (support) {
        support->lpVtbl->Release(support);
    }
    return sensor;
}

static void showEarlyText(const char* name, HRESULT hr, BSTR value) {
    VARIANT v;
    char label[128];
    if (early(name, hr)) {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = value;
        snprintf(label, sizeof label, "early %s", name);
        printValue(label, &v);
        VariantClear(&v);
    }
}

/* A vector of doubles in a new VT_ARRAY | VT_R8 variant. */
static void makeDoubles(VARIANT* v, const double* values, ULONG count) {
    double* data = NULL;
    VariantInit(v);
    v->vt = VT_ARRAY | VT_R8;
    v->parray = SafeArrayCreateVector(VT_R8, 0, count);
    SafeArrayAccessData(v->parray, (void**)&data);
    memcpy(data, values, count * sizeof(double));
    SafeArrayUnaccessData(v->parray);
}

/* ConvertToFT early and through Invoke on the same calibration, compared. */
static void compareConversion(VELTROX_Calibration* calibration) {
    static const double volts[6] = {0.11, -0.25, 0.5, 1.5, -2.0, 0.75};
    VARIANT voltages;
    VARIANT missing;
    VARIANT viaTable;
    VARIANT viaInvoke;
    VARIANT byRef;
    HRESULT hr;
    makeDoubles(&voltages, volts, 6);
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    hr = calibration->lpVtbl->ConvertToFT(calibration, &voltages, missing, missing, &viaTable);
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &voltages;
    if (early("ConvertToFT", hr) &&
        invoke("ConvertToFT", (IDispatch*)calibration, VELTROX_DISPID_CALIBRATION_CONVERTTOFT,
               DISPATCH_METHOD, &byRef, 1, &viaInvoke)) {
        const int same =
            viaTable.vt == (VT_ARRAY | VT_R8) && viaInvoke.vt == viaTable.vt &&
            viaTable.parray->rgsabound[0].cElements == 6 &&
            viaInvoke.parray->rgsabound[0].cElements == 6 &&
            memcmp(viaTable.parray->pvData, viaInvoke.parray->pvData, 6 * sizeof(double)) == 0;
        printf("early ConvertToFT: %s\n", same ? "the same as through Invoke" : "differs");
        unexpected |= !same;
        VariantClear(&viaInvoke);
    }
    VariantClear(&viaTable);
    VariantClear(&voltages);

    makeDoubles(&voltages, volts, 3);
    hr = calibration->lpVtbl->ConvertToFT(calibration, &voltages, missing, missing, &viaTable);
    early("ConvertToFT of 3 voltages", hr);
    VariantClear(&viaTable);
    VariantClear(&voltages);
}

/* Reads what the late-bound part read, through the function tables. */
static void earlyBound(VELTROX_FTSensor* sensor) {
    VELTROX_Calibrations* calibrations = NULL;
    VELTROX_Calibration* first = NULL;
    BSTR text = NULL;
    double count = 0;
    VARIANT index;
    HRESULT hr;

    hr = sensor->lpVtbl->get_Serial(sensor, &text);
    showEarlyText("Serial", hr, text);
    hr = sensor->lpVtbl->get_Calibrations(sensor, &calibrations);
    if (!early("Calibrations", hr)) {
        return;
    }
    hr = calibrations->lpVtbl->get_Count(calibrations, &count);
    if (early("Calibrations.Count", hr)) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_R8;
        v.dblVal = count;
        printValue("early Calibrations.Count", &v);
    }
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = 1;
    hr = calibrations->lpVtbl->get_Item(calibrations, index, &first);
    if (early("Calibrations.Item(1)", hr)) {
        hr = first->lpVtbl->get_PartNumber(first, &text);
        showEarlyText("Calibrations.Item(1).PartNumber", hr, text);
        compareConversion(first);
        first->lpVtbl->Release(first);
    }
    index.lVal = 99;
    hr = calibrations->lpVtbl->get_Item(calibrations, index, &first);
    early("Calibrations.Item(99)", hr);
    calibrations->lpVtbl->Release(calibrations);
}

int main(int argc, char** argv) {
    IDispatch* sensor = NULL;
    IDispatch* calibrations = NULL;
    IDispatch* first = NULL;
    VELTROX_FTSensor* dual = NULL;
    VARIANT arg;
    VARIANT result;
    HRESULT hr;

    if (argc != 2) {
        fprintf(stderr, "usage: %s CALIBRATION-FILE\n", argv[0]);
        return 2;
    }

    hr = CreateObjectFromProgIDUtf8(VELTROX_PROGID_FTSENSOR, &IID_IDispatch, (void**)&sensor);
    if (FAILED(hr) || !sensor) {
        printf("create %s: failed 0x%08x\n", VELTROX_PROGID_FTSENSOR, (unsigned)hr);
        return 1;
    }
    printf("created %s\n", VELTROX_PROGID_FTSENSOR);

    show("Version", sensor, VELTROX_DISPID_FTSENSOR_VERSION, NULL, 0);
    show("Serial", sensor, VELTROX_DISPID_FTSENSOR_SERIAL, NULL, 0);
    dual = dualSensor(sensor);
    if (dual) {
        BSTR serial = NULL;
        showEarlyText("Serial", dual->lpVtbl->get_Serial(dual, &serial), serial);
    }

    VariantInit(&arg);
    if (SysAllocStringFromUtf8(argv[1], AUTOMATION_UTF8_NUL_TERMINATED, &arg.bstrVal) != S_OK) {
        fprintf(stderr, "%s: the file name is not UTF-8\n", argv[0]);
        sensor->lpVtbl->Release(sensor);
        return 2;
    }
    arg.vt = VT_BSTR;
    if (invoke("CalFilePath let", sensor, VELTROX_DISPID_FTSENSOR_CALFILEPATH, DISPATCH_PROPERTYPUT,
               &arg, 1, &result)) {
        printf("CalFilePath let: ok\n");
        VariantClear(&result);

        show("Serial", sensor, VELTROX_DISPID_FTSENSOR_SERIAL, NULL, 0);
        show("NumChannels", sensor, VELTROX_DISPID_FTSENSOR_NUMCHANNELS, NULL, 0);
        calibrations =
            getObject("Calibrations", sensor, VELTROX_DISPID_FTSENSOR_CALIBRATIONS, NULL, 0);
        if (calibrations) {
            VARIANT index;
            show("Calibrations.Count", calibrations, VELTROX_DISPID_CALIBRATIONS_COUNT, NULL, 0);
            VariantInit(&index);
            index.vt = VT_I4;
            index.lVal = 1;
            first = getObject("Calibrations.Item(1)", calibrations,
                              VELTROX_DISPID_CALIBRATIONS_ITEM, &index, 1);
            if (first) {
                show("Calibrations.Item(1).PartNumber", first,
                     VELTROX_DISPID_CALIBRATION_PARTNUMBER, NULL, 0);
                first->lpVtbl->Release(first);
            }
            index.lVal = 99;
            show("Calibrations.Item(99)", calibrations, VELTROX_DISPID_CALIBRATIONS_ITEM, &index,
                 1);
            calibrations->lpVtbl->Release(calibrations);
        }
        if (dual) {
            earlyBound(dual);
        }
    }
    VariantClear(&arg);
    if (dual) {
        dual->lpVtbl->Release(dual);
    }
    sensor->lpVtbl->Release(sensor);
    return unexpected ? 3 : 0;
}
