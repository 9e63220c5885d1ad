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
