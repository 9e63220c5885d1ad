"""The short ways a one-dimensional float64 array takes through a call (for
ConvertToFT, once the object's result length is known, the library's batch
conversion of that one sample) give exactly what the general way through
invoke() gives: the same result bits, or the same error with the same four
fields."""

import ctypes

import numpy as np
import pytest

import veltrox
from veltrox._ll import abi as _abi, invoke as _invoke, variant as _variant
from conftest import CALIBRATIONS

SAMPLE = [0.013, -0.068, 0.068, -0.039, 0.04, 0.011]
THERMISTOR = 0.05


def general(cal, *args):
    """ConvertToFT through invoke(), the way every other call takes."""
    t = cal._type
    memid = t.memid(cal._as_parameter_, "ConvertToFT")
    return _invoke.invoke(cal._c, t.invoke, memid, _abi.DISPATCH_METHOD, args)


def outcome(call):
    try:
        return "result", call().tobytes()
    except veltrox.Error as e:
        return "error", (e.number, e.source, e.description, e.help_context)


@pytest.fixture(params=[False, True], ids=["plain", "tempcomp"])
def calibration(request):
    s = veltrox.Dispatch("VELTROX.FTSensor")
    s.CalFilePath = str(CALIBRATIONS / "ft-sensor-tempcomp.xml")
    cal = s.Calibrations[1]
    cal.TempCompEnabled = request.param
    yield cal
    del cal, s


SAMPLES = [
    ("six", SAMPLE),
    ("seven", SAMPLE + [THERMISTOR]),
    ("eight", SAMPLE + [THERMISTOR, 1.0]),
    ("five", SAMPLE[:5]),
    ("one", [1.0]),
    ("nan", [float("nan")] + SAMPLE[1:] + [THERMISTOR]),
    ("infinity", SAMPLE[:5] + [float("inf"), THERMISTOR]),
    ("huge", [1e308] * 7),
    ("thermistor-nan", SAMPLE + [float("nan")]),
    ("zeros", [0.0] * 7),
]


@pytest.mark.parametrize("values", [v for _, v in SAMPLES], ids=[n for n, _ in SAMPLES])
@pytest.mark.parametrize("bias", [None, SAMPLE + [THERMISTOR]], ids=["no-bias", "bias"])
def test_arrays_convert_as_through_invoke(calibration, values, bias):
    if bias is not None:
        calibration.Bias(bias)
    v = np.array(values)
    expected = outcome(lambda: general(calibration, v))
    # The object's first conversion, through Invoke.
    assert outcome(lambda: calibration.ConvertToFT(v)) == expected
    # Once a conversion has succeeded, through the batch conversion.
    calibration.ConvertToFT(np.array(SAMPLE + [THERMISTOR]))
    assert calibration._state.axes == 6
    assert outcome(lambda: calibration.ConvertToFT(v)) == expected
    assert outcome(lambda: calibration.ConvertToFT(v)) == expected
    assert outcome(lambda: calibration.ConvertToFT(list(values))) == expected


@pytest.mark.parametrize(
    "values",
    [["a"] * 6, [None] * 6, ["1", 2.0, 3.0, 4.0, 5.0, 6.0], np.array(["x"] * 7)],
    ids=["strings", "empties", "text-first", "text-array"],
)
def test_values_that_are_not_all_numbers_convert_as_through_invoke(calibration, values):
    calibration.ConvertToFT(np.array(SAMPLE + [THERMISTOR]))
    assert outcome(lambda: calibration.ConvertToFT(values)) == \
        outcome(lambda: general(calibration, values))


def test_arrays_the_short_way_cannot_read_in_place_go_the_general_way(calibration):
    v = np.array(SAMPLE + [THERMISTOR])
    expected = outcome(lambda: general(calibration, v))
    frozen = v.copy()
    frozen.setflags(write=False)
    strided = np.repeat(v, 2)[::2]
    for other in (frozen, strided, v.astype(">f8"), np.array([v])[0]):
        assert outcome(lambda: calibration.ConvertToFT(other)) == expected
    assert outcome(lambda: calibration.ConvertToFT(np.empty(0))) == \
        outcome(lambda: general(calibration, np.empty(0)))


def test_calls_of_other_shapes_between_samples_leave_the_short_way_intact(cal):
    v = np.array(SAMPLE)
    expected = general(cal, v).tobytes()
    lbf = general(cal, v, "lbf").tobytes()
    for _ in range(3):
        assert cal.ConvertToFT(v).tobytes() == expected
        assert cal.ConvertToFT(v, "lbf").tobytes() == lbf
        assert cal.AxisName(1) == "Fx"
        assert cal.ConvertToFT(v).tobytes() == expected
        with pytest.raises(veltrox.Error):
            cal.ConvertToFT(v[:5].copy())
        assert cal.ConvertToFT(v).tobytes() == expected


def test_a_result_length_that_no_longer_fits_is_learnt_again_through_invoke(cal):
    v = np.array(SAMPLE)
    expected = general(cal, v).tobytes()
    cal.ConvertToFT(v)  # learns the length through Invoke
    for stale in (3, 7, 1000):
        cal._state.axes = stale
        assert cal.ConvertToFT(v).tobytes() == expected
        assert cal._state.axes == 6
        assert cal.ConvertToFT(v).tobytes() == expected


def test_results_are_read_afresh_at_every_address(cal):
    # Results held alive make the run time hand out new addresses.
    v = np.array(SAMPLE)
    held = [cal.ConvertToFT(v + i) for i in range(300)]
    for i, r in enumerate(held):
        assert r.tobytes() == general(cal, v + i).tobytes()


def test_an_array_read_again_at_an_address_gives_its_present_length_and_values():
    data = (ctypes.c_double * 4)(1.0, 2.0, 3.0, 4.0)
    sa = _variant._Vector(cDims=1, cbElements=8, pvData=ctypes.addressof(data), cElements=4)
    first = _variant.doubles(ctypes.addressof(sa))
    assert first.tolist() == [1.0, 2.0, 3.0, 4.0]
    data[0] = 9.0
    sa.cElements = 2
    assert _variant.doubles(ctypes.addressof(sa)).tolist() == [9.0, 2.0]
    assert first.tolist() == [1.0, 2.0, 3.0, 4.0]  # a copy, not a view
    sa.cElements = 0
    assert _variant.doubles(ctypes.addressof(sa)).shape == (0,)
    sa.cDims = 2
    assert _variant.doubles(ctypes.addressof(sa)) is None
