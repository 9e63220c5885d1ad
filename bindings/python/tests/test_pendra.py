"""The Pendra control, driven by name exactly as the library's objects are:
nothing in the package knows its members."""

import pytest

import veltrox
from conftest import DISP_E_BADPARAMCOUNT, installed_prefix


@pytest.fixture
def pendra():
    try:
        return veltrox.Dispatch("PENDRA.PendraCtrl.1")
    except veltrox.Error:
        prefix = installed_prefix()
        if prefix is not None and list(prefix.glob("lib*/**/libpendra.so")):
            raise  # installed, hence registered: it must be there
        pytest.skip("the Pendra control is not installed (built without the visualizer)")


def test_describes_itself_from_its_type_information(pendra):
    assert {"MaxForce", "MaxTorque", "Azimuth", "Elevation", "Inclination", "setForceVector",
            "setTorqueVector", "AboutBox"} <= set(dir(pendra))
    assert "DPendra" in repr(pendra)


@pytest.mark.parametrize("name", ["MaxForce", "maxtorque", "AZIMUTH", "Elevation", "inclination"])
def test_properties_are_written_and_read_by_name(pendra, name):
    setattr(pendra, name, 42.5)
    assert getattr(pendra, name) == 42.5
    setattr(pendra, name, 7)
    assert getattr(pendra, name) == 7.0


def test_vectors_are_set_by_calling_the_methods(pendra):
    assert pendra.setForceVector(14, 9, 16) is None
    assert pendra.settorquevector(-3, -7.5, 2) is None
    with pytest.raises(veltrox.Error) as e:
        pendra.setForceVector(1, 2)
    assert e.value.number == DISP_E_BADPARAMCOUNT
