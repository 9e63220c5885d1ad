"""pendra-view's CPU use while it shows a live stream, and its memory over a long one.

Starts an X server of its own (Xvfb), starts pendra-view reading a pipe, and
feeds it force/torque lines at a steady rate (7,000 a second unless told
otherwise) for a while; the window's process CPU time (user and system, from
/proc) over the measured stretch, divided by the wall time, is the figure: the
share of one core that showing the stream costs.  A quiet stretch (20 lines
a second) is measured the same way for comparison.

Then the same with gauge voltages converted in pendra-view's own process
(--calibration-file, the example calibration), at the first rate.

Memory: an hour of voltages at 7 kHz (25.2 million samples, f64 with a time
column) is sent as fast as pendra-view takes it; its resident memory
(VmRSS) once a minute's worth has been taken is compared with that after the
whole hour: everything is kept, in a spill file and an envelope pyramid, so
the second may be at most twice the first.

Usage: view_bench.py PENDRA_VIEW [SECONDS] [CALIBRATION RECORDING]
  PENDRA_VIEW_BENCH_RATES  comma-separated line rates (default 7000,20)
  PENDRA_VIEW_BENCH_TARGET share of a core for the first rate (default 0.15)
  PENDRA_VIEW_BENCH_CHECK=1  exit with status 1 when the target is missed
"""

import math
import os
import subprocess
import sys
import tempfile
import time


def start_server(work):
    display_file = os.path.join(work, "display")
    open(display_file, "w").close()
    # Xvfb picks a free display and writes its number to descriptor 3.
    server = subprocess.Popen(
        ["/bin/sh", "-c", 'exec Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$0"',
         display_file], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        with open(display_file) as f:
            text = f.read()
        if text.endswith("\n"):
            return server, ":" + text.strip()
        time.sleep(0.05)
    server.kill()
    raise SystemExit("Xvfb did not report its display")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    # utime and stime are fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / ticks


def line(i, rate):
    t = i / rate
    return "%.4f,%.4f,%.4f,%.5f,%.5f,%.5f\n" % (
        40 * math.sin(t), 30 * math.cos(1.3 * t), -60 + 20 * math.sin(0.7 * t),
        1.2 * math.sin(0.9 * t), 0.8 * math.cos(1.1 * t), 0.3 * math.sin(2 * t))


def measure(view, rate, seconds, warmup=2.0):
    """Feeds rate lines a second; the share of a core over the last seconds."""
    pipe = view.stdin
    pipe.write("Fx [N],Fy [N],Fz [N],Tx [Nm],Ty [Nm],Tz [Nm]\n")
    start = time.monotonic()
    sent = 0
    mark = None
    while True:
        now = time.monotonic()
        elapsed = now - start
        if mark is None and elapsed >= warmup:
            mark = (now, cpu_seconds(view.pid))
        if elapsed >= warmup + seconds:
            break
        due = int(elapsed * rate)
        if due > sent:
            pipe.write("".join(line(i, rate) for i in range(sent, due)))
            pipe.flush()
            sent = due
        time.sleep(0.001)
    end = (time.monotonic(), cpu_seconds(view.pid))
    return (end[1] - mark[1]) / (end[0] - mark[0]), sent


def rss_bytes(pid):
    with open(f"/proc/{pid}/status") as f:
        for text in f:
            if text.startswith("VmRSS:"):
                return int(text.split()[1]) * 1024
    return 0


def voltage_lines(recording):
    with open(recording) as f:
        lines = f.read().splitlines()
    return lines[0] + "\n", [l + "\n" for l in lines[1:] if l.strip()]


def measure_volts(view, rate, seconds, header, rows, warmup=2.0):
    """As measure, with lines of voltages taken in turn from rows."""
    pipe = view.stdin
    pipe.write(header)
    start = time.monotonic()
    sent = 0
    mark = None
    while True:
        now = time.monotonic()
        elapsed = now - start
        if mark is None and elapsed >= warmup:
            mark = (now, cpu_seconds(view.pid))
        if elapsed >= warmup + seconds:
            break
        due = int(elapsed * rate)
        if due > sent:
            pipe.write("".join(rows[i % len(rows)] for i in range(sent, due)))
            pipe.flush()
            sent = due
        time.sleep(0.001)
    end = (time.monotonic(), cpu_seconds(view.pid))
    return (end[1] - mark[1]) / (end[0] - mark[0]), sent


def memory_run(program, env, calibration, recording, rate=7000, minutes=60):
    """Resident memory after one minute and after the whole run of voltages."""
    import numpy as np
    header, rows = voltage_lines(recording)
    volts = np.array([[float(v) for v in r.split(",")] for r in rows])
    second = np.empty((rate, volts.shape[1] + 1))
    second[:, 1:] = volts[np.arange(rate) % len(volts)]
    view = subprocess.Popen([program, "--default-view", "--calibration-file", calibration,
                             "--input-format", "f64", "--time-column", "--seconds", "10"],
                            stdin=subprocess.PIPE, env=env, stderr=subprocess.DEVNULL)
    figures = {}
    try:
        for s in range(60 * minutes):
            second[:, 0] = s + np.arange(rate) / rate
            view.stdin.write(second.tobytes())
            if s + 1 in (60, 60 * minutes):
                view.stdin.flush()
                time.sleep(1.0)  # what was sent is taken and drawn
                figures[s + 1] = rss_bytes(view.pid)
    finally:
        view.terminate()
        view.wait(10)
    return figures[60], figures[60 * minutes]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    rates = [float(r) for r in os.environ.get("PENDRA_VIEW_BENCH_RATES", "7000,20").split(",")]
    target = float(os.environ.get("PENDRA_VIEW_BENCH_TARGET", "0.15"))
    results = []
    with tempfile.TemporaryDirectory() as work:
        server, display = start_server(work)
        try:
            for rate in rates:
                env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                           XDG_CONFIG_HOME=os.path.join(work, "config"),
                           XDG_RUNTIME_DIR=work)
                view = subprocess.Popen([program, "--default-view", "--max-force", "100",
                                         "--max-torque", "2"],
                                        stdin=subprocess.PIPE, text=True, env=env,
                                        stderr=subprocess.DEVNULL)
                try:
                    share, sent = measure(view, rate, seconds)
                finally:
                    view.terminate()
                    view.wait(10)
                results.append((rate, share, sent))
                print(f"{rate:8.0f} lines/s: {100 * share:5.1f} % of one core "
                      f"({sent} lines in {seconds + 2:.0f} s, the first 2 s not counted)")
        finally:
            server.terminate()
            server.wait(10)
    ok = results[0][1] <= target
    print(f"target at {results[0][0]:.0f} lines/s: at most {100 * target:.0f} % of one core: "
          + ("met" if ok else "MISSED"))
    if len(sys.argv) > 4:
        calibration, recording = sys.argv[3], sys.argv[4]
        header, rows = voltage_lines(recording)
        with tempfile.TemporaryDirectory() as work:
            server, display = start_server(work)
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_RUNTIME_DIR=work)
            try:
                rate = rates[0]
                view = subprocess.Popen([program, "--default-view", "--calibration-file",
                                         calibration, "--rate", str(rate)],
                                        stdin=subprocess.PIPE, text=True, env=env,
                                        stderr=subprocess.DEVNULL)
                try:
                    share, sent = measure_volts(view, rate, seconds, header, rows)
                finally:
                    view.terminate()
                    view.wait(10)
                volts_ok = share <= target
                ok = ok and volts_ok
                print(f"{rate:8.0f} lines/s of voltages, converted in the process: "
                      f"{100 * share:5.1f} % of one core ({sent} lines); target at most "
                      f"{100 * target:.0f} %: " + ("met" if volts_ok else "MISSED"))
                minute, hour = memory_run(program, env, calibration, recording)
                memory_ok = hour <= 2 * minute
                ok = ok and memory_ok
                print(f"memory at 7 kHz: {minute / 2**20:.1f} MiB after one minute, "
                      f"{hour / 2**20:.1f} MiB after one hour ({hour / minute:.2f} times); "
                      "target at most twice: " + ("met" if memory_ok else "MISSED"))
            finally:
                server.terminate()
                server.wait(10)
    if os.environ.get("PENDRA_VIEW_BENCH_CHECK") == "1" and not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
