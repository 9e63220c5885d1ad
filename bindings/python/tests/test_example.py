"""The example script converts the example recording, as the README shows."""

import os
import subprocess
import sys

from conftest import EXAMPLES


def run(*args):
    return subprocess.run([sys.executable, str(EXAMPLES / "convert_recording.py"), *args],
                          capture_output=True, text=True, env=os.environ.copy(), check=False)


def test_converts_the_example_recording():
    r = run("--rows", "3")
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert lines[0].startswith("sensor FT24017, calibration NX45-300-25: 6 axes;")
    assert lines[0].endswith(": 2000 samples of 7 values")
    assert "bias: the mean of the first 50 samples" in lines
    # The biased, unloaded start reads close to zero; the loads show in the summary.
    first = lines[lines.index("bias: the mean of the first 50 samples") + 3].split()
    assert first[0] == "0" and all(abs(float(x)) < 0.2 for x in first[1:])
    summary = {line.split()[0]: [float(x) for x in line.split()[2:]]
               for line in lines if line[:2] in ("Fx", "Fy", "Fz", "Tx", "Ty", "Tz")}
    assert summary["Fz"] == [-150.2638, 0.1579, -83.4772]
    assert summary["Tz"][2] == 0.4999


def test_reports_a_missing_calibration_file():
    r = run(str(EXAMPLES / "no-such-calibration.xml"))
    assert r.returncode == 1
    assert "Cannot open the specified calibration file." in r.stderr
