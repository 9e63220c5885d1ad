"""Python values to and from VARIANTs.

A VARIANT filled here owns what it holds (a BSTR, a reference, an array it
created) unless it holds a numeric array whose descriptor lies in Python
memory and points at the caller's data: such a descriptor is marked static,
so that clearing the VARIANT frees nothing."""

import ctypes
import datetime
import decimal
from ctypes import addressof, c_double, c_int16, c_void_p

import numpy as np

from . import abi as _abi
from . import library as _runtime
from .abi import (
    VARIANT,
    VT_ARRAY,
    VT_BOOL,
    VT_BSTR,
    VT_BYREF,
    VT_CY,
    VT_DATE,
    VT_DECIMAL,
    VT_DISPATCH,
    VT_EMPTY,
    VT_ERROR,
    VT_I1,
    VT_I2,
    VT_I4,
    VT_I8,
    VT_INT,
    VT_NULL,
    VT_R4,
    VT_R8,
    VT_TYPEMASK,
    VT_UI1,
    VT_UI2,
    VT_UI4,
    VT_UI8,
    VT_UINT,
    VT_UNKNOWN,
    VT_VARIANT,
)

# An optional argument left out, as a call passes it.
MISSING = object()

# Set by the object level: turn a new interface reference into a Python object.
wrap_dispatch = None
wrap_unknown = None

_NUMPY_VT = {
    np.dtype(np.float64): VT_R8,
    np.dtype(np.float32): VT_R4,
    np.dtype(np.int32): VT_I4,
    np.dtype(np.int16): VT_I2,
    np.dtype(np.int8): VT_I1,
    np.dtype(np.uint8): VT_UI1,
    np.dtype(np.uint16): VT_UI2,
    np.dtype(np.uint32): VT_UI4,
    np.dtype(np.int64): VT_I8,
    np.dtype(np.uint64): VT_UI8,
}
_VT_NUMPY = {vt: dtype for dtype, vt in _NUMPY_VT.items()}
_VT_NUMPY.update({VT_INT: np.dtype(np.int32), VT_UINT: np.dtype(np.uint32)})
_VT_NUMPY[VT_ERROR] = np.dtype(np.int32)
_VT_NUMPY[VT_DATE] = np.dtype(np.float64)

_EPOCH = datetime.datetime(1899, 12, 30)
_DAY = 86400.0


def date_to_ole(value):
    """Days since 30 December 1899; before it, the fraction still counts
    forward from midnight (-1.25 is 29 December 1899, 06:00)."""
    if not isinstance(value, datetime.datetime):
        value = datetime.datetime(value.year, value.month, value.day)
    if value.tzinfo is not None:
        value = value.replace(tzinfo=None)
    delta = value - _EPOCH
    days = delta.days
    fraction = (delta.seconds + delta.microseconds / 1e6) / _DAY
    return days - fraction if days < 0 else days + fraction


def ole_to_date(value):
    whole = int(value)  # towards zero
    fraction = abs(value - whole)
    return _EPOCH + datetime.timedelta(days=whole, seconds=round(fraction * _DAY, 6))


# ---- Python to VARIANT ------------------------------------------------------------

_STATIC_TYPES = {}


def _static_descriptor_type(ndim):
    """A SAFEARRAY descriptor with ndim bounds and the element type before it."""
    t = _STATIC_TYPES.get(ndim)
    if t is None:

        class StaticArray(ctypes.Structure):
            _fields_ = [
                ("unused", ctypes.c_uint32),
                ("vartype", ctypes.c_uint32),
                ("array", _abi.SAFEARRAY),
                ("bounds", _abi.SAFEARRAYBOUND * ndim),
            ]

        t = _STATIC_TYPES[ndim] = StaticArray
    return t


def _numeric_array(value):
    """value as an array the library can read in place (C order for one
    dimension, first index fastest for more), or None when it is not numeric."""
    if isinstance(value, np.ndarray):
        a = value
        if a.dtype == np.bool_:
            a = a.astype(np.int16) * -1
            return a, VT_BOOL
        vt = _NUMPY_VT.get(a.dtype)
        if vt is None:
            if a.dtype.kind not in "iuf":
                return None
            a = a.astype(np.float64)
            vt = VT_R8
    else:
        try:
            a = np.asarray(value, dtype=np.float64)
        except (TypeError, ValueError):
            return None
        vt = VT_R8
    if a.ndim == 0:
        return None
    a = np.asfortranarray(a) if a.ndim > 1 else np.ascontiguousarray(a)
    return a, vt


def _put_static_array(var, a, vt, keep):
    descriptor = _static_descriptor_type(a.ndim)()
    descriptor.vartype = vt
    sa = descriptor.array
    sa.cDims = a.ndim
    sa.fFeatures = _abi.FADF_STATIC | _abi.FADF_FIXEDSIZE | _abi.FADF_HAVEVARTYPE
    sa.cbElements = a.itemsize
    sa.pvData = a.ctypes.data if a.size else None
    for i, n in enumerate(reversed(a.shape)):
        descriptor.bounds[i].cElements = n
    keep.append(descriptor)
    keep.append(a)
    var.vt = VT_ARRAY | vt
    var.parray = addressof(sa)


def _put_owned_array(var, value):
    """A SAFEARRAY of the run time's own, holding copies of the elements."""
    numeric = _numeric_array(value)
    if numeric is not None:
        a, vt = numeric
        shape = a.shape
    else:
        a = np.empty(len(value), dtype=object)
        a[:] = list(value)
        vt, shape = VT_VARIANT, a.shape
    bounds = (_abi.SAFEARRAYBOUND * len(shape))()
    for i, n in enumerate(shape):  # SafeArrayCreate takes the first dimension first
        bounds[i].cElements = n
    sa = _runtime.SafeArrayCreate(vt, len(shape), addressof(bounds))
    if not sa:
        raise MemoryError("cannot create an array of %d elements" % a.size)
    try:
        data = _abi.SAFEARRAY.from_address(sa).pvData
        if vt == VT_VARIANT:
            for i, item in enumerate(a):
                to_variant(item, VARIANT.from_address(data + i * ctypes.sizeof(VARIANT)), None)
        elif a.size:
            ctypes.memmove(data, a.ctypes.data, a.nbytes)
    except BaseException:
        _runtime.SafeArrayDestroy(sa)
        raise
    var.vt = VT_ARRAY | vt
    var.parray = sa


def to_variant(value, var, keep):
    """Fills var with value.  With keep (a list), arrays are read in place
    and keep holds what must live until the call ends; without it the
    VARIANT owns copies of everything.  Returns whether var must be cleared
    after the call."""
    if value is None:
        var.vt = VT_EMPTY
        return False
    if value is MISSING:
        var.vt = VT_ERROR
        var.scode = _abi.DISP_E_PARAMNOTFOUND
        return False
    t = type(value)
    if t is float:
        var.vt = VT_R8
        var.dblVal = value
        return False
    if t is bool or isinstance(value, np.bool_):
        var.vt = VT_BOOL
        var.boolVal = -1 if value else 0
        return False
    if t is int or isinstance(value, np.integer):
        value = int(value)
        if -0x80000000 <= value <= 0x7FFFFFFF:
            var.vt = VT_I4
            var.lVal = value
        elif -(1 << 63) <= value < (1 << 63):
            var.vt = VT_I8
            var.llVal = value
        else:
            raise OverflowError("%d does not fit in 64 bits" % value)
        return False
    if t is str:
        var.bstrVal = _runtime.str_to_bstr(value)
        var.vt = VT_BSTR
        return True
    if isinstance(value, str):  # np.str_ and other subclasses
        var.bstrVal = _runtime.str_to_bstr(str(value))
        var.vt = VT_BSTR
        return True
    if isinstance(value, (float, np.floating)):
        var.vt = VT_R8
        var.dblVal = float(value)
        return False
    if isinstance(value, (datetime.datetime, datetime.date)):
        var.vt = VT_DATE
        var.date = date_to_ole(value)
        return False
    pointer = getattr(value, "_as_parameter_", None)
    if pointer is not None and hasattr(value, "_interface_vt"):
        _abi.add_ref(pointer)
        var.vt = value._interface_vt
        var.pdispVal = pointer
        return True
    if isinstance(value, (list, tuple, np.ndarray)):
        if keep is not None:
            numeric = _numeric_array(value)
            if numeric is not None:
                _put_static_array(var, numeric[0], numeric[1], keep)
                return False
        _put_owned_array(var, value)
        return True
    if isinstance(value, decimal.Decimal):
        var.vt = VT_R8
        var.dblVal = float(value)
        return False
    raise TypeError("cannot pass a %s to the library" % t.__name__)


class StaticVector(ctypes.Structure):
    """A one-dimensional array descriptor in Python memory, marked static so
    that clearing a VARIANT that holds it frees nothing."""

    _fields_ = [
        ("unused", ctypes.c_uint32),
        ("vartype", ctypes.c_uint32),
        ("array", _abi.SAFEARRAY),
        ("bound", _abi.SAFEARRAYBOUND),
    ]

    def __init__(self):
        super().__init__()
        self.vartype = VT_R8
        a = self.array
        a.cDims = 1
        a.fFeatures = _abi.FADF_STATIC | _abi.FADF_FIXEDSIZE | _abi.FADF_HAVEVARTYPE
        a.cbElements = 8
        self.address = addressof(a)
        # The fields written for every call, kept to spare ctypes a lookup.
        self.sa = a
        self.data = c_void_p.from_address(self.address + _abi.SAFEARRAY.pvData.offset)
        self.bound_ = self.bound
        self.length = 0  # bound's element count
        # Whether the VARIANT of this argument slot holds this descriptor.
        self.in_place = False
        # Elements copied here from a list or tuple.
        self.scratch = (c_double * 32)()
        self.scratch_address = addressof(self.scratch)
        self.scratch_views = [(c_double * n).from_address(self.scratch_address)
                              for n in range(33)]


_ndarray = np.ndarray
_float64 = np.dtype(np.float64)
_VT_ARRAY_R8 = VT_ARRAY | VT_R8
_from_buffer = ctypes.c_char.from_buffer


def to_argument(value, var, vector, keep):
    """Fills var with value as one argument of a call, reading a
    one-dimensional array of doubles in place through vector (a
    StaticVector); keep receives what must live until the call ends.
    Returns whether var must be cleared after the call."""
    t = type(value)
    if t is _ndarray:
        if value.dtype is _float64 and value.ndim == 1 and value.size:
            try:
                data = _from_buffer(value)
            except (TypeError, ValueError):  # read-only or not contiguous
                data = None
            if data is not None:
                keep.append(data)
                vector.sa.pvData = addressof(data)
                vector.bound_.cElements = vector.length = value.size
                var.vt = _VT_ARRAY_R8
                var.parray = vector.address
                return False
    elif t is list or t is tuple:
        n = len(value)
        if 0 < n <= 32:
            try:
                vector.scratch_views[n][:] = value
            except TypeError:
                pass  # not all numbers
            else:
                vector.sa.pvData = vector.scratch_address
                vector.bound_.cElements = vector.length = n
                var.vt = _VT_ARRAY_R8
                var.parray = vector.address
                return False
    return to_variant(value, var, keep)


# ---- VARIANT to Python ----------------------------------------------------------


def _array_shape(sa):
    dims = sa.cDims
    bounds = (_abi.SAFEARRAYBOUND * dims).from_address(
        addressof(sa) + _abi.SAFEARRAY_BOUNDS_OFFSET
    )
    return tuple(bounds[i].cElements for i in range(dims - 1, -1, -1))


def _from_array(vt, address):
    if not address:
        return None
    sa = _abi.SAFEARRAY.from_address(address)
    shape = _array_shape(sa)
    count = 1
    for n in shape:
        count *= n
    dtype = _VT_NUMPY.get(vt)
    if dtype is not None:
        out = np.empty(count, dtype=dtype)
        if count:
            ctypes.memmove(out.ctypes.data, sa.pvData, count * dtype.itemsize)
        return out.reshape(shape, order="F") if len(shape) > 1 else out
    if vt == VT_BOOL:
        raw = (c_int16 * count).from_address(sa.pvData) if count else ()
        out = np.array([x != 0 for x in raw], dtype=bool)
        return out.reshape(shape, order="F") if len(shape) > 1 else out
    if vt in (VT_BSTR, VT_VARIANT, VT_DISPATCH, VT_UNKNOWN):
        size = sa.cbElements
        items = []
        for i in range(count):
            at = sa.pvData + i * size
            if vt == VT_VARIANT:
                items.append(from_variant(VARIANT.from_address(at)))
            elif vt == VT_BSTR:
                items.append(_runtime.bstr_to_str(c_void_p.from_address(at).value))
            else:
                p = c_void_p.from_address(at).value
                if p:
                    _abi.add_ref(p)
                items.append((wrap_dispatch if vt == VT_DISPATCH else wrap_unknown)(p))
        if len(shape) > 1:
            return np.array(items, dtype=object).reshape(shape, order="F").tolist()
        return items
    raise TypeError("the library returned an array of variant type %d" % vt)


def _decimal(address):
    raw = ctypes.string_at(address, 16)
    scale, sign = raw[2], raw[3]
    hi = int.from_bytes(raw[4:8], "little")
    lo = int.from_bytes(raw[8:16], "little")
    number = decimal.Decimal((hi << 64) | lo).scaleb(-scale)
    return -number if sign & 0x80 else number


def _dereference(var):
    """A VARIANT with the value a by-reference VARIANT points at (not owned)."""
    vt = var.vt & ~VT_BYREF
    if vt == VT_VARIANT:
        return VARIANT.from_address(var.byref)
    out = VARIANT()
    out.vt = vt
    size = 8 if vt & VT_ARRAY or vt in (VT_R8, VT_DATE, VT_I8, VT_UI8, VT_CY, VT_BSTR,
                                        VT_DISPATCH, VT_UNKNOWN) else 4
    if vt in (VT_I2, VT_UI2, VT_BOOL):
        size = 2
    elif vt in (VT_I1, VT_UI1):
        size = 1
    ctypes.memmove(addressof(out) + 8, var.byref, size)
    return out


class _Vector(ctypes.Structure):
    _fields_ = [
        ("cDims", ctypes.c_uint16),
        ("fFeatures", ctypes.c_uint16),
        ("cbElements", ctypes.c_uint32),
        ("cLocks", ctypes.c_uint32),
        ("pvData", c_void_p),
        ("cElements", ctypes.c_uint32),
        ("lLbound", ctypes.c_int32),
    ]


def doubles(address):
    """A copy of the one-dimensional array of doubles whose descriptor is at
    address, or None when it has more dimensions."""
    sa = _Vector.from_address(address)
    if sa.cDims != 1:
        return None
    out = np.empty(sa.cElements)
    if out.size:
        ctypes.memmove(addressof(_from_buffer(out)), sa.pvData, out.nbytes)
    return out


def from_variant(var):
    """The Python value of var, which keeps what it owns (a reference taken
    from it is a new one)."""
    vt = var.vt
    if vt == VT_R8:
        return var.dblVal
    if vt == _VT_ARRAY_R8 and var.parray:
        out = doubles(var.parray)
        if out is not None:
            return out
    if vt & VT_ARRAY:
        if vt & VT_BYREF:
            return _from_array(vt & VT_TYPEMASK, c_void_p.from_address(var.byref).value)
        return _from_array(vt & VT_TYPEMASK, var.parray)
    if vt == VT_BYREF | VT_DECIMAL:
        return _decimal(var.byref)
    if vt & VT_BYREF:
        return from_variant(_dereference(var))
    if vt in (VT_I4, VT_INT):
        return var.lVal
    if vt == VT_I2:
        return var.iVal
    if vt == VT_BSTR:
        return _runtime.bstr_to_str(var.bstrVal)
    if vt == VT_BOOL:
        return var.boolVal != 0
    if vt in (VT_EMPTY, VT_NULL):
        return None
    if vt == VT_DATE:
        return ole_to_date(var.date)
    if vt == VT_DISPATCH or vt == VT_UNKNOWN:
        p = var.pdispVal
        if not p:
            return None
        _abi.add_ref(p)
        return wrap_dispatch(p) if vt == VT_DISPATCH else wrap_unknown(p)
    if vt == VT_R4:
        return var.fltVal
    if vt == VT_I8:
        return var.llVal
    if vt == VT_UI8:
        return var.ullVal
    if vt in (VT_UI4, VT_UINT):
        return var.ulVal
    if vt == VT_UI2:
        return var.uiVal
    if vt == VT_UI1:
        return var.bVal
    if vt == VT_I1:
        return var.cVal
    if vt == VT_CY:
        return decimal.Decimal(var.cyVal).scaleb(-4)
    if vt == VT_DECIMAL:
        return _decimal(addressof(var))
    if vt == VT_ERROR:
        return None if var.scode == _abi.DISP_E_PARAMNOTFOUND else var.scode
    raise TypeError("the library returned a value of variant type %d" % vt)


# Results that own nothing need not be cleared.
PLAIN_TYPES = frozenset(
    (VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_ERROR, VT_BOOL,
     VT_DECIMAL, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT)
)
