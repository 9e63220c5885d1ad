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
  hdf5_check.py unstored FILE.h5 DATASET KIND
      Writes a dataset whose values are not all in the file, as KIND says:
      huge (10^15 x 6, chunked, no chunk written), contiguous (100 x 6,
      never written), part (100 x 6, 2 of 10 chunks written), overflow
      (2^62 x 6 doubles, more bytes than 64 bits count), external (its
      values in a raw file beside it), virtual (its values in another HDF5
      file), corrupt (20000 x 6, compressed, its sixth chunk overwritten).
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


def unstored(h5_path, dataset, kind):
    folder = h5_path.rsplit("/", 1)[0]
    with h5py.File(h5_path, "w") as f:
        if kind == "huge":
            f.create_dataset(dataset, shape=(10**15, 6), dtype="f8", chunks=(8192, 6),
                             maxshape=(None, 6))
        elif kind == "contiguous":
            f.create_dataset(dataset, shape=(100, 6), dtype="f8")
        elif kind == "part":
            d = f.create_dataset(dataset, shape=(100, 6), dtype="f8", chunks=(10, 6))
            d[0:20] = 0.5
        elif kind == "overflow":
            f.create_dataset(dataset, shape=(2**62, 6), dtype="f8", chunks=(8192, 6),
                             maxshape=(None, 6))
        elif kind == "external":
            with open(folder + "/raw.bin", "wb") as raw:
                raw.write(np.full((10, 6), 0.5).tobytes())
            f.create_dataset(dataset, shape=(10, 6), dtype="f8",
                             external=[(folder + "/raw.bin", 0, 480)])
        elif kind == "virtual":
            with h5py.File(folder + "/source.h5", "w") as source:
                source.create_dataset("/v", data=np.full((10, 6), 0.5))
            layout = h5py.VirtualLayout(shape=(10, 6), dtype="f8")
            layout[:] = h5py.VirtualSource(folder + "/source.h5", "/v", shape=(10, 6))
            f.create_virtual_dataset(dataset, layout)
        elif kind == "corrupt":
            d = f.create_dataset(dataset, data=np.full((20000, 6), 0.25), chunks=(1000, 6),
                                 compression="gzip")
            at = d.id.get_chunk_info(5).byte_offset
        else:
            sys.exit(f"no such kind {kind}")
    if kind == "corrupt":
        with open(h5_path, "r+b") as f:
            f.seek(at + 2)
            f.write(b"\xff" * 64)


if __name__ == "__main__":
    if sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "unstored":
        unstored(*sys.argv[2:])
    elif sys.argv[1] == "attributes":
        with h5py.File(sys.argv[2], "r") as f:
            print(json.dumps({"root": {k: plain(v) for k, v in f.attrs.items()}}))
    elif sys.argv[1] == "times":
        times(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        write(*sys.argv[2:])
