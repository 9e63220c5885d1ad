/*
 * VELTROX for hosts written in C or C++: the library's four server entry
 * points, the identifiers of its type library, classes and interfaces, the
 * DISPIDs of every member of its five dispatch interfaces and the values of
 * ErrorConstants.
 *
 * A host normally creates the sensor by programmatic identifier:
 *
 *     IDispatch* sensor = NULL;
 *     CreateObjectFromProgIDUtf8(VELTROX_PROGID_FTSENSOR, &IID_IDispatch, (void**)&sensor);
 *
 * and then either binds late, calling IDispatch::Invoke with the DISPIDs
 * below, or early, through the interfaces' function tables declared below
 * (QueryInterface with IID_VELTROX_FTSensor gives a VELTROX_FTSensor).
 *
 * Through Invoke a failure comes back as DISP_E_EXCEPTION with the EXCEPINFO
 * filled: scode is the error number (one of ErrorConstants, or 0x800A0000 + n
 * for a run-time error n), with its source, description and help context.
 * Through a function table the same failure returns that number as the
 * HRESULT, and GetErrorInfo gives an IErrorInfo with the same source,
 * description and help context.
 */
#ifndef VELTROX_H
#define VELTROX_H

#include <automation/abi.h>

#if defined(__GNUC__)
#define VELTROX_API __attribute__((visibility("default")))
#else
#define VELTROX_API
#endif

/* ---- Registration ------------------------------------------------------------- */

#define VELTROX_PROGID_FTSENSOR "VELTROX.FTSensor"
#define VELTROX_TYPELIB_MAJOR 18
#define VELTROX_TYPELIB_MINOR 1
#define VELTROX_TYPELIB_VERSION "18.1"
#define VELTROX_TYPELIB_LCID 0x409

/* ---- DISPIDs ------------------------------------------------------------------ */

/* A property's get and let share one DISPID. */
enum VELTROX_DISPIDS {
    /* _FTSensor */
    VELTROX_DISPID_FTSENSOR_CALFILEPATH = 0x68030018,
    VELTROX_DISPID_FTSENSOR_NUMCHANNELS = 0x68030017,
    VELTROX_DISPID_FTSENSOR_SERIAL = 0x68030016,
    VELTROX_DISPID_FTSENSOR_BODYSTYLE = 0x68030015,
    VELTROX_DISPID_FTSENSOR_FAMILY = 0x68030014,
    VELTROX_DISPID_FTSENSOR_CALIBRATIONS = 0x68030013,
    VELTROX_DISPID_FTSENSOR_VERSION = 0x68030012,
    VELTROX_DISPID_FTSENSOR_LOADSCRIPT = 0x60030019,
    VELTROX_DISPID_FTSENSOR_SAVESCRIPT = 0x6003001A,

    /* _Calibrations */
    VELTROX_DISPID_CALIBRATIONS_ITEM = 0,
    VELTROX_DISPID_CALIBRATIONS_COUNT = 0x68030002,
    VELTROX_DISPID_CALIBRATIONS_NEWENUM = -4,

    /* _Calibration */
    VELTROX_DISPID_CALIBRATION_CONVERTTOFT = 0x60030040,
    VELTROX_DISPID_CALIBRATION_GETMATRIX = 0x60030041,
    VELTROX_DISPID_CALIBRATION_BIAS = 0x60030043,
    VELTROX_DISPID_CALIBRATION_CLEARBIAS = 0x60030044,
    VELTROX_DISPID_CALIBRATION_CALDATE = 0x6803003F,
    VELTROX_DISPID_CALIBRATION_FORCEUNITS = 0x6803003E,
    VELTROX_DISPID_CALIBRATION_TORQUEUNITS = 0x6803003D,
    VELTROX_DISPID_CALIBRATION_DISTUNITS = 0x6803003C,
    VELTROX_DISPID_CALIBRATION_ANGLEUNITS = 0x6803003B,
    VELTROX_DISPID_CALIBRATION_PARTNUMBER = 0x6803003A,
    VELTROX_DISPID_CALIBRATION_INDEX = 0x68030039,
    VELTROX_DISPID_CALIBRATION_TOOLTRANSFORMS = 0x68030038,
    VELTROX_DISPID_CALIBRATION_TEMPCOMPAVAILABLE = 0x68030037,
    VELTROX_DISPID_CALIBRATION_TEMPCOMPENABLED = 0x68030036,
    VELTROX_DISPID_CALIBRATION_BIASSLOPES = 0x68030035,
    VELTROX_DISPID_CALIBRATION_GAINSLOPES = 0x68030034,
    VELTROX_DISPID_CALIBRATION_THERMISTOR = 0x68030033,
    VELTROX_DISPID_CALIBRATION_RESETDEFAULTS = 0x60030045,
    VELTROX_DISPID_CALIBRATION_AXISNAME = 0x68030032,
    VELTROX_DISPID_CALIBRATION_NUMAXES = 0x68030031,
    VELTROX_DISPID_CALIBRATION_AXISMAXLOAD = 0x68030030,
    VELTROX_DISPID_CALIBRATION_OUTPUTMODE = 0x6803004A,
    VELTROX_DISPID_CALIBRATION_OUTPUTRANGE = 0x68030049,
    VELTROX_DISPID_CALIBRATION_OUTPUTBIPOLAR = 0x68030048,

    /* _ToolTransforms */
    VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY = 0x6003000B,
    VELTROX_DISPID_TOOLTRANSFORMS_ADD = 0x6003000C,
    VELTROX_DISPID_TOOLTRANSFORMS_ITEM = 0,
    VELTROX_DISPID_TOOLTRANSFORMS_COUNT = 0x6803000A,
    VELTROX_DISPID_TOOLTRANSFORMS_REMOVE = 0x6003000D,
    VELTROX_DISPID_TOOLTRANSFORMS_REMOVEALL = 0x6003000E,
    VELTROX_DISPID_TOOLTRANSFORMS_NEWENUM = -4,

    /* _ToolTransform */
    VELTROX_DISPID_TOOLTRANSFORM_AXIS = 0x6803000B,
    VELTROX_DISPID_TOOLTRANSFORM_VALUE = 0x6803000A,
    VELTROX_DISPID_TOOLTRANSFORM_UNITS = 0x68030009
};

/* ---- ErrorConstants ----------------------------------------------------------- */

/* The error numbers the library reports (0x80040000 plus 513 to 528); written in
 * decimal so that every value is an int, as C requires of enumeration constants. */
enum VELTROX_ErrorConstants {
    VELTROX_errUnknown = -2147220991,         /* 0x80040201 */
    VELTROX_errLoadCalFile = -2147220990,     /* 0x80040202 */
    VELTROX_errParseCalFile = -2147220989,    /* 0x80040203 */
    VELTROX_errNoCalFile = -2147220988,       /* 0x80040204 */
    VELTROX_errBadCalName = -2147220987,      /* 0x80040205 */
    VELTROX_errBadUnits = -2147220986,        /* 0x80040206 */
    VELTROX_errBadTT = -2147220985,           /* 0x80040207 */
    VELTROX_errBadTTIndex = -2147220984,      /* 0x80040208 */
    VELTROX_errNoTTAllowed = -2147220983,     /* 0x80040209 */
    VELTROX_errNoTCAllowed = -2147220982,     /* 0x8004020A */
    VELTROX_errBadAxisName = -2147220981,     /* 0x8004020B */
    VELTROX_errBadVoltages = -2147220980,     /* 0x8004020C */
    VELTROX_errLoadScriptFile = -2147220979,  /* 0x8004020D */
    VELTROX_errParseScriptFile = -2147220978, /* 0x8004020E */
    VELTROX_errSaveScriptFile = -2147220977,  /* 0x8004020F */
    VELTROX_errBadChannel = -2147220976       /* 0x80040210 */
};

/* The source of every error whose number is one of ErrorConstants. */
#define VELTROX_ERROR_SOURCE "F/T Module"

/* ---- Dual interfaces ------------------------------------------------------------- */

/* Each of the five interfaces is dual: its function table holds IDispatch's
 * seven methods and then one entry per member in the type library's order,
 * a property's get (get_Name) and its let (put_Name) each an entry of its own.
 * Every entry returns an HRESULT; an optional argument is a VARIANT (VT_ERROR
 * with scode DISP_E_PARAMNOTFOUND, or VT_EMPTY, leaves it out), an in/out
 * argument a VARIANT*, and a result comes back through the last pointer,
 * which the caller owns afterwards (a BSTR to free, a VARIANT to clear, an
 * interface to release).  Strings passed in are only read.
 *
 * The interface _X of class X is declared as VELTROX_X (a name that starts
 * with an underscore and a capital letter is reserved in C and C++); its
 * identifier is IID_VELTROX_X.  C hosts call through lpVtbl:
 *
 *     VELTROX_FTSensor* sensor = NULL;
 *     BSTR serial = NULL;
 *     object->lpVtbl->QueryInterface(object, &IID_VELTROX_FTSensor, (void**)&sensor);
 *     sensor->lpVtbl->get_Serial(sensor, &serial);
 *
 * C++ hosts call the same entries as virtual methods: sensor->get_Serial(&serial). */

typedef struct VELTROX_FTSensor VELTROX_FTSensor;
typedef struct VELTROX_Calibrations VELTROX_Calibrations;
typedef struct VELTROX_Calibration VELTROX_Calibration;
typedef struct VELTROX_ToolTransforms VELTROX_ToolTransforms;
typedef struct VELTROX_ToolTransform VELTROX_ToolTransform;

#ifdef __cplusplus

struct VELTROX_FTSensor : IDispatch {
    virtual HRESULT get_CalFilePath(BSTR* pVal) = 0;
    virtual HRESULT put_CalFilePath(BSTR RHS) = 0;
    virtual HRESULT get_NumChannels(SHORT* pVal) = 0;
    virtual HRESULT get_Serial(BSTR* pVal) = 0;
    virtual HRESULT get_BodyStyle(BSTR* pVal) = 0;
    virtual HRESULT get_Family(BSTR* pVal) = 0;
    virtual HRESULT get_Calibrations(VELTROX_Calibrations** pVal) = 0;
    virtual HRESULT get_Version(BSTR* pVal) = 0;
    virtual HRESULT LoadScript(BSTR ScriptPath) = 0;
    virtual HRESULT SaveScript(BSTR ScriptPath) = 0;
};

struct VELTROX_Calibrations : IDispatch {
    virtual HRESULT get_Item(VARIANT Index, VELTROX_Calibration** pVal) = 0;
    virtual HRESULT get_Count(double* pVal) = 0;
    virtual HRESULT NewEnum(IUnknown** pVal) = 0;
};

struct VELTROX_Calibration : IDispatch {
    virtual HRESULT ConvertToFT(VARIANT* Voltages, VARIANT ForceUnits, VARIANT TorqueUnits,
                                VARIANT* pVal) = 0;
    virtual HRESULT GetMatrix(VARIANT ForceUnits, VARIANT TorqueUnits, VARIANT* pVal) = 0;
    virtual HRESULT Bias(VARIANT* Voltages) = 0;
    virtual HRESULT ClearBias() = 0;
    virtual HRESULT get_CalDate(DATE* pVal) = 0;
    virtual HRESULT get_ForceUnits(BSTR* pVal) = 0;
    virtual HRESULT put_ForceUnits(BSTR RHS) = 0;
    virtual HRESULT get_TorqueUnits(BSTR* pVal) = 0;
    virtual HRESULT put_TorqueUnits(BSTR RHS) = 0;
    virtual HRESULT get_DistUnits(BSTR* pVal) = 0;
    virtual HRESULT put_DistUnits(BSTR RHS) = 0;
    virtual HRESULT get_AngleUnits(BSTR* pVal) = 0;
    virtual HRESULT put_AngleUnits(BSTR RHS) = 0;
    virtual HRESULT get_PartNumber(BSTR* pVal) = 0;
    virtual HRESULT get_Index(SHORT* pVal) = 0;
    virtual HRESULT get_ToolTransforms(VELTROX_ToolTransforms** pVal) = 0;
    virtual HRESULT get_TempCompAvailable(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT get_TempCompEnabled(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_TempCompEnabled(VARIANT_BOOL RHS) = 0;
    virtual HRESULT get_BiasSlopes(SHORT Index, double* pVal) = 0;
    virtual HRESULT get_GainSlopes(SHORT Index, double* pVal) = 0;
    virtual HRESULT get_Thermistor(double* pVal) = 0;
    virtual HRESULT ResetDefaults() = 0;
    virtual HRESULT get_AxisName(VARIANT Index, BSTR* pVal) = 0;
    virtual HRESULT get_NumAxes(SHORT* pVal) = 0;
    virtual HRESULT get_AxisMaxLoad(VARIANT Index, double* pVal) = 0;
    virtual HRESULT get_OutputMode(BSTR* pVal) = 0;
    virtual HRESULT get_OutputRange(double* pVal) = 0;
    virtual HRESULT get_OutputBipolar(VARIANT_BOOL* pVal) = 0;
};

struct VELTROX_ToolTransforms : IDispatch {
    virtual HRESULT SetAsArray(VARIANT* Values, VARIANT DistUnits, VARIANT AngleUnits) = 0;
    virtual HRESULT Add(BSTR Axis, double Value, VARIANT Units, VELTROX_ToolTransform** pVal) = 0;
    virtual HRESULT get_Item(VARIANT Index, VELTROX_ToolTransform** pVal) = 0;
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT Remove(VARIANT Index) = 0;
    virtual HRESULT RemoveAll() = 0;
    virtual HRESULT NewEnum(IUnknown** pVal) = 0;
};

/* Each property's let comes before its get. */
struct VELTROX_ToolTransform : IDispatch {
    virtual HRESULT put_Axis(BSTR RHS) = 0;
    virtual HRESULT get_Axis(BSTR* pVal) = 0;
    virtual HRESULT put_Value(double RHS) = 0;
    virtual HRESULT get_Value(double* pVal) = 0;
    virtual HRESULT put_Units(BSTR RHS) = 0;
    virtual HRESULT get_Units(BSTR* pVal) = 0;
};

#else /* C */

/* IDispatch's seven entries, first in every table below. */
#define VELTROX_IDISPATCH_ENTRIES(This)                                                            \
    HRESULT (*QueryInterface)(This * self, REFIID riid, void** ppvObject);                         \
    ULONG (*AddRef)(This * self);                                                                  \
    ULONG (*Release)(This * self);                                                                 \
    HRESULT (*GetTypeInfoCount)(This * self, UINT * pctinfo);                                      \
    HRESULT (*GetTypeInfo)(This * self, UINT iTInfo, LCID lcid, ITypeInfo * *ppTInfo);             \
    HRESULT(*GetIDsOfNames)                                                                        \
    (This * self, REFIID riid, LPOLESTR * rgszNames, UINT cNames, LCID lcid, DISPID * rgDispId);   \
    HRESULT(*Invoke)                                                                               \
    (This * self, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,                        \
     DISPPARAMS * pDispParams, VARIANT * pVarResult, EXCEPINFO * pExcepInfo, UINT * puArgErr);

typedef struct VELTROX_FTSensorVtbl {
    VELTROX_IDISPATCH_ENTRIES(VELTROX_FTSensor)
    HRESULT (*get_CalFilePath)(VELTROX_FTSensor* self, BSTR* pVal);
    HRESULT (*put_CalFilePath)(VELTROX_FTSensor* self, BSTR RHS);
    HRESULT (*get_NumChannels)(VELTROX_FTSensor* self, SHORT* pVal);
    HRESULT (*get_Serial)(VELTROX_FTSensor* self, BSTR* pVal);
    HRESULT (*get_BodyStyle)(VELTROX_FTSensor* self, BSTR* pVal);
    HRESULT (*get_Family)(VELTROX_FTSensor* self, BSTR* pVal);
    HRESULT (*get_Calibrations)(VELTROX_FTSensor* self, VELTROX_Calibrations** pVal);
    HRESULT (*get_Version)(VELTROX_FTSensor* self, BSTR* pVal);
    HRESULT (*LoadScript)(VELTROX_FTSensor* self, BSTR ScriptPath);
    HRESULT (*SaveScript)(VELTROX_FTSensor* self, BSTR ScriptPath);
} VELTROX_FTSensorVtbl;
struct VELTROX_FTSensor {
    const VELTROX_FTSensorVtbl* lpVtbl;
};

typedef struct VELTROX_CalibrationsVtbl {
    VELTROX_IDISPATCH_ENTRIES(VELTROX_Calibrations)
    HRESULT (*get_Item)(VELTROX_Calibrations* self, VARIANT Index, VELTROX_Calibration** pVal);
    HRESULT (*get_Count)(VELTROX_Calibrations* self, double* pVal);
    HRESULT (*NewEnum)(VELTROX_Calibrations* self, IUnknown** pVal);
} VELTROX_CalibrationsVtbl;
struct VELTROX_Calibrations {
    const VELTROX_CalibrationsVtbl* lpVtbl;
};

typedef struct VELTROX_CalibrationVtbl {
    VELTROX_IDISPATCH_ENTRIES(VELTROX_Calibration)
    HRESULT(*ConvertToFT)
    (VELTROX_Calibration* self, VARIANT* Voltages, VARIANT ForceUnits, VARIANT TorqueUnits,
     VARIANT* pVal);
    HRESULT(*GetMatrix)
    (VELTROX_Calibration* self, VARIANT ForceUnits, VARIANT TorqueUnits, VARIANT* pVal);
    HRESULT (*Bias)(VELTROX_Calibration* self, VARIANT* Voltages);
    HRESULT (*ClearBias)(VELTROX_Calibration* self);
    HRESULT (*get_CalDate)(VELTROX_Calibration* self, DATE* pVal);
    HRESULT (*get_ForceUnits)(VELTROX_Calibration* self, BSTR* pVal);
    HRESULT (*put_ForceUnits)(VELTROX_Calibration* self, BSTR RHS);
    HRESULT (*get_TorqueUnits)(VELTROX_Calibration* self, BSTR* pVal);
    HRESULT (*put_TorqueUnits)(VELTROX_Calibration* self, BSTR RHS);
    HRESULT (*get_DistUnits)(VELTROX_Calibration* self, BSTR* pVal);
    HRESULT (*put_DistUnits)(VELTROX_Calibration* self, BSTR RHS);
    HRESULT (*get_AngleUnits)(VELTROX_Calibration* self, BSTR* pVal);
    HRESULT (*put_AngleUnits)(VELTROX_Calibration* self, BSTR RHS);
    HRESULT (*get_PartNumber)(VELTROX_Calibration* self, BSTR* pVal);
    HRESULT (*get_Index)(VELTROX_Calibration* self, SHORT* pVal);
    HRESULT (*get_ToolTransforms)(VELTROX_Calibration* self, VELTROX_ToolTransforms** pVal);
    HRESULT (*get_TempCompAvailable)(VELTROX_Calibration* self, VARIANT_BOOL* pVal);
    HRESULT (*get_TempCompEnabled)(VELTROX_Calibration* self, VARIANT_BOOL* pVal);
    HRESULT (*put_TempCompEnabled)(VELTROX_Calibration* self, VARIANT_BOOL RHS);
    HRESULT (*get_BiasSlopes)(VELTROX_Calibration* self, SHORT Index, double* pVal);
    HRESULT (*get_GainSlopes)(VELTROX_Calibration* self, SHORT Index, double* pVal);
    HRESULT (*get_Thermistor)(VELTROX_Calibration* self, double* pVal);
    HRESULT (*ResetDefaults)(VELTROX_Calibration* self);
    HRESULT (*get_AxisName)(VELTROX_Calibration* self, VARIANT Index, BSTR* pVal);
    HRESULT (*get_NumAxes)(VELTROX_Calibration* self, SHORT* pVal);
    HRESULT (*get_AxisMaxLoad)(VELTROX_Calibration* self, VARIANT Index, double* pVal);
    HRESULT (*get_OutputMode)(VELTROX_Calibration* self, BSTR* pVal);
    HRESULT (*get_OutputRange)(VELTROX_Calibration* self, double* pVal);
    HRESULT (*get_OutputBipolar)(VELTROX_Calibration* self, VARIANT_BOOL* pVal);
} VELTROX_CalibrationVtbl;
struct VELTROX_Calibration {
    const VELTROX_CalibrationVtbl* lpVtbl;
};

typedef struct VELTROX_ToolTransformsVtbl {
    VELTROX_IDISPATCH_ENTRIES(VELTROX_ToolTransforms)
    HRESULT(*SetAsArray)
    (VELTROX_ToolTransforms* self, VARIANT* Values, VARIANT DistUnits, VARIANT AngleUnits);
    HRESULT(*Add)
    (VELTROX_ToolTransforms* self, BSTR Axis, double Value, VARIANT Units,
     VELTROX_ToolTransform** pVal);
    HRESULT (*get_Item)(VELTROX_ToolTransforms* self, VARIANT Index, VELTROX_ToolTransform** pVal);
    HRESULT (*get_Count)(VELTROX_ToolTransforms* self, LONG* pVal);
    HRESULT (*Remove)(VELTROX_ToolTransforms* self, VARIANT Index);
    HRESULT (*RemoveAll)(VELTROX_ToolTransforms* self);
    HRESULT (*NewEnum)(VELTROX_ToolTransforms* self, IUnknown** pVal);
} VELTROX_ToolTransformsVtbl;
struct VELTROX_ToolTransforms {
    const VELTROX_ToolTransformsVtbl* lpVtbl;
};

/* Each property's let comes before its get. */
typedef struct VELTROX_ToolTransformVtbl {
    VELTROX_IDISPATCH_ENTRIES(VELTROX_ToolTransform)
    HRESULT (*put_Axis)(VELTROX_ToolTransform* self, BSTR RHS);
    HRESULT (*get_Axis)(VELTROX_ToolTransform* self, BSTR* pVal);
    HRESULT (*put_Value)(VELTROX_ToolTransform* self, double RHS);
    HRESULT (*get_Value)(VELTROX_ToolTransform* self, double* pVal);
    HRESULT (*put_Units)(VELTROX_ToolTransform* self, BSTR RHS);
    HRESULT (*get_Units)(VELTROX_ToolTransform* self, BSTR* pVal);
} VELTROX_ToolTransformVtbl;
struct VELTROX_ToolTransform {
    const VELTROX_ToolTransformVtbl* lpVtbl;
};

#undef VELTROX_IDISPATCH_ENTRIES

#endif /* __cplusplus */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Identifiers -------------------------------------------------------------- */

/* IID_VELTROX_X names the dispatch interface _X of class X. */

VELTROX_API extern const GUID LIBID_VELTROX;           /* c2127a39-0abe-4b3f-9331-5e766611b855 */
VELTROX_API extern const CLSID CLSID_VELTROX_FTSensor; /* abd70618-f19d-479e-a455-63e13905c42f */
VELTROX_API extern const IID IID_VELTROX_FTSensor;     /* 10c9199d-0d48-433c-a8b0-f59c5ebcd4c1 */
VELTROX_API extern const CLSID
    CLSID_VELTROX_Calibrations;                           /* 707a4129-40cc-4a26-ab42-a49a418600fe */
VELTROX_API extern const IID IID_VELTROX_Calibrations;    /* ac1335f8-6b21-41dc-bff0-66f6b392068b */
VELTROX_API extern const CLSID CLSID_VELTROX_Calibration; /* 8bc5aedc-3bf9-4751-9e6b-9d72f4d311a4 */
VELTROX_API extern const IID IID_VELTROX_Calibration;     /* 6ee03dd6-1d50-4ef7-8964-0f3e25208870 */
VELTROX_API extern const CLSID
    CLSID_VELTROX_ToolTransforms;                        /* 26899aa9-b74d-4995-ba61-83a0183949c0 */
VELTROX_API extern const IID IID_VELTROX_ToolTransforms; /* 3d0db15e-13bd-4ca7-8fa7-1a02bd2f72d9 */
VELTROX_API extern const CLSID
    CLSID_VELTROX_ToolTransform;                        /* 2ab5384a-448b-4224-835c-0fdb63ebe98b */
VELTROX_API extern const IID IID_VELTROX_ToolTransform; /* ca7563dc-dba0-477c-ade5-fdc8150b4e4e */

/* ---- Server entry points ------------------------------------------------------ */

/* Records the type library and the class FTSensor (with its programmatic
 * identifier, this library's path and the apartment threading model) in the
 * registry; S_OK, or SELFREG_E_TYPELIB / SELFREG_E_CLASS. */
VELTROX_API HRESULT DllRegisterServer(void);
/* Removes exactly the entries that DllRegisterServer writes. */
VELTROX_API HRESULT DllUnregisterServer(void);
/* The class factory of FTSensor, the only class a host can create;
 * CLASS_E_CLASSNOTAVAILABLE for any other class identifier. */
VELTROX_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
/* S_OK while no object of the library is alive and no server lock is held,
 * otherwise S_FALSE. */
VELTROX_API HRESULT DllCanUnloadNow(void);

/* The type library as IDL text (identifiers, version, every class with its
 * dispatch interface, DISPIDs and help strings, ErrorConstants) in *idl, a
 * BSTR the caller frees with SysFreeString; E_POINTER for a NULL idl,
 * E_OUTOFMEMORY when the text cannot be allocated. */
VELTROX_API HRESULT veltrox_type_library_idl(BSTR* idl);

#ifdef __cplusplus
}
#endif

#endif /* VELTROX_H */
