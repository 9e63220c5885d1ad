#!/usr/bin/python3
"""NumPy and h5py's side of pendra-plot's tests.

  plot_reference.py envelope DATA REFERENCE
      DATA holds, as little-endian float64: the sample count n, the bin
      count, the kept stretch [from, to], then n positions, n x 6 values and
      n saturation flags.  Writes to REFERENCE, as float64: the origin, the
      bin width (the smallest power of two that puts every kept sample in a
      bin below the bin count; 0 when they all lie at one position), the bins
      used, then per bin its sample count, whether any of its samples was
      saturated, the first and last saturated position, and per axis the
      position, value and number of its lowest and then of its highest sample
      (the first such sample where several tie).
  plot_reference.py huge FILE.h5 ROWS
      Writes an /ft of ROWS x 6 that claims its rows without writing any.
"""

import math
import sys

import numpy as np


def envelope(data_path, reference_path):
    raw = np.fromfile(data_path, dtype="<f8")
    n, bins, low, high = int(raw[0]), int(raw[1]), raw[2], raw[3]
    x = raw[4 : 4 + n]
    values = raw[4 + n : 4 + 7 * n].reshape(n, 6)
    flags = raw[4 + 7 * n : 4 + 8 * n] != 0
    keep = (x >= low) & (x <= high)
    x, values, flags = x[keep], values[keep], flags[keep]
    origin = x[0]
    span = x[-1] - origin
    if span == 0:
        width = 0.0
        index = np.zeros(len(x), dtype=np.int64)
    else:
        width = 2.0 ** (math.frexp(span)[1] - int(math.log2(bins)) - 2)
        while math.floor(span / width) >= bins:
            width *= 2
        index = np.floor((x - origin) / width).astype(np.int64)
    used = int(index.max()) + 1
    out = [origin, width, used]
    for b in range(used):
        members = np.nonzero(index == b)[0]
        if len(members) == 0:
            out += [0.0] * (4 + 6 * 6)
            continue
        saturated = members[flags[members]]
        out += [len(members), 1.0 if len(saturated) else 0.0]
        out += [x[saturated[0]], x[saturated[-1]]] if len(saturated) else [0.0, 0.0]
        for pick in (np.argmin, np.argmax):
            for axis in range(6):
                i = members[pick(values[members, axis])]
                out += [x[i], values[i, axis], float(i)]
    np.asarray(out, dtype="<f8").tofile(reference_path)


def huge(path, rows):
    import h5py

    with h5py.File(path, "w") as f:
        f.create_dataset("/ft", shape=(rows, 6), dtype="f8", chunks=(1024, 6), maxshape=(None, 6))


if __name__ == "__main__":
    if sys.argv[1] == "envelope":
        envelope(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "huge":
        huge(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(f"unknown command {sys.argv[1]}")
