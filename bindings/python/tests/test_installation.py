"""The package as installed: imported from the prefix, finding the libraries
there by itself."""

import os
import pathlib
import re
import shlex

import veltrox
from conftest import installed_prefix


def test_is_imported_from_the_installation_and_uses_its_libraries():
    prefix = installed_prefix()
    if prefix is None:
        return  # run outside the installation test
    package = pathlib.Path(veltrox.__file__).resolve()
    assert prefix.resolve() in package.parents
    runtime = pathlib.Path(veltrox._ll.library.RUNTIME_PATH).resolve()
    assert prefix.resolve() in runtime.parents
    # No variable told it where they are.
    assert not any(name.startswith("VELTROX_LIB") for name in os.environ)


def test_objects_of_the_registered_library_come_from_the_installation(cal):
    prefix = installed_prefix()
    served = pathlib.Path(veltrox._ll.library.library_serving(cal._as_parameter_)).resolve()
    assert served.name.startswith("libveltrox.so")
    if prefix is not None:
        assert prefix.resolve() in served.parents


# ---- Where cmake --install and pip put the package ------------------------------

import subprocess
import sys

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[3]
SYSTEM_PYTHON = "/usr/bin/python3"


def sanitizer_environment():
    """Only what a sanitizer build needs loaded into the interpreter."""
    return {k: os.environ[k] for k in ("LD_PRELOAD", "ASAN_OPTIONS") if k in os.environ}


def search_path(python):
    """The folders the interpreter searches with no environment variable."""
    out = subprocess.run([python, "-I", "-c", "import sys; print('\\n'.join(sys.path))"],
                         capture_output=True, text=True, check=True, env={})
    return set(out.stdout.split())


def cached(tree, name):
    for line in (pathlib.Path(tree) / "CMakeCache.txt").read_text(encoding="utf-8").splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    raise AssertionError("no %s in the cache of %s" % (name, tree))


def configured_install_dir(tmp_path, prefix):
    """VELTROX_PYTHON_INSTALL_DIR of a tree configured for prefix."""
    tree = tmp_path / ("tree" + prefix.replace("/", "-"))
    subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(tree), "-G", "Ninja",
                    "-DCMAKE_INSTALL_PREFIX=" + prefix, "-DVELTROX_BUILD_TESTS=OFF",
                    "-DVELTROX_BUILD_VISUALIZER=OFF", "-DVELTROX_BUILD_BENCH=OFF",
                    "-DVELTROX_PYTHON=" + SYSTEM_PYTHON],
                   check=True, capture_output=True)
    return cached(tree, "VELTROX_PYTHON_INSTALL_DIR")


@pytest.mark.skipif(not pathlib.Path(SYSTEM_PYTHON).exists(), reason="needs the system Python")
@pytest.mark.parametrize("prefix, debian_folder", [
    ("/usr", "lib/python3/dist-packages"),
    ("/usr/local", "lib/python3.%d/dist-packages" % sys.version_info[1]),
])
def test_the_package_goes_where_the_interpreter_looks_for_the_prefix(tmp_path, prefix,
                                                                     debian_folder):
    folder = configured_install_dir(tmp_path, prefix)
    assert os.path.join(prefix, folder) in search_path(SYSTEM_PYTHON)
    if pathlib.Path("/etc/debian_version").exists():
        assert folder == debian_folder


def test_a_destdir_install_puts_the_package_into_the_searched_folder(tmp_path):
    build = os.environ.get("VELTROX_TEST_BUILD")
    if not build:
        pytest.skip("run by the installation test")
    # The build's own prefix and folder, staged under DESTDIR as a package
    # build does.
    prefix = cached(build, "CMAKE_INSTALL_PREFIX")
    folder = cached(build, "VELTROX_PYTHON_INSTALL_DIR")
    stage = tmp_path / "stage"
    subprocess.run(["cmake", "--install", build], check=True, capture_output=True,
                   env=dict(os.environ, DESTDIR=str(stage)))
    staged = stage / prefix.lstrip("/") / folder / "veltrox"
    assert (staged / "__init__.py").exists() and (staged / "__init__.pyi").exists()
    # Imported from there, with the staged folder in the place of the prefix's.
    out = subprocess.run(
        [SYSTEM_PYTHON, "-I", "-c", "import sys; sys.path.insert(0, sys.argv[1]); "
         "import veltrox; print(veltrox._ll.library.SERVER_PATH)", str(staged.parent)],
        capture_output=True, text=True, check=True, env=sanitizer_environment())
    assert out.stdout.strip().startswith(str(stage))


def test_pip_installs_a_package_that_converts_with_no_registry_nor_variable(tmp_path):
    # A copy of the sources, as pip builds in the tree it is given.
    import shutil
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns(".git", "build", "out",
                                                                  "__pycache__"))
    env = tmp_path / "env"
    subprocess.run([SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", str(env)],
                   check=True)
    clean = {"PATH": os.environ["PATH"], "HOME": str(tmp_path)}
    # The test's own (empty) system registry, not the machine's.
    if "AUTOMATION_SYSTEM_REGISTRY" in os.environ:
        clean["AUTOMATION_SYSTEM_REGISTRY"] = os.environ["AUTOMATION_SYSTEM_REGISTRY"]
    # On a terminal of its own (script(1)), as a person runs pip: the build's
    # steps reach the terminal although pip keeps the build's output.
    pip = [str(env / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
           str(source)]
    shown = subprocess.run(["script", "-qec", shlex.join(pip), "/dev/null"], check=True,
                           capture_output=True, text=True, env=clean, cwd=tmp_path).stdout
    assert re.search(r"veltrox: building the C\+\+ libraries: step \d+ of \d+", shown), shown
    assert "veltrox: building the C++ libraries: done" in shown
    code = ("import sys, numpy, veltrox\n"
            "s = veltrox.FTSensor(sys.argv[1])\n"
            "print(veltrox.__file__)\n"
            "print(veltrox._ll.library.SERVER_PATH)\n"
            "print(veltrox.convert_batch(s.Calibrations[1], numpy.zeros((2, 6))).shape)\n")
    out = subprocess.run([str(env / "bin" / "python"), "-c", code,
                          str(SOURCE / "examples" / "calibrations" / "ft-sensor-6axis.xml")],
                         capture_output=True, text=True, check=True, env=clean, cwd=tmp_path)
    package, server, shape = out.stdout.split("\n")[:3]
    assert package.startswith(str(env))
    assert server.startswith(str(env))
    assert shape == "(2, 6)"


@pytest.mark.skipif(not pathlib.Path(SYSTEM_PYTHON).exists(), reason="needs the system Python")
@pytest.mark.parametrize("prefix", ["/usr/local", "/usr", "/opt/veltrox"])
def test_an_install_under_another_prefix_goes_where_that_prefix_is_searched(tmp_path, prefix):
    build = os.environ.get("VELTROX_TEST_BUILD")
    if not build:
        pytest.skip("run by the installation test")
    configured = cached(build, "CMAKE_INSTALL_PREFIX")
    assert configured != prefix
    stage = tmp_path / "stage"
    subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--component", "python"],
                   check=True, capture_output=True, env=dict(os.environ, DESTDIR=str(stage)))
    found = sorted((stage / prefix.lstrip("/")).glob("**/veltrox/__init__.py"))
    assert len(found) == 1, found
    folder = found[0].parent.parent
    installed = "/" + str(folder.relative_to(stage))
    searched = search_path(SYSTEM_PYTHON)
    if any(p.startswith(prefix + "/") for p in searched):
        # A prefix the interpreter searches: the very folder it searches.
        assert installed in searched
    else:
        # Elsewhere the standard layout of a prefix of one's own.
        assert installed == os.path.join(prefix, "lib", "python3.%d" % sys.version_info[1],
                                         "site-packages")
    location = (folder / "veltrox" / "_location.py").read_text(encoding="utf-8")
    library_folder = location.split('LIBRARY_FOLDER = "', 1)[1].split('"', 1)[0]
    libdir = cached(build, "CMAKE_INSTALL_LIBDIR")
    assert os.path.normpath(os.path.join(installed, "veltrox", library_folder)) == \
        os.path.normpath(os.path.join(prefix, libdir))
