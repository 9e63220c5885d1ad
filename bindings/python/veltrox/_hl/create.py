"""Creating the library's objects: FTSensor from the library installed with
this package, through the library's own class factory, and Dispatch by
programmatic identifier from the registry."""

import os
from ctypes import addressof, c_void_p

from .._ll import abi as _abi
from .._ll import library as _runtime
from .._ll.errors import Error, failure as _failure
from .objects import Object, create

# How the installed libraries are registered, for the errors of a server
# that is not.
REGISTER_HINT = ("Register the installed libraries with `veltrox register`, or create the "
                 "library's own object with veltrox.FTSensor(), which needs no registration.")

def FTSensor(path=None):
    """A new FTSensor of the library installed with this package, made by the
    library's own class factory (no registry is asked); with path (a str or
    os.PathLike), the calibration file at path is loaded into it, as
    assigning CalFilePath loads it."""
    library = _runtime.server()
    clsid = _abi.GUID.in_dll(library, "CLSID_VELTROX_FTSensor")
    factory = c_void_p()
    hr = library.DllGetClassObject(addressof(clsid), addressof(_abi.IID_IClassFactory),
                                   addressof(factory))
    if hr < 0 or not factory.value:
        raise _failure(hr if hr < 0 else _abi.E_NOINTERFACE)
    out = c_void_p()
    try:
        hr = _abi.method(factory.value, _abi.CLASSFACTORY_CREATEINSTANCE,
                         _abi.CREATEINSTANCE_PROTOTYPE)(
            factory.value, None, addressof(_abi.IID_IDispatch), addressof(out))
    finally:
        _abi.release(factory.value)
    if hr < 0 or not out.value:
        raise _failure(hr if hr < 0 else _abi.E_NOINTERFACE)
    sensor = Object(out.value)
    if path is not None:
        sensor.CalFilePath = os.fspath(path)
    return sensor


def Dispatch(progid):
    """Creates an object by programmatic identifier ("VELTROX.FTSensor") from
    the registry, as the run time's CreateObjectFromProgID does."""
    try:
        return create(progid)
    except Error as failure:
        description = "Cannot create %s: %s" % (progid, failure.description)
        if failure.number in (_abi.CO_E_CLASSSTRING, _abi.REGDB_E_CLASSNOTREG):
            description += " " + REGISTER_HINT
        raise Error(failure.number, failure.source, description, None) from None


__all__ = ["Dispatch", "FTSensor"]
