"""The package's views of the binary interface's structures have their
documented 64-bit sizes and offsets (the run time's own test checks the C
side against the same figures)."""

import ctypes

import pytest

from veltrox._ll import abi as _abi

pytestmark = pytest.mark.skipif(ctypes.sizeof(ctypes.c_void_p) != 8, reason="64-bit layouts")


@pytest.mark.parametrize(
    "structure, size",
    [(_abi.VARIANT, 24), (_abi.DISPPARAMS, 24), (_abi.EXCEPINFO, 64), (_abi.GUID, 16),
     (_abi.SAFEARRAY, 24), (_abi.TYPEDESC, 16), (_abi.ELEMDESC, 32), (_abi.TYPEATTR, 96),
     (_abi.FUNCDESC, 88)],
    ids=lambda p: getattr(p, "__name__", str(p)),
)
def test_sizes(structure, size):
    assert ctypes.sizeof(structure) == size


@pytest.mark.parametrize(
    "structure, field, offset",
    [(_abi.TYPEATTR, "typekind", 44), (_abi.TYPEATTR, "cFuncs", 48),
     (_abi.TYPEATTR, "tdescAlias", 64), (_abi.FUNCDESC, "invkind", 28),
     (_abi.FUNCDESC, "cParams", 36), (_abi.FUNCDESC, "elemdescFunc", 48),
     (_abi.FUNCDESC, "wFuncFlags", 80), (_abi.EXCEPINFO, "scode", 56),
     (_abi.EXCEPINFO, "dwHelpContext", 32), (_abi.SAFEARRAY, "pvData", 16)],
)
def test_offsets(structure, field, offset):
    assert getattr(structure, field).offset == offset
