"""Failures raise veltrox.Error with the library's number, source,
description and help context."""

import pytest

import veltrox
from conftest import (
    CALIBRATIONS,
    CO_E_CLASSSTRING,
    REGDB_E_CLASSNOTREG,
    ERR_BAD_AXIS_NAME,
    ERR_BAD_TT,
    ERR_BAD_UNITS,
    ERR_BAD_VOLTAGES,
    ERR_LOAD_CAL_FILE,
    ERR_NO_CAL_FILE,
    ERR_NO_TC_ALLOWED,
    RUNTIME_TYPE_MISMATCH,
    SOURCE,
    installed_prefix,
)


def unloaded():
    return veltrox.Dispatch("VELTROX.FTSensor")


def loaded():
    s = unloaded()
    s.CalFilePath = str(CALIBRATIONS / "ft-sensor-6axis.xml")
    return s


def set_units(units):
    loaded().Calibrations[1].ForceUnits = units


CASES = [
    ("serial before loading", lambda: unloaded().Serial, ERR_NO_CAL_FILE,
     "Property read with no calibration file in memory.", 1308),
    ("missing file", lambda: setattr(unloaded(), "CalFilePath", str(CALIBRATIONS / "none.xml")),
     ERR_LOAD_CAL_FILE, "Cannot open the specified calibration file.", 1307),
    ("unknown units", lambda: set_units("furlongs"), ERR_BAD_UNITS,
     "Unknown force units: furlongs", None),
    # The text crosses the boundary as UTF-16 and comes back unchanged.
    ("unknown units outside ASCII", lambda: set_units("Newtonß€😀"), ERR_BAD_UNITS,
     "Unknown force units: Newtonß€😀", None),
    ("axis out of range", lambda: loaded().Calibrations[1].AxisName(7), ERR_BAD_AXIS_NAME,
     "Bad axis name or index out of range.", 1301),
    ("wrong channel count", lambda: loaded().Calibrations[1].ConvertToFT([1.0, 2.0]),
     ERR_BAD_VOLTAGES, "6 voltage channels expected.", 1306),
    ("text for a voltage", lambda: loaded().Calibrations[1].ConvertToFT(["a"] * 6),
     ERR_BAD_VOLTAGES, "Voltage values must be numeric.", 1306),
    ("no temperature compensation",
     lambda: setattr(loaded().Calibrations[1], "TempCompEnabled", True), ERR_NO_TC_ALLOWED,
     "Temperature compensation is not available on this calibration.", 1309),
    ("bad tool transform axis", lambda: loaded().Calibrations[1].ToolTransforms.Add("Qx", 1),
     ERR_BAD_TT, "Tool transform axis must be Dx, Dy, Dz, Rx, Ry, or Rz.", 1303),
]


@pytest.mark.parametrize("action, number, description, help_context", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_library_errors_carry_their_four_fields(action, number, description, help_context):
    with pytest.raises(veltrox.Error) as e:
        action()
    assert e.value.number == number
    assert e.value.source == SOURCE
    assert e.value.description == description
    assert e.value.help_context == help_context
    assert description in str(e.value)


def test_a_run_time_failure_keeps_the_run_times_number_and_source(cal):
    # Text that is no number where a double is wanted: the run time's type
    # mismatch, 13, untranslated by this unguarded member.
    with pytest.raises(veltrox.Error) as e:
        cal.ToolTransforms.Add("Dx", "ten")
    assert e.value.number == RUNTIME_TYPE_MISMATCH
    assert e.value.source != SOURCE
    assert e.value.description == "Type mismatch"


def test_values_python_cannot_pass_raise_type_error(cal):
    with pytest.raises(TypeError):
        cal.AxisName(object())
    with pytest.raises(OverflowError):
        cal.AxisName(1 << 70)


@pytest.mark.parametrize("progid", ["VELTROX.NoSuchClass", "not a class string"])
def test_creating_an_unregistered_class_says_how_to_register(progid):
    with pytest.raises(veltrox.Error) as e:
        veltrox.Dispatch(progid)
    assert e.value.number == CO_E_CLASSSTRING
    assert e.value.description.startswith("Cannot create %s: Invalid class string." % progid)
    assert "`veltrox register`" in e.value.description
    assert "veltrox.FTSensor()" in e.value.description


def test_a_registered_class_without_its_library_says_how_to_register(tmp_path, monkeypatch):
    # A registry whose class names a library file that is not there.
    import subprocess
    import sys
    registry = tmp_path / "registry"
    code = ("import sys, veltrox\n"
            "try:\n"
            "    veltrox.Dispatch('VELTROX.FTSensor')\n"
            "except veltrox.Error as e:\n"
            "    print(e.number, e.description)\n")
    prefix = installed_prefix()
    if prefix is None:
        pytest.skip("needs the installed veltrox command")
    command = prefix / "bin" / "veltrox"
    monkeypatch.setenv("AUTOMATION_REGISTRY", str(registry))
    subprocess.run([str(command), "register"], check=True, capture_output=True)
    # Registered, then the server's file taken away: the run time cannot load it.
    served = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            check=True).stdout
    assert "Cannot create" not in served  # registered: it is created
    for entry in registry.rglob("*"):
        if entry.is_file():
            text = entry.read_text(encoding="utf-8", errors="replace")
            if "libveltrox.so" in text:
                entry.write_text(text.replace("libveltrox.so", "libveltrox-gone.so"),
                                 encoding="utf-8")
    failed = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            check=True).stdout
    assert failed.startswith(str(REGDB_E_CLASSNOTREG) + " Cannot create VELTROX.FTSensor: "
                             "Class not registered.")
    assert "`veltrox register`" in failed


def test_failures_without_an_error_record_carry_the_run_times_message():
    from veltrox._ll import abi as _abi, errors as _errors
    cases = [(_abi.E_NOINTERFACE, "No such interface supported."),
             (_abi.DISP_E_MEMBERNOTFOUND, "Member not found."),
             (RUNTIME_TYPE_MISMATCH, "Type mismatch"),
             (ERR_NO_CAL_FILE, "Call failed (0x80040204).")]
    for hr, message in cases:
        assert _errors.failure(hr).description == message
