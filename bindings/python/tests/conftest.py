"""Fixtures of the package's tests, which run against an installed package:
the build is installed into a temporary prefix, the libraries are registered
into a temporary registry (AUTOMATION_REGISTRY) and veltrox is imported from
that prefix (see run_python_tests.cmake)."""

import ctypes
import gc
import os
import pathlib

import pytest

import veltrox

EXAMPLES = pathlib.Path(__file__).resolve().parents[3] / "examples"
CALIBRATIONS = EXAMPLES / "calibrations"
RECORDINGS = EXAMPLES / "recordings"

# The library's error numbers, as veltrox.Error.number gives them.
ERR_NO_CAL_FILE = 0x80040204 - (1 << 32)
ERR_BAD_CAL_NAME = 0x80040205 - (1 << 32)
ERR_BAD_UNITS = 0x80040206 - (1 << 32)
ERR_BAD_TT = 0x80040207 - (1 << 32)
ERR_BAD_TT_INDEX = 0x80040208 - (1 << 32)
ERR_NO_TC_ALLOWED = 0x8004020A - (1 << 32)
ERR_BAD_AXIS_NAME = 0x8004020B - (1 << 32)
ERR_BAD_VOLTAGES = 0x8004020C - (1 << 32)
ERR_LOAD_CAL_FILE = 0x80040202 - (1 << 32)
DISP_E_BADPARAMCOUNT = 0x8002000E - (1 << 32)
DISP_E_TYPEMISMATCH = 0x80020005 - (1 << 32)
CO_E_CLASSSTRING = 0x800401F3 - (1 << 32)
REGDB_E_CLASSNOTREG = 0x80040154 - (1 << 32)
RUNTIME_TYPE_MISMATCH = 0x800A0000 + 13 - (1 << 32)
SOURCE = "F/T Module"


def installed_prefix():
    prefix = os.environ.get("VELTROX_TEST_PREFIX")
    return pathlib.Path(prefix) if prefix else None


@pytest.fixture
def sensor():
    s = veltrox.Dispatch("VELTROX.FTSensor")
    s.CalFilePath = str(CALIBRATIONS / "ft-sensor-6axis.xml")
    return s


@pytest.fixture
def cal(sensor):
    return sensor.Calibrations[1]


@pytest.fixture
def library(cal):
    """The library that serves the objects, to ask it whether it may unload."""
    path = veltrox._ll.library.library_serving(cal._as_parameter_)
    return ctypes.CDLL(path)


def collect():
    """Makes sure nothing Python holds is waiting for a collection."""
    gc.collect()
