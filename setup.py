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


class Progress:
    """What the build is doing, for the person waiting on pip: pip keeps a
    build's own output to itself unless asked (-v), so the steps also go to
    the terminal itself when there is one, each overwriting the last."""

    def __init__(self):
        try:
            self.terminal = open("/dev/tty", "w", encoding="utf-8")
        except OSError:
            self.terminal = None

    def say(self, text, done=False):
        print("veltrox: " + text, file=sys.stderr, flush=True)
        if self.terminal:
            self.terminal.write("\r\033[Kveltrox: " + text + ("\n" if done else ""))
            self.terminal.flush()

    def run(self, what, command):
        """Runs command, reporting Ninja's [n/N] steps as they come."""
        self.say(what + " ...")
        with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, bufsize=1) as process:
            for line in process.stdout:
                sys.stderr.write(line)
                step = re.match(r"\[(\d+)/(\d+)\]", line)
                if step:
                    self.say("%s: step %s of %s" % (what, step.group(1), step.group(2)))
        if process.returncode != 0:
            self.say(what + " failed", done=True)
            raise subprocess.CalledProcessError(process.returncode, command)
        self.say(what + ": done", done=True)


class BuildWithLibraries(build_py):
    """Puts the package as CMake installs it, libraries included, into the
    build folder."""

    def run(self):
        # RelWithDebInfo, as the presets build (GCC 12 warns falsely at -O3).
        build = pathlib.Path(self.build_lib).resolve().parent / "cmake"
        staging = build / "staging"
        shutil.rmtree(staging, ignore_errors=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "8")
        progress = Progress()
        progress.run("configuring the C++ libraries", [
            "cmake", "-S", str(SOURCE), "-B", str(build / "tree"), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVELTROX_BUILD_TESTS=OFF",
            "-DVELTROX_BUILD_VISUALIZER=OFF", "-DVELTROX_BUILD_BENCH=OFF",
            "-DVELTROX_PYTHON=" + sys.executable, "-DVELTROX_PYTHON_INSTALL_DIR=python",
            "-DVELTROX_PYTHON_BUNDLE_LIBRARIES=ON", "-DCMAKE_INSTALL_LIBDIR=lib"])
        progress.run("building the C++ libraries",
                     ["cmake", "--build", str(build / "tree"), "-j", jobs])
        progress.run("installing them into the package",
                     ["cmake", "--install", str(build / "tree"), "--prefix", str(staging)])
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
