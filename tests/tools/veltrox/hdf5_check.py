#!/usr/bin/python3
"""What a Python user sees of veltrox's HDF5 files, through h5py.

  hdf5_check.py compare FILE.h5 FILE.csv
      Checks that the HDF5 file holds exactly the numbers of the CSV output
      of the same conversion (/time, /ft, /saturated against the CSV's
      columns, bit for bit), then prints the attributes as JSON.
  hdf5_check.py attributes FILE.h5
      Prints the root's attributes as JSON.
  hdf5_check.py times FILE.h5 UNIT FILE.csv
      Checks that /time holds the CSV's first column (decimal texts in UNIT:
      s, ms, us or ns) in seconds, each the exact value rounded once (as
      Python's decimal and fractions give it), bit for bit; prints the count.
  hdf5_check.py write FILE.h5 DATASET FILE.csv [TYPE]
      Writes the numbers of a CSV recording (after its header) as a dataset
      of TYPE (float64 by default).
"""

import json
import struct
import sys
from decimal import Decimal
from fractions import Fraction

import h5py
import numpy as np


def csv_rows(path):
    with open(path) as f:
        header = f.readline().rstrip("\n").split(",")
        rows = [[float(x) for x in line.rstrip("\n").split(",")] for line in f if line.strip()]
    return header, rows


def same_bits(a, b):
    return struct.pack("<d", a) == struct.pack("<d", b)


def plain(value):
    if isinstance(value, np.ndarray):
        return [plain(v) for v in value.tolist()]
    if isinstance(value, bytes):
        return value.decode()
    return value


def compare(h5_path, csv_path):
    header, rows = csv_rows(csv_path)
    with h5py.File(h5_path, "r") as f:
        ft = f["/ft"]
        if ft.dtype != np.float64 or ft.chunks is None or ft.maxshape[0] is not None:
            sys.exit(f"/ft is {ft.dtype}, chunks {ft.chunks}, maxshape {ft.maxshape}")
        has_time = "/time" in f
        has_flags = "/saturated" in f
        first = 1 if has_time else 0
        if ft.shape != (len(rows), len(header) - first - (1 if has_flags else 0)):
            sys.exit(f"/ft has shape {ft.shape}, the CSV {len(rows)} rows of {header}")
        values = ft[()]
        times = f["/time"][()] if has_time else None
        flags = f["/saturated"][()] if has_flags else None
        for r, row in enumerate(rows):
            if has_time and not same_bits(times[r], row[0]):
                sys.exit(f"row {r}: time {times[r]!r} against {row[0]!r}")
            for a in range(ft.shape[1]):
                if not same_bits(values[r, a], row[first + a]):
                    sys.exit(f"row {r}, axis {a}: {values[r, a]!r} against {row[first + a]!r}")
            if has_flags and flags[r] != row[-1]:
                sys.exit(f"row {r}: flag {flags[r]} against {row[-1]}")

        print(json.dumps({
            "root": {k: plain(v) for k, v in f.attrs.items()},
            "ft": {k: plain(v) for k, v in ft.attrs.items()},
            "time": {k: plain(v) for k, v in f["/time"].attrs.items()} if has_time else None,
            # The mean step of /time, from its first and last times.
            "time_step": (float(times[-1] - times[0]) / (len(times) - 1)
                          if has_time and len(times) > 1 else None),
            "datasets": sorted(f.keys()),
        }))


def times(h5_path, unit, csv_path):
    per_second = {"s": 1, "ms": 1000, "us": 1000000, "ns": 1000000000}[unit]
    with open(csv_path) as f:
        f.readline()
        texts = [line.split(",")[0].strip() for line in f if line.strip()]
    with h5py.File(h5_path, "r") as f:
        stored = f["/time"][()]
    if len(stored) != len(texts):
        sys.exit(f"/time has {len(stored)} times, the CSV {len(texts)}")
    for r, (text, value) in enumerate(zip(texts, stored)):
        exact = float(Fraction(Decimal(text)) / per_second)
        if not same_bits(exact, value):
            sys.exit(f"row {r}: /time {value!r}, {text} {unit} is {exact!r}")
    print(len(texts))


def write(h5_path, dataset, csv_path, dtype="float64"):
    _, rows = csv_rows(csv_path)
    with h5py.File(h5_path, "w") as f:
        f.create_dataset(dataset, data=np.array(rows, dtype=dtype))


if __name__ == "__main__":
    if sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "attributes":
        with h5py.File(sys.argv[2], "r") as f:
            print(json.dumps({"root": {k: plain(v) for k, v in f.attrs.items()}}))
    elif sys.argv[1] == "times":
        times(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        write(*sys.argv[2:])
