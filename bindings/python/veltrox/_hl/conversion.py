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
from .._ll import errors as _errors
from .._ll import library as _runtime
from . import columns as _columns_rule
from . import objects as _objects
from .objects import Object

_ndarray = np.ndarray
_float64 = np.dtype(np.float64)
_empty = np.empty
_NO_ARGUMENT = object()
_library = _batch.library_of
_raise = _batch.raise_failure
_ERR_BAD_VOLTAGES = 0x8004020C - (1 << 32)


def _units(name):
    if name is None:
        return None
    if not isinstance(name, str):
        raise TypeError("units are given by name, not as %s" % type(name).__name__)
    return name.encode("utf-8")


def _pandas_kind(value):
    """"frame" or "series" when value is a pandas DataFrame or Series, else
    None (pandas is not imported for it)."""
    pandas = sys.modules.get("pandas")
    if pandas is not None:
        if isinstance(value, pandas.DataFrame):
            return "frame"
        if isinstance(value, pandas.Series):
            return "series"
    return None


def _named_values(value, kind):
    """The voltages of a DataFrame or Series, mapped by the names of its
    columns (its index for a Series): (float64 values in the order of the
    gauges, the thermistor last; the time column or value, or None)."""
    labels = value.columns if kind == "frame" else value.index
    found = _columns_rule.layout(labels)
    if kind == "frame":
        if found is None:
            return value.to_numpy(dtype=np.float64), None
        values = value.iloc[:, found.values].to_numpy(dtype=np.float64)
        return values, (value.iloc[:, found.time] if found.time is not None else None)
    if found is None:
        return value.to_numpy(dtype=np.float64), None
    values = value.iloc[found.values].to_numpy(dtype=np.float64)
    return values, (value.iloc[found.time] if found.time is not None else None)


def sample_of(value):
    """One sample for Bias or ConvertToFT: a pandas Series mapped by the
    names of its index, any other one-dimensional sequence (array.array,
    range, a NumPy array of another type) as a float64 array; lists, tuples
    and float64 arrays as they are."""
    t = type(value)
    if t is _ndarray or t is list or t is tuple:
        return value
    kind = _pandas_kind(value)
    if kind == "series":
        return _named_values(value, kind)[0]
    if kind == "frame":
        raise TypeError("one sample is a Series or a sequence of numbers, not a DataFrame "
                        "(convert_batch converts a DataFrame row by row)")
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__"):
        return value  # the library says what it makes of it
    array = np.asarray(value, dtype=np.float64)
    if array.ndim != 1:
        raise ValueError("one sample is a one-dimensional sequence of numbers, not an array of "
                         "shape %s" % (array.shape,))
    return array


def _widths(gauges, compensation):
    """The row widths a calibration takes, in words."""
    if compensation:
        return "rows of %d values expected (the gauges and the thermistor, as temperature " \
            "compensation is on)" % (gauges + 1)
    return "rows of %d or %d values expected (the gauges, or the gauges and the thermistor)" \
        % (gauges, gauges + 1)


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
    returned.

    A pandas DataFrame's columns are taken by name: g0, g1, ... the gauges
    in any order, thermistor the thermistor reading, and a first column t,
    time or timestamp (with or without a unit) the times, which lead the
    result; a column of any other name is refused (a DataFrame without
    names, its labels 0, 1, ..., is taken in order).  It gives a DataFrame
    with the same index and columns named with units ("Fx [N]").  One sample
    (a one-dimensional sequence, or a pandas Series mapped by the names of
    its index) gives one row of results (a Series for a Series).

    A C-contiguous float64 array of voltages is read in place; anything else
    is first converted to one.  A channel count the calibration does not take
    raises the library's error with the shape seen and the widths allowed as
    its detail."""
    if not isinstance(calibration, Object):
        raise TypeError("convert_batch needs a Calibration, not %s" % type(calibration).__name__)
    library = _library(calibration._as_parameter_)
    if library is None:
        raise TypeError("%r does not come from a library with batch conversion" % calibration)
    if threads is None:
        threads = 0
    elif isinstance(threads, bool) or not isinstance(threads, int) or threads < 1:
        raise ValueError("threads must be a positive number of threads, not %r" % (threads,))
    kind = _pandas_kind(voltages)
    times = None
    if kind is not None:
        samples, times = _named_values(voltages, kind)
    else:
        samples = np.asarray(voltages, dtype=np.float64)
    one = samples.ndim == 1
    if one:
        samples = samples.reshape(1, -1)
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
        hr = library.convert(prepared, samples.ctypes.data if samples.size else None,
                             samples.size, rows, channels,
                             out.ctypes.data if out.size else None, out.size, threads,
                             ctypes.addressof(error))
        if hr < 0:
            try:
                _raise(hr, error)
            except _errors.Error as failure:
                if failure.number != _ERR_BAD_VOLTAGES or "expected" not in failure.description:
                    raise
                compensation = bool(calibration.TempCompEnabled)
                gauges = library.channels(prepared) - (1 if compensation else 0)
                shape = np.shape(voltages) if kind is None else samples.shape
                detail = "%s of shape %s: %s" % (
                    "a DataFrame's values" if kind == "frame" else "array", tuple(shape),
                    _widths(gauges, compensation))
                if not one and len(shape) == 2 and shape[0] in (gauges, gauges + 1):
                    detail += "; its %d rows would fit as the values of %d samples (its " \
                        "transpose)" % (shape[0], shape[1])
                raise failure.with_detail(detail) from None
    finally:
        library.release(prepared)
    if kind is not None:
        names = _columns(calibration, axes, force_units, torque_units)
        pandas = sys.modules["pandas"]
        if kind == "series":
            return pandas.Series(out[0], index=names)
        frame = pandas.DataFrame(out, index=voltages.index, columns=names, copy=False)
        if times is not None:
            frame.insert(0, times.name, times.to_numpy())
        return frame
    return out[0] if one else out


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
        if type(v) is not _ndarray and v is not _NO_ARGUMENT:
            v = sample_of(v)
        if more or named or v is _NO_ARGUMENT:
            return _counted(generic, self, v, more, named)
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
        result = _counted(generic, self, v, (), {})
        if type(result) is _ndarray and result.size:
            if state is None:
                library = _library(self._as_parameter_)
                if library is not None:
                    object.__setattr__(self, "_state", _SampleState(library, result.size))
            else:
                state.axes = result.size
        return result

    return ConvertToFT


def _counted(generic, self, v, more, named):
    """generic(self, v, *more, **named), with a count error of the library
    given the count seen as its detail."""
    try:
        return generic(self, *(() if v is _NO_ARGUMENT else (v,)), *more, **named)
    except _errors.Error as failure:
        raise _with_count(failure, v) from None


def _with_count(failure, v):
    if failure.number != _ERR_BAD_VOLTAGES or not failure.description.endswith(
            " voltage channels expected.") or failure.detail is not None:
        return failure
    try:
        count = len(v)
    except TypeError:
        return failure
    return failure.with_detail("a sample of %d value%s given; at least %s expected (the gauges, "
                               "then the thermistor reading last)"
                               % (count, "" if count == 1 else "s",
                                  failure.description.split(" ", 1)[0]))


def _bias_binding(generic, member):
    """Bias with a pandas Series mapped by the names of its index, or any
    one-dimensional sequence."""

    @functools.wraps(generic)
    def Bias(self, v=_NO_ARGUMENT, /, *more, **named):
        if v is not _NO_ARGUMENT and type(v) is not _ndarray:
            v = sample_of(v)
        return _counted(generic, self, v, more, named)

    return Bias


def _load_binding(generic, member):
    """CalFilePath's assignment with the cause of a failed load (path, line,
    attribute, value) as the error's detail."""

    def write(self, value):
        try:
            generic.__set__(self, value)
        except _errors.Error as failure:
            cause = _batch.load_failure_cause(self._as_parameter_)
            if cause is None or failure.detail is not None:
                raise
            raise failure.with_detail(describe_cause(cause), cause) from None

    return property(generic.fget, write, doc=generic.__doc__)


# The errors that only a calibration file's load raises.
_LOAD_ERRORS = (0x80040202 - (1 << 32), 0x80040203 - (1 << 32))


def _script_binding(generic, member):
    """LoadScript with the cause of a failed load of the calibration file the
    script names as the error's detail: a cause that the call left behind
    (one other than before it, or with an error only a load raises)."""

    @functools.wraps(generic)
    def LoadScript(self, *args, **named):
        before = _batch.load_failure_cause(self._as_parameter_)
        try:
            return generic(self, *args, **named)
        except _errors.Error as failure:
            cause = _batch.load_failure_cause(self._as_parameter_)
            if cause is None or failure.detail is not None or (
                    cause == before and failure.number not in _LOAD_ERRORS):
                raise
            raise failure.with_detail(describe_cause(cause), cause) from None

    return LoadScript


def describe_cause(cause):
    """The cause of a failed load in the words the command prints it:
    "path:line[:column]: element/@attribute "value": problem"."""
    text = cause["path"]
    if cause["line"] > 0:
        text += ":%d" % cause["line"]
        if cause["column"] > 0:
            text += ":%d" % cause["column"]
    text += ": "
    if cause["element"]:
        text += cause["element"]
        if cause["attribute"]:
            text += "/@" + cause["attribute"]
            if cause["value"] is not None:
                text += ' "%s"' % cause["value"]
        text += ": "
    return text + cause["problem"]


def _register():
    server = _runtime.server()
    calibration = _abi.GUID.in_dll(server, "IID_VELTROX_Calibration")
    _objects.specialise(calibration, "ConvertToFT", _sample_binding)
    _objects.specialise(calibration, "Bias", _bias_binding)
    sensor = _abi.GUID.in_dll(server, "IID_VELTROX_FTSensor")
    _objects.specialise(sensor, "CalFilePath", _load_binding)
    _objects.specialise(sensor, "LoadScript", _script_binding)


_register()

__all__ = ["convert_batch"]
