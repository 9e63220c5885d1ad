"""Voltages by name (DataFrame columns, a Series' index), one sample in any
one-dimensional form, and errors that say what was seen: the shape of an
array, the count of a sample, why a calibration file did not load."""

import array
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import veltrox
from veltrox._hl import columns as column_rule
from conftest import (
    CALIBRATIONS,
    ERR_BAD_VOLTAGES,
    ERR_LOAD_CAL_FILE,
    RECORDINGS,
    SOURCE,
    installed_prefix,
)

pandas = pytest.importorskip("pandas")

CALIBRATION = CALIBRATIONS / "ft-sensor-6axis.xml"
GAUGES = ["g%d" % i for i in range(6)]


def working_matrix(path=CALIBRATION):
    """values / scale of each axis, read with ElementTree: the calibration is
    in N and Nm with no built-in transform, so this is the working matrix."""
    rows = []
    for axis in ET.parse(path).getroot().iter("Axis"):
        rows.append([float(x) / float(axis.get("scale")) for x in axis.get("values").split()])
    return np.array(rows)


def reference(volts, bias=None):
    """W (v - b) of every row, in NumPy."""
    v = np.atleast_2d(np.asarray(volts, dtype=np.float64))[:, :6]
    if bias is not None:
        v = v - np.asarray(bias, dtype=np.float64)[:6]
    return v @ working_matrix().T


def recording(rows=40):
    return np.loadtxt(RECORDINGS / "ft-sensor-6axis-recording.csv", delimiter=",",
                      skiprows=1)[:rows]


@pytest.fixture
def cal():
    return veltrox.FTSensor(CALIBRATION).Calibrations[1]


def times(rows):
    return np.arange(rows) * 1e-3


# ---- DataFrames and Series by name ---------------------------------------------

# (columns, the recording's column each holds: 0-5 the gauges, 6 the
# thermistor, "t" the times)
NAMED = [
    (GAUGES, list(range(6))),
    (["t"] + GAUGES, ["t"] + list(range(6))),
    (["time [ms]"] + GAUGES + ["thermistor"], ["t"] + list(range(7))),
    (["TimeStamp (s)", "G0 [V]", '"g1"', "g2 (V)", " g3 ", "g4", "g5"], ["t"] + list(range(6))),
    (["g3", "g1", "thermistor", "g0", "g5", "g4", "g2"], [3, 1, 6, 0, 5, 4, 2]),
    (["t", "g5", "g4", "g3", "g2", "g1", "g0"], ["t", 5, 4, 3, 2, 1, 0]),
]


def frame_of(columns, holds, rows=40):
    data = recording(rows)
    values = {name: (times(rows) if what == "t" else data[:, what])
              for name, what in zip(columns, holds)}
    return pandas.DataFrame(values, columns=columns), data


@pytest.mark.parametrize("columns, holds", NAMED, ids=[",".join(c) for c, _ in NAMED])
def test_a_dataframe_is_read_by_its_column_names(cal, columns, holds):
    frame, data = frame_of(columns, holds)
    result = veltrox.convert_batch(cal, frame)
    np.testing.assert_allclose(result.iloc[:, -6:].to_numpy(), reference(data), rtol=1e-12,
                               atol=1e-9)
    # Bit for bit what the columns in the gauges' order give.
    assert result.iloc[:, -6:].to_numpy().tobytes() == \
        veltrox.convert_batch(cal, data[:, :6]).tobytes()
    if "t" in holds:
        assert list(result.columns)[0] == columns[0]
        assert result.iloc[:, 0].to_numpy().tobytes() == times(len(data)).tobytes()
    else:
        assert list(result.columns) == ["Fx [N]", "Fy [N]", "Fz [N]", "Tx [Nm]", "Ty [Nm]",
                                        "Tz [Nm]"]


def test_a_dataframe_without_names_is_taken_in_order(cal):
    data = recording()
    result = veltrox.convert_batch(cal, pandas.DataFrame(data))
    assert result.to_numpy().tobytes() == veltrox.convert_batch(cal, data).tobytes()


# (columns, the column the error names)
REFUSED = [
    (["x"] + GAUGES, "x"),
    (GAUGES + ["temperature"], "temperature"),
    (["g0", "g1", "G1 [V]", "g2", "g3", "g4", "g5"], "G1 [V]"),
    (GAUGES[:3] + ["t"] + GAUGES[3:], "t"),
    (["g0", "g1", "g2", "g3", "g4", "g6"], "g5"),
    (GAUGES + ["thermistor", "Thermistor"], "Thermistor"),
    (GAUGES + [7], 7),
]


@pytest.mark.parametrize("columns, named", REFUSED, ids=[str(n) for _, n in REFUSED])
def test_a_column_that_is_unknown_or_ambiguous_is_refused_with_its_name(cal, columns, named):
    frame = pandas.DataFrame(np.zeros((3, len(columns))), columns=columns)
    for call in (lambda: veltrox.convert_batch(cal, frame),
                 lambda: cal.Bias(frame.iloc[0]),
                 lambda: cal.ConvertToFT(frame.iloc[0])):
        with pytest.raises(ValueError) as e:
            call()
        assert e.value.column == named
        assert repr(named) in str(e.value) or str(named) in str(e.value)


def test_a_series_is_read_by_its_index(cal):
    columns, holds = NAMED[4]  # reordered gauges and the thermistor
    frame, data = frame_of(columns, holds, rows=60)
    cal.Bias(frame[:50].mean())
    bias = data[:50].mean(axis=0)
    expected = reference(data[55], bias)[0]
    np.testing.assert_allclose(cal.ConvertToFT(frame.iloc[55]), expected, rtol=1e-12, atol=1e-9)
    one = veltrox.convert_batch(cal, frame.iloc[55])
    assert isinstance(one, pandas.Series)
    assert list(one.index)[0] == "Fx [N]"
    np.testing.assert_allclose(one.to_numpy(), expected, rtol=1e-12, atol=1e-9)


def test_the_bias_of_a_frame_with_times_leaves_the_times_out(cal):
    frame, data = frame_of(["t"] + GAUGES, ["t"] + list(range(6)), rows=60)
    cal.Bias(frame[:50].mean())
    result = veltrox.convert_batch(cal, frame)
    np.testing.assert_allclose(result.iloc[:, 1:].to_numpy(),
                               reference(data, data[:50].mean(axis=0)), rtol=1e-12, atol=1e-9)


# Every one-dimensional form of one sample: the same bits.
ONE_SAMPLE = [
    ("list", list),
    ("tuple", tuple),
    ("array", np.array),
    ("float32 array", lambda v: np.array(v, dtype=np.float32)),
    ("array.array", lambda v: array.array("d", v)),
    ("Series", lambda v: pandas.Series(v, index=GAUGES)),
    ("Series without names", lambda v: pandas.Series(v)),
]


@pytest.mark.parametrize("make", [m for _, m in ONE_SAMPLE], ids=[n for n, _ in ONE_SAMPLE])
def test_one_sample_in_any_one_dimensional_form(cal, make):
    data = recording(3)
    cal.Bias(make(list(data[0, :6])))
    # What the form holds (a float32 array rounds), converted in NumPy.
    held = [np.asarray(make(list(row[:6])), dtype=np.float64) for row in data[:2]]
    expected = reference(held[1], held[0])[0]
    got = cal.ConvertToFT(make(list(data[1, :6])))
    np.testing.assert_allclose(got, expected, rtol=1e-12, atol=1e-9)
    batch = veltrox.convert_batch(cal, make(list(data[1, :6])))
    assert np.asarray(batch).tobytes() == np.asarray(got).tobytes()


# ---- Errors that say what was seen ------------------------------------------------

# (what is passed, the detail)
SHAPES = [
    (np.zeros((7, 100)), "array of shape (7, 100): rows of 6 or 7 values expected (the gauges, "
                         "or the gauges and the thermistor); its 7 rows would fit as the values "
                         "of 100 samples (its transpose)"),
    (np.zeros((10, 8)), "array of shape (10, 8): rows of 6 or 7 values expected"),
    (np.zeros((10, 5)), "array of shape (10, 5): rows of 6 or 7 values expected"),
    ([[0.0] * 5] * 3, "array of shape (3, 5): rows of 6 or 7 values expected"),
]


@pytest.mark.parametrize("voltages, detail", SHAPES, ids=["7xN", "8 columns", "5 columns",
                                                          "list of lists"])
def test_a_width_the_calibration_does_not_take_names_the_shape_and_the_widths(cal, voltages,
                                                                               detail):
    with pytest.raises(veltrox.Error) as e:
        veltrox.convert_batch(cal, voltages)
    assert e.value.number == ERR_BAD_VOLTAGES
    assert e.value.description == "6 voltage channels expected."
    assert e.value.help_context == 1306
    assert e.value.detail.startswith(detail)
    assert str(e.value).endswith(": " + e.value.detail)


def test_with_compensation_on_only_the_gauges_and_the_thermistor_fit():
    cal = veltrox.FTSensor(CALIBRATIONS / "ft-sensor-tempcomp.xml").Calibrations[1]
    cal.TempCompEnabled = True
    with pytest.raises(veltrox.Error) as e:
        veltrox.convert_batch(cal, np.zeros((4, 6)))
    assert e.value.description == "7 voltage channels expected."
    assert e.value.detail == ("array of shape (4, 6): rows of 7 values expected (the gauges and "
                              "the thermistor, as temperature compensation is on)")


@pytest.mark.parametrize("call", ["ConvertToFT", "Bias"])
def test_a_short_sample_names_its_count(cal, call):
    with pytest.raises(veltrox.Error) as e:
        getattr(cal, call)([0.1] * 5)
    assert e.value.number == ERR_BAD_VOLTAGES
    assert e.value.description == "6 voltage channels expected."
    assert e.value.detail == ("a sample of 5 values given; at least 6 expected (the gauges, then "
                              "the thermistor reading last)")


def broken_files(folder):
    """(what, path, the error's description, a part of the detail, the cause's fields)"""
    malformed = folder / "malformed.xml"
    malformed.write_text('<?xml version="1.0"?>\n<FTSensor NumGages="6">\n  <Calibration>\n'
                         '</FTSensor>\n')
    bad_number = folder / "bad-number.xml"
    bad_number.write_text(CALIBRATION.read_text().replace('NumGages="6"', 'NumGages="six"'))
    missing = folder / "missing.xml"
    return [
        ("missing", missing, "Cannot open the specified calibration file.",
         "%s: No such file or directory" % missing,
         {"kind": "unreadable", "path": str(missing), "line": 0}),
        ("folder", folder, "Cannot open the specified calibration file.", str(folder),
         {"kind": "unreadable", "path": str(folder), "line": 0}),
        ("malformed", malformed, "Cannot open the specified calibration file.",
         "%s:4:" % malformed, {"kind": "malformed", "path": str(malformed), "line": 4}),
        ("bad number", bad_number, "Internal error: Type mismatch",
         '%s:4: FTSensor/@NumGages "six": ' % bad_number,
         {"kind": "content", "line": 4, "element": "FTSensor", "attribute": "NumGages",
          "value": "six"}),
    ]


def test_a_failed_load_carries_its_cause(tmp_path):
    for what, path, description, detail, fields in broken_files(tmp_path):
        for load in (lambda: veltrox.FTSensor(path),
                     lambda: setattr(veltrox.Dispatch("VELTROX.FTSensor"), "CalFilePath",
                                     str(path))):
            with pytest.raises(veltrox.Error) as e:
                load()
            assert e.value.description == description, what
            assert e.value.source == SOURCE
            assert detail in e.value.detail, (what, e.value.detail)
            assert e.value.detail in str(e.value)
            for key, value in fields.items():
                assert e.value.cause[key] == value, (what, key)
            if description == "Cannot open the specified calibration file.":
                assert e.value.number == ERR_LOAD_CAL_FILE


def test_a_failure_that_is_no_load_has_no_cause(cal):
    sensor = veltrox.FTSensor(CALIBRATION)
    with pytest.raises(veltrox.Error) as e:
        sensor.Calibrations[7]
    assert e.value.detail is None and e.value.cause is None


# ---- The same column rule as the command's --------------------------------------

HEADERS = [
    "t,g0,g1,g2,g3,g4,g5",
    "Time [ms],g0,g1,g2,g3,g4,g5",
    "TIMESTAMP (s),g0,g1,g2,g3,g4,g5,thermistor",
    "g0,g1,g2,g3,g4,g5",
    "g0,g1,g2,g3,g4,g5,thermistor",
    '"Time",g0,g1,g2,g3,g4,g5',
]


def veltrox_command():
    prefix = installed_prefix()
    if prefix is None:
        pytest.skip("needs the installed command")
    return str(prefix / "bin" / "veltrox")


@pytest.mark.parametrize("header", HEADERS)
def test_the_command_and_the_package_read_the_same_columns(tmp_path, header):
    """`veltrox convert` reads a header by the recording format's rule; a
    DataFrame with the same names converts to the same numbers, with the
    same time column."""
    data = recording(12)
    names = [f.strip() for f in header.split(",")]
    timed = column_rule.layout(names).time is not None
    rows = []
    for i, sample in enumerate(data):
        values = list(sample[:len(names) - (1 if timed else 0)])
        rows.append(([repr(i * 1e-3)] if timed else []) + [repr(v) for v in values])
    csv = tmp_path / "in.csv"
    csv.write_text(header + "\n" + "".join(",".join(r) + "\n" for r in rows))
    out = subprocess.run([veltrox_command(), "convert", str(CALIBRATION), str(csv)],
                         capture_output=True, text=True, check=True).stdout.splitlines()
    command = np.array([[float(x) for x in line.split(",")] for line in out[1:]])

    frame = pandas.DataFrame([[float(x) for x in r] for r in rows], columns=names)
    package = veltrox.convert_batch(veltrox.FTSensor(CALIBRATION).Calibrations[1], frame)
    assert command.shape == package.shape
    assert command.tobytes() == package.to_numpy().tobytes()


def test_a_script_whose_calibration_file_does_not_load_carries_the_cause(tmp_path):
    sensor = veltrox.FTSensor(CALIBRATION)
    script = tmp_path / "setup.xml"
    sensor.SaveScript(str(script))
    missing = tmp_path / "missing.xml"
    script.write_text(script.read_text().replace(str(CALIBRATION), str(missing)))
    with pytest.raises(veltrox.Error) as e:
        sensor.LoadScript(str(script))
    assert e.value.cause["path"] == str(missing)
    assert e.value.detail == "%s: No such file or directory" % missing
    # A script that fails for itself carries no earlier load's cause.
    with pytest.raises(veltrox.Error):
        sensor.CalFilePath = str(missing)
    with pytest.raises(veltrox.Error) as e:
        sensor.LoadScript(str(tmp_path / "no-script.xml"))
    assert e.value.cause is None and e.value.detail is None


def test_the_command_refuses_loose_numbers_and_accepted_converts_what_the_library_reads(
        tmp_path):
    """Through the command's pipes: a coefficient written "1,5" stops convert
    and matrix (exit 1, the file's line named); accepted, the conversion
    uses 1, what the library reads, as NumPy computes it."""
    text = CALIBRATION.read_text()
    loose = tmp_path / "loose.xml"
    loose.write_text(text.replace('values="1.731 -1.02589', 'values="1,5 -1.02589'))
    read = tmp_path / "read.xml"
    read.write_text(text.replace('values="1.731 -1.02589', 'values="1 -1.02589'))
    data = recording(20)
    lines = "".join(",".join(repr(v) for v in row) + "\n" for row in data)
    for command in (["convert", str(loose)], ["matrix", str(loose)]):
        refused = subprocess.run([veltrox_command()] + command, input=lines,
                                 capture_output=True, text=True)
        assert refused.returncode == 1
        assert refused.stdout == ""
        assert ('%s:8: Axis/@values "1,5" (calibration 1 (NX45-300-25), axis Fx, gauge 0): not '
                "exactly a number; the library reads 1" % loose) in refused.stderr
        assert "--accept-loose-numbers" in refused.stderr
    accepted = subprocess.run([veltrox_command(), "convert", str(loose), "--accept-loose-numbers"],
                              input=lines, capture_output=True, text=True, check=True)
    got = np.array([[float(x) for x in line.split(",")] for line in
                    accepted.stdout.splitlines()[1:]])
    want = data[:, :6] @ working_matrix(read).T
    np.testing.assert_allclose(got, want, rtol=1e-12, atol=1e-12)
