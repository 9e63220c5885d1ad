"""convert_batch's options: out=, threads=, DataFrames in and out, and one
calibration converted from many threads at once."""

import concurrent.futures
import sys

import numpy as np
import pytest

import veltrox
from conftest import CALIBRATIONS, ERR_BAD_VOLTAGES, RECORDINGS


def recording():
    return np.loadtxt(RECORDINGS / "ft-sensor-6axis-recording.csv", delimiter=",",
                      skiprows=1)[:, :6]


@pytest.fixture
def biased(cal):
    samples = recording()
    cal.Bias(samples[:50].mean(axis=0))
    return cal


def test_out_and_threads_give_the_bytes_of_the_plain_call(biased):
    samples = np.tile(recording(), (40, 1))  # 80,000 rows, split between threads
    plain = veltrox.convert_batch(biased, samples, threads=1).tobytes()
    for threads in (1, 3, 8, None):
        out = np.full((len(samples), 6), np.nan)
        assert veltrox.convert_batch(biased, samples, out=out, threads=threads) is out
        assert out.tobytes() == plain
        assert veltrox.convert_batch(biased, samples, threads=threads).tobytes() == plain


OUT_CASES = [
    ("wrong shape", lambda n: np.empty((n, 5)), ValueError, "shape"),
    ("wrong rows", lambda n: np.empty((n + 1, 6)), ValueError, "shape"),
    ("wrong dtype", lambda n: np.empty((n, 6), dtype=np.float32), ValueError, "float64"),
    ("not contiguous", lambda n: np.empty((n, 12))[:, ::2], ValueError, "contiguous"),
    ("read only", lambda n: np.lib.stride_tricks.as_strided(np.empty(6), (n, 6), (0, 8),
                                                           writeable=False),
     ValueError, "writable"),
    ("a list", lambda n: [[0.0] * 6] * n, TypeError, "NumPy array"),
    ("units where out goes", lambda n: "lbf", TypeError, "force_units="),
]


@pytest.mark.parametrize("make, error, words", [c[1:] for c in OUT_CASES],
                         ids=[c[0] for c in OUT_CASES])
def test_an_out_that_does_not_fit_is_refused_and_left_alone(cal, make, error, words):
    samples = recording()[:10]
    out = make(len(samples))
    with pytest.raises(error, match=words):
        veltrox.convert_batch(cal, samples, out=out)


def test_an_out_that_overlaps_the_voltages_is_refused(cal):
    block = np.zeros((20, 6))
    block[:10] = recording()[:10]
    for out in (block[:10], block[5:15]):
        with pytest.raises(ValueError, match="share memory"):
            veltrox.convert_batch(cal, block[:10], out=out)
    assert veltrox.convert_batch(cal, block[:10], out=block[10:]) is not None


@pytest.mark.parametrize("threads", [0, -1, 2.5, "8", True])
def test_threads_must_be_a_positive_count(cal, threads):
    with pytest.raises(ValueError, match="threads"):
        veltrox.convert_batch(cal, recording()[:3], threads=threads)


def test_a_dataframe_gives_a_dataframe_with_its_index_and_columns_with_units(biased):
    pandas = pytest.importorskip("pandas")
    samples = recording()[:25]
    index = pandas.date_range("2024-05-01 12:00", periods=len(samples), freq="ms")
    frame = pandas.DataFrame(samples, index=index, columns=["g%d" % i for i in range(6)])
    result = veltrox.convert_batch(biased, frame, force_units="lbf")
    assert isinstance(result, pandas.DataFrame)
    assert result.index.equals(index)
    assert list(result.columns) == ["Fx [lbf]", "Fy [lbf]", "Fz [lbf]", "Tx [Nm]", "Ty [Nm]",
                                    "Tz [Nm]"]
    expected = veltrox.convert_batch(biased, samples, force_units="lbf")
    assert result.to_numpy().tobytes() == expected.tobytes()
    # The calibration's own units name the columns when none are given.
    biased.TorqueUnits = "Nmm"
    assert list(veltrox.convert_batch(biased, frame).columns)[3:] == ["Tx [Nmm]", "Ty [Nmm]",
                                                                      "Tz [Nmm]"]


def test_pandas_is_imported_only_for_a_dataframe(tmp_path):
    import subprocess
    code = ("import sys, numpy, veltrox\n"
            "s = veltrox.FTSensor(sys.argv[1])\n"
            "veltrox.convert_batch(s.Calibrations[1], numpy.zeros((2, 6)))\n"
            "sys.exit('pandas' in sys.modules)\n")
    subprocess.run([sys.executable, "-c", code, str(CALIBRATIONS / "ft-sensor-6axis.xml")],
                   check=True)


def test_sixteen_threads_with_different_units_each_get_their_own_rows(biased):
    samples = np.tile(recording(), (10, 1))
    units = [("N", "Nm"), ("lbf", "in-lbf"), ("kg", "Nmm"), ("klbf", "ft-lbf")]
    expected = {u: veltrox.convert_batch(biased, samples, force_units=u[0], torque_units=u[1],
                                         threads=1).tobytes() for u in units}

    def convert(i):
        u = units[i % len(units)]
        got = [veltrox.convert_batch(biased, samples, force_units=u[0], torque_units=u[1],
                                     threads=2).tobytes() for _ in range(5)]
        return u, got

    with concurrent.futures.ThreadPoolExecutor(16) as pool:
        for u, got in pool.map(convert, range(16)):
            assert all(g == expected[u] for g in got), u


def test_eight_columns_for_a_sensor_of_seven_raise_the_librarys_error():
    sensor = veltrox.FTSensor(CALIBRATIONS / "ft-sensor-tempcomp.xml")
    cal = sensor.Calibrations[1]
    cal.TempCompEnabled = True
    with pytest.raises(veltrox.Error) as e:
        veltrox.convert_batch(cal, np.zeros((4, 8)))
    assert e.value.number == ERR_BAD_VOLTAGES
    assert e.value.description.startswith("7 voltage channels expected.")
