"""The run time's exported C helpers, loaded from the library folder of the
installation this package belongs to (named, relative to this file, in
_location.py, which the installation writes).  They are called with the
interpreter lock held (PyDLL), as the objects they touch are used by one
thread at a time."""

import ctypes
import os
from ctypes import c_char_p, c_int32, c_uint16, c_uint32, c_void_p

from . import _abi
from . import _location


def _library_folder():
    folder = _location.LIBRARY_FOLDER
    if not os.path.isabs(folder):
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), folder)
    return os.path.normpath(folder)


LIBRARY_FOLDER = _library_folder()
RUNTIME_PATH = os.path.join(LIBRARY_FOLDER, _location.RUNTIME_LIBRARY)
# The conversion library installed with this package.
SERVER_PATH = os.path.join(LIBRARY_FOLDER, _location.SERVER_LIBRARY)

runtime = ctypes.PyDLL(RUNTIME_PATH)


def _function(name, restype, *argtypes):
    f = getattr(runtime, name)
    f.restype = restype
    f.argtypes = argtypes
    return f


HRESULT = c_int32

SysAllocStringLen = _function("SysAllocStringLen", c_void_p, c_char_p, c_uint32)
SysStringLen = _function("SysStringLen", c_uint32, c_void_p)
SysFreeString = _function("SysFreeString", None, c_void_p)
VariantClear = _function("VariantClear", HRESULT, c_void_p)
SafeArrayCreate = _function("SafeArrayCreate", c_void_p, c_uint16, c_uint32, c_void_p)
SafeArrayDestroy = _function("SafeArrayDestroy", HRESULT, c_void_p)
# The same without argument types, for a ready c_void_p: the fastest call ctypes makes.
VariantClearFast = ctypes.PYFUNCTYPE(HRESULT)(ctypes.cast(VariantClear, c_void_p).value)
CreateObjectFromProgIDUtf8 = _function(
    "CreateObjectFromProgIDUtf8", HRESULT, c_char_p, c_void_p, c_void_p
)
_AutomationErrorMessage = _function("AutomationErrorMessage", c_char_p, c_int32)


def message(hr):
    """The run time's message for the failure code hr."""
    text = _AutomationErrorMessage(hr)
    if text is None:
        return "Call failed (0x%08X)." % (hr & 0xFFFFFFFF)
    return text.decode("utf-8")

_libc = ctypes.CDLL(None)
_dladdr = _libc.dladdr
_dladdr.restype = ctypes.c_int
_dladdr.argtypes = (c_void_p, ctypes.POINTER(_abi.DL_INFO))


def library_serving(pointer):
    """The path of the shared library that defines the class of the object at
    pointer (the one holding its function table), or None."""
    info = _abi.DL_INFO()
    if not _dladdr(_abi.vtable(pointer), ctypes.byref(info)) or not info.dli_fname:
        return None
    return os.fsdecode(info.dli_fname)


def bstr_to_str(bstr):
    """The text of a BSTR (None is the empty string)."""
    if not bstr:
        return ""
    n = SysStringLen(bstr)
    return ctypes.string_at(bstr, 2 * n).decode("utf-16-le", "surrogatepass")


def str_to_bstr(text):
    """A new BSTR holding text; the caller frees it."""
    data = text.encode("utf-16-le", "surrogatepass")
    bstr = SysAllocStringLen(data, len(data) // 2)
    if not bstr:
        raise MemoryError("cannot allocate a string of %d characters" % len(text))
    return bstr
