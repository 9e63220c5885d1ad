"""Builds the Python package with its libraries: CMake configures and builds
this source tree (the libraries and the command that writes the type
library, no tests, no visualizer) and installs it into a staging folder with
the libraries inside the package (VELTROX_PYTHON_BUNDLE_LIBRARIES), whose
package folder becomes the wheel's.  The package then finds its libraries
next to its own files, with no environment variable."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

SOURCE = pathlib.Path(__file__).resolve().parent


def version():
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*veltrox\s+VERSION\s+([0-9.]+)", text)
    if not found:
        sys.exit("CMakeLists.txt names no project version")
    return found.group(1)


class BuildWithLibraries(build_py):
    """Puts the package as CMake installs it, libraries included, into the
    build folder."""

    def run(self):
        # RelWithDebInfo, as the presets build (GCC 12 warns falsely at -O3).
        build = pathlib.Path(self.build_lib).resolve().parent / "cmake"
        staging = build / "staging"
        shutil.rmtree(staging, ignore_errors=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "8")
        subprocess.check_call([
            "cmake", "-S", str(SOURCE), "-B", str(build / "tree"), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVELTROX_BUILD_TESTS=OFF",
            "-DVELTROX_BUILD_VISUALIZER=OFF", "-DVELTROX_BUILD_BENCH=OFF",
            "-DVELTROX_PYTHON=" + sys.executable, "-DVELTROX_PYTHON_INSTALL_DIR=python",
            "-DVELTROX_PYTHON_BUNDLE_LIBRARIES=ON", "-DCMAKE_INSTALL_LIBDIR=lib"])
        subprocess.check_call(["cmake", "--build", str(build / "tree"), "-j", jobs])
        subprocess.check_call(["cmake", "--install", str(build / "tree"), "--prefix",
                               str(staging)])
        target = pathlib.Path(self.build_lib) / "veltrox"
        shutil.rmtree(target, ignore_errors=True)
        # The libraries' soname links become copies; the package loads them by soname.
        shutil.copytree(staging / "python" / "veltrox", target, symlinks=False)


class BinaryDistribution(Distribution):
    """The package holds compiled libraries: its wheel is for this platform."""

    def has_ext_modules(self):
        return True


setup(
    version=version(),
    packages=["veltrox"],
    package_dir={"": "bindings/python"},
    cmdclass={"build_py": BuildWithLibraries},
    distclass=BinaryDistribution,
    zip_safe=False,
)
