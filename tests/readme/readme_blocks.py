"""Runs the code blocks of README.md that are marked runnable, as a reader
pastes them, and checks what they compute against NumPy.

How a block is marked: its fence's info string is `LANG runnable NAME`,
for example

    ```c runnable c-batch

LANG is c, cpp or python (the first word, so the block is still shown with
its language's colours); NAME names its harness in HARNESSES below.  The
harness gives the block what its comments take as given (a calibration, the
voltages of the example recording, buffers for the results), builds it
against the build tree (C, C++) or runs it with the installed Python
package, and checks every result it computes: each statement of a C or C++
block that converts into one of the harness's result buffers is run with
that buffer filled with NaN first and is followed by a dump of it, and every
dump must equal W (v - b) computed here from the calibration file.  A C
statement that assigns hr is followed by a check that it succeeded.

Every runnable block needs a harness and every harness its block, so that
neither can be dropped without this test failing.  Blocks of other
languages (sh, text) and unmarked blocks are not run.

Usage: readme_blocks.py BUILD-JSON WORK-FOLDER  (see CMakeLists.txt)."""

import json
import math
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy as np

FENCE = re.compile(r"^```(\w+)(.*)$")


def blocks(readme):
    """(language, name, text, line) of every runnable block."""
    found = []
    lines = readme.splitlines()
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        language, rest = m.group(1), m.group(2).split()
        start = i + 1
        i += 1
        while i < len(lines) and not lines[i].startswith("```"):
            i += 1
        if rest and rest[0] == "runnable":
            if len(rest) != 2:
                sys.exit("README.md:%d: a runnable block is `%s runnable NAME`" % (start,
                                                                                   language))
            found.append((language, rest[1], "\n".join(lines[start:i]), start))
        i += 1
    return found


# ---- The numbers every block must give ---------------------------------------------


def working_matrix(path, dz_metres=0.0):
    """The working matrix in N and Nm of a calibration in N, Nm and m without
    built-in transforms: values / scale of each axis, then a tool translation
    along z (T'x = Tx + dz Fy, T'y = Ty - dz Fx) applied from the left."""
    root = ET.parse(path).getroot()
    calibration = root.find("Calibration")
    assert (calibration.get("ForceUnits"), calibration.get("TorqueUnits"),
            calibration.get("DistUnits")) == ("N", "Nm", "m")
    rows = [[float(x) / float(a.get("scale", "1")) for x in a.get("values").split()]
            for a in calibration.iter("Axis")]
    w = np.array(rows)
    t = np.eye(6)
    t[3, 1] = dz_metres
    t[4, 0] = -dz_metres
    return t @ w


def expected(w, volts, bias=None):
    v = np.asarray(volts)[:, :6]
    if bias is not None:
        v = v - np.asarray(bias)[:6]
    return v @ w.T


def same(what, got, want):
    got = np.asarray(got, dtype=np.float64)
    if got.shape != want.shape:
        sys.exit("%s: shape %s, expected %s" % (what, got.shape, want.shape))
    if not np.all(np.isfinite(got)):
        sys.exit("%s: not every result was written" % what)
    # The library accumulates in another order and its unit factors are
    # rounded (about 4e-12 relative for N, Nm and m).
    scale = np.max(np.abs(want)) or 1.0
    error = np.max(np.abs(got - want)) / scale
    if error > 1e-10:
        sys.exit("%s: off by %.3g of the largest result\n got %s\nwant %s" % (what, error, got[:2],
                                                                             want[:2]))


# ---- Building and running C and C++ blocks -----------------------------------------


def code(line):
    """line without its comments (// and /* */ on the line)."""
    line = re.sub(r"/\*.*?\*/", "", line)
    return line.split("//", 1)[0]


def instrumented(text, outputs, check_hr):
    """The block with each converting statement wrapped: its result buffers
    filled with NaN before it and dumped after it; with check_hr, each
    statement that assigns hr followed by a check of hr."""
    out = []
    statement = []
    for line in text.splitlines():
        statement.append(line)
        if not code(line).rstrip().endswith(";"):
            continue
        body = " ".join(code(s) for s in statement)
        touched = [o for o in outputs if re.search(r"\b%s\b" % o, body)]
        converting = "onvert" in body and touched
        if converting:
            out.extend("FILL_NAN(%s);" % o for o in touched)
        out.extend(statement)
        if check_hr and re.search(r"\bhr\s*=", body):
            out.append("CHECK_HR(hr, %d);" % len(out))
        if converting:
            out.extend('DUMP("%s", %s);' % (o, o) for o in touched)
        statement = []
    out.extend(statement)
    return "\n".join(out)


C_PROGRAM = r"""
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <automation/abi.h>
#include <veltrox/veltrox.h>
#include <veltrox/veltrox_batch.h>

static size_t samples;
static double* ft;
#define FILL_NAN(buffer) fill_nan(buffer, samples * 6)
#define DUMP(name, buffer) dump(name, buffer, samples * 6)
#define CHECK_HR(hr, line) check_hr(hr, line, &error)

static void fill_nan(double* buffer, size_t n) {
    size_t i;
    for (i = 0; i < n; ++i) buffer[i] = NAN;
}

static void dump(const char* name, const double* buffer, size_t n) {
    size_t i;
    printf("%s", name);
    for (i = 0; i < n; ++i) printf(" %.17g", buffer[i]);
    printf("\n");
}

static void check_hr(HRESULT hr, int line, EXCEPINFO* error) {
    if (FAILED(hr)) {
        size_t i;
        fprintf(stderr, "statement %d failed: 0x%08x ", line, (unsigned)hr);
        if (error->bstrDescription) {
            for (i = 0; error->bstrDescription[i]; ++i) fputc((char)error->bstrDescription[i], stderr);
        }
        fputc('\n', stderr);
        exit(3);
    }
}

static BSTR ascii(const char* text) {
    size_t n = strlen(text), i;
    OLECHAR* units = malloc((n + 1) * sizeof(OLECHAR));
    BSTR b;
    for (i = 0; i < n; ++i) units[i] = (OLECHAR)(unsigned char)text[i];
    b = SysAllocStringLen(units, (UINT)n);
    free(units);
    return b;
}

static IDispatch* object(IDispatch* from, DISPID id, VARIANT* arg) {
    DISPPARAMS params = {arg, NULL, arg ? 1u : 0u, 0u};
    VARIANT result;
    VariantInit(&result);
    if (from->lpVtbl->Invoke(from, id, &IID_NULL, 0x409, DISPATCH_PROPERTYGET, &params, &result,
                             NULL, NULL) != S_OK || result.vt != VT_DISPATCH) {
        fprintf(stderr, "property %d: no object\n", (int)id);
        exit(3);
    }
    return result.pdispVal;
}

int main(int argc, char** argv) {
    IClassFactory* factory = NULL;
    IDispatch* sensor = NULL;
    IDispatch* calibration = NULL;
    double* volts;
    VARIANT path, index;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params = {&path, &put, 1, 1};
    FILE* in;
    size_t n = 0;
    if (argc != 3) return 2;
    if (DllGetClassObject(&CLSID_VELTROX_FTSensor, &IID_IClassFactory, (void**)&factory) != S_OK ||
        factory->lpVtbl->CreateInstance(factory, NULL, &IID_IDispatch, (void**)&sensor) != S_OK) {
        fprintf(stderr, "no FTSensor\n");
        return 3;
    }
    factory->lpVtbl->Release(factory);
    VariantInit(&path);
    path.vt = VT_BSTR;
    path.bstrVal = ascii(argv[1]);
    if (sensor->lpVtbl->Invoke(sensor, VELTROX_DISPID_FTSENSOR_CALFILEPATH, &IID_NULL, 0x409,
                               DISPATCH_PROPERTYPUT, &params, NULL, NULL, NULL) != S_OK) {
        fprintf(stderr, "%s does not load\n", argv[1]);
        return 3;
    }
    VariantClear(&path);
    {
        IDispatch* calibrations = object(sensor, VELTROX_DISPID_FTSENSOR_CALIBRATIONS, NULL);
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = 1;
        calibration = object(calibrations, VELTROX_DISPID_CALIBRATIONS_ITEM, &index);
        calibrations->lpVtbl->Release(calibrations);
    }
    /* The voltages: rows of 7 numbers, one per line. */
    in = fopen(argv[2], "r");
    volts = malloc(100000 * 7 * sizeof(double));
    while (in && n < 100000 * 7 && fscanf(in, "%lf", &volts[n]) == 1) ++n;
    if (!in || n % 7 != 0 || n == 0) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 3;
    }
    fclose(in);
    samples = n / 7;
    ft = malloc(samples * 6 * sizeof(double));
    {
@BLOCK@
    }
    free(ft);
    free(volts);
    calibration->lpVtbl->Release(calibration);
    sensor->lpVtbl->Release(sensor);
    return 0;
}
"""

CPP_PROGRAM = r"""
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/error.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/prepared_conversion.hpp>
#include <veltrox/tool_transforms.hpp>

#define FILL_NAN(buffer) std::fill(buffer.begin(), buffer.end(), std::nan(""))
#define DUMP(name, buffer) dump(name, buffer)

template <class Buffer>
void dump(const char* name, const Buffer& buffer) {
    std::printf("%s", name);
    for (double v : buffer) std::printf(" %.17g", v);
    std::printf("\n");
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::vector<double> samples;
    std::ifstream in(argv[1]);
    for (double v; in >> v;) samples.push_back(v);
    if (samples.empty() || samples.size() % 7 != 0) return 3;
    std::vector<double> results(samples.size() / 7 * 6);
    try {
@BLOCK@
    } catch (const automation::Error& e) {
        std::fprintf(stderr, "%s\n", e.description().c_str());
        return 3;
    }
    return 0;
}
"""


class Build:
    def __init__(self, config, work):
        self.config = config
        self.work = work
        self.source = config["source"]
        self.includes = [i for i in config["includes"].split(";") if i]
        self.libraries = [lib for lib in config["libraries"].split(";") if lib]
        self.calibration = os.path.join(self.source, "examples", "calibrations",
                                        "ft-sensor-6axis.xml")
        recording = np.loadtxt(os.path.join(self.source, "examples", "recordings",
                                            "ft-sensor-6axis-recording.csv"), delimiter=",",
                               skiprows=1)
        self.volts = recording[:100]
        self.volts_file = os.path.join(work, "volts.txt")
        np.savetxt(self.volts_file, self.volts, fmt="%.17g")
        self.prefix = None

    def compile_and_run(self, name, language, program, args):
        suffix = "c" if language == "c" else "cpp"
        source = os.path.join(self.work, "%s.%s" % (name, suffix))
        binary = os.path.join(self.work, name)
        with open(source, "w") as f:
            f.write(program)
        compiler = self.config["c_compiler" if language == "c" else "cxx_compiler"]
        flags = self.config.get("c_flags" if language == "c" else "cxx_flags", "")
        command = [compiler, source, "-o", binary, "-Werror", "-Wall"] + flags.split()
        command += self.config.get("link_flags", "").split()
        command += ["-std=c11"] if language == "c" else ["-std=c++20"]
        command += ["-I" + i for i in self.includes] + self.libraries
        command += ["-Wl,-rpath," + os.path.dirname(lib) for lib in self.libraries]
        built = subprocess.run(command, capture_output=True, text=True)
        if built.returncode != 0:
            sys.exit("%s does not build:\n%s\n%s" % (name, " ".join(command), built.stderr))
        ran = subprocess.run([binary] + args, capture_output=True, text=True, cwd=self.source)
        if ran.returncode != 0:
            sys.exit("%s failed (%d):\n%s%s" % (name, ran.returncode, ran.stdout, ran.stderr))
        return dumps(ran.stdout)

    def installed(self):
        """The prefix of an installation of the build, made once."""
        if self.prefix is None:
            self.prefix = os.path.join(self.work, "prefix")
            command = [self.config["cmake"], "--install", self.config["build"], "--prefix",
                       self.prefix]
            if self.config["config"]:
                command += ["--config", self.config["config"]]
            subprocess.run(command, check=True, capture_output=True)
        return self.prefix

    def run_python(self, name, text, epilogue, cwd):
        env = dict(os.environ)
        env["PYTHONPATH"] = os.path.join(self.installed(), self.config["python_dir"])
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        if self.config.get("sanitizer_runtime"):
            env["LD_PRELOAD"] = self.config["sanitizer_runtime"]
            env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1"
        ran = subprocess.run([sys.executable, "-c", text + "\n" + epilogue], capture_output=True,
                             text=True, cwd=cwd, env=env)
        if ran.returncode != 0:
            sys.exit("%s failed (%d):\n%s%s" % (name, ran.returncode, ran.stdout, ran.stderr))
        return ran.stdout


def dumps(output):
    """{name: [arrays dumped under it, in order]} of a program's output."""
    found = {}
    for line in output.splitlines():
        fields = line.split()
        if fields and not _is_number(fields[0]):
            found.setdefault(fields[0], []).append(np.array([float(x) for x in fields[1:]]))
    return found


def _is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


# ---- The harnesses -------------------------------------------------------------------


def c_batch(build, text):
    program = C_PROGRAM.replace("@BLOCK@", instrumented(text, ["ft"], check_hr=True))
    found = build.compile_and_run("c_batch", "c", program, [build.calibration, build.volts_file])
    want = expected(working_matrix(build.calibration), build.volts)
    if len(found.get("ft", [])) != 3:
        sys.exit("c-batch: three conversions expected, %d found" % len(found.get("ft", [])))
    for i, got in enumerate(found["ft"]):
        same("c-batch conversion %d" % (i + 1), got.reshape(-1, 6), want)


def cpp_library(build, text):
    program = CPP_PROGRAM.replace("@BLOCK@",
                                  instrumented(text, ["ft", "results"], check_hr=False))
    found = build.compile_and_run("cpp_library", "cpp", program, [build.volts_file])
    w = working_matrix(build.calibration, dz_metres=0.025)
    want = expected(w, build.volts)
    if len(found.get("ft", [])) != 2 or len(found.get("results", [])) != 3:
        sys.exit("cpp-library: 2 conversions into ft and 3 into results expected: %s"
                 % {k: len(v) for k, v in found.items()})
    for i, got in enumerate(found["ft"]):
        same("cpp-library ft %d" % (i + 1), got.reshape(-1, 6), want[:1])
    for i, got in enumerate(found["results"]):
        same("cpp-library results %d" % (i + 1), got.reshape(-1, 6), want)


PYTHON_DUMP = """
import json as _json, numpy as _np
print("@@" + _json.dumps({k: _np.asarray(v).tolist() for k, v in (%s)}))
"""


def python_quick(build, text):
    out = build.run_python("python-quick", text,
                           PYTHON_DUMP % '("ft", ft), ("volts", volts)', build.source)
    printed, values = out.rsplit("@@", 1)
    values = json.loads(values)
    volts = np.array(values["volts"])
    bias = volts[:50].mean(axis=0)
    want = expected(working_matrix(build.calibration), volts, bias)
    same("python-quick convert_batch", values["ft"], want)
    first = printed.splitlines()[0].split()
    if first[0] != "Fz":
        sys.exit("python-quick prints %r, expected the name Fz first" % printed)
    shown = np.array([float(x.strip("[]")) for x in first[1:] if x.strip("[]")])
    if not np.allclose(shown, want[100], rtol=1e-6, atol=1e-6):
        sys.exit("python-quick prints %s for sample 100, expected %s" % (shown, want[100]))


def h5py_read(build, text):
    folder = os.path.join(build.work, "h5py")
    os.makedirs(folder, exist_ok=True)
    recording = os.path.join(build.source, "examples", "recordings",
                             "ft-sensor-6axis-recording.csv")
    # The command the README runs before it, with the example files.
    subprocess.run([build.config["veltrox"], "convert", build.calibration, recording, "--rate",
                    "1000", "--lowpass", "20", "--flag-saturation", "--output-format", "hdf5",
                    "-o", os.path.join(folder, "forces.h5")], check=True, capture_output=True)
    out = build.run_python("h5py-read", text, PYTHON_DUMP % '("ft", ft), ("t", t)', folder)
    printed, values = out.rsplit("@@", 1)
    values = json.loads(values)
    lines = printed.splitlines()
    units = "{'Fx': 'N', 'Fy': 'N', 'Fz': 'N', 'Tx': 'Nm', 'Ty': 'Nm', 'Tz': 'Nm'}"
    if lines[0] != units or not lines[1].endswith("FT24017") or "20" not in lines[1]:
        sys.exit("h5py-read prints %r" % printed)
    ft, t = np.array(values["ft"]), np.array(values["t"])
    rows = sum(1 for _ in open(recording)) - 1
    if ft.shape != (rows, 6) or t.shape != (rows,):
        sys.exit("h5py-read: /ft %s and /time %s for %d samples" % (ft.shape, t.shape, rows))
    if not np.array_equal(t, np.arange(rows) / 1000.0):
        sys.exit("h5py-read: /time is not the sample number / 1000")
    if not math.isfinite(ft.sum()):
        sys.exit("h5py-read: /ft holds a value that is not finite")


HARNESSES = {
    "c-batch": ("c", c_batch),
    "cpp-library": ("cpp", cpp_library),
    "python-quick": ("python", python_quick),
    "h5py-read": ("python", h5py_read),
}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        config = json.load(f)
    work = sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(config["source"], "README.md"), encoding="utf-8") as f:
        found = blocks(f.read())
    names = [name for _, name, _, _ in found]
    for name in HARNESSES:
        if names.count(name) != 1:
            sys.exit("README.md has %d runnable blocks named %s, not one" % (names.count(name),
                                                                            name))
    build = Build(config, work)
    for language, name, text, line in found:
        if name not in HARNESSES:
            sys.exit("README.md:%d: no harness runs the block %s" % (line, name))
        wanted, harness = HARNESSES[name]
        if language != wanted:
            sys.exit("README.md:%d: %s is a %s block, not %s" % (line, name, wanted, language))
        harness(build, text)
        print("README.md:%d: %s ran and gave the expected numbers" % (line, name))


if __name__ == "__main__":
    main()
