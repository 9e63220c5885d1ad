"""The objects explain themselves from their type information before any
member is used: docstrings, signatures and dir()."""

import inspect
import pydoc

import veltrox
from conftest import CALIBRATIONS


def fresh_calibration():
    return veltrox.FTSensor(CALIBRATIONS / "ft-sensor-6axis.xml").Calibrations[1]


def test_signatures_name_the_parameters_and_the_optional_ones():
    cal = fresh_calibration()
    signature = inspect.signature(cal.ConvertToFT)
    assert list(signature.parameters) == ["Voltages", "ForceUnits", "TorqueUnits"]
    assert signature.parameters["Voltages"].default is inspect.Parameter.empty
    assert signature.parameters["ForceUnits"].default is None
    assert signature.parameters["ForceUnits"].annotation is str
    assert list(inspect.signature(cal.AxisName).parameters) == ["Index"]
    assert list(inspect.signature(cal.ClearBias).parameters) == []


def test_docstrings_are_the_help_strings():
    cal = fresh_calibration()
    assert cal.ConvertToFT.__doc__.startswith(
        "Converts an array of raw gage readings into calibrated force/torque output.")
    assert type(cal).ForceUnits.__doc__.startswith(
        "Returns/sets the output force units of the transducer for this calibration.")
    assert type(cal).__doc__.startswith("This class represents a transducer calibration.")


def test_help_lists_the_members_with_their_text():
    text = pydoc.render_doc(fresh_calibration(), renderer=pydoc.plaintext)
    assert "ConvertToFT(self, Voltages, ForceUnits: str = None, TorqueUnits: str = None)" in text
    assert "Returns a variant array containing a working calibration matrix." in text
    assert "NumAxes" in text


def test_dir_lists_the_members_and_not_the_hidden_ones():
    sensor = veltrox.FTSensor()
    names = dir(sensor)
    for name in ("CalFilePath", "Calibrations", "LoadScript", "Serial"):
        assert name in names
    collection = veltrox.FTSensor(CALIBRATIONS / "ft-sensor-6axis.xml").Calibrations
    assert "Count" in dir(collection) and "NewEnum" not in dir(collection)


def test_optional_parameters_left_out_as_none_or_by_name():
    cal = fresh_calibration()
    v = [0.013, -0.068, 0.068, -0.039, 0.04, 0.011]
    nmm = cal.ConvertToFT(v, "N", "Nmm")
    assert cal.ConvertToFT(v, None, "Nmm").tobytes() == nmm.tobytes()
    assert cal.ConvertToFT(v, TorqueUnits="Nmm").tobytes() == nmm.tobytes()
    assert cal.ConvertToFT(v, None, None).tobytes() == cal.ConvertToFT(v).tobytes()


def test_the_installed_stubs_describe_the_classes():
    import pathlib
    package = pathlib.Path(veltrox.__file__).parent
    assert (package / "py.typed").exists()
    stubs = (package / "__init__.pyi").read_text(encoding="utf-8")
    compile(stubs, "__init__.pyi", "exec")
    assert "class _Calibration(Object):" in stubs
    assert ("def ConvertToFT(self, Voltages: Any, ForceUnits: str | None = None, "
            "TorqueUnits: str | None = None) -> Any:") in stubs
    assert "def FTSensor(path: str | os.PathLike[str] | None = None) -> _FTSensor:" in stubs
    assert "def Calibrations(self) -> _Calibrations:" in stubs


def every_object():
    sensor = veltrox.FTSensor(CALIBRATIONS / "ft-sensor-two-calibrations.xml")
    cal = sensor.Calibrations[2]
    transforms = cal.ToolTransforms
    transform = transforms.Add("Dz", 25.5, "mm")
    return sensor, sensor.Calibrations, cal, transforms, transform


def test_every_member_says_what_it_does():
    # Members whose type information has no help string are described by
    # the package; those that have one keep it first.
    for obj in every_object():
        cls = type(obj)
        for name in dir(obj):
            if name.startswith("_") or name not in cls.__dict__:
                continue
            doc = cls.__dict__[name].__doc__ or ""
            assert doc.strip(), "%s.%s has no docstring" % (cls.__name__, name)
            assert "(The type information gives no description.)" not in doc, \
                "%s.%s is undescribed" % (cls.__name__, name)


def test_the_package_describes_only_what_the_type_information_leaves_out():
    sensor, _, cal, _, _ = every_object()
    cls = type(cal)
    assert cls.Bias.__doc__.startswith("Tares the calibration with Voltages")
    assert cls.NumAxes.__doc__.startswith("The number of output axes")
    assert type(sensor).Version.__doc__.startswith("The library's own version")
    # A help string of the type information is never replaced.
    assert cls.GetMatrix.__doc__.startswith(
        "Returns a variant array containing a working calibration matrix.")
    assert type(sensor).Serial.__doc__.startswith(
        "Returns a string containing the serial number of the transducer.")


def test_repr_says_which_object_it_is():
    sensor, calibrations, cal, transforms, transform = every_object()
    path = str(CALIBRATIONS / "ft-sensor-two-calibrations.xml")
    cases = [
        (sensor, "_FTSensor %s (%s)" % (sensor.Serial, sensor.CalFilePath)),
        (calibrations, "_Calibrations of 2"),
        (cal, "_Calibration %s (calibration 2, %s and %s)" % (cal.PartNumber, cal.ForceUnits,
                                                             cal.TorqueUnits)),
        (transforms, "_ToolTransforms of 1"),
        (transform, "_ToolTransform Dz=25.5 mm"),
    ]
    for obj, identity in cases:
        text = repr(obj)
        assert text.startswith("<veltrox.Object " + identity + " at 0x"), text
    assert path in repr(sensor) or sensor.CalFilePath in repr(sensor)
    # A sensor that has loaded nothing says so instead of failing.
    empty = veltrox.Dispatch("VELTROX.FTSensor")
    assert repr(empty).startswith("<veltrox.Object _FTSensor (no calibration file loaded) at 0x")
