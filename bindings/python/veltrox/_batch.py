"""Many samples converted in one call of the library's C batch function."""

import ctypes
from ctypes import c_char_p, c_size_t, c_void_p

import numpy as np

from . import _abi
from . import _runtime
from ._dispatch import Object, _failure

_functions = {}


def _batch_function(calibration):
    """veltrox_convert_batch of the library that made calibration."""
    path = _runtime.library_serving(calibration._as_parameter_)
    if path not in _functions:
        function = None
        if path:
            try:
                function = ctypes.CDLL(path).veltrox_convert_batch
            except (OSError, AttributeError):
                function = None
        if function is not None:
            function.restype = ctypes.c_int32
            function.argtypes = (c_void_p, c_void_p, c_size_t, c_size_t, c_void_p, c_size_t,
                                 c_char_p, c_char_p, c_void_p)
        _functions[path] = function
    return _functions[path]


def _units(name):
    return None if name is None else name.encode("utf-8")


def convert_batch(calibration, voltages, force_units=None, torque_units=None):
    """Converts an N x channels array of voltages (one sample per row) into a
    new N x axes array of forces and torques, exactly as ConvertToFT converts
    each row, in force_units and torque_units (None: the calibration's own).

    A C-contiguous float64 array is read in place; anything else is first
    converted to one.  A wrong channel count raises the library's error."""
    if not isinstance(calibration, Object):
        raise TypeError("convert_batch needs a Calibration, not %s" % type(calibration).__name__)
    function = _batch_function(calibration)
    if function is None:
        raise TypeError("%r does not come from a library with batch conversion" % calibration)
    samples = np.asarray(voltages, dtype=np.float64)
    if samples.ndim != 2:
        raise ValueError("voltages must be an N x channels array, not %d-dimensional"
                         % samples.ndim)
    if not samples.flags.c_contiguous:
        samples = np.ascontiguousarray(samples)
    rows, channels = samples.shape
    try:
        axes = int(calibration.NumAxes)
    except AttributeError:
        raise TypeError("convert_batch needs a Calibration, not %r" % calibration) from None
    out = np.empty((rows, axes), dtype=np.float64)
    error = _abi.EXCEPINFO()
    hr = function(calibration._as_parameter_, samples.ctypes.data if samples.size else None,
                  rows, channels, out.ctypes.data if out.size else None, out.size,
                  _units(force_units), _units(torque_units), ctypes.addressof(error))
    if hr < 0:
        if error.bstrDescription or error.scode:
            raise _failure(_abi.DISP_E_EXCEPTION, error)
        raise _failure(hr, error)
    return out


__all__ = ["convert_batch"]
