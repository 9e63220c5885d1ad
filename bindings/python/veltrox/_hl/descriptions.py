"""What the package says of VELTROX's objects beyond their type information:
a description for each member whose type information has none (help() then
says what the member does), and what identifies each kind of object in its
repr (a sensor's serial number, a calibration's part number and position, a
tool transform's axis and amount, a collection's count).  The generic object
level (objects) knows none of these names; this module hands them to it."""

from .._ll import abi as _abi
from .._ll import library as _runtime
from . import objects as _objects

_MEMBERS = {
    "FTSensor": {
        "CalFilePath": "The path of the calibration file the sensor was loaded from; assigning "
                       "a path loads that file, replacing the sensor's calibrations. Empty until "
                       "a file has loaded.",
        "Version": "The library's own version as text: major, minor and revision numbers "
                   "separated by full stops.",
        "LoadScript": "Replays the set-up saved in the script file ScriptPath: its calibration "
                      "file, the chosen calibration's units, temperature compensation, bias and "
                      "tool transforms.",
        "SaveScript": "Saves the sensor's set-up (the calibration file and, for each "
                      "calibration, its units, temperature compensation, bias and tool "
                      "transforms) to the script file ScriptPath, for LoadScript.",
    },
    "Calibration": {
        "Bias": "Tares the calibration with Voltages, a reading of the unloaded sensor (one "
                "value per gauge, and the thermistor when compensation is on): ConvertToFT "
                "then subtracts it before converting.",
        "ClearBias": "Removes the bias that Bias set: ConvertToFT converts the voltages as "
                     "they are.",
        "Index": "The calibration's position in the sensor's Calibrations collection, from 1.",
        "BiasSlopes": "The temperature-compensation bias slope of gauge Index (from 0); only "
                      "on a calibration with temperature compensation.",
        "GainSlopes": "The temperature-compensation gain slope of gauge Index (from 0); only "
                      "on a calibration with temperature compensation.",
        "Thermistor": "The thermistor reading at calibration, the reference that temperature "
                      "compensation measures against; only on a calibration with temperature "
                      "compensation.",
        "AxisName": "The name of the output axis Index: its position from 1, or its name "
                    "(\"Fx\" ... \"Tz\").",
        "NumAxes": "The number of output axes (force and torque components) the calibration "
                   "converts to.",
        "AxisMaxLoad": "The rated load of the output axis Index (its position from 1, or its "
                       "name) in the calibration file's own units.",
    },
}


def _quiet(read):
    """read(), or None when the object cannot answer (a sensor not loaded)."""
    try:
        return read()
    except Exception:
        return None


def _sensor(o):
    serial = _quiet(lambda: o.Serial)
    if serial is None:
        return "(no calibration file loaded)"
    return "%s (%s)" % (serial, o.CalFilePath)


def _calibration(o):
    return "%s (calibration %d, %s and %s)" % (o.PartNumber, o.Index, o.ForceUnits,
                                                o.TorqueUnits)


def _collection(o):
    return "of %d" % int(o.Count)


def _transform(o):
    return "%s=%r %s" % (o.Axis, o.Value, o.Units)


_IDENTITIES = {
    "FTSensor": _sensor,
    "Calibrations": _collection,
    "Calibration": _calibration,
    "ToolTransforms": _collection,
    "ToolTransform": _transform,
}


def _register():
    server = _runtime.server()
    for interface, members in _MEMBERS.items():
        iid = _abi.GUID.in_dll(server, "IID_VELTROX_" + interface)
        for name, text in members.items():
            _objects.describe(iid, name, text)
    for interface, function in _IDENTITIES.items():
        _objects.identify(_abi.GUID.in_dll(server, "IID_VELTROX_" + interface), function)


_register()
