"""Collections: len, indexing by the library's rules, iteration."""

import pytest

import veltrox
from conftest import CALIBRATIONS, ERR_BAD_CAL_NAME, ERR_BAD_TT_INDEX, SOURCE


@pytest.fixture
def two():
    s = veltrox.Dispatch("VELTROX.FTSensor")
    s.CalFilePath = str(CALIBRATIONS / "ft-sensor-two-calibrations.xml")
    return s.Calibrations


def test_len_counts_the_items(two, cal):
    assert len(two) == 2
    assert bool(two)
    tt = cal.ToolTransforms
    assert len(tt) == 0
    assert not tt


@pytest.mark.parametrize(
    "key, part",
    [
        (1, "NX45-300-25"),
        (2, "NX45-65-220"),
        (2.0, "NX45-65-220"),
        ("NX45-65-220", "NX45-65-220"),
        ("nx45-300-25", "NX45-300-25"),  # keys ignore letter case
    ],
)
def test_indexing_follows_the_librarys_rules(two, key, part):
    assert two[key].PartNumber == part
    assert two.Item(key).PartNumber == part


# Text is always a key, even text that reads as a number.
@pytest.mark.parametrize("key", [0, 3, -1, "NX45-999", "", "2"])
def test_an_index_outside_raises_the_librarys_error(two, key):
    with pytest.raises(veltrox.Error) as e:
        two[key]
    assert e.value.number == ERR_BAD_CAL_NAME
    assert e.value.source == SOURCE
    assert e.value.description == "Bad calibration name or index out of range."
    assert e.value.help_context == 1302


def test_iterates_in_the_collections_order(two):
    assert [c.Index for c in two] == [1, 2]
    assert [c.PartNumber for c in two] == [two[1].PartNumber, two[2].PartNumber]
    # Each iteration starts afresh.
    assert len(list(two)) == len(list(two)) == 2
    assert two[1] in two


def test_tool_transforms_as_a_collection(cal):
    tt = cal.ToolTransforms
    tt.Add("Dx", 10, "mm")
    tt.Add("Rz", 90, "degrees")
    assert [(t.Axis, t.Value, t.Units) for t in tt] == [("Dx", 10.0, "mm"), ("Rz", 90.0, "degrees")]
    assert tt[2].Axis == "Rz"
    tt.Remove(1)
    assert [t.Axis for t in tt] == ["Rz"]
    with pytest.raises(veltrox.Error) as e:
        tt[5]
    assert e.value.number == ERR_BAD_TT_INDEX


def test_an_object_without_items_is_not_iterable(sensor):
    with pytest.raises(TypeError):
        iter(sensor)
    with pytest.raises(TypeError):
        len(sensor)
