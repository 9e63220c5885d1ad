# The package's own functions and classes; the classes of the library's
# objects follow, written from the type library.
import datetime
import os
from typing import Any, Iterator, overload

import numpy

__version__: str

class Error(Exception):
    number: int
    source: str
    description: str
    help_context: int | None
    detail: str | None
    cause: dict[str, Any] | None
    def __init__(self, number: int, source: str, description: str,
                 help_context: int | None = ..., detail: str | None = ...,
                 cause: dict[str, Any] | None = ...) -> None: ...
    def with_detail(self, detail: str, cause: dict[str, Any] | None = ...) -> Error: ...

class Object:
    """An object of the library (or of any dispatch server), late bound."""
    def __getattr__(self, name: str) -> Any: ...
    def __setattr__(self, name: str, value: Any) -> None: ...
    def __getitem__(self, key: Any) -> Any: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[Any]: ...

class Unknown:
    """An interface reference that is not a dispatch object."""

class Enumerator(Unknown):
    """The items of a collection, in the collection's order."""
    def __iter__(self) -> Enumerator: ...
    def __next__(self) -> Any: ...

def Dispatch(progid: str) -> Object:
    """Creates an object by programmatic identifier from the registry."""

def convert_batch(calibration: _Calibration, voltages: Any, out: numpy.ndarray | None = None,
                  threads: int | None = None, *, force_units: str | None = None,
                  torque_units: str | None = None) -> Any:
    """Converts an N x channels array of voltages into N x axes forces and
    torques (a DataFrame for a DataFrame, its columns taken by name; one
    row for one sample)."""
