#!/usr/bin/python3
"""Speed of the Python package, as ratios of measurements taken in this one
process (bench/run-python.sh installs the build and runs this):
  - per-sample ConvertToFT through the package over NumPy's own per-sample
    W @ (v - b) with the same working matrix and bias (target: at most 1.5);
  - convert_batch's rate with out= on one thread over that of the C batch
    function called directly on the same million samples (target: at least
    0.9);
  - convert_batch's rate on eight threads over its rate on one (target: at
    least 3).
Each case runs several times, interleaved with the others; the figures use
the fastest run of each, the one least disturbed by other work."""

import ctypes
import os
import pathlib
import sys
import time

import numpy as np

import veltrox

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
REPEATS = int(os.environ.get("VELTROX_BENCH_REPETITIONS", "7"))


def fastest(cases):
    """The fastest of REPEATS runs of each case, runs of all cases interleaved."""
    best = {name: float("inf") for name in cases}
    for _ in range(REPEATS):
        for name, run in cases.items():
            start = time.perf_counter()
            run()
            best[name] = min(best[name], time.perf_counter() - start)
    return best


def main():
    sensor = veltrox.FTSensor(EXAMPLES / "calibrations" / "ft-sensor-6axis.xml")
    cal = sensor.Calibrations[1]
    recording = np.loadtxt(EXAMPLES / "recordings" / "ft-sensor-6axis-recording.csv",
                           delimiter=",", skiprows=1)[:, :6]
    bias = recording[:50].mean(axis=0)
    cal.Bias(bias)
    W = cal.GetMatrix()

    # ---- per sample ----
    rows = [np.array(r) for r in recording]
    np.testing.assert_allclose(cal.ConvertToFT(rows[7]), W @ (rows[7] - bias), rtol=1e-9,
                               atol=1e-12)

    def numpy_per_sample():
        for v in rows:
            W @ (v - bias)

    def package_per_sample():
        for v in rows:
            cal.ConvertToFT(v)

    per_sample = fastest({"numpy": numpy_per_sample, "package": package_per_sample})
    numpy_us = per_sample["numpy"] / len(rows) * 1e6
    package_us = per_sample["package"] / len(rows) * 1e6

    # ---- batches ----
    big = np.ascontiguousarray(np.tile(recording, (500, 1)))  # 1,000,000 samples
    out = np.empty((len(big), 6))
    library = ctypes.CDLL(veltrox._ll.library.library_serving(cal._as_parameter_))
    c_batch = library.veltrox_convert_batch
    c_batch.restype = ctypes.c_int32
    c_batch.argtypes = (ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t,
                        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_char_p,
                        ctypes.c_void_p)
    big_address, out_address = big.ctypes.data, out.ctypes.data

    def c_function():
        hr = c_batch(cal._as_parameter_, big_address, len(big), 6, out_address, out.size, None,
                     None, None)
        assert hr == 0, hr

    package_out = np.empty_like(out)

    def package_batch():
        veltrox.convert_batch(cal, big, out=package_out, threads=1)

    def package_threads():
        veltrox.convert_batch(cal, big, out=package_out, threads=8)

    c_function()
    package_batch()
    np.testing.assert_array_equal(package_out, out)
    batch = fastest({"c": c_function, "package": package_batch, "threads": package_threads})
    c_rate = len(big) / batch["c"]
    package_rate = len(big) / batch["package"]
    threads_rate = len(big) / batch["threads"]

    print("per-sample ConvertToFT, package   %8.2f us" % package_us)
    print("per-sample W @ (v - b), NumPy     %8.2f us" % numpy_us)
    print("convert_batch out=, 1 thread      %8.1f million samples/s" % (package_rate / 1e6))
    print("convert_batch out=, 8 threads     %8.1f million samples/s" % (threads_rate / 1e6))
    print("veltrox_convert_batch, C          %8.1f million samples/s" % (c_rate / 1e6))
    print()
    figures = [
        ("per-sample ConvertToFT / NumPy per-sample W @ (v - b)", package_us / numpy_us, "<=", 1.5),
        ("convert_batch out= rate / C batch function rate", package_rate / c_rate, ">=", 0.9),
        ("convert_batch rate, 8 threads / 1 thread", threads_rate / package_rate, ">=", 3.0),
    ]
    missed = 0
    for label, value, op, target in figures:
        ok = value >= target if op == ">=" else value <= target
        missed += not ok
        print("%-56s %8.2f   target %s %g   %s" % (label, value, op, target,
                                                   "met" if ok else "MISSED"))
    return 1 if missed and os.environ.get("VELTROX_BENCH_CHECK") == "1" else 0


if __name__ == "__main__":
    sys.exit(main())
