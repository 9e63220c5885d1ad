#!/usr/bin/python3
"""Makes the example recording of the six-axis example sensor.

Known loads (forces in N, torques in Nm) are turned into the six gauge
voltages that the sensor of ../calibrations/ft-sensor-6axis.xml would give for
them, through the inverse of its calibration matrix; an unloaded offset per
gauge and a little noise are added, and a thermistor column that drifts
slowly.  The first samples are unloaded, so that a host can take its bias from
them; the last ones carry a force turning in the plane.  Writes, next to this script:

  ft-sensor-6axis-recording.csv  header, then per sample g0 ... g5 and thermistor (V)
  ft-sensor-6axis-loads.csv      header, then per sample the load applied (N, Nm)

Standard library only; the seed is fixed, so the files come out the same on
every run.  Run: /usr/bin/python3 examples/recordings/make_recording.py
"""

import math
import os
import random
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
CALIBRATION = os.path.join(HERE, "..", "calibrations", "ft-sensor-6axis.xml")
SAMPLES = 2000  # 2 s at 1 kHz
UNLOADED = 200  # the first 200 samples carry no load
RATE = 1000.0  # samples per second
NOISE = 0.0005  # V, standard deviation of the gauge noise
SEED = 20240314


def calibration_matrix(path):
    """Rows Fx, Fy, Fz, Tx, Ty, Tz of the file's first calibration: values / scale."""
    root = ET.parse(path).getroot()
    calibration = root.find("Calibration")
    rows = {}
    for axis in calibration.findall("Axis"):
        scale = float(axis.get("scale", "1"))
        rows[axis.get("Name")] = [float(v) / scale for v in axis.get("values").split()]
    return [rows[name] for name in ("Fx", "Fy", "Fz", "Tx", "Ty", "Tz")]


def inverse(m):
    """Gauss-Jordan elimination with partial pivoting."""
    n = len(m)
    a = [row[:] + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(m)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        pivot = a[c][c]
        a[c] = [x / pivot for x in a[c]]
        for r in range(n):
            if r != c:
                f = a[r][c]
                a[r] = [x - f * y for x, y in zip(a[r], a[c])]
    return [row[n:] for row in a]


def load_at(k):
    """The load applied at sample k: Fx, Fy, Fz (N), Tx, Ty, Tz (Nm)."""
    t = k / RATE
    if k < UNLOADED:
        return [0.0] * 6
    if k < 600:  # pressing down, ramped over 0.2 s, then held
        ramp = min(1.0, (k - UNLOADED) / 200.0)
        return [0.0, 0.0, -150.0 * ramp, 0.0, 0.0, 0.0]
    if k < 1000:  # and pushing sideways below the centre
        return [40.0, 0.0, -150.0, 0.0, 1.2, 0.0]
    if k < 1400:  # a twist with a side load
        return [0.0, -25.0, -80.0, 0.5, 0.0, 2.5]
    # a force turning in the plane at 2 Hz, with the torque it makes 30 mm above
    angle = 2.0 * math.pi * 2.0 * (t - 1.4)
    fx = 60.0 * math.cos(angle)
    fy = 60.0 * math.sin(angle)
    return [fx, fy, -50.0, -0.03 * fy, 0.03 * fx, 0.0]


def main():
    rng = random.Random(SEED)
    c = calibration_matrix(CALIBRATION)
    c_inv = inverse(c)
    offset = [rng.uniform(-0.08, 0.08) for _ in range(6)]  # unloaded output of each gauge
    recording = os.path.join(HERE, "ft-sensor-6axis-recording.csv")
    loads = os.path.join(HERE, "ft-sensor-6axis-loads.csv")
    with open(recording, "w", newline="\n") as rec, open(loads, "w", newline="\n") as ld:
        rec.write("g0,g1,g2,g3,g4,g5,thermistor\n")
        ld.write("Fx,Fy,Fz,Tx,Ty,Tz\n")
        for k in range(SAMPLES):
            load = load_at(k)
            volts = [
                sum(c_inv[g][a] * load[a] for a in range(6)) + offset[g] + rng.gauss(0.0, NOISE)
                for g in range(6)
            ]
            thermistor = 2.4837 + 0.02 * k / SAMPLES + rng.gauss(0.0, 0.0002)
            rec.write(",".join(f"{v:.6f}" for v in volts) + f",{thermistor:.6f}\n")
            ld.write(",".join(f"{x:.6g}" for x in load) + "\n")


if __name__ == "__main__":
    main()
