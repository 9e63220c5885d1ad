/*
 * The binary object interface shared by the libraries and their hosts.
 *
 * A COM-compatible ABI for this platform: reference-counted interfaces whose
 * first pointer-sized word points at a table of functions, each taking the
 * interface pointer first, with the platform's default calling convention.
 * Interfaces have no data members and no destructor, so the virtual table is
 * exactly the list of methods below (a virtual destructor would add slots).
 *
 * C hosts see each interface as a struct whose only member `lpVtbl` points at
 * a struct of function pointers; C++ hosts see abstract structs with pure
 * virtual methods in the same order.  Both views describe the same memory.
 *
 * Strings are BSTRs: UTF-16 code units preceded by a 32-bit byte length and
 * followed by a NUL; a null BSTR is the empty string.
 */
#ifndef AUTOMATION_ABI_H
#define AUTOMATION_ABI_H

#include <stddef.h>
#include <stdint.h>

/* Symbols of the run time are visible to hosts (ELF default visibility on both
 * the defining and the using side, so type identities match across libraries). */
#if defined(__GNUC__)
#define AUTOMATION_API __attribute__((visibility("default")))
#else
#define AUTOMATION_API
#endif

/* ---- Fixed-width scalar types ------------------------------------------------ */

typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef uint8_t BYTE;
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef double DATE;
typedef LONG DISPID;
typedef DWORD LCID;
#ifdef __cplusplus
typedef char16_t WCHAR;
#else
typedef uint16_t WCHAR;
#endif
typedef WCHAR OLECHAR;
typedef OLECHAR* BSTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* LPOLESTR;

typedef union tagCY {
    struct {
        uint32_t Lo;
        int32_t Hi;
    } s;
    int64_t int64;
} CY;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

/* ---- GUIDs -------------------------------------------------------------------- */

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;

#ifdef __cplusplus
#define REFGUID const GUID&
#define REFIID const IID&
#define REFCLSID const CLSID&
#else
#define REFGUID const GUID*
#define REFIID const IID*
#define REFCLSID const CLSID*
#endif

/* ---- HRESULTs ----------------------------------------------------------------- */

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000A)
#define DISP_E_BADINDEX ((HRESULT)0x8002000B)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000D)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000E)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000F)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802B)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200)
#define SELFREG_E_CLASS ((HRESULT)0x80040201)

/* A run-time error n (for example 13, type mismatch) travels as 0x800A0000 + n. */
#define AUTOMATION_RUNTIME_ERROR_BASE ((HRESULT)0x800A0000)

/* ---- Variant types ------------------------------------------------------------ */

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_USERDEFINED = 29,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF
};

/* ---- Safe arrays -------------------------------------------------------------- */

typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND;

/* rgsabound lists the dimensions from the last (rightmost) to the first; the
 * first index varies fastest in memory. */
typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
#define FADF_HAVEVARTYPE 0x0080

/* ---- Interfaces (forward) ----------------------------------------------------- */

typedef struct IUnknown IUnknown;
typedef struct IDispatch IDispatch;
typedef struct IClassFactory IClassFactory;
typedef struct IEnumVARIANT IEnumVARIANT;
typedef struct ITypeInfo ITypeInfo;
typedef struct ITypeComp ITypeComp; /* never handed out */
typedef struct ITypeLib ITypeLib;   /* never handed out */
typedef struct IErrorInfo IErrorInfo;
typedef struct ISupportErrorInfo ISupportErrorInfo;

/* ---- VARIANT: 24 bytes on 64-bit platforms ----------------------------------- */

typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;

/* A record held by a variant: its data and the interface that describes it.
 * Declared outside the variant's union: C++ allows no type declarations in an
 * anonymous union. */
typedef struct tagBRECORD {
    void* pvRecord;
    void* pRecInfo;
} BRECORD;

struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        int8_t cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        int8_t* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        BRECORD brecVal;
    };
};

/* The layout hosts rely on, checked wherever the header is compiled. */
#ifdef __cplusplus
#define AUTOMATION_LAYOUT_ASSERT(condition, message) static_assert(condition, message)
#else
#define AUTOMATION_LAYOUT_ASSERT(condition, message) _Static_assert(condition, message)
#endif
AUTOMATION_LAYOUT_ASSERT(sizeof(CY) == 8, "CY is 8 bytes");
AUTOMATION_LAYOUT_ASSERT(sizeof(GUID) == 16, "GUID is 16 bytes");
AUTOMATION_LAYOUT_ASSERT(sizeof(BRECORD) == 2 * sizeof(void*), "BRECORD is two pointers");
AUTOMATION_LAYOUT_ASSERT(sizeof(VARIANT) == 8 + 2 * sizeof(void*),
                         "VARIANT is 24 bytes on 64-bit platforms");
AUTOMATION_LAYOUT_ASSERT(offsetof(VARIANT, llVal) == 8, "the value follows the 8-byte header");
AUTOMATION_LAYOUT_ASSERT(offsetof(VARIANT, brecVal) == 8, "the record shares the value's place");
AUTOMATION_LAYOUT_ASSERT(offsetof(BRECORD, pRecInfo) == sizeof(void*),
                         "the record's interface follows its data");

/* ---- Dispatch ----------------------------------------------------------------- */

#define DISPID_UNKNOWN ((DISPID)-1)
#define DISPID_VALUE ((DISPID)0)
#define DISPID_PROPERTYPUT ((DISPID)-3)
#define DISPID_NEWENUM ((DISPID)-4)
#define DISPID_ABOUTBOX ((DISPID)-552)

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

/* rgvarg holds the arguments in reverse order: the last argument first.  A
 * property put passes the new value as the one named argument DISPID_PROPERTYPUT. */
typedef struct tagDISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(struct tagEXCEPINFO*);
    SCODE scode;
} EXCEPINFO;

/* ---- Type information ---------------------------------------------------------- */

/* What IDispatch::GetTypeInfo hands out describes one dispatch interface: its
 * identifier and member count (TYPEATTR) and, per member, its DISPID, kind,
 * parameters and result (FUNCDESC).  The structures keep their documented
 * layouts; the caller frees each one with the ITypeInfo that gave it out. */

typedef LONG MEMBERID;
typedef DWORD HREFTYPE;
#define MEMBERID_NIL DISPID_UNKNOWN

typedef enum tagTYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7
} TYPEKIND;

typedef enum tagFUNCKIND {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4
} FUNCKIND;

/* The same values as the DISPATCH_ flags of Invoke. */
typedef enum tagINVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;

typedef enum tagCALLCONV {
    CC_FASTCALL = 0,
    CC_CDECL = 1,
    CC_MSCPASCAL = 2,
    CC_MACPASCAL = 3,
    CC_STDCALL = 4,
    CC_FPFASTCALL = 5,
    CC_SYSCALL = 6,
    CC_MPWCDECL = 7,
    CC_MPWPASCAL = 8
} CALLCONV;

#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20

#define FUNCFLAG_FRESTRICTED 0x0001
#define FUNCFLAG_FSOURCE 0x0002
#define FUNCFLAG_FBINDABLE 0x0004
#define FUNCFLAG_FDISPLAYBIND 0x0010
#define FUNCFLAG_FDEFAULTBIND 0x0020
#define FUNCFLAG_FHIDDEN 0x0040

#define TYPEFLAG_FAPPOBJECT 0x0001
#define TYPEFLAG_FCANCREATE 0x0002
#define TYPEFLAG_FHIDDEN 0x0010
#define TYPEFLAG_FCONTROL 0x0020
#define TYPEFLAG_FDUAL 0x0040
#define TYPEFLAG_FNONEXTENSIBLE 0x0080
#define TYPEFLAG_FOLEAUTOMATION 0x0100
#define TYPEFLAG_FDISPATCHABLE 0x1000

struct tagARRAYDESC;

/* A type: vt alone for the automation types; VT_PTR with lptdesc naming the
 * pointed-to type (a parameter passed by reference); VT_USERDEFINED with
 * hreftype; VT_CARRAY with lpadesc. */
typedef struct tagTYPEDESC {
    union {
        struct tagTYPEDESC* lptdesc;
        struct tagARRAYDESC* lpadesc;
        HREFTYPE hreftype;
    };
    VARTYPE vt;
} TYPEDESC;

typedef struct tagARRAYDESC {
    TYPEDESC tdescElem;
    USHORT cDims;
    SAFEARRAYBOUND rgbounds[1];
} ARRAYDESC;

typedef struct tagIDLDESC {
    uintptr_t dwReserved;
    USHORT wIDLFlags;
} IDLDESC;

typedef struct tagPARAMDESCEX {
    ULONG cBytes;
    VARIANTARG varDefaultValue;
} PARAMDESCEX;

typedef struct tagPARAMDESC {
    PARAMDESCEX* pparamdescex; /* only with PARAMFLAG_FHASDEFAULT */
    USHORT wParamFlags;
} PARAMDESC;

typedef struct tagELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
} ELEMDESC;

typedef struct tagTYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
} TYPEATTR;

/* One member.  cParams counts every parameter, the assigned value of a
 * property put included; cParamsOpt is -1 when the last parameter takes any
 * number of arguments, otherwise 0 (optional parameters carry
 * PARAMFLAG_FOPT). */
typedef struct tagFUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
} FUNCDESC;

typedef struct tagVARDESC
    VARDESC; /* never handed out: dispatch interfaces here have no variables */

/* ---- Interface definitions ---------------------------------------------------- */

#ifdef __cplusplus

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};

/* GetTypeAttr, GetFuncDesc, GetNames, GetIDsOfNames and GetDocumentation
 * answer; the others answer E_NOTIMPL. */
struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                                BSTR* pBstrName, WORD* pwOrdinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;
    virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};

/* What a failed call through a dual interface's function table left for its
 * caller (see GetErrorInfo): the record that Invoke's EXCEPINFO carries. */
struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

/* S_OK when the object leaves an IErrorInfo for failed calls of interface riid. */
struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

#else /* C */

typedef struct IUnknownVtbl {
    HRESULT (*QueryInterface)(IUnknown* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IUnknown* This);
    ULONG (*Release)(IUnknown* This);
} IUnknownVtbl;
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};

typedef struct IDispatchVtbl {
    HRESULT (*QueryInterface)(IDispatch* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IDispatch* This);
    ULONG (*Release)(IDispatch* This);
    HRESULT (*GetTypeInfoCount)(IDispatch* This, UINT* pctinfo);
    HRESULT (*GetTypeInfo)(IDispatch* This, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    HRESULT(*GetIDsOfNames)
    (IDispatch* This, REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId);
    HRESULT(*Invoke)
    (IDispatch* This, DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);
} IDispatchVtbl;
struct IDispatch {
    const IDispatchVtbl* lpVtbl;
};

typedef struct IClassFactoryVtbl {
    HRESULT (*QueryInterface)(IClassFactory* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IClassFactory* This);
    ULONG (*Release)(IClassFactory* This);
    HRESULT(*CreateInstance)
    (IClassFactory* This, IUnknown* pUnkOuter, REFIID riid, void** ppvObject);
    HRESULT (*LockServer)(IClassFactory* This, BOOL fLock);
} IClassFactoryVtbl;
struct IClassFactory {
    const IClassFactoryVtbl* lpVtbl;
};

typedef struct IEnumVARIANTVtbl {
    HRESULT (*QueryInterface)(IEnumVARIANT* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IEnumVARIANT* This);
    ULONG (*Release)(IEnumVARIANT* This);
    HRESULT (*Next)(IEnumVARIANT* This, ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched);
    HRESULT (*Skip)(IEnumVARIANT* This, ULONG celt);
    HRESULT (*Reset)(IEnumVARIANT* This);
    HRESULT (*Clone)(IEnumVARIANT* This, IEnumVARIANT** ppEnum);
} IEnumVARIANTVtbl;
struct IEnumVARIANT {
    const IEnumVARIANTVtbl* lpVtbl;
};

typedef struct ITypeInfoVtbl {
    HRESULT (*QueryInterface)(ITypeInfo* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(ITypeInfo* This);
    ULONG (*Release)(ITypeInfo* This);
    HRESULT (*GetTypeAttr)(ITypeInfo* This, TYPEATTR** ppTypeAttr);
    HRESULT (*GetTypeComp)(ITypeInfo* This, ITypeComp** ppTComp);
    HRESULT (*GetFuncDesc)(ITypeInfo* This, UINT index, FUNCDESC** ppFuncDesc);
    HRESULT (*GetVarDesc)(ITypeInfo* This, UINT index, VARDESC** ppVarDesc);
    HRESULT(*GetNames)
    (ITypeInfo* This, MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames);
    HRESULT (*GetRefTypeOfImplType)(ITypeInfo* This, UINT index, HREFTYPE* pRefType);
    HRESULT (*GetImplTypeFlags)(ITypeInfo* This, UINT index, INT* pImplTypeFlags);
    HRESULT (*GetIDsOfNames)(ITypeInfo* This, LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId);
    HRESULT(*Invoke)
    (ITypeInfo* This, void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);
    HRESULT(*GetDocumentation)
    (ITypeInfo* This, MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
     BSTR* pBstrHelpFile);
    HRESULT(*GetDllEntry)
    (ITypeInfo* This, MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
     WORD* pwOrdinal);
    HRESULT (*GetRefTypeInfo)(ITypeInfo* This, HREFTYPE hRefType, ITypeInfo** ppTInfo);
    HRESULT (*AddressOfMember)(ITypeInfo* This, MEMBERID memid, INVOKEKIND invKind, void** ppv);
    HRESULT (*CreateInstance)(ITypeInfo* This, IUnknown* pUnkOuter, REFIID riid, void** ppvObj);
    HRESULT (*GetMops)(ITypeInfo* This, MEMBERID memid, BSTR* pBstrMops);
    HRESULT (*GetContainingTypeLib)(ITypeInfo* This, ITypeLib** ppTLib, UINT* pIndex);
    void (*ReleaseTypeAttr)(ITypeInfo* This, TYPEATTR* pTypeAttr);
    void (*ReleaseFuncDesc)(ITypeInfo* This, FUNCDESC* pFuncDesc);
    void (*ReleaseVarDesc)(ITypeInfo* This, VARDESC* pVarDesc);
} ITypeInfoVtbl;
struct ITypeInfo {
    const ITypeInfoVtbl* lpVtbl;
};

typedef struct IErrorInfoVtbl {
    HRESULT (*QueryInterface)(IErrorInfo* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(IErrorInfo* This);
    ULONG (*Release)(IErrorInfo* This);
    HRESULT (*GetGUID)(IErrorInfo* This, GUID* pGUID);
    HRESULT (*GetSource)(IErrorInfo* This, BSTR* pBstrSource);
    HRESULT (*GetDescription)(IErrorInfo* This, BSTR* pBstrDescription);
    HRESULT (*GetHelpFile)(IErrorInfo* This, BSTR* pBstrHelpFile);
    HRESULT (*GetHelpContext)(IErrorInfo* This, DWORD* pdwHelpContext);
} IErrorInfoVtbl;
struct IErrorInfo {
    const IErrorInfoVtbl* lpVtbl;
};

typedef struct ISupportErrorInfoVtbl {
    HRESULT (*QueryInterface)(ISupportErrorInfo* This, REFIID riid, void** ppvObject);
    ULONG (*AddRef)(ISupportErrorInfo* This);
    ULONG (*Release)(ISupportErrorInfo* This);
    HRESULT (*InterfaceSupportsErrorInfo)(ISupportErrorInfo* This, REFIID riid);
} ISupportErrorInfoVtbl;
struct ISupportErrorInfo {
    const ISupportErrorInfoVtbl* lpVtbl;
};

#endif /* __cplusplus */

/* ---- Exported helpers --------------------------------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif

/* Standard interface identifiers. */
AUTOMATION_API extern const IID IID_IUnknown;          /* 00000000-0000-0000-C000-000000000046 */
AUTOMATION_API extern const IID IID_IClassFactory;     /* 00000001-0000-0000-C000-000000000046 */
AUTOMATION_API extern const IID IID_IDispatch;         /* 00020400-0000-0000-C000-000000000046 */
AUTOMATION_API extern const IID IID_IEnumVARIANT;      /* 00020404-0000-0000-C000-000000000046 */
AUTOMATION_API extern const IID IID_ITypeInfo;         /* 00020401-0000-0000-C000-000000000046 */
AUTOMATION_API extern const IID IID_IErrorInfo;        /* 1CF2B120-547D-101B-8E65-08002B2BD119 */
AUTOMATION_API extern const IID IID_ISupportErrorInfo; /* DF0B3D60-548F-101B-8E65-08002B2BD119 */
AUTOMATION_API extern const IID IID_NULL;              /* all zero */

AUTOMATION_API BSTR SysAllocString(const OLECHAR* psz);
AUTOMATION_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
AUTOMATION_API UINT SysStringLen(BSTR pbstr);
AUTOMATION_API UINT SysStringByteLen(BSTR bstr);
AUTOMATION_API void SysFreeString(BSTR bstrString);

/* UTF-8 text and BSTRs.  Pass AUTOMATION_UTF8_NUL_TERMINATED as a length for
 * text that ends at its first NUL; any other length may include NULs, which
 * are characters like any other. */
#define AUTOMATION_UTF8_NUL_TERMINATED ((size_t)-1)
/* A new BSTR in *out holding text (code points above U+FFFF as surrogate
 * pairs), to be freed with SysFreeString.  E_INVALIDARG, with *out NULL, when
 * the text is not well-formed UTF-8 (a stray or cut-off sequence, an overlong
 * form, a surrogate code point or a value above U+10FFFF), E_POINTER for a
 * NULL out or a NULL text of non-zero length, E_OUTOFMEMORY.  A NULL text of
 * length 0 is the empty string. */
AUTOMATION_API HRESULT SysAllocStringFromUtf8(const char* text, size_t length, BSTR* out);
/* The text of bstr as UTF-8 in *text, NUL-terminated, freed with
 * SysFreeUtf8; *length (when given) counts its bytes without the terminator.
 * A NULL bstr is the empty string.  E_INVALIDARG, with *text NULL, when bstr
 * holds a surrogate that is not half of a pair, E_POINTER for a NULL text,
 * E_OUTOFMEMORY. */
AUTOMATION_API HRESULT SysStringToUtf8(BSTR bstr, char** text, size_t* length);
/* Frees text from SysStringToUtf8; NULL is allowed. */
AUTOMATION_API void SysFreeUtf8(char* text);

AUTOMATION_API void VariantInit(VARIANTARG* pvarg);
AUTOMATION_API HRESULT VariantClear(VARIANTARG* pvarg);
AUTOMATION_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);

AUTOMATION_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
AUTOMATION_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
AUTOMATION_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
AUTOMATION_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
AUTOMATION_API UINT SafeArrayGetDim(SAFEARRAY* psa);
AUTOMATION_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
AUTOMATION_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
AUTOMATION_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
AUTOMATION_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
AUTOMATION_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
AUTOMATION_API HRESULT SafeArrayLock(SAFEARRAY* psa);
AUTOMATION_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
/* rgIndices lists one index per dimension, first dimension first. */
AUTOMATION_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
AUTOMATION_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
AUTOMATION_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
AUTOMATION_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);

/* Creates an object by programmatic identifier ("Library.Class"): looks the
 * identifier up in the registry, loads the library that serves the class and
 * asks its class factory for the interface riid. */
AUTOMATION_API HRESULT CreateObjectFromProgID(LPCOLESTR progId, REFIID riid, void** ppv);
/* The same, with the identifier given as UTF-8 text. */
AUTOMATION_API HRESULT CreateObjectFromProgIDUtf8(const char* progId, REFIID riid, void** ppv);

/* The message the run time has for a failure code, as UTF-8 text in static
 * storage ("Invalid class string."); a run-time error
 * (AUTOMATION_RUNTIME_ERROR_BASE + n) gives that error's description.  NULL
 * for a code the run time has no message for, such as a library's own error
 * numbers, whose messages travel in the EXCEPINFO of the failed call. */
AUTOMATION_API const char* AutomationErrorMessage(HRESULT hr);

/* The error of the last failed call on this thread.  A call through a dual
 * interface's function table that fails returns the error's number as its
 * HRESULT and leaves an IErrorInfo with the source, description and help
 * context that Invoke's EXCEPINFO would carry (GetGUID gives the interface's
 * identifier); objects that do say so through ISupportErrorInfo.
 * SetErrorInfo replaces the thread's error (NULL clears it; dwReserved must
 * be 0).  GetErrorInfo hands the error over to the caller, who releases it,
 * and clears it: S_OK with *ppErrorInfo set, or S_FALSE with *ppErrorInfo NULL
 * when there is none. */
AUTOMATION_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
AUTOMATION_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** ppErrorInfo);

#ifdef __cplusplus
}
#endif

#endif /* AUTOMATION_ABI_H */
