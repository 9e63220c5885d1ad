#!/usr/bin/python3
"""The bytes `veltrox convert` writes, held to a table of known outputs.

Every option set of the table runs on one thread and on eight, with the
input and output as files and as pipes (a pipe's input trickles in: its first
sample comes alone, so that chunks end where the input is idle), and each
output must match the table's digest: the SHA-256 of the bytes for CSV and
f64, and for HDF5 the digest of every dataset's type, shape and values and
every attribute but the library's version (the file's own bytes hold more
than the results), with what standard error says.

The inputs are made here from integer arithmetic alone, so they are the same
on every machine; they span several of the command's chunks.

  convert_outputs_test.py VELTROX CALIBRATION          checks the table
  convert_outputs_test.py VELTROX CALIBRATION --print  prints the table anew
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

import h5py
import numpy as np

SAMPLES = 20_000
CHANNELS = 7


def volts(i, k):
    """The voltage of channel k in sample i: gauges within +-0.5 V, the
    thermistor near 2.48 V, and every 997th sample's first gauge beyond the
    output range (for the saturation flag)."""
    if k == CHANNELS - 1:
        return 2.48 + ((i * 37 + 11) % 2001 - 1000) / 100_000
    if k == 0 and i % 997 == 500:
        return 5.5 + (i % 3) / 10
    return ((i * 7919 + k * 104_729 + (i * i) % 7717) % 1_000_001 - 500_000) / 1_000_000


def make_inputs(folder):
    rows = [[volts(i, k) for k in range(CHANNELS)] for i in range(SAMPLES)]
    paths = {}

    def write(name, data):
        paths[name] = os.path.join(folder, name)
        with open(paths[name], "wb") as f:
            f.write(data)

    text = lambda row: ",".join(f"{v:.6f}" for v in row)
    header = "g0,g1,g2,g3,g4,g5,thermistor\n"
    write("plain.csv", (header + "".join(text(r) + "\n" for r in rows)).encode())
    # Times of a steady 1 kHz in milliseconds, written as a logger would.
    write("timed.csv", ("time [ms]," + header +
                        "".join(f"{i}.000," + text(r) + "\n" for i, r in enumerate(rows))).encode())
    # No header: --time-column says what the first column is; CR LF line ends.
    write("headless.csv",
          "".join(f"{i / 500:.4f}," + text(r) + "\r\n" for i, r in enumerate(rows)).encode())
    write("volts.f64", b"".join(struct.pack("<7d", *r) for r in rows))
    write("volts.f32", b"".join(struct.pack("<7f", *r) for r in rows))
    write("timed.f64", b"".join(struct.pack("<8d", i / 1000, *r) for i, r in enumerate(rows)))
    paths["volts.h5"] = os.path.join(folder, "volts.h5")
    with h5py.File(paths["volts.h5"], "w") as f:
        f.create_dataset("/volts", data=np.array(rows, dtype=np.float64))
    return paths


# name: (input, options).  HDF5 out and in need files, so those cases run
# only their other side through a pipe.
CASES = {
    "plain": ("plain.csv", []),
    "rate": ("plain.csv", ["--rate", "1000"]),
    "lowpass": ("plain.csv", ["--rate", "1000", "--lowpass", "20"]),
    "lowpass-order-2": ("plain.csv", ["--rate", "1000", "--lowpass", "100", "--filter-order", "2"]),
    "decimate": ("plain.csv", ["--rate", "1000", "--lowpass", "20", "--decimate", "7"]),
    "lowpass-from-times": ("timed.csv", ["--lowpass", "30"]),
    "decimate-from-times": ("timed.csv", ["--lowpass", "30", "--decimate", "3",
                                          "--flag-saturation"]),
    "time-column": ("timed.csv", []),
    "time-column-flag": ("headless.csv", ["--time-column"]),
    "bias": ("plain.csv", ["--bias", "0.01,-0.02,0.03,-0.04,0.05,-0.06,2.48"]),
    "bias-rows": ("plain.csv", ["--bias-rows", "100"]),
    "bias-rows-chunks": ("plain.csv", ["--bias-rows", "15000", "--rate", "500"]),
    "bias-rows-lowpass-from-times": ("timed.csv", ["--bias-rows", "10", "--lowpass", "50"]),
    "saturation": ("plain.csv", ["--flag-saturation"]),
    "saturation-decimate": ("plain.csv", ["--flag-saturation", "--rate", "1000", "--lowpass",
                                          "20", "--decimate", "10"]),
    "precision": ("plain.csv", ["--precision", "6"]),
    "precision-rate": ("plain.csv", ["--precision", "17", "--rate", "3"]),
    "f64-out": ("plain.csv", ["--output-format", "f64"]),
    "f64-out-rate-saturation": ("plain.csv", ["--output-format", "f64", "--rate", "1000",
                                              "--flag-saturation"]),
    "f64-out-times": ("timed.csv", ["--output-format", "f64"]),
    "hdf5-out": ("plain.csv", ["--output-format", "hdf5"]),
    "hdf5-out-lowpass": ("plain.csv", ["--output-format", "hdf5", "--rate", "1000", "--lowpass",
                                       "20", "--flag-saturation", "--bias-rows", "50"]),
    "hdf5-out-times": ("timed.csv", ["--output-format", "hdf5", "--lowpass", "30",
                                     "--decimate", "2"]),
    "f64-in": ("volts.f64", ["--input-format", "f64", "--channels", "7"]),
    "f64-in-times": ("timed.f64", ["--input-format", "f64", "--channels", "7", "--time-column",
                                   "--lowpass", "40"]),
    "f32-in": ("volts.f32", ["--input-format", "f32", "--channels", "7", "--bias-rows", "3000"]),
    "f32-in-f64-out": ("volts.f32", ["--input-format", "f32", "--channels", "7",
                                     "--output-format", "f64",
                                     "--rate", "250"]),
    "hdf5-in": ("volts.h5", ["--input-format", "hdf5", "--dataset", "/volts", "--rate", "1000"]),
    "hdf5-in-out": ("volts.h5", ["--input-format", "hdf5", "--dataset", "/volts",
                                 "--output-format", "hdf5", "--flag-saturation"]),
}

# The digests the command gives, as it gave them before its parts were
# taken apart.
EXPECTED = {
    "plain": "915f1ca731edb7075dbdf1b49ad92166adb981ee5004a76af94b483739f060d0",
    "rate": "bc20cbf82ee528732072206099acf358f9b767a3b30901e7cb3b038cad2217c8",
    "lowpass": "0b8be9c57515be2578b3db467abd5499c9ee14579876dc1ff3020153aa82bfcd",
    "lowpass-order-2": "b73d8b545f642e97c85b4b8ba323488fe281b74fed96c7e5775a82b2f3093893",
    "decimate": "360771ac48227a93d0933559d8a5edb3b0a268c0b0b6fdb0112b4cca8d4fecf0",
    "lowpass-from-times": "b20b9139092cc29186a44443a894d719a16e02aa321863d212e8863e6f6d7f91",
    "decimate-from-times": "9f2d21688402e46500f07e92ed97dc211f1449b28e756f9e5f0547f97e956160",
    "time-column": "3b41e842a2597a520a4e118f94205c904df07863a62eeb8abfd0b414d12e7650",
    "time-column-flag": "ee16fa91cd72cd80798773a91a4ae9a5f00142644215a09b0a0d8027e37451cb",
    "bias": "ac98e722679806254523405ccbc2eca5f2ac62b7156d8863fd82d143ccd022bd",
    "bias-rows": "d0de5ce114e149dbb3949b160fd76197983f08d0dd384c3a4e8fce7fbd98e271",
    "bias-rows-chunks": "cb4717b2674aab05b613e8d0a830907f92ea652dae0e71a3a8044eb7cbfdfe5c",
    "bias-rows-lowpass-from-times": "5b136edee16d646129535e64546433d36abe3b6047509c76516b1723ccb421b1",
    "saturation": "e8d9f8fb5de16266fe577efd66e8bf4967372eb7611b8dc7d1675d3953e91e7c",
    "saturation-decimate": "dd8339b2c463345f24aa75da6998ac43abb76979c2942df288de074240199ada",
    "precision": "5b250e733a840b84a6ac9f94fcf695d2a7c1509a491779e14e75f6be22e539a8",
    "precision-rate": "cfc8e511ca71335cac1f4fb5b50f50b002d55063443d687bcadee13359a5aeb4",
    "f64-out": "c8cee2573f10cad70df66fb71348bcbbd0e3761163196e6043c8119facf52b2b",
    "f64-out-rate-saturation": "ee2b1fe21ffbf80ce465af78be72343415984b74ae5465c0f49dbba2c4a152fb",
    "f64-out-times": "93dce44b1e89d6d1a01a016f817708c1dc9b21f68a57722356c231613baf16e2",
    "hdf5-out": "ebffd29406257fd6e7bd2b61d5f29c1d311a3be7f0c2b4da9d09b07680d50518",
    "hdf5-out-lowpass": "a209847cada2087e733c4d97a02f74c1051e5d10b41729154abb49fc8a601ef8",
    "hdf5-out-times": "7aca9a5db2af58991151179ba4c3adedffbebd5ac1bff2ba6a71f769b6a9f876",
    "f64-in": "915f1ca731edb7075dbdf1b49ad92166adb981ee5004a76af94b483739f060d0",
    "f64-in-times": "4a42a1405077816cbec621a738cf04e147f34e7912d502def2fe7adcb5d7163e",
    "f32-in": "3916e9fc02c9d7d4bd3a2d6fc8cfcb8b0847eec05102b8619f9cc22f6512d415",
    "f32-in-f64-out": "9256de4772a7e055f005dc26c31bf8d6b3f43d40a117aab67232c775947236e3",
    "hdf5-in": "bc20cbf82ee528732072206099acf358f9b767a3b30901e7cb3b038cad2217c8",
    "hdf5-in-out": "e282fb651fa2de8838d77e1b749fc3a5e70562c07451f0a7de79e822a17ebb6e",
}


def hdf5_digest(path):
    """The digest of what an HDF5 file holds: datasets and attributes, the
    library's version left out."""
    digest = hashlib.sha256()

    def attributes(obj, skip=()):
        for key in sorted(obj.attrs.keys()):
            if key in skip:
                continue
            value = obj.attrs[key]
            digest.update(key.encode() + b"=" + repr(np.asarray(value).tolist()).encode())

    with h5py.File(path, "r") as f:
        attributes(f, skip=("library_version",))
        names = []
        f.visit(names.append)
        for name in sorted(names):
            obj = f[name]
            digest.update(b"\0" + name.encode())
            if isinstance(obj, h5py.Dataset):
                data = obj[()]
                digest.update(f"{data.dtype.str}{data.shape}".encode())
                digest.update(np.ascontiguousarray(data).tobytes())
            attributes(obj)
    return digest.hexdigest()


def feed(pipe, data, sample_bytes):
    """Writes the first sample alone, then the rest after a pause."""
    try:
        pipe.write(data[:sample_bytes])
        pipe.flush()
        time.sleep(0.03)
        pipe.write(data[sample_bytes:])
    except BrokenPipeError:
        pass
    finally:
        pipe.close()


def first_sample_bytes(name, data):
    """The bytes up to the end of the first sample: the header and one line,
    or one binary sample."""
    if name.endswith(".f64"):
        return (8 if name.startswith("timed") else 7) * 8
    if name.endswith(".f32"):
        return 7 * 4
    ends = 2 if data.startswith(b"g0") or data.startswith(b"time") else 1
    at = 0
    for _ in range(ends):
        at = data.index(b"\n", at) + 1
    return at


def run_case(veltrox, calibration, paths, folder, name, threads, piped):
    """The digest of one run's output."""
    source, options = CASES[name]
    hdf5_in = source.endswith(".h5")
    hdf5_out = ("--output-format" in options and
                options[options.index("--output-format") + 1] == "hdf5")
    out_path = os.path.join(folder, "out.h5" if hdf5_out else "out")
    # The calibration by a name of its own: the set-up's script text, which
    # HDF5 files hold, names it.
    args = [veltrox, "convert", "calibration.xml"] + options + ["--threads", str(threads)]
    pipe_in = piped and not hdf5_in
    pipe_out = piped and not hdf5_out
    if not pipe_in:
        args.append(source)
    if not pipe_out:
        args += ["-o", out_path]
    if os.path.exists(out_path):
        os.remove(out_path)
    proc = subprocess.Popen(args, cwd=folder, stdin=subprocess.PIPE if pipe_in else subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    writer = None
    if pipe_in:
        with open(paths[source], "rb") as f:
            data = f.read()
        writer = threading.Thread(target=feed,
                                  args=(proc.stdin, data, first_sample_bytes(source, data)))
        writer.start()
    errors = []
    reader = threading.Thread(target=lambda: errors.append(proc.stderr.read()))
    reader.start()
    out = proc.stdout.read()
    proc.wait()
    reader.join()
    if writer:
        writer.join()
    if proc.returncode != 0:
        raise AssertionError(f"{name}: {' '.join(args)} exited with {proc.returncode}: "
                             f"{errors[0].decode()}")
    if hdf5_out:
        out = hdf5_digest(out_path).encode()
    elif not pipe_out:
        with open(out_path, "rb") as f:
            out = f.read()
    # What standard error says (the time base, the count of saturated
    # samples) counts too, the input named the same however it came.
    said = errors[0].replace(b"standard input", b"INPUT").replace(source.encode(), b"INPUT")
    return hashlib.sha256(out + b"\0" + said).hexdigest()


def main():
    veltrox, calibration = os.path.abspath(sys.argv[1]), sys.argv[2]
    printing = "--print" in sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="veltrox-outputs-") as folder:
        paths = make_inputs(folder)
        shutil.copy(calibration, os.path.join(folder, "calibration.xml"))
        for name in CASES:
            if printing:
                digest = run_case(veltrox, calibration, paths, folder, name, 1, False)
                print(f'    "{name}": "{digest}",')
                continue
            for threads in (1, 8):
                for piped in (False, True):
                    digest = run_case(veltrox, calibration, paths, folder, name, threads, piped)
                    if digest != EXPECTED.get(name):
                        failures.append(f"{name}, {threads} thread(s), "
                                        f"{'pipes' if piped else 'files'}: {digest}, expected "
                                        f"{EXPECTED.get(name)}")
    for f in failures:
        print(f)
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
