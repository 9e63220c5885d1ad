#!/usr/bin/python3
"""Converts a recording of gauge voltages into forces and torques from Python,
through the installed veltrox package (the library registered, for example
with `veltrox register`).

    convert_recording.py [CALIBRATION.xml [RECORDING.csv]] [--bias-samples N] [--rows N]

Without file arguments it converts the example recording with the example
calibration.  The recording is a CSV file: a header line, then one sample per
line, the gauge voltages first and, when the sensor has one, the thermistor
reading last.  The script
  1. creates an FTSensor by programmatic identifier and loads the calibration;
  2. takes the sensor's first calibration and asks for N and Nm;
  3. biases it with the mean of the first samples (the sensor unloaded);
  4. converts every sample in one batch call;
  5. prints the first rows and, per axis, the minimum, maximum and mean."""

import argparse
import pathlib
import sys

import numpy as np

import veltrox

HERE = pathlib.Path(__file__).resolve().parent


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("calibration", nargs="?",
                        default=HERE / "calibrations" / "ft-sensor-6axis.xml")
    parser.add_argument("recording", nargs="?",
                        default=HERE / "recordings" / "ft-sensor-6axis-recording.csv")
    parser.add_argument("--bias-samples", type=int, default=50)
    parser.add_argument("--rows", type=int, default=10)
    args = parser.parse_args(argv)

    volts = np.loadtxt(args.recording, delimiter=",", skiprows=1, ndmin=2)

    sensor = veltrox.FTSensor(args.calibration)
    cal = sensor.Calibrations[1]
    cal.ForceUnits = "N"
    cal.TorqueUnits = "Nm"
    print("sensor %s, calibration %s: %d axes; recording %s: %d samples of %d values"
          % (sensor.Serial, cal.PartNumber, cal.NumAxes, args.recording, len(volts),
             volts.shape[1]))

    if args.bias_samples:
        cal.Bias(volts[:args.bias_samples].mean(axis=0))
        print("bias: the mean of the first %d samples" % args.bias_samples)

    ft = veltrox.convert_batch(cal, volts)

    names = ["%s (%s)" % (cal.AxisName(i + 1),
                          cal.ForceUnits if cal.AxisName(i + 1).startswith("F") else cal.TorqueUnits)
             for i in range(cal.NumAxes)]
    print("\n%8s " % "sample" + " ".join("%12s" % n for n in names))
    for i, row in enumerate(ft[:args.rows]):
        print("%8d " % i + " ".join("%12.4f" % x for x in row))
    print("\n%-10s %12s %12s %12s" % ("axis", "min", "max", "mean"))
    for name, column in zip(names, ft.T):
        print("%-10s %12.4f %12.4f %12.4f" % (name, column.min(), column.max(), column.mean()))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except veltrox.Error as e:
        print("error: %s" % e, file=sys.stderr)
        sys.exit(1)
