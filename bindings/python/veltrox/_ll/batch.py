"""The typed C functions of a conversion library, bound once per library
file: the conversion of many samples, or of one, straight from a
calibration's IDispatch or through a prepared conversion
(<veltrox/veltrox_batch.h>), and the cause of a sensor's failed load
(<veltrox/veltrox_load.h>).

Calls that read a calibration are made with the interpreter lock held (a
PyDLL handle), as a calibration is used by one thread at a time.  A
prepared conversion is an immutable snapshot, so the conversion through it
runs without the lock (a CDLL handle), on as many threads as asked."""

import ctypes
from ctypes import byref, c_char_p, c_size_t, c_uint, c_void_p

import numpy as np

from . import abi
from . import library
from .errors import failure

_ndarray = np.ndarray
_float64 = np.dtype(np.float64)
_from_buffer = ctypes.c_char.from_buffer


class Doubles:
    """The argument type of a writable, C-contiguous float64 array passed as
    a pointer to its first element (numpy.ctypeslib.ndpointer's check, made
    cheap enough for a call per sample)."""

    @classmethod
    def from_param(cls, value):
        if type(value) is not _ndarray or value.dtype is not _float64:
            raise TypeError("a float64 array is needed, not %r" % (value,))
        return byref(_from_buffer(value))  # refuses read-only and non-contiguous arrays


class Library:
    """The typed C functions of one conversion library."""

    def __init__(self, path):
        held = ctypes.PyDLL(path)  # calls that read a calibration: the lock stays held
        free = ctypes.CDLL(path)  # the conversion through a snapshot: the lock is released
        bind = library.bind
        HRESULT = abi.HRESULT
        P = c_void_p
        # (calibration, voltages, samples, channels, out, out length, force
        # units, torque units, error record)
        self.convert_sample = bind(held, "veltrox_convert_batch", HRESULT, P, Doubles, c_size_t,
                                   c_size_t, Doubles, c_size_t, c_char_p, c_char_p, P)
        self.prepare = bind(held, "veltrox_prepare", HRESULT, P, c_char_p, c_char_p, P, P)
        # (prepared, voltages, voltage count, samples, channels, out, out
        # length, threads, error record)
        self.convert = bind(free, "veltrox_prepared_convert_rows", HRESULT, P, P, c_size_t,
                            c_size_t, c_size_t, P, c_size_t, c_uint, P)
        self.axes = bind(held, "veltrox_prepared_axes", c_size_t, P)
        self.channels = bind(held, "veltrox_prepared_channels", c_size_t, P)
        self.load_failure_cause = bind(held, "veltrox_load_failure_cause", HRESULT, P, P)
        self.load_failure_clear = bind(held, "veltrox_load_failure_clear", None, P)
        self.release = bind(held, "veltrox_prepared_release", None, P)


class LOAD_FAILURE(ctypes.Structure):
    """veltrox_load_failure."""

    _fields_ = [
        ("kind", ctypes.c_int),
        ("line", ctypes.c_long),
        ("column", ctypes.c_long),
        ("path", c_void_p),
        ("element", c_void_p),
        ("attribute", c_void_p),
        ("hasValue", ctypes.c_int),
        ("value", c_void_p),
        ("problem", c_void_p),
    ]


# The kinds of load failure, by their number in veltrox_load_failure.
LOAD_FAILURE_KINDS = ("unreadable", "malformed", "external", "content")


def load_failure_cause(pointer):
    """Why the last load of the sensor at pointer failed, as a dict (kind,
    path, line, column, element, attribute, value, problem; value None when
    the attribute is absent), or None when it did not fail or the library
    cannot tell."""
    functions = library_of(pointer)
    if functions is None:
        return None
    cause = LOAD_FAILURE()
    if functions.load_failure_cause(pointer, ctypes.addressof(cause)) != abi.S_OK:
        return None
    try:
        text = library.bstr_to_str
        kinds = LOAD_FAILURE_KINDS
        return {
            "kind": kinds[cause.kind] if 0 <= cause.kind < len(kinds) else "content",
            "path": text(cause.path),
            "line": cause.line,
            "column": cause.column,
            "element": text(cause.element),
            "attribute": text(cause.attribute),
            "value": text(cause.value) if cause.hasValue else None,
            "problem": text(cause.problem),
        }
    finally:
        functions.load_failure_clear(ctypes.addressof(cause))


_libraries = {}


def library_of(pointer):
    """The functions of the library that serves the object at pointer, or
    None when it has none."""
    path = library.library_serving(pointer)
    try:
        return _libraries[path]
    except KeyError:
        pass
    try:
        found = Library(path) if path else None
    except (OSError, AttributeError):
        found = None
    _libraries[path] = found
    return found


def raise_failure(hr, error):
    """Raises the Error of a failed call of these functions."""
    if error.bstrDescription or error.scode:
        raise failure(abi.DISP_E_EXCEPTION, error)
    raise failure(hr, error)
