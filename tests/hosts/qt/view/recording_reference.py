"""Inputs of gauge voltages for pendra-view's recording tests, and the
comparison of its recording with the conversion command's HDF5 file and
with NumPy's own conversion W.(v - b).

  recording_reference.py make KIND PATH
  recording_reference.py compare RECORDING REFERENCE INPUT KIND MATRIX|- BIAS_ROWS RATE
"""
import json
import sys
from decimal import Decimal

import h5py
import numpy as np

# A first column of times: (header name, unit in seconds, text of sample i).
TIMES = {
    'csv-t-ms': ('t_ms', Decimal('0.001'), lambda i: repr(i * 0.5)),
    'csv-time-us': ('time_us', Decimal('0.000001'), lambda i: str(i * 500)),
    'csv-time-bare': (None, Decimal(1), lambda i: repr(i / 2000)),
    'csv-time': ('time', Decimal(1), lambda i: repr(i / 1000)),
}


def base_rows(low, high):
    """The example recording's voltages, then gauges over a wide range
    (10**low to 10**high volts, either sign) with the example's thermistor."""
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    example = os.path.join(here, '..', '..', '..', '..', 'examples', 'recordings',
                           'ft-sensor-6axis-recording.csv')
    rows = np.loadtxt(example, delimiter=',', skiprows=1)
    rng = np.random.default_rng(7)
    wide = rng.choice([-1.0, 1.0], (400, 6)) * 10.0 ** rng.uniform(low, high, (400, 6))
    wide[::7] = 0.0
    thermistor = rows[:400, 6:7]
    return np.vstack([rows, np.hstack([wide, thermistor])])


def values(kind):
    # From near the smallest normal numbers to far beyond any gauge; f32
    # holds less.
    rows = base_rows(-35, 35) if kind.startswith('f32') else base_rows(-200, 150)
    if kind.endswith('-6'):
        rows = rows[:, :6]
    if kind.startswith('f32'):
        rows = rows.astype(np.float32).astype(np.float64)
    return rows


def make(kind, path):
    rows = values(kind)
    n, width = rows.shape
    names = ['g%d' % g for g in range(6)] + (['thermistor'] if width == 7 else [])
    if kind.startswith('f64') or kind.startswith('f32'):
        data = rows
        if '-t' in kind:
            data = np.hstack([(np.arange(n) / 1000.0)[:, None], rows])
        data.astype('<f8' if kind.startswith('f64') else '<f4').tofile(path)
        return
    with open(path, 'w', newline='') as out:
        time = TIMES.get(kind)
        if kind != 'csv-bare' and kind != 'csv-time-bare':
            out.write(','.join(([time[0]] if time else []) + names) + '\n')
        for i, row in enumerate(rows):
            fields = ([time[2](i)] if time else []) + [repr(float(v)) for v in row]
            out.write(','.join(fields) + '\n')


def text(value):
    return value.decode() if isinstance(value, bytes) else value


def same(a, b):
    a, b = np.asarray(a), np.asarray(b)
    if a.dtype.kind in 'OSU' or b.dtype.kind in 'OSU':
        return [text(x) for x in a.ravel()] == [text(x) for x in b.ravel()] and a.shape == b.shape
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


def compare(recording, reference, path, kind, matrix, bias_rows, rate):
    rec, ref = h5py.File(recording, 'r'), h5py.File(reference, 'r')
    problems = []

    def check(what, ok):
        if not ok:
            problems.append(what)

    check('datasets %s, not %s' % (sorted(rec), sorted(ref) + ['voltages']),
          sorted(rec) == sorted(list(ref) + ['voltages']))
    for name in ref:
        if name in rec:
            check('/%s differs' % name, same(rec[name][()], ref[name][()]))
            check('/%s attributes' % name,
                  sorted(rec[name].attrs) == sorted(ref[name].attrs) and
                  all(same(rec[name].attrs[a], ref[name].attrs[a]) for a in ref[name].attrs))
    check('root attributes %s, not %s' % (sorted(rec.attrs), sorted(ref.attrs)),
          sorted(rec.attrs) == sorted(ref.attrs))
    for name in ref.attrs:
        if name in rec.attrs:
            check('attribute ' + name, same(rec.attrs[name], ref.attrs[name]))

    # Independently of both programs: the voltages, the times, the tare and
    # the forces from the calibration's matrix.
    volts = values(kind)
    n = volts.shape[0]
    check('voltages', 'voltages' in rec and same(rec['voltages'][()], volts))
    if 'voltages' in rec:
        names = [text(c) for c in rec['voltages'].attrs['columns']]
        check('voltage columns %s' % names,
              names == ['g%d' % g for g in range(6)] + ['thermistor'] * (volts.shape[1] - 6))
    if kind in TIMES:
        _, unit, stamp = TIMES[kind]
        want = np.array([float(Decimal(stamp(i)) * unit) for i in range(n)])
        check('times from the time column', 'time' in rec and same(rec['time'][()], want))
    elif '-t' in kind:
        want = np.arange(n) / 1000.0
        if kind.startswith('f32'):
            want = want.astype(np.float32).astype(np.float64)
        check('binary times', 'time' in rec and same(rec['time'][()], want))
    elif rate > 0:
        check('times from the rate', 'time' in rec and same(rec['time'][()], np.arange(n) / rate))
    else:
        check('no times', 'time' not in rec)
    bias = np.zeros(volts.shape[1])
    if bias_rows > 0:
        total = np.zeros(volts.shape[1])
        for row in volts[:bias_rows]:
            total = total + row
        bias = total / bias_rows
        check('bias_voltages', same(rec.attrs['bias_voltages'], bias))
    else:
        check('no bias', np.asarray(rec.attrs['bias_voltages']).size == 0)
    if matrix != '-':
        with open(matrix) as f:
            m = json.load(f)
        w = np.array(m['matrix'])
        order = [m['axes'].index(a) for a in ('Fx', 'Fy', 'Fz', 'Tx', 'Ty', 'Tz')]
        gauges = volts[:, :6] - bias[:6]
        want = (gauges @ w.T)[:, order]
        scale = np.abs(gauges) @ np.abs(w.T)[:, order]
        err = np.abs(rec['ft'][()] - want)
        worst = np.max(err / np.maximum(scale, 1e-300))
        check('forces beyond W.(v-b) by %g of their size' % worst, worst < 1e-13)
        check('units', [text(u) for u in rec['ft'].attrs['units']] ==
              [m['units'][k] for k in order])
    print('; '.join(problems) if problems else 'same')


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2], sys.argv[3])
    else:
        compare(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6],
                int(sys.argv[7]), float(sys.argv[8]))
