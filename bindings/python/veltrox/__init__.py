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
description and help_context."""

from ._conversion import convert_batch
from ._create import Dispatch, FTSensor
from ._dispatch import Enumerator, Error, Object, Unknown
from ._location import VERSION as __version__

__all__ = ["Dispatch", "Enumerator", "Error", "FTSensor", "Object", "Unknown", "convert_batch"]
