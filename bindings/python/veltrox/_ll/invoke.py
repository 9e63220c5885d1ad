"""The raw call: IDispatch::Invoke of one member with Python values as its
arguments, through per-thread buffers (DISPPARAMS, arguments, result,
EXCEPINFO) that are set up once, and a one-dimensional float64 array read
in place.  Nothing here knows a member, a type or an object of any server:
callers pass the object's IDispatch (a c_void_p), its Invoke function, a
DISPID and the flags."""

import ctypes
import threading
from ctypes import addressof, c_int32, c_uint32, c_void_p

from . import abi as _abi
from . import library as _runtime
from . import variant as _variant
from .abi import EXCEPINFO, VARIANT
from .errors import failure as _failure

_MAX_ARGS = 16
_IID_NULL_ADDRESS = addressof(_abi.IID_NULL)
_LCID = ctypes.c_uint32(_abi.LCID_DEFAULT)
_VARIANT_SIZE = ctypes.sizeof(VARIANT)


class _CallBuffers:
    """The DISPPARAMS, arguments, result and EXCEPINFO of one call at a time,
    with a one-dimensional array descriptor per argument through which
    arrays of doubles are read in place."""

    def __init__(self, size=_MAX_ARGS):
        self.size = size
        self.args = (VARIANT * size)()
        self.named = (c_int32 * size)()
        self.params = _abi.DISPPARAMS()
        self.result = VARIANT()
        self.excepinfo = EXCEPINFO()
        self.argerr = c_uint32()
        args_address = addressof(self.args)
        self.args_address = args_address
        self.vars = [VARIANT.from_address(args_address + i * _VARIANT_SIZE) for i in range(size)]
        self.arrays = [_variant.StaticVector() for _ in range(size)]
        self.first = self.arrays[0]  # the descriptor of a call's only argument
        self.named_address = addressof(self.named)
        self.params_address = addressof(self.params)
        self.result_address = addressof(self.result)
        # The result's type and array pointer, read after every call.
        self.result_vt = ctypes.c_uint16.from_address(self.result_address)
        self.result_array = c_void_p.from_address(self.result_address +
                                                  VARIANT.u.offset)
        # Passed as they are to functions declared without argument types.
        self.c_params = c_void_p(self.params_address)
        self.c_result = c_void_p(self.result_address)
        self.c_excepinfo = c_void_p(addressof(self.excepinfo))
        self.c_argerr = c_void_p(addressof(self.argerr))
        # The arguments and named arguments that params describes.
        self.count = -1
        self.named_count = 0
        self.keep = []  # what the arguments read in place, for the call's duration
        self.busy = False
        # Whether params describe one positional argument, the first
        # descriptor, as the calls of _called_member with an array set them.
        self.vector_ready = False

    def ready_vector(self):
        params = self.params
        params.rgvarg = self.args_address
        params.cArgs = 1
        params.rgdispidNamedArgs = None
        params.cNamedArgs = 0
        self.count = 1
        self.named_count = 0
        var = self.vars[0]
        var.vt = _VT_ARRAY_R8
        var.parray = self.first.address
        self.first.in_place = True
        self.vector_ready = True


_local = threading.local()
_C_IID_NULL = c_void_p(_IID_NULL_ADDRESS)
_VariantClear = _runtime.VariantClearFast
_to_argument = _variant.to_argument
_from_variant = _variant.from_variant
_PLAIN_TYPES = _variant.PLAIN_TYPES
_VT_ARRAY_R8 = _abi.VT_ARRAY | _abi.VT_R8
_ndarray = _variant.np.ndarray
_float64 = _variant.np.dtype(_variant.np.float64)
_from_buffer = ctypes.c_char.from_buffer
_doubles = _variant.doubles


def _take_result(b):
    """The Python value of the result of the call just made with b, whose
    VARIANT is then cleared."""
    vt = b.result_vt.value
    if vt == _VT_ARRAY_R8:
        # A one-dimensional array of doubles, the commonest result by far.
        try:
            address = b.result_array.value
            out = _doubles(address) if address else None
            return _from_variant(b.result) if out is None else out
        finally:
            _VariantClear(b.c_result)
    try:
        return _from_variant(b.result)
    finally:
        if vt not in _PLAIN_TYPES:
            _VariantClear(b.c_result)
        b.result_vt.value = 0


def invoke(c_object, function, memid, flags, args, named=()):
    """Calls member memid of the object whose IDispatch is c_object (a
    c_void_p) through its Invoke function, with the positional args and the
    named (DISPID, value) pairs; returns the result's Python value."""
    b = getattr(_local, "buffers", None)
    count = len(args) + len(named)
    if b is None or b.busy or count > b.size:
        # The first call of this thread, a call made while converting another
        # call's values, or one with many arguments.
        b = _CallBuffers(max(count, _MAX_ARGS))
        if getattr(_local, "buffers", None) is None:
            _local.buffers = b
    b.busy = True
    b.vector_ready = False
    keep = b.keep
    clear = None
    try:
        vars_ = b.vars
        arrays = b.arrays
        # rgvarg holds the named arguments first, then the positional ones, last first.
        slot = count
        for value in args:
            slot -= 1
            var = vars_[slot]
            # A one-dimensional array of doubles, the commonest argument by far,
            # is read in place (inlined to_argument).
            if type(value) is _ndarray and value.dtype is _float64 and value.ndim == 1:
                try:
                    data = _from_buffer(value)
                except (TypeError, ValueError):  # read-only, not contiguous or empty
                    data = None
                if data is not None:
                    keep.append(data)
                    vector = arrays[slot]
                    vector.sa.pvData = addressof(data)
                    n = value.size
                    if vector.length != n:
                        vector.bound_.cElements = vector.length = n
                    if not vector.in_place:
                        # The slot's VARIANT keeps naming the descriptor until
                        # another kind of argument takes the slot.
                        var.vt = _VT_ARRAY_R8
                        var.parray = vector.address
                        vector.in_place = True
                    continue
            arrays[slot].in_place = False
            if _to_argument(value, var, arrays[slot], keep):
                clear = clear or []
                clear.append(var)
        for dispid, value in named:
            slot -= 1
            b.named[slot] = dispid
            arrays[slot].in_place = False
            if _to_argument(value, vars_[slot], arrays[slot], keep):
                clear = clear or []
                clear.append(vars_[slot])
        if b.count != count or named or b.named_count:
            params = b.params
            params.rgvarg = b.args_address if count else None
            params.cArgs = count
            params.rgdispidNamedArgs = b.named_address if named else None
            params.cNamedArgs = len(named)
            b.count = count
            b.named_count = len(named)
        hr = function(c_object, memid, _C_IID_NULL, _LCID, flags, b.c_params, b.c_result,
                      b.c_excepinfo, b.c_argerr)
        if hr < 0:
            raise _failure(hr, b.excepinfo)
        return _take_result(b)
    finally:
        if clear:
            for var in clear:
                _runtime.VariantClear(addressof(var))
        keep.clear()
        b.busy = False


# What invoke_vector returns when the array cannot be read in place.
NOT_IN_PLACE = object()


def invoke_vector(c_object, function, memid, flags, vector):
    """invoke() of one positional argument, a one-dimensional float64 array,
    read in place: the commonest call, made with the fewest steps.
    NOT_IN_PLACE when the array cannot be read in place (read-only, not
    contiguous, empty) or the thread's buffers are in use; invoke() then
    makes the call."""
    b = getattr(_local, "buffers", None)
    if b is None or b.busy:
        return NOT_IN_PLACE
    try:
        data = _from_buffer(vector)
    except (TypeError, ValueError):  # read-only, not contiguous or empty
        return NOT_IN_PLACE
    b.busy = True
    try:
        if not b.vector_ready:
            b.ready_vector()
        descriptor = b.first
        descriptor.data.value = addressof(data)
        n = vector.size
        if descriptor.length != n:
            descriptor.bound_.cElements = descriptor.length = n
        hr = function(c_object, memid, _C_IID_NULL, _LCID, flags, b.c_params, b.c_result,
                      b.c_excepinfo, b.c_argerr)
        if hr < 0:
            raise _failure(hr, b.excepinfo)
        return _take_result(b)
    finally:
        b.busy = False


# The locale and the null interface identifier that every call passes.
LCID = _LCID
IID_NULL_ADDRESS = _IID_NULL_ADDRESS


def create(progid):
    """A new reference to the IDispatch of an object created by programmatic
    identifier from the registry, as the run time's CreateObjectFromProgID
    creates it."""
    out = c_void_p()
    hr = _runtime.CreateObjectFromProgIDUtf8(progid.encode("utf-8"),
                                             addressof(_abi.IID_IDispatch), addressof(out))
    if hr < 0 or not out.value:
        raise _failure(hr if hr < 0 else _abi.E_NOINTERFACE)
    return out.value
