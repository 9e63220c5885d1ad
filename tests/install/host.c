/*
 * A host written in C: creates VELTROX.FTSensor by programmatic identifier,
 * loads the calibration file named on the command line through
 * IDispatch::Invoke and reports what it reads, one line per call:
 *
 *     Name = value (vt N)
 *     Name: error 0xSCODE source "..." description "..." help N
 *
 * Given a second, temperature-compensated calibration file as well, it then
 * calls every member of the five dual interfaces both ways: early, through
 * the function tables, and late, through IDispatch::Invoke, each on a set of
 * objects of its own prepared the same way (a sensor with a file loaded, its
 * first calibration, that calibration's tool transforms holding one
 * transform).  Each call (the table below) prints one line in the form above,
 * after checking that both ways gave the same HRESULT (the table's is the
 * error's number where Invoke says DISP_E_EXCEPTION), the same value (strings
 * and arrays element by element, doubles bit for bit, objects of the same
 * interface) or the same error record (source, description, help file and
 * context: GetErrorInfo, which must name the interface called, against
 * EXCEPINFO); a call that changes the objects is followed by a read of both
 * sets, which must agree too, and a call that writes a file by a comparison
 * of the two files.  A difference prints a line starting with MISMATCH.
 *
 * Exit status: 0 when the calls went as described, 1 when the sensor could
 * not be created, 2 for a wrong command line, 3 when a call of the start
 * failed without an error record or a set of objects could not be prepared,
 * 4 when the two ways differed.
 */
#define _POSIX_C_SOURCE 200809L /* mkdtemp */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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

/* A new BSTR holding UTF-8 text; NULL (reported) when it is not UTF-8. */
static BSTR newBstr(const char* text) {
    BSTR b = NULL;
    if (SysAllocStringFromUtf8(text, AUTOMATION_UTF8_NUL_TERMINATED, &b) != S_OK) {
        fprintf(stderr, "not UTF-8: %s\n", text);
    }
    return b;
}

static int sameBstr(BSTR a, BSTR b) {
    return SysStringLen(a) == SysStringLen(b) &&
           memcmp(a ? a : (BSTR) "", b ? b : (BSTR) "", SysStringByteLen(a)) == 0;
}

/* ---- Calls through Invoke -------------------------------------------------- */

static int unexpected = 0; /* a call of the start failed without an error record */
static int mismatch = 0;   /* the two ways of calling differed */

/* What one call gave: the value, or the failure and its error record. */
typedef struct Outcome {
    HRESULT hr;    /* S_OK, or the error's number */
    VARIANT value; /* on success */
    int hasRecord; /* a failure with an error record: */
    BSTR source;
    BSTR description;
    BSTR helpFile;
    DWORD help;
} Outcome;

static void clearOutcome(Outcome* o) {
    VariantClear(&o->value);
    SysFreeString(o->source);
    SysFreeString(o->description);
    SysFreeString(o->helpFile);
    o->source = o->description = o->helpFile = NULL;
}

/* One Invoke with args last first (as DISPPARAMS holds them); the outcome in *out. */
static void callInvoke(IDispatch* object, DISPID id, WORD flags, VARIANT* args, UINT argCount,
                       Outcome* out) {
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    EXCEPINFO info;
    UINT argErr = 0;

    memset(out, 0, sizeof *out);
    VariantInit(&out->value);
    params.rgvarg = argCount ? args : NULL;
    params.cArgs = argCount;
    params.rgdispidNamedArgs = NULL;
    params.cNamedArgs = 0;
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    memset(&info, 0, sizeof info);
    out->hr = object->lpVtbl->Invoke(object, id, &IID_NULL, 0x409, flags, &params, &out->value,
                                     &info, &argErr);
    if (out->hr == DISP_E_EXCEPTION) {
        out->hr = info.scode;
        out->hasRecord = 1;
        out->source = info.bstrSource;
        out->description = info.bstrDescription;
        out->helpFile = info.bstrHelpFile;
        out->help = info.dwHelpContext;
    }
    if (out->hr != S_OK) {
        VariantClear(&out->value);
    }
}

/* ---- Values ------------------------------------------------------------------ */

/* The name of an object's interface from its type information; NULL if it has none. */
static BSTR interfaceName(IDispatch* object) {
    ITypeInfo* info = NULL;
    BSTR name = NULL;
    if (object && object->lpVtbl->GetTypeInfo(object, 0, 0x409, &info) == S_OK && info) {
        info->lpVtbl->GetDocumentation(info, MEMBERID_NIL, &name, NULL, NULL, NULL);
        info->lpVtbl->Release(info);
    }
    return name;
}

/* Takes what an enumerator gives from its start, at most max items, into
 * items; the count. */
static ULONG enumerate(IUnknown* object, VARIANT* items, ULONG max) {
    IEnumVARIANT* e = NULL;
    ULONG n = 0;
    if (!object || object->lpVtbl->QueryInterface(object, &IID_IEnumVARIANT, (void**)&e) != S_OK) {
        return 0;
    }
    e->lpVtbl->Reset(e);
    while (n < max) {
        ULONG fetched = 0;
        VariantInit(&items[n]);
        if (e->lpVtbl->Next(e, 1, &items[n], &fetched) != S_OK || fetched != 1) {
            break;
        }
        ++n;
    }
    e->lpVtbl->Release(e);
    return n;
}

#define MAX_ITEMS 16

static void clearItems(VARIANT* items, ULONG n) {
    ULONG i;
    for (i = 0; i < n; ++i) {
        VariantClear(&items[i]);
    }
}

/* The number of elements of an array (its dimensions' product). */
static ULONG elementCount(SAFEARRAY* a) {
    ULONG n = 1;
    UINT d;
    for (d = 1; d <= SafeArrayGetDim(a); ++d) {
        LONG low = 0;
        LONG high = -1;
        SafeArrayGetLBound(a, d, &low);
        SafeArrayGetUBound(a, d, &high);
        n *= (ULONG)(high - low + 1);
    }
    return n;
}

/* Equal values: the same type and bits; strings and arrays element by
 * element; objects of the same interface (each call made its own);
 * enumerators that give equal items. */
static int sameValue(const VARIANT* a, const VARIANT* b) {
    if (a->vt != b->vt) {
        return 0;
    }
    switch (a->vt) {
    case VT_EMPTY:
        return 1;
    case VT_BSTR:
        return sameBstr(a->bstrVal, b->bstrVal);
    case VT_I2:
        return a->iVal == b->iVal;
    case VT_I4:
        return a->lVal == b->lVal;
    case VT_BOOL:
        return a->boolVal == b->boolVal;
    case VT_R8:
        return memcmp(&a->dblVal, &b->dblVal, sizeof(double)) == 0;
    case VT_DATE:
        return memcmp(&a->date, &b->date, sizeof(DATE)) == 0;
    case VT_DISPATCH: {
        BSTR x = interfaceName(a->pdispVal);
        BSTR y = interfaceName(b->pdispVal);
        const int same = x && y && sameBstr(x, y);
        SysFreeString(x);
        SysFreeString(y);
        return same;
    }
    case VT_UNKNOWN: {
        VARIANT x[MAX_ITEMS];
        VARIANT y[MAX_ITEMS];
        const ULONG n = enumerate(a->punkVal, x, MAX_ITEMS);
        const ULONG m = enumerate(b->punkVal, y, MAX_ITEMS);
        int same = n == m;
        ULONG i;
        for (i = 0; same && i < n; ++i) {
            same = sameValue(&x[i], &y[i]);
        }
        clearItems(x, n);
        clearItems(y, m);
        return same;
    }
    case VT_ARRAY | VT_R8: {
        const UINT dims = SafeArrayGetDim(a->parray);
        UINT d;
        if (dims != SafeArrayGetDim(b->parray)) {
            return 0;
        }
        for (d = 1; d <= dims; ++d) {
            LONG la = 0, ua = 0, lb = 0, ub = 0;
            SafeArrayGetLBound(a->parray, d, &la);
            SafeArrayGetUBound(a->parray, d, &ua);
            SafeArrayGetLBound(b->parray, d, &lb);
            SafeArrayGetUBound(b->parray, d, &ub);
            if (la != lb || ua != ub) {
                return 0;
            }
        }
        return memcmp(a->parray->pvData, b->parray->pvData,
                      elementCount(a->parray) * sizeof(double)) == 0;
    }
    default:
        return 0;
    }
}

/* Prints a value: its text, or for an object its interface, an enumerator
 * what it gives, an array its shape. */
static void printValueText(const VARIANT* v) {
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
    case VT_DATE:
        printf("%.15g", v->date);
        break;
    case VT_BOOL:
        printf("%s", v->boolVal ? "True" : "False");
        break;
    case VT_DISPATCH: {
        BSTR name = interfaceName(v->pdispVal);
        printf("an object of ");
        printBstr(stdout, name);
        SysFreeString(name);
        break;
    }
    case VT_UNKNOWN: {
        VARIANT items[MAX_ITEMS];
        const ULONG n = enumerate(v->punkVal, items, MAX_ITEMS);
        ULONG i;
        printf("an enumerator of [");
        for (i = 0; i < n; ++i) {
            printf(i ? ", " : "");
            printValueText(&items[i]);
        }
        printf("]");
        clearItems(items, n);
        break;
    }
    case VT_ARRAY | VT_R8: {
        UINT d;
        for (d = 1; d <= SafeArrayGetDim(v->parray); ++d) {
            LONG low = 0, high = -1;
            SafeArrayGetLBound(v->parray, d, &low);
            SafeArrayGetUBound(v->parray, d, &high);
            printf("%s%ld", d > 1 ? "x" : "", (long)(high - low + 1));
        }
        printf(" doubles");
        break;
    }
    default:
        printf("?");
        break;
    }
}

/* Prints a value the way both hosts print it. */
static void printValue(const char* name, const VARIANT* v) {
    printf("%s = ", name);
    printValueText(v);
    printf(" (vt %u)\n", (unsigned)v->vt);
}

/* One line for an outcome: the value, "ok" for none, or the failure. */
static void printOutcome(const char* name, const Outcome* o) {
    if (o->hr == S_OK && o->value.vt == VT_EMPTY) {
        printf("%s: ok\n", name);
    } else if (o->hr == S_OK) {
        printValue(name, &o->value);
    } else if (o->hasRecord) {
        printf("%s: error 0x%08x source \"", name, (unsigned)o->hr);
        printBstr(stdout, o->source);
        printf("\" description \"");
        printBstr(stdout, o->description);
        printf("\" help %lu\n", (unsigned long)o->help);
    } else {
        const char* message = AutomationErrorMessage(o->hr);
        printf("%s: HRESULT 0x%08x \"%s\"\n", name, (unsigned)o->hr, message ? message : "");
    }
}

static int sameOutcome(const Outcome* a, const Outcome* b) {
    if (a->hr != b->hr || a->hasRecord != b->hasRecord) {
        return 0;
    }
    if (a->hr == S_OK) {
        return sameValue(&a->value, &b->value);
    }
    return !a->hasRecord ||
           (sameBstr(a->source, b->source) && sameBstr(a->description, b->description) &&
            sameBstr(a->helpFile, b->helpFile) && a->help == b->help);
}

/* ---- The start: one sensor, late bound ------------------------------------------ */

/* One Invoke whose failure is printed; returns 1 with *result set when it succeeded. */
static int invoke(const char* name, IDispatch* object, DISPID id, WORD flags, VARIANT* args,
                  UINT argCount, VARIANT* result) {
    Outcome o;
    callInvoke(object, id, flags, args, argCount, &o);
    *result = o.value;
    if (o.hr == S_OK) {
        return 1;
    }
    printOutcome(name, &o);
    unexpected |= !o.hasRecord;
    clearOutcome(&o);
    return 0;
}

/* A property get whose value is printed. */
static void show(const char* name, IDispatch* object, DISPID id) {
    VARIANT result;
    if (invoke(name, object, id, DISPATCH_PROPERTYGET, NULL, 0, &result)) {
        printValue(name, &result);
        VariantClear(&result);
    }
}

/* ---- Early binding ----------------------------------------------------------- */

/* The thread's error record after a call through a function table failed
 * with hr, into *out; iid is the interface the record must name. */
static void takeErrorInfo(HRESULT hr, const IID* iid, Outcome* out) {
    IErrorInfo* info = NULL;
    GUID guid;
    out->hr = hr;
    if (hr == S_OK || GetErrorInfo(0, &info) != S_OK || !info) {
        return;
    }
    out->hasRecord = 1;
    info->lpVtbl->GetSource(info, &out->source);
    info->lpVtbl->GetDescription(info, &out->description);
    info->lpVtbl->GetHelpFile(info, &out->helpFile);
    info->lpVtbl->GetHelpContext(info, &out->help);
    if (info->lpVtbl->GetGUID(info, &guid) != S_OK || memcmp(&guid, iid, sizeof guid) != 0) {
        printf("MISMATCH the error record names another interface\n");
        mismatch = 1;
    }
    info->lpVtbl->Release(info);
}

/* The sensor's dual interface; NULL (reported) when it has none. */
static VELTROX_FTSensor* dualSensor(IDispatch* object) {
    VELTROX_FTSensor* sensor = NULL;
    if (object->lpVtbl->QueryInterface(object, &IID_VELTROX_FTSensor, (void**)&sensor) != S_OK) {
        printf("QueryInterface(IID_VELTROX_FTSensor): failed\n");
        unexpected = 1;
        return NULL;
    }
    return sensor;
}

/* ---- Sets of objects ---------------------------------------------------------- */

typedef enum Which { SENSOR, CALIBRATIONS, CALIBRATION, TRANSFORMS, TRANSFORM, OBJECTS } Which;

static const IID* const dualIids[OBJECTS] = {&IID_VELTROX_FTSensor, &IID_VELTROX_Calibrations,
                                             &IID_VELTROX_Calibration, &IID_VELTROX_ToolTransforms,
                                             &IID_VELTROX_ToolTransform};

/* One set of objects as a host holds them: each one's IDispatch and its dual interface. */
typedef struct Objects {
    IDispatch* dispatch[OBJECTS];
    VELTROX_FTSensor* s;
    VELTROX_Calibrations* cs;
    VELTROX_Calibration* c;
    VELTROX_ToolTransforms* ts;
    VELTROX_ToolTransform* t;
} Objects;

/* How a set is prepared before the call. */
typedef enum Setup {
    NO_FILE,   /* a sensor only */
    SIX_AXIS,  /* the first calibration file of the command line */
    TEMP_COMP, /* the temperature-compensated one */
    CHANGED    /* SIX_AXIS, then biased, in lbf and inches */
} Setup;

static const char* calibrationFile = NULL;
static const char* tempCompFile = NULL;
/* Room for the scratch folder and the names of the files in it. */
#define PATH_SIZE 4096
static char scratch[PATH_SIZE - 32]; /* a folder of this run's own */

static void releaseObjects(Objects* o) {
    IUnknown* all[2 * OBJECTS];
    size_t i;
    memcpy(all, o->dispatch, sizeof o->dispatch);
    all[OBJECTS + SENSOR] = (IUnknown*)o->s;
    all[OBJECTS + CALIBRATIONS] = (IUnknown*)o->cs;
    all[OBJECTS + CALIBRATION] = (IUnknown*)o->c;
    all[OBJECTS + TRANSFORMS] = (IUnknown*)o->ts;
    all[OBJECTS + TRANSFORM] = (IUnknown*)o->t;
    for (i = 0; i < 2 * OBJECTS; ++i) {
        if (all[i]) {
            all[i]->lpVtbl->Release(all[i]);
        }
    }
    memset(o, 0, sizeof *o);
}

/* A property get, put or method call through Invoke that must succeed; its
 * object result (added to) in *object when object is given. */
static int setUp(IDispatch* on, DISPID id, WORD flags, VARIANT* args, UINT argCount,
                 IDispatch** object) {
    Outcome o;
    callInvoke(on, id, flags, args, argCount, &o);
    if (o.hr != S_OK || (object && (o.value.vt != VT_DISPATCH || !o.value.pdispVal))) {
        printOutcome("setting up", &o);
        unexpected = 1;
        clearOutcome(&o);
        return 0;
    }
    if (object) {
        *object = o.value.pdispVal;
        (*object)->lpVtbl->AddRef(*object);
    }
    clearOutcome(&o);
    return 1;
}

static void textArg(VARIANT* v, const char* text) {
    VariantInit(v);
    v->vt = VT_BSTR;
    v->bstrVal = newBstr(text);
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

static const double kVoltages[] = {0.11, -0.25, 0.5, 1.5, -2.0, 0.75};
static const double kVoltagesTc[] = {0.11, -0.25, 0.5, 1.5, -2.0, 0.75, 2.4};
static const double kThree[] = {1, 2, 3};
static const double kBias[] = {0.5, 0.25, -0.125, 1, 2, -3};
static const double kTransforms[] = {1, 2, 3, 10, 20, 30};
static const double kFive[] = {1, 2, 3, 4, 5};

/* Prepares a set through Invoke (the way under test being the other) and
 * asks each object for its dual interface.  Returns 1 when all went well. */
static int prepare(Setup setup, Objects* o) {
    IDispatch** d = o->dispatch;
    VARIANT args[3];
    int ok = 1;
    size_t i;
    memset(o, 0, sizeof *o);
    if (FAILED(CreateObjectFromProgIDUtf8(VELTROX_PROGID_FTSENSOR, &IID_IDispatch,
                                          (void**)&d[SENSOR]))) {
        unexpected = 1;
        return 0;
    }
    if (setup != NO_FILE) {
        textArg(&args[0], setup == TEMP_COMP ? tempCompFile : calibrationFile);
        ok = setUp(d[SENSOR], VELTROX_DISPID_FTSENSOR_CALFILEPATH, DISPATCH_PROPERTYPUT, args, 1,
                   NULL) &&
             setUp(d[SENSOR], VELTROX_DISPID_FTSENSOR_CALIBRATIONS, DISPATCH_PROPERTYGET, NULL, 0,
                   &d[CALIBRATIONS]);
        VariantClear(&args[0]);
        VariantInit(&args[0]);
        args[0].vt = VT_I4;
        args[0].lVal = 1;
        ok = ok &&
             setUp(d[CALIBRATIONS], VELTROX_DISPID_CALIBRATIONS_ITEM, DISPATCH_PROPERTYGET, args, 1,
                   &d[CALIBRATION]) &&
             setUp(d[CALIBRATION], VELTROX_DISPID_CALIBRATION_TOOLTRANSFORMS, DISPATCH_PROPERTYGET,
                   NULL, 0, &d[TRANSFORMS]);
        /* Add("Dz", 2.5, "mm"), its arguments last first. */
        textArg(&args[2], "Dz");
        VariantInit(&args[1]);
        args[1].vt = VT_R8;
        args[1].dblVal = 2.5;
        textArg(&args[0], "mm");
        ok = ok && setUp(d[TRANSFORMS], VELTROX_DISPID_TOOLTRANSFORMS_ADD, DISPATCH_METHOD, args, 3,
                         &d[TRANSFORM]);
        VariantClear(&args[0]);
        VariantClear(&args[2]);
    }
    if (ok && setup == CHANGED) {
        makeDoubles(&args[0], kBias, 6);
        ok = setUp(d[CALIBRATION], VELTROX_DISPID_CALIBRATION_BIAS, DISPATCH_METHOD, args, 1, NULL);
        VariantClear(&args[0]);
        textArg(&args[0], "lbf");
        ok = ok && setUp(d[CALIBRATION], VELTROX_DISPID_CALIBRATION_FORCEUNITS,
                         DISPATCH_PROPERTYPUT, args, 1, NULL);
        VariantClear(&args[0]);
        textArg(&args[0], "in");
        ok = ok && setUp(d[CALIBRATION], VELTROX_DISPID_CALIBRATION_DISTUNITS, DISPATCH_PROPERTYPUT,
                         args, 1, NULL);
        VariantClear(&args[0]);
    }
    /* Each object's dual interface, whose failures leave an error record. */
    for (i = 0; ok && i < OBJECTS && d[i]; ++i) {
        void** dual = i == SENSOR         ? (void**)&o->s
                      : i == CALIBRATIONS ? (void**)&o->cs
                      : i == CALIBRATION  ? (void**)&o->c
                      : i == TRANSFORMS   ? (void**)&o->ts
                                          : (void**)&o->t;
        ISupportErrorInfo* support = NULL;
        if (d[i]->lpVtbl->QueryInterface(d[i], dualIids[i], dual) != S_OK || !*dual) {
            printf("QueryInterface for the dual interface of object %u: failed\n", (unsigned)i);
            ok = 0;
        } else if (d[i]->lpVtbl->QueryInterface(d[i], &IID_ISupportErrorInfo, (void**)&support) !=
                       S_OK ||
                   support->lpVtbl->InterfaceSupportsErrorInfo(support, dualIids[i]) != S_OK) {
            printf("ISupportErrorInfo: not for the dual interface of object %u\n", (unsigned)i);
            ok = 0;
        }
        if (support) {
            support->lpVtbl->Release(support);
        }
    }
    if (!ok) {
        unexpected = 1;
        releaseObjects(o);
    }
    return ok;
}

/* ---- Arguments ------------------------------------------------------------------- */

/* An optional argument left out is VT_ERROR (DISP_E_PARAMNOTFOUND) early;
 * through Invoke it is not passed when no later one is, else passed so. */
typedef enum ArgKind {
    NO_ARG,       /* the end of the list */
    LEFT_OUT_ARG, /* a required argument passed as missing, both ways */
    OMITTED,      /* an optional argument left out */
    EMPTY,        /* the same left out as VT_EMPTY early */
    SHORT_ARG,
    LONG_ARG,
    DOUBLE_ARG,
    BOOL_ARG,
    TEXT_ARG,
    NULL_ARG,
    DOUBLES_ARG,
    TEMP_COMP_PATH, /* the temperature-compensated calibration file's path */
    SCRATCH_FILE,   /* a file of the scratch folder, the same for both ways */
    OWN_FILE        /* a file of the scratch folder, one for each way, compared afterwards */
} ArgKind;

typedef struct Arg {
    ArgKind kind;
    double number;
    const char* text;
    const double* values;
    ULONG count;
    int byRef; /* passed to Invoke as a reference to a variable, as a host's variable is */
} Arg;

/* The arguments as the table gives them, one initializer each (kept on one
 * line each, which clang-format would break in two). */
/* clang-format off */
#define SHORT_(n) {SHORT_ARG, n, NULL, NULL, 0, 0}
#define LONG_(n) {LONG_ARG, n, NULL, NULL, 0, 0}
#define DOUBLE_(x) {DOUBLE_ARG, x, NULL, NULL, 0, 0}
#define BOOL_(b) {BOOL_ARG, b, NULL, NULL, 0, 0}
#define TEXT_(s) {TEXT_ARG, 0, s, NULL, 0, 0}
#define TEXT_BY_REF(s) {TEXT_ARG, 0, s, NULL, 0, 1}
#define NULL_ {NULL_ARG, 0, NULL, NULL, 0, 0}
#define OMIT {OMITTED, 0, NULL, NULL, 0, 0}
#define EMPTY_ {EMPTY, 0, NULL, NULL, 0, 0}
#define LEFT_OUT {LEFT_OUT_ARG, 0, NULL, NULL, 0, 0}
#define DOUBLES_BY_REF(a) {DOUBLES_ARG, 0, NULL, a, sizeof a / sizeof a[0], 1}
#define TEMP_COMP_FILE {TEMP_COMP_PATH, 0, NULL, NULL, 0, 0}
#define SCRATCH(name) {SCRATCH_FILE, 0, name, NULL, 0, 0}
#define OWN(name) {OWN_FILE, 0, name, NULL, 0, 0}
/* clang-format on */

#define MAX_ARGS 3

/* The path of a scratch file: name, or for one of each way's own, early- or late-name. */
static void scratchPath(char* path, size_t size, const Arg* a, int late) {
    snprintf(path, size, "%s/%s%s", scratch, a->kind == OWN_FILE ? (late ? "late-" : "early-") : "",
             a->text);
}

/* The variant of an argument as the early (late = 0) or late call passes it. */
static void makeArg(const Arg* a, int late, VARIANT* v) {
    char path[PATH_SIZE];
    VariantInit(v);
    switch (a->kind) {
    case NO_ARG:
    case LEFT_OUT_ARG:
    case OMITTED:
        v->vt = VT_ERROR;
        v->scode = DISP_E_PARAMNOTFOUND;
        break;
    case EMPTY:
        v->vt = late ? VT_ERROR : VT_EMPTY;
        v->scode = DISP_E_PARAMNOTFOUND;
        break;
    case SHORT_ARG:
        v->vt = VT_I2;
        v->iVal = (SHORT)a->number;
        break;
    case LONG_ARG:
        v->vt = VT_I4;
        v->lVal = (LONG)a->number;
        break;
    case DOUBLE_ARG:
        v->vt = VT_R8;
        v->dblVal = a->number;
        break;
    case BOOL_ARG:
        v->vt = VT_BOOL;
        v->boolVal = a->number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case TEXT_ARG:
        textArg(v, a->text);
        break;
    case NULL_ARG:
        v->vt = VT_NULL;
        break;
    case DOUBLES_ARG:
        makeDoubles(v, a->values, a->count);
        break;
    case TEMP_COMP_PATH:
        textArg(v, tempCompFile);
        break;
    case SCRATCH_FILE:
    case OWN_FILE:
        scratchPath(path, sizeof path, a, late);
        textArg(v, path);
        break;
    }
}

static UINT argCount(const Arg* args) {
    UINT n = 0;
    while (n < MAX_ARGS && args[n].kind != NO_ARG) {
        ++n;
    }
    return n;
}

/* Invoke with the arguments as a host passes them: last first, those left
 * out at the end not at all, by-reference ones as references to variables. */
static void invokeWith(IDispatch* object, DISPID id, WORD flags, const Arg* args, Outcome* out) {
    VARIANT variables[MAX_ARGS];
    VARIANT passed[MAX_ARGS];
    UINT n = argCount(args);
    UINT i;
    while (n > 0 && (args[n - 1].kind == OMITTED || args[n - 1].kind == EMPTY)) {
        --n;
    }
    for (i = 0; i < n; ++i) {
        VARIANT* p = &passed[n - 1 - i];
        makeArg(&args[i], 1, &variables[i]);
        if (args[i].byRef) {
            VariantInit(p);
            p->vt = VT_BYREF | VT_VARIANT;
            p->pvarVal = &variables[i];
        } else {
            *p = variables[i];
        }
    }
    callInvoke(object, id, flags, passed, n, out);
    for (i = 0; i < n; ++i) {
        VariantClear(&variables[i]);
    }
}

/* ---- The entries of the function tables ----------------------------------------- */

/* One entry called early: the arguments made by makeArg, the result (if
 * any) left in *r as the VARIANT that Invoke would give. */
typedef HRESULT (*EarlyCall)(const Objects* o, VARIANT* a, VARIANT* r);

/* A property get of no argument whose result is kept in r's field for vt_. */
#define GET(function, object, entry, vt_, field)                                                   \
    static HRESULT function(const Objects* o, VARIANT* a, VARIANT* r) {                            \
        (void)a;                                                                                   \
        r->vt = vt_;                                                                               \
        return o->object->lpVtbl->entry(o->object, &r->field);                                     \
    }
/* A property get of no argument whose result is an object. */
#define GET_OBJECT(function, object, entry, Type)                                                  \
    static HRESULT function(const Objects* o, VARIANT* a, VARIANT* r) {                            \
        Type* p = NULL;                                                                            \
        const HRESULT hr = o->object->lpVtbl->entry(o->object, &p);                                \
        (void)a;                                                                                   \
        r->vt = VT_DISPATCH;                                                                       \
        r->pdispVal = (IDispatch*)p;                                                               \
        return hr;                                                                                 \
    }
/* An entry of one argument (a put, or a method without a result). */
#define PUT(function, object, entry, field)                                                        \
    static HRESULT function(const Objects* o, VARIANT* a, VARIANT* r) {                            \
        (void)r;                                                                                   \
        return o->object->lpVtbl->entry(o->object, a[0].field);                                    \
    }
/* A method of no argument and no result. */
#define CALL(function, object, entry)                                                              \
    static HRESULT function(const Objects* o, VARIANT* a, VARIANT* r) {                            \
        (void)a;                                                                                   \
        (void)r;                                                                                   \
        return o->object->lpVtbl->entry(o->object);                                                \
    }
/* A property get of one VARIANT argument whose result is kept in r's field for vt_. */
#define GET_BY(function, object, entry, vt_, field)                                                \
    static HRESULT function(const Objects* o, VARIANT* a, VARIANT* r) {                            \
        r->vt = vt_;                                                                               \
        return o->object->lpVtbl->entry(o->object, a[0], &r->field);                               \
    }
/* An enumerator. */
#define NEW_ENUM(function, object)                                                                 \
    static HRESULT function(const Objects* o, VARIANT* a, VARIANT* r) {                            \
        (void)a;                                                                                   \
        r->vt = VT_UNKNOWN;                                                                        \
        return o->object->lpVtbl->NewEnum(o->object, &r->punkVal);                                 \
    }

/* _FTSensor */
GET(getCalFilePath, s, get_CalFilePath, VT_BSTR, bstrVal)
PUT(putCalFilePath, s, put_CalFilePath, bstrVal)
GET(getNumChannels, s, get_NumChannels, VT_I2, iVal)
GET(getSerial, s, get_Serial, VT_BSTR, bstrVal)
GET(getBodyStyle, s, get_BodyStyle, VT_BSTR, bstrVal)
GET(getFamily, s, get_Family, VT_BSTR, bstrVal)
GET_OBJECT(getCalibrations, s, get_Calibrations, VELTROX_Calibrations)
GET(getVersion, s, get_Version, VT_BSTR, bstrVal)
PUT(loadScript, s, LoadScript, bstrVal)
PUT(saveScript, s, SaveScript, bstrVal)

/* _Calibrations */
static HRESULT getCalibration(const Objects* o, VARIANT* a, VARIANT* r) {
    VELTROX_Calibration* p = NULL;
    const HRESULT hr = o->cs->lpVtbl->get_Item(o->cs, a[0], &p);
    r->vt = VT_DISPATCH;
    r->pdispVal = (IDispatch*)p;
    return hr;
}
GET(getCalibrationCount, cs, get_Count, VT_R8, dblVal)
NEW_ENUM(enumerateCalibrations, cs)

/* _Calibration */
static HRESULT convertToFT(const Objects* o, VARIANT* a, VARIANT* r) {
    return o->c->lpVtbl->ConvertToFT(o->c, &a[0], a[1], a[2], r);
}
static HRESULT getMatrix(const Objects* o, VARIANT* a, VARIANT* r) {
    return o->c->lpVtbl->GetMatrix(o->c, a[0], a[1], r);
}
static HRESULT bias(const Objects* o, VARIANT* a, VARIANT* r) {
    (void)r;
    return o->c->lpVtbl->Bias(o->c, &a[0]);
}
CALL(clearBias, c, ClearBias)
GET(getCalDate, c, get_CalDate, VT_DATE, date)
GET(getForceUnits, c, get_ForceUnits, VT_BSTR, bstrVal)
PUT(putForceUnits, c, put_ForceUnits, bstrVal)
GET(getTorqueUnits, c, get_TorqueUnits, VT_BSTR, bstrVal)
PUT(putTorqueUnits, c, put_TorqueUnits, bstrVal)
GET(getDistUnits, c, get_DistUnits, VT_BSTR, bstrVal)
PUT(putDistUnits, c, put_DistUnits, bstrVal)
GET(getAngleUnits, c, get_AngleUnits, VT_BSTR, bstrVal)
PUT(putAngleUnits, c, put_AngleUnits, bstrVal)
GET(getPartNumber, c, get_PartNumber, VT_BSTR, bstrVal)
GET(getIndex, c, get_Index, VT_I2, iVal)
GET_OBJECT(getToolTransforms, c, get_ToolTransforms, VELTROX_ToolTransforms)
GET(getTempCompAvailable, c, get_TempCompAvailable, VT_BOOL, boolVal)
GET(getTempCompEnabled, c, get_TempCompEnabled, VT_BOOL, boolVal)
PUT(putTempCompEnabled, c, put_TempCompEnabled, boolVal)
static HRESULT getBiasSlopes(const Objects* o, VARIANT* a, VARIANT* r) {
    r->vt = VT_R8;
    return o->c->lpVtbl->get_BiasSlopes(o->c, a[0].iVal, &r->dblVal);
}
static HRESULT getGainSlopes(const Objects* o, VARIANT* a, VARIANT* r) {
    r->vt = VT_R8;
    return o->c->lpVtbl->get_GainSlopes(o->c, a[0].iVal, &r->dblVal);
}
GET(getThermistor, c, get_Thermistor, VT_R8, dblVal)
CALL(resetDefaults, c, ResetDefaults)
GET_BY(getAxisName, c, get_AxisName, VT_BSTR, bstrVal)
GET(getNumAxes, c, get_NumAxes, VT_I2, iVal)
GET_BY(getAxisMaxLoad, c, get_AxisMaxLoad, VT_R8, dblVal)
GET(getOutputMode, c, get_OutputMode, VT_BSTR, bstrVal)
GET(getOutputRange, c, get_OutputRange, VT_R8, dblVal)
GET(getOutputBipolar, c, get_OutputBipolar, VT_BOOL, boolVal)

/* _ToolTransforms */
static HRESULT setAsArray(const Objects* o, VARIANT* a, VARIANT* r) {
    (void)r;
    return o->ts->lpVtbl->SetAsArray(o->ts, &a[0], a[1], a[2]);
}
static HRESULT addTransform(const Objects* o, VARIANT* a, VARIANT* r) {
    VELTROX_ToolTransform* p = NULL;
    const HRESULT hr = o->ts->lpVtbl->Add(o->ts, a[0].bstrVal, a[1].dblVal, a[2], &p);
    r->vt = VT_DISPATCH;
    r->pdispVal = (IDispatch*)p;
    return hr;
}
static HRESULT getTransform(const Objects* o, VARIANT* a, VARIANT* r) {
    VELTROX_ToolTransform* p = NULL;
    const HRESULT hr = o->ts->lpVtbl->get_Item(o->ts, a[0], &p);
    r->vt = VT_DISPATCH;
    r->pdispVal = (IDispatch*)p;
    return hr;
}
GET(getTransformCount, ts, get_Count, VT_I4, lVal)
static HRESULT removeTransform(const Objects* o, VARIANT* a, VARIANT* r) {
    (void)r;
    return o->ts->lpVtbl->Remove(o->ts, a[0]);
}
CALL(removeAllTransforms, ts, RemoveAll)
NEW_ENUM(enumerateTransforms, ts)

/* _ToolTransform */
PUT(putAxis, t, put_Axis, bstrVal)
GET(getAxis, t, get_Axis, VT_BSTR, bstrVal)
PUT(putValue, t, put_Value, dblVal)
GET(getValue, t, get_Value, VT_R8, dblVal)
PUT(putUnits, t, put_Units, bstrVal)
GET(getUnits, t, get_Units, VT_BSTR, bstrVal)

/* ---- The calls ------------------------------------------------------------------- */

/* A read through Invoke of both sets after the call, which must agree. */
typedef struct After {
    const char* name; /* NULL for none */
    Which which;
    DISPID id;
    WORD flags;
    Arg arg;
} After;

/* One member called with one list of arguments, both ways. */
typedef struct Case {
    const char* name;
    Setup setup; /* how both sets are prepared */
    Which which; /* the object called */
    DISPID id;
    WORD flags;
    EarlyCall early;
    Arg args[MAX_ARGS]; /* in declaration order */
    After after;
} Case;

/* clang-format off */
#define GET_ DISPATCH_PROPERTYGET
#define PUT_ DISPATCH_PROPERTYPUT
#define METHOD DISPATCH_METHOD
#define NONE {NO_ARG, 0, NULL, NULL, 0, 0}
#define NO_ARGS {NONE, NONE, NONE}
#define ARGS1(a) {a, NONE, NONE}
#define ARGS2(a, b) {a, b, NONE}
#define ARGS3(a, b, c) {a, b, c}
#define NOTHING_AFTER {NULL, SENSOR, 0, 0, NONE}
#define THEN(name, which, id) {name, which, id, DISPATCH_PROPERTYGET, NONE}
#define THEN_SERIAL THEN("Serial", SENSOR, VELTROX_DISPID_FTSENSOR_SERIAL)
#define THEN_COUNT THEN("Count", TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_COUNT)
#define THEN_CONVERT \
    {"ConvertToFT", CALIBRATION, VELTROX_DISPID_CALIBRATION_CONVERTTOFT, DISPATCH_METHOD, \
     DOUBLES_BY_REF(kVoltages)}
/* clang-format on */
#define CAL(member) VELTROX_DISPID_CALIBRATION_##member

static const Case cases[] = {
    /* _FTSensor */
    {"FTSensor.get_CalFilePath", SIX_AXIS, SENSOR, VELTROX_DISPID_FTSENSOR_CALFILEPATH, GET_,
     getCalFilePath, NO_ARGS, NOTHING_AFTER},
    {"FTSensor.put_CalFilePath", NO_FILE, SENSOR, VELTROX_DISPID_FTSENSOR_CALFILEPATH, PUT_,
     putCalFilePath, ARGS1(TEMP_COMP_FILE), THEN_SERIAL},
    {"FTSensor.put_CalFilePath of no file", SIX_AXIS, SENSOR, VELTROX_DISPID_FTSENSOR_CALFILEPATH,
     PUT_, putCalFilePath, ARGS1(TEXT_("/no/such/calibration.xml")), THEN_SERIAL},
    {"FTSensor.get_NumChannels", TEMP_COMP, SENSOR, VELTROX_DISPID_FTSENSOR_NUMCHANNELS, GET_,
     getNumChannels, NO_ARGS, NOTHING_AFTER},
    {"FTSensor.get_NumChannels with no file", NO_FILE, SENSOR, VELTROX_DISPID_FTSENSOR_NUMCHANNELS,
     GET_, getNumChannels, NO_ARGS, NOTHING_AFTER},
    {"FTSensor.get_Serial", SIX_AXIS, SENSOR, VELTROX_DISPID_FTSENSOR_SERIAL, GET_, getSerial,
     NO_ARGS, NOTHING_AFTER},
    {"FTSensor.get_Serial with no file", NO_FILE, SENSOR, VELTROX_DISPID_FTSENSOR_SERIAL, GET_,
     getSerial, NO_ARGS, NOTHING_AFTER},
    {"FTSensor.get_BodyStyle", SIX_AXIS, SENSOR, VELTROX_DISPID_FTSENSOR_BODYSTYLE, GET_,
     getBodyStyle, NO_ARGS, NOTHING_AFTER},
    {"FTSensor.get_Family", SIX_AXIS, SENSOR, VELTROX_DISPID_FTSENSOR_FAMILY, GET_, getFamily,
     NO_ARGS, NOTHING_AFTER},
    {"FTSensor.get_Calibrations", SIX_AXIS, SENSOR, VELTROX_DISPID_FTSENSOR_CALIBRATIONS, GET_,
     getCalibrations, NO_ARGS, NOTHING_AFTER},
    {"FTSensor.get_Calibrations with no file", NO_FILE, SENSOR,
     VELTROX_DISPID_FTSENSOR_CALIBRATIONS, GET_, getCalibrations, NO_ARGS, NOTHING_AFTER},
    {"FTSensor.get_Version", NO_FILE, SENSOR, VELTROX_DISPID_FTSENSOR_VERSION, GET_, getVersion,
     NO_ARGS, NOTHING_AFTER},
    {"FTSensor.LoadScript", NO_FILE, SENSOR, VELTROX_DISPID_FTSENSOR_LOADSCRIPT, METHOD, loadScript,
     ARGS1(SCRATCH("script.xml")), THEN_SERIAL},
    {"FTSensor.LoadScript of no file", SIX_AXIS, SENSOR, VELTROX_DISPID_FTSENSOR_LOADSCRIPT, METHOD,
     loadScript, ARGS1(TEXT_("/no/such/script.xml")), THEN_SERIAL},
    {"FTSensor.SaveScript", CHANGED, SENSOR, VELTROX_DISPID_FTSENSOR_SAVESCRIPT, METHOD, saveScript,
     ARGS1(OWN("saved.xml")), NOTHING_AFTER},
    {"FTSensor.SaveScript into no folder", SIX_AXIS, SENSOR, VELTROX_DISPID_FTSENSOR_SAVESCRIPT,
     METHOD, saveScript, ARGS1(TEXT_("/no/such/folder/saved.xml")), NOTHING_AFTER},
    {"FTSensor.SaveScript with no file", NO_FILE, SENSOR, VELTROX_DISPID_FTSENSOR_SAVESCRIPT,
     METHOD, saveScript, ARGS1(OWN("unsaved.xml")), NOTHING_AFTER},

    /* _Calibrations */
    {"Calibrations.get_Item(1)", SIX_AXIS, CALIBRATIONS, VELTROX_DISPID_CALIBRATIONS_ITEM, GET_,
     getCalibration, ARGS1(LONG_(1)), NOTHING_AFTER},
    {"Calibrations.get_Item(\"NX45-300-25\")", SIX_AXIS, CALIBRATIONS,
     VELTROX_DISPID_CALIBRATIONS_ITEM, GET_, getCalibration, ARGS1(TEXT_("NX45-300-25")),
     NOTHING_AFTER},
    {"Calibrations.get_Item(99)", SIX_AXIS, CALIBRATIONS, VELTROX_DISPID_CALIBRATIONS_ITEM, GET_,
     getCalibration, ARGS1(SHORT_(99)), NOTHING_AFTER},
    {"Calibrations.get_Item(missing)", SIX_AXIS, CALIBRATIONS, VELTROX_DISPID_CALIBRATIONS_ITEM,
     GET_, getCalibration, ARGS1(LEFT_OUT), NOTHING_AFTER},
    {"Calibrations.get_Count", SIX_AXIS, CALIBRATIONS, VELTROX_DISPID_CALIBRATIONS_COUNT, GET_,
     getCalibrationCount, NO_ARGS, NOTHING_AFTER},
    {"Calibrations.NewEnum", SIX_AXIS, CALIBRATIONS, VELTROX_DISPID_CALIBRATIONS_NEWENUM, METHOD,
     enumerateCalibrations, NO_ARGS, NOTHING_AFTER},

    /* _Calibration */
    {"Calibration.ConvertToFT", SIX_AXIS, CALIBRATION, CAL(CONVERTTOFT), METHOD, convertToFT,
     ARGS3(DOUBLES_BY_REF(kVoltages), OMIT, OMIT), NOTHING_AFTER},
    {"Calibration.ConvertToFT in lbf and lbf-in", SIX_AXIS, CALIBRATION, CAL(CONVERTTOFT), METHOD,
     convertToFT, ARGS3(DOUBLES_BY_REF(kVoltages), TEXT_("lbf"), TEXT_("lbf-in")), NOTHING_AFTER},
    {"Calibration.ConvertToFT in lbf-in only", SIX_AXIS, CALIBRATION, CAL(CONVERTTOFT), METHOD,
     convertToFT, ARGS3(DOUBLES_BY_REF(kVoltages), OMIT, TEXT_("lbf-in")), NOTHING_AFTER},
    {"Calibration.ConvertToFT, units empty", SIX_AXIS, CALIBRATION, CAL(CONVERTTOFT), METHOD,
     convertToFT, ARGS3(DOUBLES_BY_REF(kVoltages), EMPTY_, EMPTY_), NOTHING_AFTER},
    {"Calibration.ConvertToFT, temperature compensated", TEMP_COMP, CALIBRATION, CAL(CONVERTTOFT),
     METHOD, convertToFT, ARGS3(DOUBLES_BY_REF(kVoltagesTc), OMIT, OMIT), NOTHING_AFTER},
    {"Calibration.ConvertToFT, biased, in lbf", CHANGED, CALIBRATION, CAL(CONVERTTOFT), METHOD,
     convertToFT, ARGS3(DOUBLES_BY_REF(kVoltages), OMIT, OMIT), NOTHING_AFTER},
    {"Calibration.ConvertToFT of 3 voltages", SIX_AXIS, CALIBRATION, CAL(CONVERTTOFT), METHOD,
     convertToFT, ARGS3(DOUBLES_BY_REF(kThree), OMIT, OMIT), NOTHING_AFTER},
    {"Calibration.ConvertToFT of text", SIX_AXIS, CALIBRATION, CAL(CONVERTTOFT), METHOD,
     convertToFT, ARGS3(TEXT_BY_REF("1 2 3 4 5 6"), OMIT, OMIT), NOTHING_AFTER},
    {"Calibration.ConvertToFT in parsec", SIX_AXIS, CALIBRATION, CAL(CONVERTTOFT), METHOD,
     convertToFT, ARGS3(DOUBLES_BY_REF(kVoltages), TEXT_("parsec"), OMIT), NOTHING_AFTER},
    {"Calibration.GetMatrix", SIX_AXIS, CALIBRATION, CAL(GETMATRIX), METHOD, getMatrix,
     ARGS2(OMIT, OMIT), NOTHING_AFTER},
    {"Calibration.GetMatrix in lbf and lbf-in", SIX_AXIS, CALIBRATION, CAL(GETMATRIX), METHOD,
     getMatrix, ARGS2(TEXT_("lbf"), TEXT_("lbf-in")), NOTHING_AFTER},
    {"Calibration.GetMatrix in lbf-in only", SIX_AXIS, CALIBRATION, CAL(GETMATRIX), METHOD,
     getMatrix, ARGS2(EMPTY_, TEXT_("lbf-in")), NOTHING_AFTER},
    {"Calibration.GetMatrix in parsec", SIX_AXIS, CALIBRATION, CAL(GETMATRIX), METHOD, getMatrix,
     ARGS2(TEXT_("parsec"), OMIT), NOTHING_AFTER},
    {"Calibration.Bias", SIX_AXIS, CALIBRATION, CAL(BIAS), METHOD, bias,
     ARGS1(DOUBLES_BY_REF(kBias)), THEN_CONVERT},
    {"Calibration.Bias of 3 voltages", SIX_AXIS, CALIBRATION, CAL(BIAS), METHOD, bias,
     ARGS1(DOUBLES_BY_REF(kThree)), THEN_CONVERT},
    {"Calibration.ClearBias", CHANGED, CALIBRATION, CAL(CLEARBIAS), METHOD, clearBias, NO_ARGS,
     THEN_CONVERT},
    {"Calibration.get_CalDate", SIX_AXIS, CALIBRATION, CAL(CALDATE), GET_, getCalDate, NO_ARGS,
     NOTHING_AFTER},
    {"Calibration.get_ForceUnits", CHANGED, CALIBRATION, CAL(FORCEUNITS), GET_, getForceUnits,
     NO_ARGS, NOTHING_AFTER},
    {"Calibration.put_ForceUnits lbf", SIX_AXIS, CALIBRATION, CAL(FORCEUNITS), PUT_, putForceUnits,
     ARGS1(TEXT_("lbf")), THEN_CONVERT},
    {"Calibration.put_ForceUnits parsec", SIX_AXIS, CALIBRATION, CAL(FORCEUNITS), PUT_,
     putForceUnits, ARGS1(TEXT_("parsec")), THEN("ForceUnits", CALIBRATION, CAL(FORCEUNITS))},
    {"Calibration.get_TorqueUnits", SIX_AXIS, CALIBRATION, CAL(TORQUEUNITS), GET_, getTorqueUnits,
     NO_ARGS, NOTHING_AFTER},
    {"Calibration.put_TorqueUnits lbf-in", SIX_AXIS, CALIBRATION, CAL(TORQUEUNITS), PUT_,
     putTorqueUnits, ARGS1(TEXT_("lbf-in")), THEN_CONVERT},
    {"Calibration.put_TorqueUnits parsec", SIX_AXIS, CALIBRATION, CAL(TORQUEUNITS), PUT_,
     putTorqueUnits, ARGS1(TEXT_("parsec")), THEN("TorqueUnits", CALIBRATION, CAL(TORQUEUNITS))},
    {"Calibration.get_DistUnits", CHANGED, CALIBRATION, CAL(DISTUNITS), GET_, getDistUnits, NO_ARGS,
     NOTHING_AFTER},
    {"Calibration.put_DistUnits in", SIX_AXIS, CALIBRATION, CAL(DISTUNITS), PUT_, putDistUnits,
     ARGS1(TEXT_("in")), THEN_CONVERT},
    {"Calibration.put_DistUnits parsec", SIX_AXIS, CALIBRATION, CAL(DISTUNITS), PUT_, putDistUnits,
     ARGS1(TEXT_("parsec")), THEN("DistUnits", CALIBRATION, CAL(DISTUNITS))},
    {"Calibration.get_AngleUnits", SIX_AXIS, CALIBRATION, CAL(ANGLEUNITS), GET_, getAngleUnits,
     NO_ARGS, NOTHING_AFTER},
    {"Calibration.put_AngleUnits radians", SIX_AXIS, CALIBRATION, CAL(ANGLEUNITS), PUT_,
     putAngleUnits, ARGS1(TEXT_("radians")), THEN("AngleUnits", CALIBRATION, CAL(ANGLEUNITS))},
    {"Calibration.put_AngleUnits parsec", SIX_AXIS, CALIBRATION, CAL(ANGLEUNITS), PUT_,
     putAngleUnits, ARGS1(TEXT_("parsec")), THEN("AngleUnits", CALIBRATION, CAL(ANGLEUNITS))},
    {"Calibration.get_PartNumber", SIX_AXIS, CALIBRATION, CAL(PARTNUMBER), GET_, getPartNumber,
     NO_ARGS, NOTHING_AFTER},
    {"Calibration.get_Index", SIX_AXIS, CALIBRATION, CAL(INDEX), GET_, getIndex, NO_ARGS,
     NOTHING_AFTER},
    {"Calibration.get_ToolTransforms", SIX_AXIS, CALIBRATION, CAL(TOOLTRANSFORMS), GET_,
     getToolTransforms, NO_ARGS, NOTHING_AFTER},
    {"Calibration.get_TempCompAvailable", TEMP_COMP, CALIBRATION, CAL(TEMPCOMPAVAILABLE), GET_,
     getTempCompAvailable, NO_ARGS, NOTHING_AFTER},
    {"Calibration.get_TempCompAvailable without", SIX_AXIS, CALIBRATION, CAL(TEMPCOMPAVAILABLE),
     GET_, getTempCompAvailable, NO_ARGS, NOTHING_AFTER},
    {"Calibration.get_TempCompEnabled", TEMP_COMP, CALIBRATION, CAL(TEMPCOMPENABLED), GET_,
     getTempCompEnabled, NO_ARGS, NOTHING_AFTER},
    {"Calibration.put_TempCompEnabled True",
     TEMP_COMP,
     CALIBRATION,
     CAL(TEMPCOMPENABLED),
     PUT_,
     putTempCompEnabled,
     ARGS1(BOOL_(1)),
     {"ConvertToFT", CALIBRATION, CAL(CONVERTTOFT), DISPATCH_METHOD, DOUBLES_BY_REF(kVoltagesTc)}},
    {"Calibration.put_TempCompEnabled False",
     TEMP_COMP,
     CALIBRATION,
     CAL(TEMPCOMPENABLED),
     PUT_,
     putTempCompEnabled,
     ARGS1(BOOL_(0)),
     {"ConvertToFT", CALIBRATION, CAL(CONVERTTOFT), DISPATCH_METHOD, DOUBLES_BY_REF(kVoltagesTc)}},
    {"Calibration.put_TempCompEnabled True without", SIX_AXIS, CALIBRATION, CAL(TEMPCOMPENABLED),
     PUT_, putTempCompEnabled, ARGS1(BOOL_(1)),
     THEN("TempCompEnabled", CALIBRATION, CAL(TEMPCOMPENABLED))},
    {"Calibration.get_BiasSlopes(0)", TEMP_COMP, CALIBRATION, CAL(BIASSLOPES), GET_, getBiasSlopes,
     ARGS1(SHORT_(0)), NOTHING_AFTER},
    {"Calibration.get_BiasSlopes(5)", TEMP_COMP, CALIBRATION, CAL(BIASSLOPES), GET_, getBiasSlopes,
     ARGS1(SHORT_(5)), NOTHING_AFTER},
    {"Calibration.get_BiasSlopes(99)", TEMP_COMP, CALIBRATION, CAL(BIASSLOPES), GET_, getBiasSlopes,
     ARGS1(SHORT_(99)), NOTHING_AFTER},
    {"Calibration.get_BiasSlopes(0) without", SIX_AXIS, CALIBRATION, CAL(BIASSLOPES), GET_,
     getBiasSlopes, ARGS1(SHORT_(0)), NOTHING_AFTER},
    {"Calibration.get_GainSlopes(0)", TEMP_COMP, CALIBRATION, CAL(GAINSLOPES), GET_, getGainSlopes,
     ARGS1(SHORT_(0)), NOTHING_AFTER},
    {"Calibration.get_GainSlopes(5)", TEMP_COMP, CALIBRATION, CAL(GAINSLOPES), GET_, getGainSlopes,
     ARGS1(SHORT_(5)), NOTHING_AFTER},
    {"Calibration.get_GainSlopes(99)", TEMP_COMP, CALIBRATION, CAL(GAINSLOPES), GET_, getGainSlopes,
     ARGS1(SHORT_(99)), NOTHING_AFTER},
    {"Calibration.get_GainSlopes(0) without", SIX_AXIS, CALIBRATION, CAL(GAINSLOPES), GET_,
     getGainSlopes, ARGS1(SHORT_(0)), NOTHING_AFTER},
    {"Calibration.get_Thermistor", TEMP_COMP, CALIBRATION, CAL(THERMISTOR), GET_, getThermistor,
     NO_ARGS, NOTHING_AFTER},
    {"Calibration.get_Thermistor without", SIX_AXIS, CALIBRATION, CAL(THERMISTOR), GET_,
     getThermistor, NO_ARGS, NOTHING_AFTER},
    {"Calibration.ResetDefaults", CHANGED, CALIBRATION, CAL(RESETDEFAULTS), METHOD, resetDefaults,
     NO_ARGS, THEN_CONVERT},
    {"Calibration.get_AxisName(2)", SIX_AXIS, CALIBRATION, CAL(AXISNAME), GET_, getAxisName,
     ARGS1(SHORT_(2)), NOTHING_AFTER},
    {"Calibration.get_AxisName(\"Tz\")", SIX_AXIS, CALIBRATION, CAL(AXISNAME), GET_, getAxisName,
     ARGS1(TEXT_("Tz")), NOTHING_AFTER},
    {"Calibration.get_AxisName(99)", SIX_AXIS, CALIBRATION, CAL(AXISNAME), GET_, getAxisName,
     ARGS1(LONG_(99)), NOTHING_AFTER},
    {"Calibration.get_AxisName(Null)", SIX_AXIS, CALIBRATION, CAL(AXISNAME), GET_, getAxisName,
     ARGS1(NULL_), NOTHING_AFTER},
    {"Calibration.get_AxisName(missing)", SIX_AXIS, CALIBRATION, CAL(AXISNAME), GET_, getAxisName,
     ARGS1(LEFT_OUT), NOTHING_AFTER},
    {"Calibration.get_NumAxes", SIX_AXIS, CALIBRATION, CAL(NUMAXES), GET_, getNumAxes, NO_ARGS,
     NOTHING_AFTER},
    {"Calibration.get_AxisMaxLoad(\"Fz\")", SIX_AXIS, CALIBRATION, CAL(AXISMAXLOAD), GET_,
     getAxisMaxLoad, ARGS1(TEXT_("Fz")), NOTHING_AFTER},
    {"Calibration.get_AxisMaxLoad(3)", SIX_AXIS, CALIBRATION, CAL(AXISMAXLOAD), GET_,
     getAxisMaxLoad, ARGS1(SHORT_(3)), NOTHING_AFTER},
    {"Calibration.get_AxisMaxLoad(\"Qq\")", SIX_AXIS, CALIBRATION, CAL(AXISMAXLOAD), GET_,
     getAxisMaxLoad, ARGS1(TEXT_("Qq")), NOTHING_AFTER},
    {"Calibration.get_AxisMaxLoad(missing)", SIX_AXIS, CALIBRATION, CAL(AXISMAXLOAD), GET_,
     getAxisMaxLoad, ARGS1(LEFT_OUT), NOTHING_AFTER},
    {"Calibration.get_OutputMode", SIX_AXIS, CALIBRATION, CAL(OUTPUTMODE), GET_, getOutputMode,
     NO_ARGS, NOTHING_AFTER},
    {"Calibration.get_OutputRange", SIX_AXIS, CALIBRATION, CAL(OUTPUTRANGE), GET_, getOutputRange,
     NO_ARGS, NOTHING_AFTER},
    {"Calibration.get_OutputBipolar", SIX_AXIS, CALIBRATION, CAL(OUTPUTBIPOLAR), GET_,
     getOutputBipolar, NO_ARGS, NOTHING_AFTER},

    /* _ToolTransforms */
    {"ToolTransforms.SetAsArray", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY,
     METHOD, setAsArray, ARGS3(DOUBLES_BY_REF(kTransforms), OMIT, OMIT), THEN_CONVERT},
    {"ToolTransforms.SetAsArray in in and radians", SIX_AXIS, TRANSFORMS,
     VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY, METHOD, setAsArray,
     ARGS3(DOUBLES_BY_REF(kTransforms), TEXT_("in"), TEXT_("radians")), THEN_CONVERT},
    {"ToolTransforms.SetAsArray of 5 values", SIX_AXIS, TRANSFORMS,
     VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY, METHOD, setAsArray,
     ARGS3(DOUBLES_BY_REF(kFive), OMIT, OMIT), THEN_COUNT},
    {"ToolTransforms.SetAsArray in parsec", SIX_AXIS, TRANSFORMS,
     VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY, METHOD, setAsArray,
     ARGS3(DOUBLES_BY_REF(kTransforms), TEXT_("parsec"), OMIT), THEN_COUNT},
    {"ToolTransforms.Add(\"Rx\", 1.25)", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_ADD,
     METHOD, addTransform, ARGS3(TEXT_("Rx"), DOUBLE_(1.25), OMIT), THEN_CONVERT},
    {"ToolTransforms.Add(\"Dy\", 1.25, \"in\")", SIX_AXIS, TRANSFORMS,
     VELTROX_DISPID_TOOLTRANSFORMS_ADD, METHOD, addTransform,
     ARGS3(TEXT_("Dy"), DOUBLE_(1.25), TEXT_("in")), THEN_CONVERT},
    {"ToolTransforms.Add(\"Qx\", 1.25)", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_ADD,
     METHOD, addTransform, ARGS3(TEXT_("Qx"), DOUBLE_(1.25), OMIT), THEN_COUNT},
    {"ToolTransforms.get_Item(1)", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_ITEM, GET_,
     getTransform, ARGS1(LONG_(1)), NOTHING_AFTER},
    {"ToolTransforms.get_Item(99)", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_ITEM, GET_,
     getTransform, ARGS1(LONG_(99)), NOTHING_AFTER},
    {"ToolTransforms.get_Item(missing)", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_ITEM,
     GET_, getTransform, ARGS1(LEFT_OUT), NOTHING_AFTER},
    {"ToolTransforms.get_Count", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_COUNT, GET_,
     getTransformCount, NO_ARGS, NOTHING_AFTER},
    {"ToolTransforms.Remove(1)", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_REMOVE, METHOD,
     removeTransform, ARGS1(SHORT_(1)), THEN_CONVERT},
    {"ToolTransforms.Remove(99)", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_REMOVE,
     METHOD, removeTransform, ARGS1(LONG_(99)), THEN_COUNT},
    {"ToolTransforms.Remove(missing)", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_REMOVE,
     METHOD, removeTransform, ARGS1(LEFT_OUT), THEN_COUNT},
    {"ToolTransforms.RemoveAll", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_REMOVEALL,
     METHOD, removeAllTransforms, NO_ARGS, THEN_COUNT},
    {"ToolTransforms.NewEnum", SIX_AXIS, TRANSFORMS, VELTROX_DISPID_TOOLTRANSFORMS_NEWENUM, METHOD,
     enumerateTransforms, NO_ARGS, NOTHING_AFTER},

    /* _ToolTransform */
    {"ToolTransform.put_Axis Dx", SIX_AXIS, TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_AXIS, PUT_,
     putAxis, ARGS1(TEXT_("Dx")), THEN_CONVERT},
    {"ToolTransform.put_Axis Qq", SIX_AXIS, TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_AXIS, PUT_,
     putAxis, ARGS1(TEXT_("Qq")), THEN("Axis", TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_AXIS)},
    {"ToolTransform.get_Axis", SIX_AXIS, TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_AXIS, GET_,
     getAxis, NO_ARGS, NOTHING_AFTER},
    {"ToolTransform.put_Value -7.5", SIX_AXIS, TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_VALUE, PUT_,
     putValue, ARGS1(DOUBLE_(-7.5)), THEN_CONVERT},
    {"ToolTransform.get_Value", SIX_AXIS, TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_VALUE, GET_,
     getValue, NO_ARGS, NOTHING_AFTER},
    {"ToolTransform.put_Units in", SIX_AXIS, TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_UNITS, PUT_,
     putUnits, ARGS1(TEXT_("in")), THEN_CONVERT},
    {"ToolTransform.put_Units parsec", SIX_AXIS, TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_UNITS,
     PUT_, putUnits, ARGS1(TEXT_("parsec")),
     THEN("Units", TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_UNITS)},
    {"ToolTransform.get_Units", SIX_AXIS, TRANSFORM, VELTROX_DISPID_TOOLTRANSFORM_UNITS, GET_,
     getUnits, NO_ARGS, NOTHING_AFTER},
};

/* An array's elements in full, to show where two arrays differ. */
static void printElements(const Outcome* o) {
    const double* data = NULL;
    ULONG n;
    ULONG i;
    if (o->hr != S_OK || o->value.vt != (VT_ARRAY | VT_R8)) {
        return;
    }
    n = elementCount(o->value.parray);
    data = (const double*)o->value.parray->pvData;
    printf("   ");
    for (i = 0; i < n; ++i) {
        printf(" %.17g", data[i]);
    }
    printf("\n");
}

/* Prints both outcomes when they differ, one of them when they agree. */
static void report(const char* name, const Outcome* early, const Outcome* late) {
    if (sameOutcome(early, late)) {
        printOutcome(name, early);
        return;
    }
    printf("MISMATCH %s\n", name);
    printOutcome("  through the function table", early);
    printElements(early);
    printOutcome("  through Invoke", late);
    printElements(late);
    mismatch = 1;
}

/* Whether two files hold the same bytes (both missing counts as the same). */
static int sameFiles(const char* a, const char* b) {
    FILE* x = fopen(a, "rb");
    FILE* y = fopen(b, "rb");
    int same = !x == !y;
    while (same && x) {
        const int c = fgetc(x);
        same = c == fgetc(y);
        if (c == EOF) {
            break;
        }
    }
    if (x) {
        fclose(x);
    }
    if (y) {
        fclose(y);
    }
    return same;
}

static void run(const Case* c) {
    Objects early;
    Objects late;
    VARIANT a[MAX_ARGS];
    Outcome byTable;
    Outcome byInvoke;
    HRESULT hr;
    size_t i;
    if (!prepare(c->setup, &early)) {
        printf("%s: could not set up the objects\n", c->name);
        return;
    }
    if (!prepare(c->setup, &late)) {
        printf("%s: could not set up the objects\n", c->name);
        releaseObjects(&early);
        return;
    }
    invokeWith(late.dispatch[c->which], c->id, c->flags, c->args, &byInvoke);

    memset(&byTable, 0, sizeof byTable);
    VariantInit(&byTable.value);
    for (i = 0; i < MAX_ARGS; ++i) {
        makeArg(&c->args[i], 0, &a[i]);
    }
    SetErrorInfo(0, NULL);
    hr = c->early(&early, a, &byTable.value);
    takeErrorInfo(hr, dualIids[c->which], &byTable);
    if (hr != S_OK) {
        /* A failed call leaves its result pointer holding nothing. */
        const VARTYPE vt = byTable.value.vt;
        if ((vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN) && byTable.value.byref) {
            printf("MISMATCH %s left a result after failing\n", c->name);
            mismatch = 1;
        }
        VariantInit(&byTable.value);
    }
    for (i = 0; i < MAX_ARGS; ++i) {
        VariantClear(&a[i]);
    }
    report(c->name, &byTable, &byInvoke);
    clearOutcome(&byTable);
    clearOutcome(&byInvoke);

    if (c->after.name) {
        const Arg args[MAX_ARGS] = {c->after.arg, NONE, NONE};
        char name[128];
        snprintf(name, sizeof name, "  then %s", c->after.name);
        invokeWith(early.dispatch[c->after.which], c->after.id, c->after.flags, args, &byTable);
        invokeWith(late.dispatch[c->after.which], c->after.id, c->after.flags, args, &byInvoke);
        report(name, &byTable, &byInvoke);
        clearOutcome(&byTable);
        clearOutcome(&byInvoke);
    }
    for (i = 0; i < MAX_ARGS; ++i) {
        if (c->args[i].kind == OWN_FILE) {
            char x[PATH_SIZE];
            char y[PATH_SIZE];
            scratchPath(x, sizeof x, &c->args[i], 0);
            scratchPath(y, sizeof y, &c->args[i], 1);
            if (sameFiles(x, y)) {
                printf("  then the files written: the same\n");
            } else {
                printf("MISMATCH %s wrote different files\n", c->name);
                mismatch = 1;
            }
            remove(x);
            remove(y);
        }
    }
    releaseObjects(&early);
    releaseObjects(&late);
}

/* The scratch folder of the calls that read and write files, with the
 * script they load (script.xml, saved from a sensor with the
 * temperature-compensated file, in lbf). */
static int makeScratch(void) {
    const char* tmp = getenv("TMPDIR");
    char path[PATH_SIZE];
    Objects o;
    VARIANT arg;
    int ok;
    snprintf(scratch, sizeof scratch, "%s/veltrox-host-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (strlen(scratch) >= sizeof scratch - 1 || !mkdtemp(scratch)) {
        printf("no scratch folder\n");
        scratch[0] = 0;
        return 0;
    }
    if (!prepare(TEMP_COMP, &o)) {
        return 0;
    }
    textArg(&arg, "lbf");
    ok = setUp(o.dispatch[CALIBRATION], CAL(FORCEUNITS), DISPATCH_PROPERTYPUT, &arg, 1, NULL);
    VariantClear(&arg);
    snprintf(path, sizeof path, "%s/script.xml", scratch);
    textArg(&arg, path);
    ok = ok && setUp(o.dispatch[SENSOR], VELTROX_DISPID_FTSENSOR_SAVESCRIPT, DISPATCH_METHOD, &arg,
                     1, NULL);
    VariantClear(&arg);
    releaseObjects(&o);
    return ok;
}

static void removeScratch(void) {
    char path[PATH_SIZE];
    if (!scratch[0]) {
        return;
    }
    snprintf(path, sizeof path, "%s/script.xml", scratch);
    remove(path);
    rmdir(scratch);
}

int main(int argc, char** argv) {
    IDispatch* sensor = NULL;
    VELTROX_FTSensor* dual = NULL;
    VARIANT arg;
    VARIANT result;
    HRESULT hr;
    int loaded;
    size_t i;

    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: %s CALIBRATION-FILE [TEMPERATURE-COMPENSATED-CALIBRATION-FILE]\n",
                argv[0]);
        return 2;
    }
    calibrationFile = argv[1];
    tempCompFile = argc == 3 ? argv[2] : NULL;

    hr = CreateObjectFromProgIDUtf8(VELTROX_PROGID_FTSENSOR, &IID_IDispatch, (void**)&sensor);
    if (FAILED(hr) || !sensor) {
        printf("create %s: failed 0x%08x\n", VELTROX_PROGID_FTSENSOR, (unsigned)hr);
        return 1;
    }
    printf("created %s\n", VELTROX_PROGID_FTSENSOR);

    show("Version", sensor, VELTROX_DISPID_FTSENSOR_VERSION);
    show("Serial", sensor, VELTROX_DISPID_FTSENSOR_SERIAL);
    dual = dualSensor(sensor);
    if (dual) {
        Outcome serial;
        memset(&serial, 0, sizeof serial);
        VariantInit(&serial.value);
        serial.value.vt = VT_BSTR;
        hr = dual->lpVtbl->get_Serial(dual, &serial.value.bstrVal);
        takeErrorInfo(hr, &IID_VELTROX_FTSensor, &serial);
        printOutcome("early Serial", &serial);
        unexpected |= serial.hr != S_OK && !serial.hasRecord;
        clearOutcome(&serial);
        dual->lpVtbl->Release(dual);
    }

    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = newBstr(argv[1]);
    if (!arg.bstrVal) {
        sensor->lpVtbl->Release(sensor);
        return 2;
    }
    loaded = invoke("CalFilePath let", sensor, VELTROX_DISPID_FTSENSOR_CALFILEPATH,
                    DISPATCH_PROPERTYPUT, &arg, 1, &result);
    if (loaded) {
        printf("CalFilePath let: ok\n");
        VariantClear(&result);
    }
    VariantClear(&arg);
    sensor->lpVtbl->Release(sensor);

    if (loaded && tempCompFile) {
        if (makeScratch()) {
            printf("every member, through the function tables and through Invoke:\n");
            for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
                run(&cases[i]);
            }
        } else {
            unexpected = 1;
        }
        removeScratch();
    }
    return mismatch ? 4 : unexpected ? 3 : 0;
}
