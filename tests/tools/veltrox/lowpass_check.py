#!/usr/bin/python3
"""veltrox's low-pass filter against SciPy's Butterworth design and sosfilt.

  lowpass_check.py filtered CASES.json
      Each case of the JSON list: {"name", "raw", "filtered", "values",
      "cutoff", "rate", "order"}.  raw and filtered are the f64 outputs of
      the same conversion without and with --lowpass (filtered may be its
      CSV output instead, a file ending in .csv), "values" values a row
      (the time first, then the forces and torques).  Filters each force and
      torque column of raw with SciPy (butter(order, cutoff, fs=rate,
      output='sos'), started by sosfilt_zi(sos) times the column's first
      value, as if that value had always been there) and prints a JSON
      object: name -> the largest difference from filtered's column, as a
      fraction of the column's largest magnitude, over all columns.
  lowpass_check.py sections DESIGNS.json
      Each design of the JSON list: [order, cutoff, rate].  Prints SciPy's
      second-order sections of each as a JSON list of lists of rows
      b0, b1, b2, a0, a1, a2.
"""

import json
import sys

import numpy as np
from scipy import signal


def filtered(cases_path):
    with open(cases_path) as f:
        cases = json.load(f)
    report = {}
    for case in cases:
        width = case["values"]
        raw = np.fromfile(case["raw"], dtype="<f8").reshape(-1, width)
        if case["filtered"].endswith(".csv"):
            got = np.loadtxt(case["filtered"], delimiter=",", skiprows=1, ndmin=2)
        else:
            got = np.fromfile(case["filtered"], dtype="<f8").reshape(-1, width)
        if raw.shape != got.shape or not np.array_equal(raw[:, 0], got[:, 0]):
            sys.exit(f"{case['name']}: {raw.shape} raw against {got.shape} filtered")
        sos = signal.butter(case["order"], case["cutoff"], fs=case["rate"], output="sos")
        zi = signal.sosfilt_zi(sos)
        worst = 0.0
        for column in range(1, width):
            x = raw[:, column]
            expected, _ = signal.sosfilt(sos, x, zi=zi * x[0])
            scale = np.max(np.abs(x)) or 1.0
            worst = max(worst, float(np.max(np.abs(expected - got[:, column])) / scale))
        report[case["name"]] = worst
    print(json.dumps(report))


def sections(designs_path):
    with open(designs_path) as f:
        designs = json.load(f)
    out = [signal.butter(order, cutoff, fs=rate, output="sos").tolist()
           for order, cutoff, rate in designs]
    print(json.dumps(out))


if __name__ == "__main__":
    {"filtered": filtered, "sections": sections}[sys.argv[1]](sys.argv[2])
