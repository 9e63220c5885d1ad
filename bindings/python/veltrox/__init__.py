"""VELTROX from Python: the library's objects, late bound.

    import veltrox
    sensor = veltrox.FTSensor("ft-sensor-6axis.xml")   # no registry needed
    cal = sensor.Calibrations[1]
    cal.Bias(unloaded)
    ft = cal.ConvertToFT(volts)                   # one sample
    many = veltrox.convert_batch(cal, samples)    # N x channels -> N x axes

veltrox.Dispatch("VELTROX.FTSensor") creates a registered server's object by
programmatic identifier.  Every member is reached by name through the
object's own dispatch interface, described (help(), inspect.signature, dir())
by its type information; failures raise veltrox.Error with number, source,
description and help_context.

The package has two levels, as h5py has: _ll, the low level (loading the
libraries, binding their C functions, the raw IDispatch::Invoke with Python
values, the batch functions), which knows no object model; and _hl, the
object level (type information, objects, collections, conversion), which
reaches the libraries only through _ll."""

from ._hl import descriptions as _descriptions  # noqa: F401 (registers)
from ._hl.conversion import convert_batch
from ._hl.create import Dispatch, FTSensor
from ._hl.objects import Enumerator, Object, Unknown
from ._ll.errors import Error
from ._location import VERSION as __version__

__all__ = ["Dispatch", "Enumerator", "Error", "FTSensor", "Object", "Unknown", "convert_batch"]
