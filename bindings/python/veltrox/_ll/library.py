"""Loading the libraries and binding their C functions: the run time's
exported helpers and the conversion library installed with this package,
both from the library folder of the installation this package belongs to
(named, relative to the package, in _location.py, which the installation
writes).  bind() is the one way the package declares a C function.  The run
time's helpers are called with the interpreter lock held (PyDLL), as the
objects they touch are used by one thread at a time."""

import ctypes
import os
from ctypes import c_char_p, c_int32, c_uint16, c_uint32, c_void_p

from .. import _location
from . import abi


def _library_folder():
    folder = _location.LIBRARY_FOLDER
    if not os.path.isabs(folder):
        package = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        folder = os.path.join(package, folder)
    return os.path.normpath(folder)


LIBRARY_FOLDER = _library_folder()
RUNTIME_PATH = os.path.join(LIBRARY_FOLDER, _location.RUNTIME_LIBRARY)
# The conversion library installed with this package.
SERVER_PATH = os.path.join(LIBRARY_FOLDER, _location.SERVER_LIBRARY)



def bind(handle, name, restype, *argtypes):
    """The C function name of the loaded library handle, declared with its
    result and argument types."""
    f = getattr(handle, name)
    f.restype = restype
    f.argtypes = argtypes
    return f


runtime = ctypes.PyDLL(RUNTIME_PATH)


def _function(name, restype, *argtypes):
    return bind(runtime, name, restype, *argtypes)


HRESULT = abi.HRESULT
_server = None


def server():
    """The conversion library installed with this package (its class factory
    entry point declared), loaded once."""
    global _server
    if _server is None:
        handle = ctypes.PyDLL(SERVER_PATH)
        bind(handle, "DllGetClassObject", HRESULT, c_void_p, c_void_p, c_void_p)
        _server = handle
    return _server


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
_dladdr.argtypes = (c_void_p, ctypes.POINTER(abi.DL_INFO))


def library_serving(pointer):
    """The path of the shared library that defines the class of the object at
    pointer (the one holding its function table), or None."""
    info = abi.DL_INFO()
    if not _dladdr(abi.vtable(pointer), ctypes.byref(info)) or not info.dli_fname:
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
