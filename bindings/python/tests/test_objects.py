"""Creation by programmatic identifier and members reached by name."""

import ctypes
import datetime
import gc

import pytest

import veltrox
from conftest import CALIBRATIONS, CO_E_CLASSSTRING, DISP_E_BADPARAMCOUNT, SOURCE


def test_creates_a_sensor_by_programmatic_identifier():
    s = veltrox.Dispatch("VELTROX.FTSensor")
    assert isinstance(s, veltrox.Object)
    assert s.Version == veltrox.__version__


@pytest.mark.parametrize("progid", ["VELTROX.NoSuchClass", "", "VELTROX"])
def test_an_unknown_identifier_raises(progid):
    with pytest.raises(veltrox.Error) as e:
        veltrox.Dispatch(progid)
    assert e.value.number == CO_E_CLASSSTRING
    assert progid in e.value.description


@pytest.mark.parametrize(
    "name, expected",
    [
        ("Serial", "FT24017"),
        ("serial", "FT24017"),
        ("SERIAL", "FT24017"),
        ("NumChannels", 7),
        ("numchannels", 7),
        ("BodyStyle", "Nexa-45"),
        ("Family", "Analog"),
    ],
)
def test_reads_properties_by_name_in_any_letter_case(sensor, name, expected):
    assert getattr(sensor, name) == expected


def test_writes_properties_by_name_in_any_letter_case(cal):
    cal.ForceUnits = "lbf"
    assert cal.ForceUnits == "lb"  # the library's own spelling
    cal.torqueunits = "Nmm"
    assert cal.TorqueUnits == "Nmm"
    cal.TempCompEnabled = False
    assert cal.TempCompEnabled is False


def test_reads_values_of_each_type(cal):
    assert cal.CalDate == datetime.datetime(2024, 3, 14)
    assert cal.Index == 1 and isinstance(cal.Index, int)
    assert cal.OutputBipolar is True
    assert isinstance(cal.OutputRange, float)
    assert cal.NumAxes == 6


@pytest.mark.parametrize("index, name", [(1, "Fx"), (2, "Fy"), (6, "Tz"), ("fz", "Fz")])
def test_a_property_with_arguments_is_read_by_calling_it(cal, index, name):
    assert cal.AxisName(index) == name
    assert cal.axisname(index) == name


def test_a_method_without_arguments_is_called(cal):
    tt = cal.ToolTransforms
    tt.Add("Dz", 25, "mm")
    assert tt.Count == 1
    assert tt.RemoveAll() is None
    assert tt.Count == 0


def test_optional_arguments_may_be_left_out_or_named(cal):
    v = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6]
    base = cal.ConvertToFT(v)
    in_nmm = cal.ConvertToFT(v, "", "Nmm")
    assert list(cal.ConvertToFT(v, TorqueUnits="Nmm")) == list(in_nmm)
    assert list(cal.ConvertToFT(v, torqueunits="Nmm")) == list(in_nmm)
    assert in_nmm[3] == pytest.approx(base[3] * 1000)
    with pytest.raises(TypeError, match="Nonsense"):
        cal.ConvertToFT(v, Nonsense="N")


def test_members_that_do_not_exist_or_cannot_be_written(cal):
    with pytest.raises(AttributeError, match="NoSuchMember"):
        cal.NoSuchMember
    assert not hasattr(cal, "NoSuchMember")
    with pytest.raises(AttributeError, match="NoSuchMember"):
        cal.NoSuchMember = 1
    with pytest.raises(AttributeError, match="cannot be written"):
        cal.PartNumber = "X"
    with pytest.raises(AttributeError):
        cal.ConvertToFT = 1


def test_a_wrong_argument_count_raises_the_run_times_failure(cal):
    with pytest.raises(veltrox.Error) as e:
        cal.AxisName()
    assert e.value.number == DISP_E_BADPARAMCOUNT
    assert e.value.source == ""
    assert e.value.help_context is None


def test_lists_its_members(sensor, cal):
    assert {"CalFilePath", "Serial", "Calibrations", "LoadScript", "SaveScript"} <= set(dir(sensor))
    assert {"ConvertToFT", "Bias", "AxisName", "ToolTransforms"} <= set(dir(cal))
    assert "Calibration" in repr(cal)


def test_the_same_library_object_is_the_same_python_value(sensor):
    assert sensor.Calibrations == sensor.Calibrations
    assert sensor.Calibrations[1] == sensor.calibrations.Item(1)
    assert len({sensor.Calibrations[1], sensor.Calibrations[1]}) == 1
    assert sensor.Calibrations[1] != sensor
    other = veltrox.Dispatch("VELTROX.FTSensor")
    assert other != sensor


def _library():
    probe = veltrox.Dispatch("VELTROX.FTSensor")
    return ctypes.CDLL(veltrox._ll.library.library_serving(probe._as_parameter_))


S_OK, S_FALSE = 0, 1


def test_every_object_is_released_when_python_drops_it():
    library = _library()  # its probe is gone again
    gc.collect()
    assert library.DllCanUnloadNow() == S_OK
    s = veltrox.Dispatch("VELTROX.FTSensor")
    s.CalFilePath = str(CALIBRATIONS / "ft-sensor-two-calibrations.xml")
    items = list(s.Calibrations)
    tt = items[0].ToolTransforms
    tt.Add("Rx", 10)
    transforms = list(tt)
    member = items[1].AxisName
    del s, items, tt
    # What Python still holds keeps the library in use: a bound member keeps
    # its object, a collection's item its own object.
    assert library.DllCanUnloadNow() == S_FALSE
    assert member(1) == "Fx"
    assert transforms[0].Axis == "Rx"
    del member, transforms
    # Released at once, by reference counting, without the collector.
    assert library.DllCanUnloadNow() == S_OK


def test_a_failure_in_a_setter_keeps_its_error(sensor):
    with pytest.raises(veltrox.Error) as e:
        sensor.CalFilePath = str(CALIBRATIONS / "no-such-file.xml")
    assert e.value.source == SOURCE
    assert e.value.help_context == 1307
