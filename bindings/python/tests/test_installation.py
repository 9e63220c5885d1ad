"""The package as installed: imported from the prefix, finding the libraries
there by itself."""

import os
import pathlib

import veltrox
from conftest import installed_prefix


def test_is_imported_from_the_installation_and_uses_its_libraries():
    prefix = installed_prefix()
    if prefix is None:
        return  # run outside the installation test
    package = pathlib.Path(veltrox.__file__).resolve()
    assert prefix.resolve() in package.parents
    runtime = pathlib.Path(veltrox._runtime.RUNTIME_PATH).resolve()
    assert prefix.resolve() in runtime.parents
    # No variable told it where they are.
    assert not any(name.startswith("VELTROX_LIB") for name in os.environ)


def test_objects_of_the_registered_library_come_from_the_installation(cal):
    prefix = installed_prefix()
    served = pathlib.Path(veltrox._runtime.library_serving(cal._as_parameter_)).resolve()
    assert served.name.startswith("libveltrox.so")
    if prefix is not None:
        assert prefix.resolve() in served.parents
