"""The short way a one-dimensional float64 array takes through a call gives
exactly what the general way through invoke() gives: the same result bits,
or the same error with the same four fields."""

import ctypes

import numpy as np
import pytest

import veltrox
from veltrox import _abi, _dispatch, _variant
from conftest import CALIBRATIONS

SAMPLE = [0.013, -0.068, 0.068, -0.039, 0.04, 0.011]
THERMISTOR = 0.05


def general(cal, *args):
    """ConvertToFT through invoke(), the way every other call takes."""
    t = cal._type
    memid = t.memid(cal._as_parameter_, "ConvertToFT")
    return _dispatch.invoke(cal._c, t.invoke, memid, _abi.DISPATCH_METHOD, args)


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
    fast = outcome(lambda: calibration.ConvertToFT(v))
    assert fast == outcome(lambda: general(calibration, v))
    assert fast == outcome(lambda: calibration.ConvertToFT(list(values)))
    # Once more, with the buffers as the first call left them.
    assert outcome(lambda: calibration.ConvertToFT(v)) == fast


@pytest.mark.parametrize(
    "values",
    [["a"] * 6, [None] * 6, ["1", 2.0, 3.0, 4.0, 5.0, 6.0], np.array(["x"] * 7)],
    ids=["strings", "empties", "text-first", "text-array"],
)
def test_values_that_are_not_all_numbers_convert_as_through_invoke(calibration, values):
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
