"""ConvertToFT with lists, tuples and arrays; convert_batch against it."""

import numpy as np
import pytest

import veltrox
from conftest import CALIBRATIONS, ERR_BAD_UNITS, ERR_BAD_VOLTAGES, RECORDINGS, SOURCE

SAMPLE = [0.013, -0.068, 0.068, -0.039, 0.04, 0.011]


def recording():
    return np.loadtxt(RECORDINGS / "ft-sensor-6axis-recording.csv", delimiter=",", skiprows=1)


@pytest.mark.parametrize(
    "make",
    [
        list,
        tuple,
        np.array,
        lambda v: np.array(v, dtype=np.float32),
        lambda v: np.array([v, v]).T[:, 0],  # a strided view
        lambda v: np.asfortranarray(np.array(v)),
        lambda v: np.array(v) + 0,  # a fresh array each time
    ],
    ids=["list", "tuple", "array", "from-float32", "strided", "fortran", "fresh"],
)
def test_convert_to_ft_takes_lists_tuples_and_arrays(cal, make):
    voltages = make(SAMPLE)
    expected = cal.GetMatrix() @ np.array(voltages, dtype=np.float64)
    result = cal.ConvertToFT(voltages)
    assert isinstance(result, np.ndarray) and result.dtype == np.float64
    np.testing.assert_allclose(result, expected, rtol=1e-12)


def test_integer_and_read_only_arrays_are_converted_too(cal):
    ints = [1, 2, 3, 4, 5, 6]
    expected = cal.ConvertToFT([float(x) for x in ints])
    np.testing.assert_array_equal(cal.ConvertToFT(ints), expected)
    np.testing.assert_array_equal(cal.ConvertToFT(np.array(ints, dtype=np.int32)), expected)
    frozen = np.array(ints, dtype=np.float64)
    frozen.setflags(write=False)
    np.testing.assert_array_equal(cal.ConvertToFT(frozen), expected)


def test_the_input_is_left_as_it_was_and_the_result_is_new(cal):
    v = np.array(SAMPLE)
    a = cal.ConvertToFT(v)
    b = cal.ConvertToFT(v)
    assert list(v) == SAMPLE
    assert a is not b and not np.shares_memory(a, b)
    a[0] = 99.0
    assert b[0] != 99.0


def test_bias_and_units_apply(cal):
    zero = cal.ConvertToFT(SAMPLE)
    cal.Bias(SAMPLE)
    np.testing.assert_allclose(cal.ConvertToFT(SAMPLE), np.zeros(6), atol=1e-12)
    cal.ClearBias()
    lbf = cal.ConvertToFT(SAMPLE, "lbf")
    np.testing.assert_allclose(lbf[:3], zero[:3] / 4.4482216152605, rtol=1e-9)


def test_convert_batch_equals_per_sample_conversion(cal):
    samples = recording()[:, :6]
    cal.Bias(samples[:50].mean(axis=0))
    cal.ToolTransforms.Add("Dz", 25, "mm")
    batch = veltrox.convert_batch(cal, samples)
    assert batch.shape == (len(samples), 6)
    per_sample = np.array([cal.ConvertToFT(row) for row in samples])
    np.testing.assert_array_equal(batch, per_sample)


def test_convert_batch_with_units_and_layouts(cal):
    samples = recording()[:100, :6]
    expected = np.array([cal.ConvertToFT(row, "lbf", "Nmm") for row in samples])
    np.testing.assert_array_equal(
        veltrox.convert_batch(cal, samples, force_units="lbf", torque_units="Nmm"), expected)
    np.testing.assert_array_equal(
        veltrox.convert_batch(cal, np.asfortranarray(samples), force_units="lbf",
                              torque_units="Nmm"), expected)
    np.testing.assert_array_equal(
        veltrox.convert_batch(cal, samples.tolist(), force_units="lbf",
                              torque_units="Nmm"), expected)
    assert veltrox.convert_batch(cal, np.empty((0, 6))).shape == (0, 6)


def test_convert_batch_reads_the_input_in_place_and_leaves_it(cal):
    samples = recording()[:10, :6].copy()
    before = samples.copy()
    samples.setflags(write=False)  # a read that wrote would fail
    out = veltrox.convert_batch(cal, samples)
    np.testing.assert_array_equal(samples, before)
    assert not np.shares_memory(out, samples)


@pytest.mark.parametrize("channels", [5, 1, 8])
def test_convert_batch_with_a_wrong_channel_count_raises_the_librarys_error(cal, channels):
    with pytest.raises(veltrox.Error) as e:
        veltrox.convert_batch(cal, np.zeros((3, channels)))
    assert e.value.number == ERR_BAD_VOLTAGES
    assert e.value.source == SOURCE
    assert e.value.description.startswith("6 voltage channels expected.")
    assert e.value.help_context == 1306


def test_convert_batch_refuses_what_it_cannot_convert(cal, sensor):
    with pytest.raises(ValueError):
        veltrox.convert_batch(cal, np.zeros((2, 3, 6)))
    with pytest.raises(TypeError):
        veltrox.convert_batch("calibration", np.zeros((1, 6)))
    with pytest.raises(TypeError, match="Calibration"):
        veltrox.convert_batch(sensor, np.zeros((1, 6)))
    with pytest.raises(veltrox.Error) as e:
        veltrox.convert_batch(cal, np.zeros((1, 6)), force_units="furlongs")
    assert e.value.number == ERR_BAD_UNITS


def test_temperature_compensated_calibration_takes_the_thermistor_column():
    s = veltrox.Dispatch("VELTROX.FTSensor")
    s.CalFilePath = str(CALIBRATIONS / "ft-sensor-tempcomp.xml")
    cal = s.Calibrations[1]
    cal.TempCompEnabled = True
    samples = recording()[:20]
    per_sample = np.array([cal.ConvertToFT(tuple(row)) for row in samples])
    np.testing.assert_array_equal(veltrox.convert_batch(cal, samples), per_sample)


def test_calls_with_arguments_of_different_kinds_in_turn(cal):
    # Each call passes its own arguments, whatever the previous call passed.
    v = np.array(SAMPLE)
    expected = cal.ConvertToFT(list(SAMPLE))
    for _ in range(3):
        np.testing.assert_array_equal(cal.ConvertToFT(v), expected)
        assert cal.AxisName(2) == "Fy"
        np.testing.assert_array_equal(cal.ConvertToFT(v[:6].copy()), expected)
        assert cal.AxisName("tz") == "Tz"
        np.testing.assert_array_equal(cal.ConvertToFT(tuple(SAMPLE)), expected)
        with pytest.raises(veltrox.Error):
            cal.ConvertToFT(v[:5])
    np.testing.assert_array_equal(cal.ConvertToFT(v, "N", "Nm"), expected)
