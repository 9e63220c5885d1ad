"""VELTROX from Python: the library's objects, late bound.

    import veltrox
    sensor = veltrox.Dispatch("VELTROX.FTSensor")
    sensor.CalFilePath = "ft-sensor-6axis.xml"
    cal = sensor.Calibrations[1]
    cal.Bias(unloaded)
    ft = cal.ConvertToFT(volts)                   # one sample
    many = veltrox.convert_batch(cal, samples)    # N x channels -> N x axes

Every member is reached by name through the object's own dispatch interface;
failures raise veltrox.Error with number, source, description and
help_context."""

from ._batch import convert_batch
from ._dispatch import Dispatch, Enumerator, Error, Object, Unknown
from ._location import VERSION as __version__

__all__ = ["Dispatch", "Enumerator", "Error", "Object", "Unknown", "convert_batch"]
