#!/usr/bin/python3
"""Speed and memory of `veltrox convert`, measured against a NumPy pipeline in
the same run (bench/run-command.sh builds the command and runs this).

  1. A recording of 1,000,000 samples of 7 channels (six gauges and the
     thermistor, six decimals, as the example recording) is written to a
     temporary folder.
  2. The same conversion, CSV in and CSV out, is timed in these ways, each as
     a program of its own, the fastest of a few runs:
       - NumPy: loadtxt, the working matrix times each sample, savetxt with
         its default format (%.18e), and for comparison with %.17g (the
         shortest form that keeps every double, as veltrox writes);
       - veltrox convert, one thread (one converting thread; the file is
         read and written on threads of their own, alongside it);
       - veltrox convert --threads 8;
       - veltrox convert --threads 8 reading the same file in bulk through a
         pipe (cat file | veltrox convert), which converts in full chunks
         just as a file is.
     Processor time (all threads, user and system) is printed beside the
     wall time of veltrox's runs.  The committed output file is flushed to
     disk before the command ends, which on eight threads can take longer
     than the conversion; for comparison, one and eight threads are also
     timed writing to a folder in memory (/dev/shm), where the flush waits
     for nothing.
  3. veltrox convert reads 10,000,000 samples through a pipe, and 1,000,000;
     the maximum resident set size of both runs is compared.
  4. The same recording, one thread, into an HDF5 file against CSV out, and
     CSV out with --lowpass 20 --rate 1000 against the same without it (and
     both at 8 threads, for comparison).
  5. Five copies of the samples (5,000,000) in one recording, written to a
     folder in memory where there is one: a plain conversion, --rate 1000,
     --rate 1000 --lowpass 20 and HDF5 out with the filter, each on one
     thread and on eight, and the plain conversion on eight threads reading
     the recording in bulk through a pipe (whose room the command raises to
     1 MiB: cat's start and its two copies of every byte are a fixed cost
     the shorter run cannot hide either).  The filter sees the samples in order on one
     thread while parsing, conversion, made times and formatting stay on the
     workers; the longer run keeps the start (about 10 ms: the calibration,
     the HDF5 library) and the last chunks' drain from hiding how the
     conversion scales.

Prints the figures and the targets: NumPy time / one-thread time >= 10,
one-thread time / eight-thread time >= 4, eight-thread file time / eight-thread
pipe time >= 0.8 (on 5,000,000 samples >= 0.9), memory of 10 million samples / memory of 1 million <= 1.25,
CSV time / HDF5 time >= 1, time with --lowpass / time without <= 1.3; one
thread / eight on 5,000,000 samples with --rate >= 3.5, with --rate and
--lowpass >= 3.5, HDF5 out with the filter >= 2.5; eight threads with --rate
and --lowpass / eight threads plain <= 1.5.  With VELTROX_BENCH_CHECK=1 a missed target makes the
exit status 1.  The machine may be shared with other work: the figures are
ratios of runs made one after another, each the fastest of a few.
"""

import os
import subprocess
import sys
import tempfile
import time

import numpy as np

SAMPLES = 1_000_000
REPEATS = int(os.environ.get("VELTROX_BENCH_REPETITIONS", "3"))
LONG_COPIES = 5
# At least five runs of each longer case, the fastest counting: on a machine
# busy with other work a run of eight threads is easily slowed.
LONG_REPEATS = max(REPEATS, 5)


def run_timed(args, stdin=None, stdout=subprocess.DEVNULL):
    """Wall time, processor time (user and system, all threads) and maximum
    resident set size (KiB) of one program run."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({proc.returncode}): {err}")
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def fastest_piped(args, source, repeats=REPEATS):
    """The fastest of a few runs of args reading source through a pipe that
    cat fills, the time counted from the start of cat to the end of args."""
    best = (float("inf"), 0.0)
    for _ in range(repeats):
        start = time.perf_counter()
        feeder = subprocess.Popen(["cat", source], stdout=subprocess.PIPE)
        elapsed, cpu, _ = run_timed(args, stdin=feeder.stdout)
        feeder.stdout.close()
        feeder.wait()
        best = min(best, (time.perf_counter() - start, cpu))
    return best


def fastest(args, output, repeats=REPEATS):
    """The fastest of a few runs, each writing a new output file: replacing
    an existing file by rename makes ext4 write the new one out at once,
    which is the file system's cost, not the conversion's."""
    best = (float("inf"), 0.0)
    for _ in range(repeats):
        if os.path.exists(output):
            os.remove(output)
        best = min(best, run_timed(args)[:2])
    return best


def main():
    veltrox, calibration = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="veltrox-bench-") as folder:
        recording = os.path.join(folder, "recording.csv")
        body = os.path.join(folder, "body.csv")
        rng = np.random.default_rng(2024)
        volts = rng.uniform(-0.5, 0.5, size=(SAMPLES, 7))
        volts[:, 6] = 2.48 + rng.uniform(-0.01, 0.01, size=SAMPLES)
        np.savetxt(body, volts, fmt="%.6f", delimiter=",")
        with open(recording, "w") as out, open(body) as inp:
            out.write("g0,g1,g2,g3,g4,g5,thermistor\n")
            for chunk in iter(lambda: inp.read(1 << 20), ""):
                out.write(chunk)

        # The working matrix, as the command prints it.
        printed = subprocess.run([veltrox, "matrix", calibration], check=True,
                                 capture_output=True, text=True).stdout.splitlines()
        matrix = np.array([[float(x) for x in line.split()[2:]] for line in printed[1:]])
        matrix_file = os.path.join(folder, "matrix.npy")
        np.save(matrix_file, matrix)
        numpy_out = os.path.join(folder, "numpy.csv")
        numpy_program = (
            "import numpy as np, sys\n"
            "w = np.load(sys.argv[1])\n"
            "v = np.loadtxt(sys.argv[2], delimiter=',', skiprows=1)\n"
            "ft = v[:, :w.shape[1]] @ w.T\n"
            "np.savetxt(sys.argv[3], ft, delimiter=',', fmt=sys.argv[4],\n"
            "           header='Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]', comments='')\n")

        out1 = os.path.join(folder, "out1.csv")
        out8 = os.path.join(folder, "out8.csv")
        (t_numpy, _) = fastest([sys.executable, "-c", numpy_program, matrix_file, recording, numpy_out,
                           "%.18e"], numpy_out)
        (t_numpy_g, _) = fastest([sys.executable, "-c", numpy_program, matrix_file, recording,
                             numpy_out, "%.17g"], numpy_out)
        (t_one, cpu_one) = fastest([veltrox, "convert", calibration, recording, "-o", out1], out1)
        (t_eight, cpu_eight) = fastest([veltrox, "convert", calibration, recording, "--threads", "8",
                           "-o", out8], out8)
        piped_out = os.path.join(folder, "piped.csv")
        (t_pipe, cpu_pipe) = fastest_piped([veltrox, "convert", calibration, "--threads", "8",
                                            "-o", piped_out], recording)
        memory_times = None
        if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
            with tempfile.TemporaryDirectory(prefix="veltrox-bench-", dir="/dev/shm") as shm:
                shm_out = os.path.join(shm, "out.csv")
                memory_times = (
                    fastest([veltrox, "convert", calibration, recording, "-o", shm_out], shm_out)[0],
                    fastest([veltrox, "convert", calibration, recording, "--threads", "8", "-o",
                             shm_out], shm_out)[0])
        with open(out1, "rb") as a, open(out8, "rb") as b:
            if a.read() != b.read():
                sys.exit("one and eight threads wrote different results")
        with open(out8, "rb") as a, open(piped_out, "rb") as b:
            if a.read() != b.read():
                sys.exit("a file and a pipe wrote different results")
        check = np.loadtxt(out1, delimiter=",", skiprows=1, max_rows=1000)
        reference = np.loadtxt(numpy_out, delimiter=",", skiprows=1, max_rows=1000)
        if not np.allclose(check, reference, rtol=1e-12, atol=1e-9):
            sys.exit("veltrox and NumPy disagree")

        # Memory: the same samples ten times over through a pipe, and once.
        # The command's peak resident size is taken by a small interpreter of
        # its own (a child starts with the resident size of its parent, which
        # here holds the samples).
        measure = (
            "import os, subprocess, sys\n"
            "feeder = subprocess.Popen(['cat'] + [sys.argv[1]] * int(sys.argv[2]),"
            " stdout=subprocess.PIPE)\n"
            "child = subprocess.Popen(sys.argv[3:], stdin=feeder.stdout,"
            " stdout=subprocess.DEVNULL)\n"
            "feeder.stdout.close()\n"
            "_, status, usage = os.wait4(child.pid, 0)\n"
            "feeder.wait()\n"
            "print(usage.ru_maxrss if status == 0 else -1)\n")

        def through_pipe(copies):
            out = subprocess.run([sys.executable, "-S", "-c", measure, body, str(copies),
                                  veltrox, "convert", calibration, "--threads", "8"],
                                 check=True, capture_output=True, text=True).stdout
            if int(out) < 0:
                sys.exit("veltrox convert failed on the long input")
            return int(out)

        del volts
        rss_one = through_pipe(1)
        rss_ten = through_pipe(10)

        # HDF5 against CSV out, a low-pass against none.
        h5_out = os.path.join(folder, "out.h5")
        (t_hdf5, cpu_hdf5) = fastest([veltrox, "convert", calibration, recording,
                                      "--output-format", "hdf5", "-o", h5_out], h5_out)
        rated = [veltrox, "convert", calibration, recording, "--rate", "1000"]
        (t_rated, _) = fastest(rated + ["-o", out1], out1)
        (t_lowpass, cpu_lowpass) = fastest(rated + ["--lowpass", "20", "-o", out1], out1)
        (t_rated8, _) = fastest(rated + ["--threads", "8", "-o", out8], out8)
        (t_lowpass8, _) = fastest(rated + ["--threads", "8", "--lowpass", "20", "-o", out8], out8)

        # The ordered stage on a longer run, written to memory where it can be.
        long_recording = os.path.join(folder, "long.csv")
        with open(long_recording, "w") as out:
            out.write("g0,g1,g2,g3,g4,g5,thermistor\n")
            for _ in range(LONG_COPIES):
                with open(body) as inp:
                    for chunk in iter(lambda: inp.read(1 << 20), ""):
                        out.write(chunk)
        in_memory = os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK)
        with tempfile.TemporaryDirectory(prefix="veltrox-bench-",
                                         dir="/dev/shm" if in_memory else folder) as outputs:
            long_out = os.path.join(outputs, "out.csv")
            long_h5 = os.path.join(outputs, "out.h5")
            plain = [veltrox, "convert", calibration, long_recording]
            scaling = {}
            for name, options, out in [
                    ("plain", [], long_out),
                    ("rate", ["--rate", "1000"], long_out),
                    ("lowpass", ["--rate", "1000", "--lowpass", "20"], long_out),
                    ("hdf5", ["--rate", "1000", "--lowpass", "20", "--output-format", "hdf5"],
                     long_h5)]:
                scaling[name] = tuple(
                    fastest(plain + options + ["--threads", threads, "-o", out], out,
                            LONG_REPEATS)[0]
                    for threads in ("1", "8"))
                if os.path.exists(out):
                    os.remove(out)
            long_piped = fastest_piped([veltrox, "convert", calibration, "--threads", "8", "-o",
                                        long_out], long_recording, LONG_REPEATS)[0]
            os.remove(long_recording)

    figures = [
        ("NumPy pipeline time / veltrox convert time (1 thread)", t_numpy / t_one, ">=", 10.0),
        ("veltrox convert 1 thread / 8 threads", t_one / t_eight, ">=", 4.0),
        ("8 threads: file time / bulk pipe time", t_eight / t_pipe, ">=", 0.8),
        ("max RSS, 10,000,000 samples / 1,000,000 samples", rss_ten / rss_one, "<=", 1.25),
        ("1 thread: CSV out time / HDF5 out time", t_one / t_hdf5, ">=", 1.0),
        ("1 thread: --lowpass 20 time / without it", t_lowpass / t_rated, "<=", 1.3),
        ("5M, 8 threads: file time / bulk pipe time", scaling["plain"][1] / long_piped, ">=",
         0.9),
        ("5M: --rate 1000, 1 thread / 8 threads", scaling["rate"][0] / scaling["rate"][1], ">=",
         3.5),
        ("5M: --rate 1000 --lowpass 20, 1 thread / 8 threads",
         scaling["lowpass"][0] / scaling["lowpass"][1], ">=", 3.5),
        ("5M, 8 threads: --rate 1000 --lowpass 20 / plain",
         scaling["lowpass"][1] / scaling["plain"][1], "<=", 1.5),
        ("5M: HDF5 out, --lowpass 20, 1 thread / 8 threads",
         scaling["hdf5"][0] / scaling["hdf5"][1], ">=", 2.5),
    ]
    print()
    print(f"1,000,000 x 7 CSV, CSV out")
    print(f"  NumPy loadtxt + product + savetxt  {t_numpy:8.3f} s")
    print(f"  the same, savetxt fmt='%.17g'      {t_numpy_g:8.3f} s")
    print(f"  veltrox convert, 1 thread          {t_one:8.3f} s   (processor {cpu_one:.3f} s)")
    print(f"  veltrox convert, 8 threads         {t_eight:8.3f} s   (processor {cpu_eight:.3f} s)")
    print(f"  the same through a pipe            {t_pipe:8.3f} s   (processor {cpu_pipe:.3f} s)")
    print(f"  1 thread, HDF5 out                 {t_hdf5:8.3f} s   (processor {cpu_hdf5:.3f} s)")
    print(f"  1 thread, --rate 1000              {t_rated:8.3f} s")
    print(f"  the same, --lowpass 20             {t_lowpass:8.3f} s   (processor {cpu_lowpass:.3f} s)")
    print(f"  8 threads, --rate 1000             {t_rated8:8.3f} s")
    print(f"  the same, --lowpass 20             {t_lowpass8:8.3f} s")
    where = "in memory" if in_memory else "to a file"
    print(f"{LONG_COPIES * SAMPLES:,} x 7 CSV, written {where}: 1 thread, 8 threads")
    for name, label in [("plain", "CSV out"), ("rate", "--rate 1000"),
                        ("lowpass", "--rate 1000 --lowpass 20"),
                        ("hdf5", "the same, HDF5 out")]:
        one, eight = scaling[name]
        print(f"  {label:33s} {one:8.3f} s {eight:8.3f} s")
    print(f"  CSV out through a pipe, 8 threads            {long_piped:8.3f} s")
    if memory_times:
        print(f"  output in memory, 1 thread         {memory_times[0]:8.3f} s")
        print(f"  output in memory, 8 threads        {memory_times[1]:8.3f} s")
    print(f"max RSS of veltrox convert through a pipe")
    print(f"  1,000,000 samples                  {rss_one / 1024:8.1f} MiB")
    print(f"  10,000,000 samples                 {rss_ten / 1024:8.1f} MiB")
    print()
    missed = 0
    for label, value, op, target in figures:
        ok = value >= target if op == ">=" else value <= target
        missed += not ok
        print(f"{label:56s} {value:8.2f}   target {op} {target:g}   {'met' if ok else 'MISSED'}")
    label = "NumPy with fmt='%.17g' / veltrox convert (1 thread)"
    print(f"{label:56s} {t_numpy_g / t_one:8.2f}   for comparison, no target")
    label = "8 threads: --lowpass 20 time / without it"
    print(f"{label:56s} {t_lowpass8 / t_rated8:8.2f}   for comparison, no target")
    if memory_times:
        label = "output in memory: 1 thread / 8 threads"
        print(f"{label:56s} {memory_times[0] / memory_times[1]:8.2f}   for comparison, no target")
    if missed and os.environ.get("VELTROX_BENCH_CHECK") == "1":
        sys.exit(1)


if __name__ == "__main__":
    main()
