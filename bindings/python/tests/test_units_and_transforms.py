"""The working matrix of `veltrox matrix` and `veltrox convert`, and of the
package's convert_batch, against NumPy: the calibration file's numbers, the
units by NIST's factors (written out below, not taken from the library) and
the tool transforms as the usual 6 x 6 transformation of a force/torque
vector (a translated origin: T' = T - d x F; a turned frame: the components
of F and T in it), over every unit name and chains of transforms in every
distance and angle unit.  The library's unit constants are decimals rounded
to about 4e-11 (the foot as 0.08333333333 inch), which add up over a chain
of units, so the agreement is to 2e-10 of the size of the numbers each row's
computation goes through (the product of the factors' magnitudes)."""

import itertools
import random
import subprocess

import numpy as np
import pytest
from scipy.spatial.transform import Rotation

import veltrox

from conftest import installed_prefix

# ---- NIST's factors, in SI units ---------------------------------------------------

LBF = 4.4482216152605  # N
KGF = 9.80665  # N
INCH = 0.0254  # m
FOOT = 0.3048  # m

FORCE = {"lb": LBF, "lbf": LBF, "klb": 1e3 * LBF, "klbf": 1e3 * LBF, "N": 1.0, "kN": 1e3,
         "kg": KGF, "g": 1e-3 * KGF}
TORQUE = {name: LBF * INCH for name in ("in-lb", "in-lbf", "lb-in", "lbf-in")}
TORQUE.update({name: LBF * FOOT for name in ("ft-lb", "lb-ft", "ft-lbf", "lbf-ft")})
TORQUE.update({"N-m": 1.0, "Nm": 1.0, "N-mm": 1e-3, "Nmm": 1e-3, "kg-cm": KGF * 1e-2,
               "kgcm": KGF * 1e-2, "kN-m": 1e3, "kNm": 1e3})
DISTANCE = {"in": INCH, "m": 1.0, "cm": 1e-2, "mm": 1e-3, "ft": FOOT}
ANGLE = {name: np.pi / 180 for name in ("deg", "degrees", "degree", "\u00b0")}
ANGLE.update({name: 1.0 for name in ("rad", "radians", "radian")})

TOLERANCE = 2e-10

# ---- Calibration files -----------------------------------------------------------------

AXES = ("Fx", "Fy", "Fz", "Tx", "Ty", "Tz")


def calibration_file(path, units, rows, scales, basic=()):
    """A six-gauge calibration in units (force, torque, distance, angle) whose
    axis rows are the given numbers and divisors; basic: built-in
    transforms, one element each, as (axis, value)."""
    force, torque, distance, angle = units
    axes = "".join(
        f'    <Axis Name="{name}" values="{" ".join(repr(v) for v in row)}" max="100" '
        f'scale="{scale!r}"/>\n' for name, row, scale in zip(AXES, rows, scales))
    transforms = "".join(f'    <BasicTransform {axis}="{value!r}"/>\n' for axis, value in basic)
    path.write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<FTSensor Serial="T1" BodyStyle="B" Family="Analog" NumGages="6">\n'
        f'  <Calibration PartNumber="P1" CalDate="2024-01-01" ForceUnits="{force}" '
        f'TorqueUnits="{torque}" DistUnits="{distance}" AngleUnits="{angle}" '
        'OutputMode="Ground Referenced Differential" OutputRange="10" OutputBipolar="True">\n'
        f"{axes}{transforms}  </Calibration>\n</FTSensor>\n",
        encoding="utf-8")
    return path


# ---- The reference -------------------------------------------------------------------


def transform(axis, value, unit):
    """The 6 x 6 matrix that takes a force/torque vector (SI) to the frame
    moved by one tool transform (value in unit)."""
    t = np.eye(6)
    if axis[0] == "D":
        d = np.zeros(3)
        d["xyz".index(axis[1])] = value * DISTANCE[unit]
        # T' = T - d x F, and d x F = [d]x F.
        cross = np.array([[0, -d[2], d[1]], [d[2], 0, -d[0]], [-d[1], d[0], 0]])
        t[3:, :3] = -cross
    else:
        turn = Rotation.from_euler(axis[1], value * ANGLE[unit]).as_matrix()
        # The components of an unchanged vector in the turned frame.
        t[:3, :3] = turn.T
        t[3:, 3:] = turn.T
    return t


def working_matrix(cal_units, rows, scales, basic, tools, force, torque, size=False):
    """Gauge volts -> forces in force and torques in torque: the file's
    rows taken to SI, its built-in transforms then the tool transforms (in
    order, each in the frame the earlier ones made), then to the units
    asked for.  With size, the same product of every factor's magnitudes:
    the size of the numbers the computation goes through, against which its
    rounding (and that of the unit constants) is measured where transforms
    cancel each other."""
    cal_force, cal_torque, cal_distance, cal_angle = cal_units
    use = np.abs if size else (lambda a: a)
    m = use(np.array(rows, dtype=float) / np.array(scales, dtype=float)[:, None])
    m[:3] *= FORCE[cal_force]
    m[3:] *= TORQUE[cal_torque]
    for axis, value in basic:
        m = use(transform(axis, value, cal_distance if axis[0] == "D" else cal_angle)) @ m
    for axis, value, unit in tools:
        m = use(transform(axis, value, unit)) @ m
    m[:3] /= FORCE[force]
    m[3:] /= TORQUE[torque]
    return m


def assert_close(got, want, size, what):
    """Each value within TOLERANCE of the largest size of its row."""
    error = np.max(np.abs(got - want) / np.max(size, axis=1, keepdims=True))
    assert error <= TOLERANCE, f"{what}: {error:.3g} of a row's largest size"


def expected(cal, tools, force, torque):
    units, rows, scales, basic = cal
    return (working_matrix(units, rows, scales, basic, tools, force, torque),
            working_matrix(units, rows, scales, basic, tools, force, torque, size=True))


# ---- The command and the package -------------------------------------------------------


def command():
    prefix = installed_prefix()
    if prefix is None:
        pytest.skip("needs the installed command")
    return str(prefix / "bin" / "veltrox")


def transform_options(tools):
    options = []
    for axis, value, unit in tools:
        options += ["--transform", f"{axis}={value!r}{unit}"]
    return options


def matrix_of_command(path, force, torque, tools):
    out = subprocess.run(
        [command(), "matrix", str(path), "--format", "csv", "--force-units", force,
         "--torque-units", torque] + transform_options(tools),
        capture_output=True, text=True, check=True).stdout.splitlines()
    assert out[0] == "axis,unit," + ",".join(f"G{g}" for g in range(6))
    rows = [line.split(",") for line in out[1:]]
    assert [r[0] for r in rows] == list(AXES)
    return np.array([[float(v) for v in r[2:]] for r in rows])


def random_rows(rng):
    rows = rng.uniform(-50, 50, (6, 6))
    rows[3:] *= 0.05  # torque rows an order of magnitude or two smaller, as in a sensor
    return np.round(rows, 6).tolist()


CALIBRATIONS = [
    # (units of the file, built-in transforms)
    (("N", "Nm", "m", "degrees"), ()),
    (("lb", "in-lb", "in", "degrees"), (("Dz", 1.25), ("Rz", -30.0))),
    (("kN", "kNm", "mm", "radians"), (("Dx", 12.5), ("Ry", 0.3), ("Dy", -4.0))),
    (("kg", "kgcm", "cm", "deg"), (("Rx", 90.0),)),
    (("klb", "ft-lb", "ft", "degrees"), (("Dy", 0.5),)),
]


@pytest.fixture(params=range(len(CALIBRATIONS)), ids=lambda i: CALIBRATIONS[i][0][0])
def calibration(request, tmp_path):
    """The file, its (units, rows, scales, built-in transforms) and its
    position, which seeds the random numbers of the case."""
    units, basic = CALIBRATIONS[request.param]
    rows = random_rows(np.random.default_rng(request.param))
    scales = [1.0, 2.0, 0.5, 1.0, 4.0, 1.0]
    path = calibration_file(tmp_path / "cal.xml", units, rows, scales, basic)
    return path, (units, rows, scales, basic), request.param


def test_every_pair_of_units(calibration):
    path, cal, _ = calibration
    for force, torque in itertools.product(FORCE, TORQUE):
        want, size = expected(cal, (), force, torque)
        assert_close(matrix_of_command(path, force, torque, ()), want, size, f"{force}, {torque}")


def random_chain(rng):
    chain = []
    for _ in range(rng.randint(1, 4)):
        axis = rng.choice(["Dx", "Dy", "Dz", "Rx", "Ry", "Rz"])
        if axis[0] == "D":
            unit = rng.choice(sorted(DISTANCE))
            value = round(rng.uniform(-2, 2) / DISTANCE[unit] * 0.1, 4)
        else:
            unit = rng.choice(sorted(ANGLE))
            value = round(rng.uniform(-180, 180) * np.pi / 180 / ANGLE[unit], 5)
        chain.append((axis, value, unit))
    return chain


def test_chains_of_tool_transforms_in_every_unit(calibration):
    path, cal, seed = calibration
    rng = random.Random(seed)
    for force, torque in [("N", "Nm"), ("lb", "in-lb"), ("kN", "Nmm")]:
        for _ in range(8):
            tools = random_chain(rng)
            want, size = expected(cal, tools, force, torque)
            assert_close(matrix_of_command(path, force, torque, tools), want, size,
                         f"{force}, {torque}, {tools}")


def test_convert_and_the_package_convert_with_that_matrix(calibration, tmp_path):
    path, cal, _ = calibration
    volts = np.random.default_rng(7).uniform(-5, 5, (40, 6))
    recording = tmp_path / "volts.csv"
    recording.write_text("g0,g1,g2,g3,g4,g5\n" +
                         "".join(",".join(repr(v) for v in row) + "\n" for row in volts))
    tools = [("Dz", 25.0, "mm"), ("Rx", 30.0, "degrees"), ("Dy", -0.5, "in")]
    for force, torque in [("N", "Nm"), ("lbf", "ft-lb"), ("g", "N-mm")]:
        w, size = expected(cal, tools, force, torque)
        # Each axis over the recording, against the largest size it goes through.
        want, bound = (volts @ w.T).T, (np.abs(volts) @ size.T).T
        out = subprocess.run(
            [command(), "convert", str(path), str(recording), "--force-units", force,
             "--torque-units", torque] + transform_options(tools),
            capture_output=True, text=True, check=True).stdout.splitlines()
        got = np.array([[float(v) for v in line.split(",")] for line in out[1:]])
        assert_close(got.T, want, bound, f"convert, {force}, {torque}")

        sensor_cal = veltrox.FTSensor(str(path)).Calibrations[1]
        for axis, value, unit in tools:
            sensor_cal.ToolTransforms.Add(axis, value, unit)
        package = np.asarray(veltrox.convert_batch(sensor_cal, volts, force_units=force,
                                                   torque_units=torque))
        assert_close(package.T, want, bound, f"convert_batch, {force}, {torque}")
