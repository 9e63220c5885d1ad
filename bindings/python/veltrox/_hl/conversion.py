"""Conversion of many samples, and of one, through the batch functions of
the library that made a calibration (bound by the low level, _ll.batch):
convert_batch, and the binding of ConvertToFT that takes one float64 array
through them."""

import ctypes
import functools
import sys
from ctypes import c_void_p

import numpy as np

from .._ll import abi as _abi
from .._ll import batch as _batch
from .._ll import library as _runtime
from . import objects as _objects
from .objects import Object

_ndarray = np.ndarray
_float64 = np.dtype(np.float64)
_empty = np.empty
_NO_ARGUMENT = object()
_library = _batch.library_of
_raise = _batch.raise_failure


def _units(name):
    if name is None:
        return None
    if not isinstance(name, str):
        raise TypeError("units are given by name, not as %s" % type(name).__name__)
    return name.encode("utf-8")


def _frame_type(value):
    """pandas.DataFrame when value is one (pandas is not imported for it)."""
    pandas = sys.modules.get("pandas")
    if pandas is not None and isinstance(value, pandas.DataFrame):
        return pandas.DataFrame
    return None


def _columns(calibration, axes, force_units, torque_units):
    """Column names with units ("Fx [N]"): a force axis (its name starting
    with F, as the library scales it) in the force units, the others in the
    torque units."""
    force = force_units or calibration.ForceUnits
    torque = torque_units or calibration.TorqueUnits
    names = [calibration.AxisName(i + 1) for i in range(axes)]
    return ["%s [%s]" % (n, force if n.startswith("F") else torque) for n in names]


def _checked_out(out, rows, axes, samples):
    if not isinstance(out, np.ndarray):
        if isinstance(out, str):
            raise TypeError("out must be an array; units are given as force_units= and "
                            "torque_units=")
        raise TypeError("out must be a NumPy array, not %s" % type(out).__name__)
    if out.dtype != np.float64 or out.shape != (rows, axes):
        raise ValueError("out must be a float64 array of shape (%d, %d), not %s of shape %s"
                         % (rows, axes, out.dtype, out.shape))
    if not out.flags.c_contiguous or not out.flags.writeable:
        raise ValueError("out must be a writable, C-contiguous array")
    if np.may_share_memory(out, samples):
        raise ValueError("out must not share memory with the voltages")
    return out


def convert_batch(calibration, voltages, out=None, threads=None, *, force_units=None,
                  torque_units=None):
    """Converts an N x channels array of voltages (one sample per row) into
    N x axes forces and torques, each row exactly as ConvertToFT converts it,
    in force_units and torque_units (None: the calibration's own).

    The calibration's conversion is prepared once (its bias, temperature
    compensation and tool transforms as they are now) and the rows are
    converted through it on `threads` threads (None: one per hardware
    thread; small batches use fewer), without the interpreter lock.

    out, when given, receives the results: a writable, C-contiguous float64
    array of shape (N, axes) that does not share memory with voltages; it is
    returned.  A pandas DataFrame of voltages gives a DataFrame with the same
    index and columns named with units ("Fx [N]").

    A C-contiguous float64 array of voltages is read in place; anything else
    is first converted to one.  A channel count the calibration does not take
    raises the library's error."""
    if not isinstance(calibration, Object):
        raise TypeError("convert_batch needs a Calibration, not %s" % type(calibration).__name__)
    library = _library(calibration._as_parameter_)
    if library is None:
        raise TypeError("%r does not come from a library with batch conversion" % calibration)
    if threads is None:
        threads = 0
    elif isinstance(threads, bool) or not isinstance(threads, int) or threads < 1:
        raise ValueError("threads must be a positive number of threads, not %r" % (threads,))
    frame = _frame_type(voltages)
    samples = np.asarray(voltages.to_numpy(dtype=np.float64) if frame else voltages,
                         dtype=np.float64)
    if samples.ndim != 2:
        raise ValueError("voltages must be an N x channels array, not %d-dimensional"
                         % samples.ndim)
    if not samples.flags.c_contiguous:
        samples = np.ascontiguousarray(samples)
    rows, channels = samples.shape
    force, torque = _units(force_units), _units(torque_units)

    prepared = c_void_p()
    error = _abi.EXCEPINFO()
    hr = library.prepare(calibration._as_parameter_, force, torque, ctypes.addressof(prepared),
                         ctypes.addressof(error))
    if hr < 0:
        if hr == _abi.E_NOINTERFACE:
            raise TypeError("convert_batch needs a Calibration, not %r" % calibration)
        _raise(hr, error)
    try:
        axes = library.axes(prepared)
        if out is None:
            out = np.empty((rows, axes))
        else:
            out = _checked_out(out, rows, axes, samples)
        hr = library.convert(prepared, samples.ctypes.data if samples.size else None, rows,
                             channels, out.ctypes.data if out.size else None, out.size, threads,
                             ctypes.addressof(error))
        if hr < 0:
            _raise(hr, error)
    finally:
        library.release(prepared)
    if frame:
        return frame(out, index=voltages.index,
                     columns=_columns(calibration, axes, force_units, torque_units), copy=False)
    return out


# ---- ConvertToFT of one array of doubles ------------------------------------------


class _SampleState:
    """What the per-sample binding keeps about one calibration: its
    library's functions and the length of its results."""

    __slots__ = ("library", "axes")

    def __init__(self, library, axes):
        self.library = library
        self.axes = axes


def _sample_binding(generic, member):
    """ConvertToFT with one float64 array and no units goes through the
    library's batch conversion of that one sample, which converts it bit for
    bit as ConvertToFT does, once a call through Invoke has told the length
    of the calibration's results.  Any failure is made again through Invoke,
    which raises the error with all its fields."""

    @functools.wraps(generic)
    def ConvertToFT(self, v=_NO_ARGUMENT, /, *more, **named):
        if more or named or v is _NO_ARGUMENT:
            return generic(self, *(() if v is _NO_ARGUMENT else (v,)), *more, **named)
        state = self._state
        if state is not None and type(v) is _ndarray and v.dtype is _float64 and v.ndim == 1 \
                and v.size:
            out = _empty(state.axes)
            try:
                if state.library.convert_sample(self._c, v, 1, v.size, out, state.axes, None,
                                                None, None) == 0:
                    return out
            except ctypes.ArgumentError:
                pass  # read-only or not contiguous: Invoke reads a copy
        result = generic(self, v)
        if type(result) is _ndarray and result.size:
            if state is None:
                library = _library(self._as_parameter_)
                if library is not None:
                    object.__setattr__(self, "_state", _SampleState(library, result.size))
            else:
                state.axes = result.size
        return result

    return ConvertToFT


def _register():
    iid = _abi.GUID.in_dll(_runtime.server(), "IID_VELTROX_Calibration")
    _objects.specialise(iid, "ConvertToFT", _sample_binding)


_register()

__all__ = ["convert_batch"]
