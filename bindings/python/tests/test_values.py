"""Values across the boundary: arrays of each shape and element type, text,
dates, Booleans."""

import datetime

import numpy as np
import pytest

import veltrox
from conftest import ERR_BAD_TT


@pytest.mark.parametrize(
    "values",
    [
        [1.0, 2.0, 3.0, 10.0, 20.0, 30.0],
        (1, 2, 3, 10, 20, 30),
        np.array([1.0, 2.0, 3.0, 10.0, 20.0, 30.0]),
        np.array([1, 2, 3, 10, 20, 30], dtype=np.int16),
        [1, 2.0, "3", 10, 20, 30],  # mixed: passed as an array of variants
        np.array(["1", "2", "3", "10", "20", "30"]),  # text the library reads as numbers
    ],
    ids=["list", "tuple", "array", "int16", "mixed", "text"],
)
def test_arrays_of_any_element_type_reach_the_library(cal, values):
    tt = cal.ToolTransforms
    tt.SetAsArray(values, "mm", "degrees")
    assert [(t.Axis, t.Value) for t in tt] == [
        ("Dx", 1.0), ("Dy", 2.0), ("Dz", 3.0), ("Rx", 10.0), ("Ry", 20.0), ("Rz", 30.0)]


def test_an_array_of_variants_keeps_each_elements_type(cal):
    with pytest.raises(veltrox.Error) as e:
        cal.ToolTransforms.SetAsArray([1, 2, "three", 4, 5, 6])
    assert e.value.number == ERR_BAD_TT
    assert e.value.description == "Tool transform array elements must be numeric."
    with pytest.raises(veltrox.Error) as e:
        cal.ToolTransforms.SetAsArray([1, 2, 3])
    assert e.value.description == "Tool transform array must contain 6 elements."


def test_a_matrix_comes_back_rows_by_columns(cal):
    m = cal.GetMatrix()
    assert m.shape == (6, 6)
    # Row Fx holds the coefficients of the Fx axis of the calibration file.
    np.testing.assert_array_equal(m[0], [1.731, -1.02589, -39.7418, -0.744626, 39.7451, 0.839307])


def test_dates_and_booleans(cal):
    assert isinstance(cal.CalDate, datetime.datetime)
    assert cal.TempCompAvailable is False
    assert veltrox._ll.variant.ole_to_date(-1.25) == datetime.datetime(1899, 12, 29, 6)
    for moment in [datetime.datetime(2024, 3, 14, 12, 30), datetime.datetime(1899, 12, 29, 6),
                   datetime.datetime(1800, 1, 1, 18)]:
        ole = veltrox._ll.variant.date_to_ole(moment)
        assert veltrox._ll.variant.ole_to_date(ole) == moment
