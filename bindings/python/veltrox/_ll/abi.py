"""The binary object interface as ctypes sees it: scalar types, structures
with their documented layouts, constants, and calls through an interface's
table of functions."""

import ctypes
from ctypes import (
    POINTER,
    Structure,
    Union,
    c_double,
    c_float,
    c_int8,
    c_int16,
    c_int32,
    c_int64,
    c_uint8,
    c_uint16,
    c_uint32,
    c_uint64,
    c_void_p,
)

HRESULT = c_int32
ULONG = c_uint32
UINT = c_uint32
DISPID = c_int32
LCID = c_uint32
WORD = c_uint16
VARTYPE = c_uint16

LCID_DEFAULT = 0x409

# ---- HRESULTs (as signed 32-bit values) -----------------------------------------


def _signed(value):
    return value - (1 << 32) if value & 0x80000000 else value


S_OK = 0
S_FALSE = 1
E_NOTIMPL = _signed(0x80004001)
E_NOINTERFACE = _signed(0x80004002)
E_POINTER = _signed(0x80004003)
E_FAIL = _signed(0x80004005)
E_UNEXPECTED = _signed(0x8000FFFF)
E_OUTOFMEMORY = _signed(0x8007000E)
E_INVALIDARG = _signed(0x80070057)
DISP_E_UNKNOWNINTERFACE = _signed(0x80020001)
DISP_E_MEMBERNOTFOUND = _signed(0x80020003)
DISP_E_PARAMNOTFOUND = _signed(0x80020004)
DISP_E_TYPEMISMATCH = _signed(0x80020005)
DISP_E_UNKNOWNNAME = _signed(0x80020006)
DISP_E_NONAMEDARGS = _signed(0x80020007)
DISP_E_BADVARTYPE = _signed(0x80020008)
DISP_E_EXCEPTION = _signed(0x80020009)
DISP_E_OVERFLOW = _signed(0x8002000A)
DISP_E_BADINDEX = _signed(0x8002000B)
DISP_E_ARRAYISLOCKED = _signed(0x8002000D)
DISP_E_BADPARAMCOUNT = _signed(0x8002000E)
DISP_E_PARAMNOTOPTIONAL = _signed(0x8002000F)
TYPE_E_ELEMENTNOTFOUND = _signed(0x8002802B)
CLASS_E_NOAGGREGATION = _signed(0x80040110)
CLASS_E_CLASSNOTAVAILABLE = _signed(0x80040111)
REGDB_E_CLASSNOTREG = _signed(0x80040154)
CO_E_CLASSSTRING = _signed(0x800401F3)

# ---- Variant types ----------------------------------------------------------------

VT_EMPTY = 0
VT_NULL = 1
VT_I2 = 2
VT_I4 = 3
VT_R4 = 4
VT_R8 = 5
VT_CY = 6
VT_DATE = 7
VT_BSTR = 8
VT_DISPATCH = 9
VT_ERROR = 10
VT_BOOL = 11
VT_VARIANT = 12
VT_UNKNOWN = 13
VT_DECIMAL = 14
VT_I1 = 16
VT_UI1 = 17
VT_UI2 = 18
VT_UI4 = 19
VT_I8 = 20
VT_UI8 = 21
VT_INT = 22
VT_UINT = 23
VT_VOID = 24
VT_HRESULT = 25
VT_PTR = 26
VT_ARRAY = 0x2000
VT_BYREF = 0x4000
VT_TYPEMASK = 0x0FFF

VARIANT_TRUE = -1
VARIANT_FALSE = 0

FADF_STATIC = 0x0002
FADF_FIXEDSIZE = 0x0010
FADF_HAVEVARTYPE = 0x0080

DISPID_UNKNOWN = -1
DISPID_VALUE = 0
DISPID_PROPERTYPUT = -3
DISPID_NEWENUM = -4
MEMBERID_NIL = DISPID_UNKNOWN

DISPATCH_METHOD = 0x1
DISPATCH_PROPERTYGET = 0x2
DISPATCH_PROPERTYPUT = 0x4
DISPATCH_PROPERTYPUTREF = 0x8

INVOKE_FUNC = 1
INVOKE_PROPERTYGET = 2
INVOKE_PROPERTYPUT = 4
INVOKE_PROPERTYPUTREF = 8

PARAMFLAG_FIN = 0x01
PARAMFLAG_FOUT = 0x02
PARAMFLAG_FOPT = 0x10

FUNCFLAG_FHIDDEN = 0x40

# ---- Structures ------------------------------------------------------------------


class GUID(Structure):
    _fields_ = [
        ("Data1", c_uint32),
        ("Data2", c_uint16),
        ("Data3", c_uint16),
        ("Data4", c_uint8 * 8),
    ]

    @classmethod
    def parse(cls, text):
        text = text.strip("{}")
        parts = text.split("-")
        tail = bytes.fromhex(parts[3] + parts[4])
        return cls(int(parts[0], 16), int(parts[1], 16), int(parts[2], 16), (c_uint8 * 8)(*tail))


class _Record(Structure):
    _fields_ = [("pvRecord", c_void_p), ("pRecInfo", c_void_p)]


class _VariantValue(Union):
    _fields_ = [
        ("llVal", c_int64),
        ("lVal", c_int32),
        ("bVal", c_uint8),
        ("iVal", c_int16),
        ("fltVal", c_float),
        ("dblVal", c_double),
        ("boolVal", c_int16),
        ("scode", c_int32),
        ("cyVal", c_int64),
        ("date", c_double),
        ("bstrVal", c_void_p),
        ("punkVal", c_void_p),
        ("pdispVal", c_void_p),
        ("parray", c_void_p),
        ("byref", c_void_p),
        ("cVal", c_int8),
        ("uiVal", c_uint16),
        ("ulVal", c_uint32),
        ("ullVal", c_uint64),
        ("intVal", c_int32),
        ("uintVal", c_uint32),
        ("brecVal", _Record),
    ]


class VARIANT(Structure):
    _anonymous_ = ("u",)
    _fields_ = [
        ("vt", VARTYPE),
        ("wReserved1", WORD),
        ("wReserved2", WORD),
        ("wReserved3", WORD),
        ("u", _VariantValue),
    ]


assert ctypes.sizeof(VARIANT) == 24


class DISPPARAMS(Structure):
    _fields_ = [
        ("rgvarg", c_void_p),
        ("rgdispidNamedArgs", c_void_p),
        ("cArgs", UINT),
        ("cNamedArgs", UINT),
    ]


class EXCEPINFO(Structure):
    _fields_ = [
        ("wCode", WORD),
        ("wReserved", WORD),
        ("bstrSource", c_void_p),
        ("bstrDescription", c_void_p),
        ("bstrHelpFile", c_void_p),
        ("dwHelpContext", c_uint32),
        ("pvReserved", c_void_p),
        ("pfnDeferredFillIn", c_void_p),
        ("scode", c_int32),
    ]


class SAFEARRAYBOUND(Structure):
    _fields_ = [("cElements", ULONG), ("lLbound", c_int32)]


class SAFEARRAY(Structure):
    """The descriptor without its bounds, which follow it (last dimension first)."""

    _fields_ = [
        ("cDims", c_uint16),
        ("fFeatures", c_uint16),
        ("cbElements", ULONG),
        ("cLocks", ULONG),
        ("pvData", c_void_p),
    ]


SAFEARRAY_BOUNDS_OFFSET = ctypes.sizeof(SAFEARRAY)


class TYPEDESC(Structure):
    class _U(Union):
        _fields_ = [("lptdesc", c_void_p), ("hreftype", c_uint32)]

    _anonymous_ = ("u",)
    _fields_ = [("u", _U), ("vt", VARTYPE)]


class IDLDESC(Structure):
    _fields_ = [("dwReserved", ctypes.c_size_t), ("wIDLFlags", c_uint16)]


class PARAMDESC(Structure):
    _fields_ = [("pparamdescex", c_void_p), ("wParamFlags", c_uint16)]


class ELEMDESC(Structure):
    class _U(Union):
        _fields_ = [("idldesc", IDLDESC), ("paramdesc", PARAMDESC)]

    _anonymous_ = ("u",)
    _fields_ = [("tdesc", TYPEDESC), ("u", _U)]


class TYPEATTR(Structure):
    _fields_ = [
        ("guid", GUID),
        ("lcid", LCID),
        ("dwReserved", c_uint32),
        ("memidConstructor", c_int32),
        ("memidDestructor", c_int32),
        ("lpstrSchema", c_void_p),
        ("cbSizeInstance", ULONG),
        ("typekind", c_int32),
        ("cFuncs", WORD),
        ("cVars", WORD),
        ("cImplTypes", WORD),
        ("cbSizeVft", WORD),
        ("cbAlignment", WORD),
        ("wTypeFlags", WORD),
        ("wMajorVerNum", WORD),
        ("wMinorVerNum", WORD),
        ("tdescAlias", TYPEDESC),
        ("idldescType", IDLDESC),
    ]


class FUNCDESC(Structure):
    _fields_ = [
        ("memid", c_int32),
        ("lprgscode", c_void_p),
        ("lprgelemdescParam", POINTER(ELEMDESC)),
        ("funckind", c_int32),
        ("invkind", c_int32),
        ("callconv", c_int32),
        ("cParams", c_int16),
        ("cParamsOpt", c_int16),
        ("oVft", c_int16),
        ("cScodes", c_int16),
        ("elemdescFunc", ELEMDESC),
        ("wFuncFlags", WORD),
    ]


class DL_INFO(Structure):
    _fields_ = [
        ("dli_fname", ctypes.c_char_p),
        ("dli_fbase", c_void_p),
        ("dli_sname", ctypes.c_char_p),
        ("dli_saddr", c_void_p),
    ]


IID_NULL = GUID()
IID_IUnknown = GUID.parse("00000000-0000-0000-C000-000000000046")
IID_IClassFactory = GUID.parse("00000001-0000-0000-C000-000000000046")
IID_IDispatch = GUID.parse("00020400-0000-0000-C000-000000000046")
IID_IEnumVARIANT = GUID.parse("00020404-0000-0000-C000-000000000046")

# ---- Calls through an interface's function table ---------------------------------
#
# Declared with PYFUNCTYPE: the interpreter lock stays held during the call,
# so two Python threads never use one object at once.

# Slots, counted from the start of the table.
QUERYINTERFACE, ADDREF, RELEASE = 0, 1, 2
CLASSFACTORY_CREATEINSTANCE = 3
DISPATCH_GETTYPEINFOCOUNT, DISPATCH_GETTYPEINFO, DISPATCH_GETIDSOFNAMES, DISPATCH_INVOKE = 3, 4, 5, 6
TYPEINFO_GETTYPEATTR = 3
TYPEINFO_GETFUNCDESC = 5
TYPEINFO_GETNAMES = 7
TYPEINFO_GETDOCUMENTATION = 12
TYPEINFO_RELEASETYPEATTR = 19
TYPEINFO_RELEASEFUNCDESC = 20
ENUM_NEXT = 3

_P = c_void_p
PROTOTYPES = {
    QUERYINTERFACE: ctypes.PYFUNCTYPE(HRESULT, _P, _P, _P),
    ADDREF: ctypes.PYFUNCTYPE(ULONG, _P),
    RELEASE: ctypes.PYFUNCTYPE(ULONG, _P),
}
DISPATCH_PROTOTYPES = {
    DISPATCH_GETTYPEINFO: ctypes.PYFUNCTYPE(HRESULT, _P, UINT, LCID, _P),
    DISPATCH_GETIDSOFNAMES: ctypes.PYFUNCTYPE(HRESULT, _P, _P, _P, UINT, LCID, _P),
}
# Invoke, the call made most, is declared without argument types: ctypes then
# passes ready c_void_p values and 32-bit ints as they are, its fastest call.
INVOKE_PROTOTYPE = ctypes.PYFUNCTYPE(HRESULT)
TYPEINFO_PROTOTYPES = {
    TYPEINFO_GETTYPEATTR: ctypes.PYFUNCTYPE(HRESULT, _P, _P),
    TYPEINFO_GETFUNCDESC: ctypes.PYFUNCTYPE(HRESULT, _P, UINT, _P),
    TYPEINFO_GETNAMES: ctypes.PYFUNCTYPE(HRESULT, _P, c_int32, _P, UINT, _P),
    TYPEINFO_GETDOCUMENTATION: ctypes.PYFUNCTYPE(HRESULT, _P, c_int32, _P, _P, _P, _P),
    TYPEINFO_RELEASETYPEATTR: ctypes.PYFUNCTYPE(None, _P, _P),
    TYPEINFO_RELEASEFUNCDESC: ctypes.PYFUNCTYPE(None, _P, _P),
}
ENUM_PROTOTYPES = {ENUM_NEXT: ctypes.PYFUNCTYPE(HRESULT, _P, ULONG, _P, _P)}
CREATEINSTANCE_PROTOTYPE = ctypes.PYFUNCTYPE(HRESULT, _P, _P, _P, _P)

_PTR_SIZE = ctypes.sizeof(c_void_p)
_functions = {}


def method(pointer, slot, prototype):
    """The function in `slot` of the table of the interface at `pointer`.

    Functions are cached by address and prototype, so that objects of one
    class share them."""
    table = c_void_p.from_address(pointer).value
    address = c_void_p.from_address(table + slot * _PTR_SIZE).value
    key = (address, prototype)
    function = _functions.get(key)
    if function is None:
        function = _functions[key] = prototype(address)
    return function


def vtable(pointer):
    """The address of the function table of the interface at `pointer`."""
    return c_void_p.from_address(pointer).value


def add_ref(pointer):
    return method(pointer, ADDREF, PROTOTYPES[ADDREF])(pointer)


def release(pointer):
    return method(pointer, RELEASE, PROTOTYPES[RELEASE])(pointer)


def query_interface(pointer, iid):
    """A new reference to the interface iid of the object, or None."""
    out = c_void_p()
    hr = method(pointer, QUERYINTERFACE, PROTOTYPES[QUERYINTERFACE])(
        pointer, ctypes.addressof(iid), ctypes.addressof(out)
    )
    return out.value if hr >= 0 and out.value else None
